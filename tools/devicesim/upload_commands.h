#pragma once

#include "tools/devicesim/cli.h"

namespace mg::devicesim {

// pedido DIR | pedido --desc FILE: uploads the order parts kept in DIR, or built from the short
// description in FILE (pedido_desc.h), with GRABAR_PEDIDO and prints the answer; 0 when it is
// PEDIDO_OK, 1 on another answer or a connection failure, 2 on a faulty description.
int CliPedido(CliContext& context);
// recibo DIR: uploads the receipt parts kept in DIR (GRABAR_RECIBO) and prints the answer; 0
// when it is RECIBO_OK.
int CliRecibo(CliContext& context);

}  // namespace mg::devicesim

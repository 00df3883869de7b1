#pragma once

#include "tools/devicesim/cli.h"

namespace mg::devicesim {

// pedido DIR: uploads the order parts kept in DIR (GRABAR_PEDIDO) and prints the answer; 0 when
// it is PEDIDO_OK.
int CliPedido(CliContext& context);
// recibo DIR: uploads the receipt parts kept in DIR (GRABAR_RECIBO) and prints the answer; 0
// when it is RECIBO_OK.
int CliRecibo(CliContext& context);

}  // namespace mg::devicesim

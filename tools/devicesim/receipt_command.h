#pragma once

#include "tools/devicesim/cli.h"

namespace mg::devicesim {

// recibo --cliente C [--efectivo X] [--cheque X] [--fondo1 X] [--fondo2 X] [--fecha dd/mm/aaaa]
// [--vendedor V] [--uuid U] [--observacion T] [--talonario N] [--n-comp X] [--leyenda1..5 T]
// [--imputar T_COMP:N_COMP:dd/mm/aaaa,...] [--pagar si]: builds a receipt from the options and
// uploads it (GRABAR_RECIBO); --pagar also applies it to every pending due date of the customer
// that "/cuenta_corriente" lists for this --usuario, earliest first. Prints the answer; 0 when it
// is "RECIBO_OK".
int CliReciboDeOpciones(CliContext& c);

}  // namespace mg::devicesim

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "common/dataset.h"
#include "common/db/campos.h"
#include "common/db/tzr_conn.h"
#include "posting/columnas_tabla.h"

namespace mg {

class TZRComprobante;

// New and changed customers sent by the devices (ClientesNuevos): a changed customer ("M") gets
// its second telephone and observations updated; a new one ("N") is linked to the customer with
// the same CUIT ("R"), or created in GVA14 with the next free code of the configured range and
// its main delivery address ("N" with the code), or, when the range is full, left without a
// code ("E").
//
// Each customer is written in its own transaction (the GVA14 row, its address and the intake's
// mark), so a failing customer leaves nothing of itself: it is reported and, when new, ends "E";
// the others go on. The chosen code is held under an update lock from the code search to the
// commit, so two intakes creating customers at once never pick the same code.

// The slot: true when every customer was taken; false when the parameters cannot be read, no
// customers were loaded or some customer failed. Never raises.
bool GrabarClientesNuevos(TZRComprobante& comprobante);

// The codes new customers may take: rango_clientes_nuevos "first;last". A part that is not a
// number reads as 0; a missing last part means 999999. Codes have six digits: the range never
// goes below 1 or above 999999.
struct RangoClientes {
  int64_t primero = 1;
  int64_t ultimo = 999999;
};
RangoClientes LeerRangoClientes(std::string_view rango);

// The code as six digits, zero-padded ("000058").
std::string CodigoCliente(int64_t numero);

// The letters a to z in capitals; everything else (accented letters too) as it is.
std::string MayusculasAZ(std::string_view texto);

// Adds column `nombre` of the customer row to `campos` when GVA14 has it: the row's value when
// the row has that column (text cut to the column's length and, with `mayusculas`, capitalised;
// integers, decimals and dates as they are; other kinds are not written), else `defecto`.
// `cliente` is positioned on the customer's row.
void AgregarCampoCliente(TCampos& campos, const ColumnasTabla& columnas, const DataSet& cliente,
                         bool mayusculas, std::string_view nombre, const Variant& defecto);

}  // namespace mg

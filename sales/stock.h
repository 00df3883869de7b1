#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/db/tzr_conn.h"
#include "common/decimal.h"

namespace mg::sales {

// Stock movements of the sales postings: the movement number of an internal kind and the stock
// balance of an article in a warehouse (STA19).

// The next movement number of internal kind `tipo_interno` ("FR", "RE"): the highest STA14
// number of the kind plus 1, read with update locks so the highest row of the kind stays locked
// until the transaction ends, formatted with 8 digits; "00000000" when the kind has no movement
// yet. A failing read raises (db::DbError): a movement is never numbered from a failed read.
std::string NumeroMovimientoStock(TZRConn& conn, std::string_view tipo_interno);

// Takes `cantidad` (and `cantidad_2` of the second stock unit) out of the balance of article
// `articulo` in warehouse `deposito`, dated `fecha`, with one statement that subtracts from the
// stored balance (never a value read before), so postings moving the same article at the same
// time all count. An article without a balance row in the warehouse gets one with minus the
// quantities; a row inserted meanwhile by another posting is updated instead. Negative balances
// are accepted; a negative quantity raises the balance. Raises db::DbError when a statement
// fails.
void DescontarStock(TZRConn& conn, std::string_view articulo, std::string_view deposito,
                    Decimal cantidad, Decimal cantidad_2, DateTime fecha);

}  // namespace mg::sales

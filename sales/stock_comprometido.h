#pragma once

#include <optional>
#include <string_view>

#include "common/db/tzr_conn.h"
#include "common/decimal.h"

namespace mg::sales {

// Adds `cantidad` (and, for an article with a second stock unit, `cantidad_2`) to the committed
// stock of an article in a warehouse (sta19.cant_comp, cant_comp_2); a negative quantity releases
// it. The balance changes by one atomic UPDATE of the difference. When the article has no stock
// row in that warehouse yet, the row is created with stock 0 and the committed quantities; when
// a concurrent first movement created it meanwhile (duplicate key), the update runs again.
// Runs inside the caller's transaction. Raises db::DbError when a statement fails.
void ComprometerStock(TZRConn& conn, std::string_view articulo, std::string_view deposito,
                      Decimal cantidad, std::optional<Decimal> cantidad_2);

}  // namespace mg::sales

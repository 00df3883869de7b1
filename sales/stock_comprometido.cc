/*
 * Adds to an article's committed quantities in a warehouse. It updates the existing STA19 row and
 * creates the row only when the update finds none, with the same insert-then-retry pattern as the
 * stock discount.
 */
#include "sales/stock_comprometido.h"

#include <string>

#include "common/db/campos.h"
#include "common/db/connection.h"
#include "common/db/sql_builder.h"

namespace mg::sales {

void ComprometerStock(TZRConn& conn, std::string_view articulo, std::string_view deposito,
                      Decimal cantidad, std::optional<Decimal> cantidad_2) {
  std::string actualizar = "update sta19 set cant_comp = cant_comp + " + NumeroSQL(cantidad);
  // Without a second quantity, the update leaves cant_comp_2 as it is, and a newly created row
  // stores zero there.
  if (cantidad_2)
    actualizar += ", cant_comp_2 = cant_comp_2 + " + NumeroSQL(*cantidad_2);
  actualizar +=
      " where cod_articu = " + QuotedStr(articulo) + " and cod_deposi = " + QuotedStr(deposito);
  if (conn.EjecutarFilas(actualizar) > 0)
    return;
  TCampos fila;
  fila.Agregar("filler", "");
  fila.Agregar("cod_articu", std::string(articulo));
  fila.Agregar("cod_deposi", std::string(deposito));
  // A row created here holds no stock, only the committed quantities.
  fila.Agregar("cant_stock", int64_t{0});
  fila.Agregar("cant_stock_2", int64_t{0});
  fila.Agregar("cant_comp", cantidad);
  fila.Agregar("cant_comp_2", cantidad_2.value_or(Decimal()));
  try {
    conn.Insertar(fila, "sta19");
  } catch (const db::DbError&) {
    // Another posting's first movement of the article created the row meanwhile.
    if (conn.EjecutarFilas(actualizar) > 0)
      return;
    throw;
  }
}

}  // namespace mg::sales

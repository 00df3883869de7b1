/*
 * Produces the stock side of sales postings on the caller's connection and transaction. One
 * function numbers a movement of an internal kind from STA14. The other subtracts sold quantities
 * from an article's STA19 balance in a warehouse, updating the row first and inserting it only
 * when none exists.
 */
#include "sales/stock.h"

#include <cstdio>

#include "common/db/connection.h"
#include "common/text.h"

namespace mg::sales {

std::string NumeroMovimientoStock(TZRConn& conn, std::string_view tipo_interno) {
  const int64_t numero = conn.LeerEnteroEstricto(
      " SELECT MAX(NCOMP_IN_S + 1) AS NCOMP_IN_S FROM STA14 WITH (UPDLOCK, ROWLOCK, HOLDLOCK) "
      "WHERE TCOMP_IN_S = " +
      QuotedStr(tipo_interno));
  char texto[32];
  // Zero-padded to at least 8 digits: 42 becomes "00000042", and a longer number is printed whole.
  std::snprintf(texto, sizeof texto, "%08lld", static_cast<long long>(numero));
  return texto;
}

void DescontarStock(TZRConn& conn, std::string_view articulo, std::string_view deposito,
                    Decimal cantidad, Decimal cantidad_2, DateTime fecha) {
  const std::string actualizar =
      "update sta19 set cant_stock = cant_stock - " + NumeroSQL(cantidad) +
      ", cant_stock_2 = cant_stock_2 - " + NumeroSQL(cantidad_2) +
      ", fecha_ant = " + TZRConn::FechaSQL(fecha) + " where cod_articu = " + QuotedStr(articulo) +
      " and cod_deposi = " + QuotedStr(deposito);
  // The update comes first; when it changed a row, the balance existed and nothing more is needed.
  if (conn.EjecutarFilas(actualizar) > 0)
    return;
  TCampos campos;
  campos.Agregar("FILLER", "");
  // A missing balance starts at minus the quantities, so taking 4 from nothing stores -4.
  campos.Agregar("CANT_STOCK", -cantidad);
  campos.Agregar("CANT_STOCK_2", -cantidad_2);
  campos.Agregar("COD_ARTICU", std::string(articulo));
  campos.Agregar("COD_DEPOSI", std::string(deposito));
  campos.Agregar("FECHA_ANT", fecha);
  try {
    conn.Insertar(campos, "STA19");
  } catch (const db::DbError&) {
    // Another posting inserted the row in between: subtract from it. When the row is still
    // missing the insert failed for another reason, which is raised again.
    if (conn.EjecutarFilas(actualizar) > 0)
      return;
    // The plain throw raises the insert's own error again, not a new one.
    throw;
  }
}

}  // namespace mg::sales

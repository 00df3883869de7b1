#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/db/tzr_conn.h"
#include "common/decimal.h"

namespace mg {
class TComprobanteVentas;
struct TRegClienteOCA;
}  // namespace mg

namespace mg::sales {

// Pieces the invoice, delivery-note and quotation postings share. Every read raises when its
// statement fails: a posting never writes a row built from a failed read.

// The article's second stock unit (ID_MEDIDA_STOCK_2 of STA11); 0 when it has none.
int64_t IdMedidaStock2(TZRConn& conn, std::string_view articulo);
// The article's price in list `lista` (GVA17); 0 when it has none.
Decimal PrecioLista(TZRConn& conn, int64_t lista, std::string_view articulo);
// The article reads that every line of a document repeats (units, prices, whether it keeps
// stock), each run once per article of the document: a 20-line invoice of 7 articles reads 7
// units, not 40. The values come from the ERP's article, price and cost tables, which a posting
// never writes, so they hold for the whole document. One per document being written; not
// thread-safe. Every read raises as the plain lookups do.
class ArticulosDocumento {
 public:
  explicit ArticulosDocumento(TZRConn& conn) : conn_(conn) {}

  // IdMedida of erp_lookups: the stock unit, or the sales unit when `ventas`.
  int64_t IdMedida(const std::string& articulo, bool ventas);
  // As sales::IdMedidaStock2.
  int64_t IdMedidaStock2(const std::string& articulo);
  // As sales::PrecioLista.
  Decimal PrecioLista(int64_t lista, const std::string& articulo);
  // The last local purchase price (PrecioArticulo of kind 1, which does not depend on the date).
  Decimal PrecioCompraLocal(const std::string& articulo, DateTime fecha);
  // UsaStock of erp_lookups.
  bool UsaStock(const std::string& articulo);

 private:
  struct Leido {
    std::optional<int64_t> medida_stock, medida_ventas, medida_stock_2;
    std::optional<Decimal> precio_compra;
    std::optional<bool> usa_stock;
    std::map<int64_t, Decimal> precio_lista;
  };

  TZRConn& conn_;
  std::map<std::string, Leido> articulos_;
};

// The customer's delivery address id (DIRECCION_ENTREGA); 0 when it has none.
int64_t IdDireccionEntrega(TZRConn& conn, std::string_view cliente);
// A legend as the documents keep it: its first 60 characters, trimmed.
std::string Leyenda60(std::string_view leyenda);
// "Fecha Inválida" followed directly by the date "dd/mm/yyyy".
std::string TextoFechaInvalida(DateTime fecha);

// Inserts the occasional customer into GVA38 for document t_comp / n_comp / talonario; the
// delivery note's and the quotation's carry the two telephones (`telefonos`), the invoice's not.
void InsertarClienteOcasional(TZRConn& conn, const TRegClienteOCA& cliente, std::string_view t_comp,
                              std::string_view n_comp, int64_t talonario, bool telefonos);

}  // namespace mg::sales

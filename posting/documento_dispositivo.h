#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/dataset.h"
#include "common/db/tzr_conn.h"
#include "posting/pedido_datos.h"
#include "sales/comprobante_ventas.h"

namespace mg {

// The sales documents a device sends in an order intake besides orders: invoices, delivery notes
// and quotations. These pieces fill the sales engine's record from one header of Pedidos (its
// series, customer, seller, list, carrier, warehouse, legends and occasional customer) and from
// its lines (amounts computed here, importes_documento.h), so the engine can number and write
// it. Every read raises when its statement fails.

enum class TipoDocumento { kFactura, kRemito, kCotizacion };

// The document's customer as the ERP keeps it.
struct ClienteDocumento {
  bool existe = false;  // exactly one GVA14 row
  int64_t cond_vta = 0;
  int64_t nro_lista = 0;
  std::string cod_transp;
  std::string cuit;
  bool cobra_internos = false;  // II_L "S"
};
// "select * from gva14 where cod_client = " + the code; not `existe` unless exactly one row.
ClienteDocumento LeerClienteDocumento(TZRConn& conn, const std::string& codigo);

// The additional texts of the lines, by ClaveTextoDocumento, in the order Textos holds them.
struct TextoDocumento {
  std::string desc, desc_adic;
};
using TextosDocumento = std::map<std::string, std::vector<TextoDocumento>>;
TextosDocumento LeerTextosDocumento(DataSet& textos);
// The key of a line's texts: the ERP document type ("FAC", "REM"), the header's nro_pedido and
// the line's n_renglon.
std::string ClaveTextoDocumento(const std::string& t_comp, const std::string& nro_pedido,
                                int64_t n_renglon);

// Fills the engine's record, reset before, from the current row of `pedidos` as a document of
// kind `tipo`: series and number, customer, date, sale condition, price list, seller with its
// name, carrier, warehouse, accounting model, legends and, for customer "000000", the occasional
// customer of the header. Returns the series the document goes to. Raises ErrorPedido for a
// header whose date cannot be read.
int64_t LlenarCabecera(TZRConn& conn, const DataSet& pedidos, const DataSet& param,
                       DataSet& vendedores, const ClienteDocumento& cliente, TipoDocumento tipo,
                       TComprobanteVentas& ventas);

// Fills the engine's lines from `lineas` (lines of unknown articles are left out), their
// additional descriptions (invoices and delivery notes), the tax table (not for quotations) and
// the totals. The price list is the record's NroLista. Raises DecimalError on an amount that does
// not fit, db::DbError when a read fails.
void LlenarRenglones(TZRConn& conn, TipoDocumento tipo, const std::string& nro_pedido,
                     const std::vector<LineaPedido>& lineas, const TextosDocumento& textos,
                     bool cobra_internos, TComprobanteVentas& ventas);

// Copies the record (header, lines, texts, tax table, occasional customer) into another engine,
// so a delivery note can be posted again in another database.
void CopiarRegistro(const TComprobanteVentas& origen, TComprobanteVentas& destino);

}  // namespace mg

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/dataset.h"
#include "common/db/tzr_conn.h"
#include "posting/columnas_tabla.h"
#include "posting/importes_pedido.h"
#include "posting/pedido_filas.h"

namespace mg {

class TZRComprobante;

// The steps of posting one order, on the connection of the database it goes to. Each raises on
// a failure (db::DbError for a failing statement, ErrorPedido for a refusal with the system's
// text); the order posting turns that into the order's error.

// A refusal of an order with the system's text ("Talonario Pedido Inválido"...).
class ErrorPedido : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Values of the current row of a payload dataset; a missing column gives "", 0 or false.
std::string Texto(const DataSet& datos, std::string_view columna);
int64_t Entero(const DataSet& datos, std::string_view columna);
Decimal Numero(const DataSet& datos, std::string_view columna);

// One order line as the device sent it, with its row in Renglones.
struct LineaPedido {
  size_t fila = 0;  // RecNo in Renglones
  int64_t n_renglon = 0;
  std::string cod_articu;
  Decimal cant_pedid, precio, descuento, can_equi_v;
  std::string unidad_medida, cod_articu_kit;
  int64_t rengl_padr = 0;
};
// The lines of every order, by the order's nro_pedido, in the dataset's order.
std::map<std::string, std::vector<LineaPedido>> LeerLineas(DataSet& renglones);
// The additional texts of order lines: ("PED", n_comp, n_renglon) -> desc_adic.
std::map<std::string, std::string> LeerTextos(DataSet& textos);
std::string ClaveTexto(const std::string& nro_pedido, int64_t n_renglon);

// The header's working values from the current row of Pedidos and the parameters. Raises
// ErrorPedido when its date cannot be read: an order is never stored under a made-up date.
CabeceraPedido LeerCabecera(const DataSet& pedidos, const DataSet& param, Decimal cotizacion);
ClienteOcasionalPedido LeerClienteOcasional(const DataSet& pedidos);

// The order series of the current header: the device's editable series when it typed a number
// (nullopt when that number is already used in it), else the seller's series numbered by the
// server, else the parameter's.
std::optional<int64_t> ElegirSerie(TZRConn& conn, const DataSet& pedidos, const DataSet& param,
                                   DataSet& vendedores, const std::string& vendedor);

// Applies the customer's carrier, condition, list, category and discount to the header. nullopt
// when the customer is not found exactly once; otherwise whether it has a CUIT (then the order
// is copied into the further databases).
std::optional<bool> AplicarCliente(TZRConn& conn, const DataSet& param, CabeceraPedido& cabecera);

// An order line with its article as read in the target database.
struct ArticuloPedido {
  bool encontrado = false;  // the article exists (its ids are written even when not sold)
  std::optional<ArticuloImpuestos> impuestos;  // when it may be sold (profile A or V)
  std::string descripcio;
  int64_t id_sta11 = 0, id_medida_stock = 0, id_medida_ventas = 0, id_medida_stock_2 = 0;
  Decimal equivalencia_stock_2;
  bool usa_stock = false;  // keeps stock; read only for orders that commit stock
};

// The amounts of an order computed in one database.
struct CalculoPedido {
  ResultadoPedido resultado;
  std::vector<ArticuloPedido> articulos;  // same index as the order's lines
  int64_t version = 0;
  int decimales = 2;
  int64_t id_direccion_entrega = 0;
};
// Reads the ERP version, the price list, the customer's address and perception setup and each
// line's article, and computes the amounts. Raises ErrorPedido when the version cannot be read.
CalculoPedido CalcularPedidoEnBase(TZRConn& conn, const CabeceraPedido& cabecera,
                                   const std::vector<LineaPedido>& lineas);

// Whether the order is stored already in this database: same customer, seller, date, series and
// second legend, and a total equal to the device's or to the taxed net total computed here.
// Raises when the count fails.
bool ExistePedido(TZRConn& conn, const CabeceraPedido& cabecera, Decimal total_gravado);

// Before the order's transaction (it holds the database's write lock, and every other device's
// posting waits for it): checks the seller, reads the approvals, chooses the invoice series
// (serie_factura of the header), and reads the ids of the rows the header names and whether the
// ERP's identifier procedure exists. `version` is the ERP's (CalculoPedido::version).
DatosCabecera LeerDatosCabecera(TZRConn& conn, const DataSet& param, CabeceraPedido& cabecera,
                                int64_t version);

// Inside the order's transaction: reads the series row under its lock and decides the number,
// and refuses a number already used. Fills numero and secuencia of `datos`.
void NumerarPedido(TZRConn& conn, const DataSet& pedidos, const CabeceraPedido& cabecera,
                   DatosCabecera& datos);

// The column lengths of the tables an order writes, read once per database.
struct LargosPedido {
  explicit LargosPedido(TZRConn& conn)
      : gva21(conn, "GVA21"), gva03(conn, "GVA03"), gva45(conn, "GVA45"), gva38(conn, "GVA38") {}
  ColumnasTabla gva21, gva03, gva45, gva38;
};

// Writes the order: the series advanced past its number, the header with its ids, the tax rows,
// the occasional customer, the lines with their texts and committed stock. `aviso` receives the
// texts cut to their columns.
void EscribirPedido(TZRConn& conn, const CabeceraPedido& cabecera,
                    const ClienteOcasionalPedido& ocasional, DatosCabecera& datos,
                    const CalculoPedido& calculo, const std::vector<LineaPedido>& lineas,
                    const std::map<std::string, std::string>& textos, const LargosPedido& largos,
                    const std::function<void(const std::string&)>& aviso);

// Writes the computed line columns into Renglones (the posting log keeps them).
void EscribirImportesRenglones(DataSet& renglones, const std::vector<LineaPedido>& lineas,
                               const CalculoPedido& calculo);

// Whether the intake is an invoice intake: its first header's seller has options and its series
// is an invoice series whose numbers the device types. Raises when the count fails.
bool EsIngresoDeFacturas(TZRComprobante& comprobante);

}  // namespace mg

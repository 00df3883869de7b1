#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/db/campos.h"
#include "common/decimal.h"
#include "posting/importes_pedido.h"

namespace mg {

// The ERP rows of one order posted from a device, built as column lists from plain values (no
// database): the header gva21, its tax rows PEDIDO_IMPUESTO, the occasional customer gva38, the
// lines gva03 and their texts gva45. The order posting reads the values and writes the lists.

// ERP versions above this one have the newer order columns (currency, totals with taxes, tax
// rows, line amounts).
inline constexpr int64_t kVersionColumnasNuevas = 2400999;

// The header's working values and what the posting read for it.
struct CabeceraPedido {
  std::string nro_pedido;  // the device's identifier
  std::string cod_client;
  std::string vendedor;
  std::string transporte;
  std::string deposito;
  bool compromete_stock = false;
  int64_t cond_vta = 0;
  int64_t lista = 0;
  Decimal porc_desc;
  Decimal cotizacion;
  Decimal total_dispositivo;  // the device's total (duplicate test)
  DateTime fecha;             // fecha_pedi
  std::string hora;           // as sent, "HH:nn"
  std::array<std::string, 5> leyendas;
  bool con_leyendas = false;  // the header carries the legend columns
  std::string categoria = "B";
  int64_t serie_pedido = 0;
  int64_t serie_factura = 0;
};

// The second legend an order is stored with (and found by the duplicate test): the device's own
// when it sent one, else "PEDIDO PDA Nº " + its identifier.
std::string LeyendaDos(const CabeceraPedido& cabecera);

// "HH:nn" as the ERP keeps it: every ":" removed and "00" appended ("9:05" -> "90500").
std::string HoraPedido(const std::string& hora);

// What the posting read and computed for the header row.
struct DatosCabecera {
  std::string numero;     // the order number text
  int64_t secuencia = 0;  // its sequence number, which the series moves past
  bool aprueba = false, aprue_cant = false, aprue_cond = false, aprue_prec = false;
  int64_t version = 0;  // VersionModulo of GVA
  int decimales = 2;    // the ERP's amount decimals
  int64_t id_asiento_modelo = 0;
  std::string tipo_asiento;  // tipo_asiento of the parameters
  int64_t id_direccion_entrega = 0;
  int64_t id_gva01 = 0, id_gva10 = 0, id_gva14 = 0, id_gva23 = 0, id_gva24 = 0;
  int64_t id_gva43_talon_ped = 0, id_moneda = 0, id_gva43_factura = 0, id_sta22 = 0;
  bool procedimiento_ids = false;  // the ERP's identifier procedure exists (for the tax rows)
  std::string usuario, terminal;
  DateTime ahora;
  Decimal total_gravado, total_exento, total_con_impuestos;
};

TCampos FilaCabecera(const CabeceraPedido& cabecera, const DatosCabecera& datos);

// The order tax rows: one per summary row that is charged (SeCobra), with its id.
TCampos FilaImpuesto(const sales::RenglonImpuesto& impuesto, int64_t id_pedido_impuesto,
                     int64_t id_gva21);

// The occasional customer's data as the header brought it.
struct ClienteOcasionalPedido {
  std::string razon_soci, domicilio, c_postal, localidad, cod_provin, e_mail;
  int64_t tipo_doc = 0;
  std::string n_cuit, iva_d, iva_l, telefono_1, telefono_2;
};
TCampos FilaClienteOcasional(const ClienteOcasionalPedido& cliente, int64_t serie,
                             const std::string& numero, int64_t id_categoria_iva);

// One line and what the posting read for its article.
struct RenglonGrabar {
  int64_t n_renglon = 0;  // ERP line number: 1, 2, 3... in the device's order
  std::string cod_articu;
  Decimal cant_pedid, can_equi_v, precio, descuento;
  std::string unidad_medida;  // as sent; empty is "V"
  std::string cod_articu_kit;
  int64_t rengl_padr = 0;
  int64_t id_medida_stock = 0, id_medida_ventas = 0, id_medida_stock_2 = 0, id_sta11 = 0;
  std::optional<Decimal> cantidad_2;  // in the second stock unit, when the article has one
  std::optional<ImportesRenglon> importes;
};
// `datos` gives the version, the ids of list, seller and warehouse; `cabecera` the series,
// number and deposit.
TCampos FilaRenglon(const RenglonGrabar& renglon, const CabeceraPedido& cabecera,
                    const DatosCabecera& datos, int64_t id_gva21);

TCampos FilaTexto(int64_t serie, const std::string& numero, int64_t n_renglon,
                  const std::string& descripcion, const std::string& desc_adic);

// The tax type of a summary row as the order tax row keeps it ("IV" 5 "I.V.A.", "II" 4, "IB" 0,
// "OT" 3); none for other types.
struct TipoImpuesto {
  int64_t codigo;
  const char* descripcion;
};
std::optional<TipoImpuesto> TipoImpuestoPedido(const std::string& tip_impues);

}  // namespace mg

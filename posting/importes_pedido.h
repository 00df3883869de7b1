#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/decimal.h"
#include "sales/tablas.h"

namespace mg {

// The amounts, taxes and perceptions of an order posted from a device. The server never trusts
// the device's amounts: it computes them again from the unit prices and discounts the device sent
// and from the ERP's article, price list and perception setup. Everything here is a pure function
// of plain values; the order posting reads those values from the ERP and writes the results.
//
// Every product and quotient rounds at the fourth decimal with ties to even (Decimal); amounts
// are then rounded to the ERP's amount decimals with ties to even where the rules say so. An
// amount that does not fit raises DecimalError, which fails the order.

// The tax data of one article, from sta11 joined to the ERP's rate table gva41.
struct ArticuloImpuestos {
  int cod_iva = 0;              // VAT rate code
  Decimal porc_iva;             // VAT percentage; 0 makes the line exempt
  int cod_ii = 0;               // internal tax rate code
  Decimal porc_ii;              // internal tax percentage
  Decimal impuesto_i;           // fixed internal tax of the line; used when above 0
  std::string descripcion_iva;  // gva41.DESCRIPCIO of cod_iva ("0" when the ERP has none)
  std::string descripcion_ii;   // gva41.DESCRIPCIO of cod_ii ("0" when the ERP has none)
};

// One perception the customer's delivery address is subject to (a row of its perception setup,
// in the setup's order).
struct PercepcionCliente {
  std::string tip_impues;    // the ERP's perception type: "IB", "OT"...
  std::string cod_impues;    // perception tax code
  int cod_base_calculo = 0;  // 3: net + VAT; 5: net + VAT + internal taxes; else net
  Decimal min_no_imp;        // taxed base at or below which it does not apply
  Decimal min_impues;        // amount at or below which it is not charged
  int cod_alicuo = 0;        // rate code
  Decimal porcentaje;        // rate percentage; 0 never applies
  std::string descripcio;
  int64_t id_percepcion_ventas = 0;
  int64_t id_percepcion_ventas_alicuota = 0;
};

// One order line as the device sent it.
struct RenglonPedido {
  Decimal cant_pedid;  // quantity in sales units
  Decimal precio;      // unit price of the price list
  Decimal descuento;   // line discount percentage
  // The article's tax data; none when the article is unknown, found more than once or of a
  // profile that cannot be sold: such a line stays out of every amount.
  std::optional<ArticuloImpuestos> articulo;
  // Per perception of the setup (same index), how many of the article's perception classes
  // match it: the perception applies once per match. Missing entries count as 0.
  std::vector<int> clases_percepcion;
};

// Everything the order computation needs.
struct DatosPedido {
  bool incluye_iva = false;       // the price list's prices include VAT
  bool incluye_internos = false;  // they include internal taxes
  Decimal porc_desc;              // discount of the whole order
  int decimales = 2;              // the ERP's amount decimals
  // The customer's perception setup; none when it was not read (older ERP versions).
  std::optional<std::vector<PercepcionCliente>> percepciones;
  std::vector<RenglonPedido> renglones;
};

// Whether a row of the order's tax summary is charged in the total and written as an order tax
// row: its amount is not 0 and exceeds its minimum.
bool SeCobra(const sales::RenglonImpuesto& impuesto);

// The three computed columns of a line.
struct ImportesRenglon {
  Decimal sin_impuestos;  // quantity × net unit price after the line discount
  Decimal con_impuestos;  // line amount + VAT + internal tax
  Decimal proporcionado;  // line amount after the order discount
};

struct ResultadoPedido {
  // The tax summary, one row per (COD_IMPUES, COD_ALICUO), kept by the engine's totals kernel:
  // ordered by COD_ALICUO, rows of equal COD_ALICUO in the order they were first added.
  sales::TablaImpuestos resumen;
  Decimal total_gravado;        // sum of the amounts of lines with VAT
  Decimal total_exento;         // sum of the amounts of the other lines
  Decimal total_con_impuestos;  // both totals plus the charged taxes
  // Same index as DatosPedido::renglones; none for a line left out.
  std::vector<std::optional<ImportesRenglon>> renglones;
};

// The net unit price and amount of a line with a known article: the list price without the taxes
// the list includes (rounded to the amount decimals), less the line discount; times the quantity,
// less the order discount, rounded to the amount decimals.
struct ImporteLinea {
  Decimal neto;     // net unit price after the line discount
  Decimal importe;  // line amount
};
ImporteLinea CalcularImporteLinea(const DatosPedido& pedido, const RenglonPedido& renglon);

// Computes the order's summary, totals and line columns. Raises DecimalError on overflow.
ResultadoPedido CalcularPedido(const DatosPedido& pedido);

}  // namespace mg

#pragma once

#include "common/decimal.h"
#include "posting/importes_pedido.h"

namespace mg {

// The line amounts of the invoices, delivery notes and quotations devices send. As for orders,
// the server computes them from the unit price the device sent and the ERP's article and price
// list. Pure functions of plain values, tested without a database.
//
// The net unit price keeps 4 decimals; the line's net amount, its VAT and its internal tax are
// rounded to the ERP's amount decimals (ties to even), so a document's total never carries
// fractions of a cent (3 × 100.00 with 21 % VAT included totals 300.00, not 299.9999).

// The price list's tax inclusion and whether the customer pays internal taxes (its II_L is "S";
// a customer without its row does not).
struct CondicionesLinea {
  bool incluye_iva = false;       // the list's prices include VAT
  bool incluye_internos = false;  // they include internal taxes
  bool cobra_internos = false;    // the customer is charged internal taxes
  int decimales = 2;              // the ERP's amount decimals
};

struct ImportesLineaDocumento {
  Decimal neto_unitario;  // list price without the taxes the list includes (4 decimals)
  Decimal importe;        // the line's net amount
  Decimal iva;
  Decimal interno;  // 0 unless the customer is charged internal taxes
};

// An invoice or delivery-note line: net amount = quantity × net unit price. The line discount is
// not applied here: it travels with the line as its discount percentage. A fixed internal tax
// (impuesto_i above 0) is an amount for the whole line.
ImportesLineaDocumento ImportesLineaFactura(const CondicionesLinea& condiciones,
                                            const ArticuloImpuestos& articulo, Decimal cantidad,
                                            Decimal precio);

// A quotation line: net amount = quantity × net unit price × (1 − descuento ÷ 100).
ImportesLineaDocumento ImportesLineaCotizacion(const CondicionesLinea& condiciones,
                                               const ArticuloImpuestos& articulo, Decimal cantidad,
                                               Decimal precio, Decimal descuento);

}  // namespace mg

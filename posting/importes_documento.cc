/*
 * Computes a line's amounts in two steps: NetoUnitario removes from the sent price the taxes the
 * list includes, then the line's net amount is rounded and Impuestos derives VAT and internal tax
 * from that rounded net. Invoice and quotation lines differ only in whether a discount reduces the
 * net amount.
 */
#include "posting/importes_documento.h"

namespace mg {

namespace {

const Decimal kCien = Decimal::FromInt(100);
const Decimal kUno = Decimal::FromInt(1);

// Divides by one plus the included rates, so at 21 % VAT included a price of 100 becomes 100 ÷
// 1.21, the 82.6446 the tests expect.
Decimal NetoUnitario(const CondicionesLinea& c, const ArticuloImpuestos& a, Decimal precio) {
  Decimal tasa;
  if (c.incluye_iva)
    tasa += a.porc_iva;
  if (c.incluye_internos)
    tasa += a.porc_ii;
  return precio / (kUno + tasa / kCien);
}

// VAT and internal tax of a net amount already rounded.
void Impuestos(const CondicionesLinea& c, const ArticuloImpuestos& a, ImportesLineaDocumento& l) {
  // VAT is always set; the internal tax stays at its default zero when the customer is not
  // charged.
  l.iva = (l.importe * a.porc_iva / kCien).Redondear(c.decimales);
  if (!c.cobra_internos)
    return;
  // A positive impuesto_i is taken as the line's amount unchanged, not multiplied by quantity;
  // otherwise the article's percentage applies to the rounded net.
  l.interno = (a.impuesto_i > Decimal() ? a.impuesto_i : l.importe * a.porc_ii / kCien)
                  .Redondear(c.decimales);
}

}  // namespace

ImportesLineaDocumento ImportesLineaFactura(const CondicionesLinea& condiciones,
                                            const ArticuloImpuestos& articulo, Decimal cantidad,
                                            Decimal precio) {
  ImportesLineaDocumento l;
  l.neto_unitario = NetoUnitario(condiciones, articulo, precio);
  l.importe = (cantidad * l.neto_unitario).Redondear(condiciones.decimales);
  Impuestos(condiciones, articulo, l);
  return l;
}

ImportesLineaDocumento ImportesLineaCotizacion(const CondicionesLinea& condiciones,
                                               const ArticuloImpuestos& articulo, Decimal cantidad,
                                               Decimal precio, Decimal descuento) {
  ImportesLineaDocumento l;
  l.neto_unitario = NetoUnitario(condiciones, articulo, precio);
  // Example: 3 × 10 × (1 − 10 ÷ 100) = 27, whose 21 % VAT is 5.67.
  l.importe =
      (cantidad * l.neto_unitario * (kUno - descuento / kCien)).Redondear(condiciones.decimales);
  Impuestos(condiciones, articulo, l);
  return l;
}

}  // namespace mg

#pragma once

#include <cstdint>
#include <string>

#include "common/decimal.h"
#include "sales/tablas.h"

namespace mg {
class TComprobanteVentas;
}

namespace mg::sales {

// The totals kernel of the order, invoice, delivery note and quotation postings: it adds the
// line amounts and tax amounts a posting computed (the line formulas are the posting's) into the
// tax summary and into the header totals the posting names, and writes the totals so that
// IMPORTE = IMPORTE_GR + IMPORTE_IV + IMPORTE_IN + IMPORTE_EX always holds. Pure: no database.
// Every sum is exact; an overflow raises DecimalError, which fails the document with its message.
// Nothing is rounded to the ERP's decimals here: a posting that must round (Redondear to
// decimales_tot) does so on the amounts it hands in.

// The header total an amount goes to.
enum class Total {
  kGravado,  // IMPORTE_GR, taxed net
  kExento,   // IMPORTE_EX, exempt
  kIva,      // IMPORTE_IV, VAT (and the taxes a posting counts with it)
  kInterno,  // IMPORTE_IN, internal taxes
};

// The header totals of one document.
struct Totales {
  Decimal IMPORTE_GR, IMPORTE_EX, IMPORTE_IV, IMPORTE_IN;

  // Adds `importe` to the total `destino`.
  void Sumar(Total destino, Decimal importe);
  // The document total: GR + IV + IN + EX.
  Decimal IMPORTE() const { return IMPORTE_GR + IMPORTE_IV + IMPORTE_IN + IMPORTE_EX; }
};

// One tax amount of a line (or of the whole document) for the summary.
struct ImpuestoLinea {
  std::string COD_IMPUES;
  int64_t COD_ALICUO = 0;
  Decimal PORCENTAJE;
  Decimal importe;       // tax amount
  Decimal neto_gravado;  // its taxed base
  std::string DESCRIPCIO;
  std::string TIP_IMPUES;
  Decimal MIN_IMPUES;
};

// Adds a tax amount into its summary row (found or added by COD_IMPUES and COD_ALICUO: IMPORTE
// += importe, NETO_GRAV += neto_gravado; a new row also takes PORCENTAJE, DESCRIPCIO,
// TIP_IMPUES and MIN_IMPUES) and into the total `destino`.
void SumarImpuesto(TablaImpuestos& tabla, Totales& totales, Total destino,
                   const ImpuestoLinea& impuesto);

// `base` × `porcentaje` ÷ 100, the product and then the quotient each rounded at the fourth
// decimal with ties to even (the order in which the postings' formulas are written).
Decimal Porcentaje(Decimal base, Decimal porcentaje);

// Writes the totals into the record: IMPORTE_GR, IMPORTE_EX, IMPORTE_IV, IMPORTE_IN and IMPORTE
// as their sum.
void AplicarTotales(const Totales& totales, TComprobanteVentas& comprobante);

}  // namespace mg::sales

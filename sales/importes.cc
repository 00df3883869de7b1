/*
 * Accumulates a posting's line and tax amounts into the document's tax summary (TablaImpuestos)
 * and its Totales, then copies those totals onto the TComprobanteVentas record. SumarImpuesto
 * finds or adds the summary row keyed by tax code and rate code, and calls Totales::Sumar for the
 * header total. AplicarTotales runs last and sets IMPORTE from Totales::IMPORTE, so the record's
 * total always equals its four parts.
 */
#include "sales/importes.h"

#include "sales/comprobante_ventas.h"

namespace mg::sales {

void Totales::Sumar(Total destino, Decimal importe) {
  switch (destino) {
    case Total::kGravado:
      IMPORTE_GR += importe;
      break;
    case Total::kExento:
      IMPORTE_EX += importe;
      break;
    case Total::kIva:
      IMPORTE_IV += importe;
      break;
    case Total::kInterno:
      IMPORTE_IN += importe;
      break;
  }
}

void SumarImpuesto(TablaImpuestos& tabla, Totales& totales, Total destino,
                   const ImpuestoLinea& impuesto) {
  // Both sums are computed before anything changes, so an overflow leaves the row and the
  // totals as they were.
  const RenglonImpuesto* previa = tabla.Buscar(impuesto.COD_IMPUES, impuesto.COD_ALICUO);
  const Decimal importe = (previa ? previa->IMPORTE : Decimal()) + impuesto.importe;
  const Decimal neto = (previa ? previa->NETO_GRAV : Decimal()) + impuesto.neto_gravado;
  Totales nuevos = totales;
  nuevos.Sumar(destino, impuesto.importe);
  // An existing row keeps the PORCENTAJE, DESCRIPCIO, TIP_IMPUES and MIN_IMPUES it was created
  // with; only IMPORTE and NETO_GRAV grow.
  if (previa) {
    RenglonImpuesto& fila = tabla.BuscarOAgregar(impuesto.COD_IMPUES, impuesto.COD_ALICUO);
    fila.IMPORTE = importe;
    fila.NETO_GRAV = neto;
  } else {
    RenglonImpuesto fila;
    fila.COD_IMPUES = impuesto.COD_IMPUES;
    fila.COD_ALICUO = impuesto.COD_ALICUO;
    fila.IMPORTE = importe;
    fila.NETO_GRAV = neto;
    fila.PORCENTAJE = impuesto.PORCENTAJE;
    fila.DESCRIPCIO = impuesto.DESCRIPCIO;
    fila.TIP_IMPUES = impuesto.TIP_IMPUES;
    fila.MIN_IMPUES = impuesto.MIN_IMPUES;
    tabla.Agregar(std::move(fila));
  }
  totales = nuevos;
}

Decimal Porcentaje(Decimal base, Decimal porcentaje) {
  return base * porcentaje / Decimal::FromInt(100);
}

void AplicarTotales(const Totales& totales, TComprobanteVentas& comprobante) {
  // The sum is taken before any field is written, so an overflow in IMPORTE() raises while the
  // record is still untouched.
  const Decimal total = totales.IMPORTE();
  comprobante.IMPORTE_GR = totales.IMPORTE_GR;
  comprobante.IMPORTE_EX = totales.IMPORTE_EX;
  comprobante.IMPORTE_IV = totales.IMPORTE_IV;
  comprobante.IMPORTE_IN = totales.IMPORTE_IN;
  comprobante.IMPORTE = total;
}

}  // namespace mg::sales

#include "posting/importes_pedido.h"

#include "sales/importes.h"

namespace mg {

namespace {

const Decimal kCien = Decimal::FromInt(100);
const Decimal kUno = Decimal::FromInt(1);

// Adds a tax of the line to its summary row through the engine's totals kernel.
void Acumular(sales::TablaImpuestos& resumen, sales::Totales& totales, sales::Total destino,
              const std::string& cod_impues, int cod_alicuo, const std::string& descripcio,
              const std::string& tipo, Decimal impuesto, Decimal base, Decimal porcentaje,
              Decimal minimo) {
  sales::SumarImpuesto(resumen, totales, destino,
                       sales::ImpuestoLinea{cod_impues, cod_alicuo, porcentaje, impuesto, base,
                                            descripcio, tipo, minimo});
}

// The perceptions of one line. A perception applies only when the order's taxed base exceeds
// its non-taxable minimum, once per perception class of the article that matches it. Each
// perception is rounded to the amount decimals like the VAT, so totals never carry fractions of
// a cent.
void Percibir(const DatosPedido& pedido, const RenglonPedido& renglon, Decimal base_pedido,
              Decimal importe, Decimal iva, Decimal interno, sales::TablaImpuestos& resumen,
              sales::Totales& totales) {
  const auto& percepciones = *pedido.percepciones;
  for (size_t i = 0; i < percepciones.size(); ++i) {
    const PercepcionCliente& p = percepciones[i];
    const int veces = i < renglon.clases_percepcion.size() ? renglon.clases_percepcion[i] : 0;
    for (int vez = 0; vez < veces; ++vez) {
      Decimal base = importe;
      if (p.cod_base_calculo == 3)
        base = importe + iva;
      else if (p.cod_base_calculo == 5)
        base = importe + iva + interno;
      if (!(p.min_no_imp < base_pedido && p.porcentaje > Decimal()))
        continue;
      const Decimal percepcion = (base * p.porcentaje / kCien).Redondear(pedido.decimales);
      Acumular(resumen, totales, sales::Total::kIva, p.cod_impues, p.cod_alicuo, p.descripcio,
               p.tip_impues, percepcion, base, p.porcentaje, p.min_impues);
    }
  }
}

}  // namespace

bool SeCobra(const sales::RenglonImpuesto& impuesto) {
  return !impuesto.IMPORTE.IsZero() && impuesto.MIN_IMPUES < impuesto.IMPORTE;
}

ImporteLinea CalcularImporteLinea(const DatosPedido& pedido, const RenglonPedido& renglon) {
  const ArticuloImpuestos& articulo = *renglon.articulo;
  Decimal tasa;
  if (pedido.incluye_iva)
    tasa += articulo.porc_iva;
  if (pedido.incluye_internos)
    tasa += articulo.porc_ii;
  ImporteLinea linea;
  linea.neto = (renglon.precio / (kUno + tasa / kCien)).Redondear(pedido.decimales);
  linea.neto = linea.neto * (kUno - renglon.descuento / kCien);
  linea.importe = renglon.cant_pedid * linea.neto;
  linea.importe = (linea.importe * (kUno - pedido.porc_desc / kCien)).Redondear(pedido.decimales);
  return linea;
}

ResultadoPedido CalcularPedido(const DatosPedido& pedido) {
  // The taxed base of the whole order decides whether perceptions apply to any of its lines.
  Decimal base_pedido;
  for (const RenglonPedido& renglon : pedido.renglones) {
    if (renglon.articulo && renglon.articulo->porc_iva > Decimal())
      base_pedido += CalcularImporteLinea(pedido, renglon).importe;
  }

  ResultadoPedido resultado;
  sales::Totales totales;
  resultado.renglones.resize(pedido.renglones.size());
  for (size_t i = 0; i < pedido.renglones.size(); ++i) {
    const RenglonPedido& renglon = pedido.renglones[i];
    if (!renglon.articulo)
      continue;
    const ArticuloImpuestos& articulo = *renglon.articulo;
    const ImporteLinea linea = CalcularImporteLinea(pedido, renglon);
    const Decimal iva = (linea.importe * articulo.porc_iva / kCien).Redondear(pedido.decimales);
    // A fixed internal tax is an amount for the whole line, whatever the quantity.
    const Decimal interno =
        (articulo.impuesto_i > Decimal() ? articulo.impuesto_i
                                         : linea.importe * articulo.porc_ii / kCien)
            .Redondear(pedido.decimales);

    // Exempt lines keep their VAT row too (with no tax): it is neither charged nor written.
    Acumular(resultado.resumen, totales, sales::Total::kIva, "", articulo.cod_iva,
             articulo.descripcion_iva, "IV", iva, linea.importe, articulo.porc_iva, Decimal());
    if (!interno.IsZero()) {
      Acumular(resultado.resumen, totales, sales::Total::kInterno, "", articulo.cod_ii,
               articulo.descripcion_ii, "II", interno, linea.importe, articulo.porc_ii, Decimal());
    }
    if (pedido.percepciones) {
      Percibir(pedido, renglon, base_pedido, linea.importe, iva, interno, resultado.resumen,
               totales);
    }
    totales.Sumar(articulo.porc_iva > Decimal() ? sales::Total::kGravado : sales::Total::kExento,
                  linea.importe);
    resultado.renglones[i] = ImportesRenglon{renglon.cant_pedid * linea.neto,
                                             linea.importe + iva + interno, linea.importe};
  }

  // Taxes below their minimum stay in the summary but are not charged.
  Decimal cobrados;
  for (const sales::RenglonImpuesto& fila : resultado.resumen) {
    if (SeCobra(fila))
      cobrados += fila.IMPORTE;
  }
  resultado.total_gravado = totales.IMPORTE_GR;
  resultado.total_exento = totales.IMPORTE_EX;
  resultado.total_con_impuestos = resultado.total_gravado + resultado.total_exento + cobrados;
  return resultado;
}

}  // namespace mg

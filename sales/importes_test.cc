#include "sales/importes.h"

#include <gtest/gtest.h>

#include "common/db/tzr_conn.h"
#include "sales/comprobante_ventas.h"

namespace mg::sales {
namespace {

Decimal D(const char* text) { return *Decimal::Parse(text); }

ImpuestoLinea Impuesto(const char* cod, int64_t alicuo, const char* porc, const char* importe,
                       const char* neto) {
  ImpuestoLinea i;
  i.COD_IMPUES = cod;
  i.COD_ALICUO = alicuo;
  i.PORCENTAJE = D(porc);
  i.importe = D(importe);
  i.neto_gravado = D(neto);
  i.DESCRIPCIO = std::string("Impuesto ") + cod;
  return i;
}

// A document with VAT 21 % and 10.5 %, an IIBB perception sharing VAT 21 %'s rate code, an
// internal tax and an exempt line: the summary keeps one row per tax and rate, and the header
// total is the sum of its parts.
TEST(Importes, ResumenYTotalesDeUnDocumento) {
  TablaImpuestos tabla;
  Totales t;
  t.Sumar(Total::kGravado, D("100.00"));
  SumarImpuesto(tabla, t, Total::kIva, Impuesto("IVA", 1, "21", "21.00", "100.00"));
  t.Sumar(Total::kGravado, D("200.00"));
  SumarImpuesto(tabla, t, Total::kIva, Impuesto("IVA", 1, "21", "42.00", "200.00"));
  t.Sumar(Total::kGravado, D("50.00"));
  SumarImpuesto(tabla, t, Total::kIva, Impuesto("IVA", 2, "10.5", "5.25", "50.00"));
  SumarImpuesto(tabla, t, Total::kIva, Impuesto("IB", 1, "3", "10.50", "350.00"));
  SumarImpuesto(tabla, t, Total::kInterno, Impuesto("II", 7, "8", "4.00", "50.00"));
  t.Sumar(Total::kExento, D("12.34"));

  ASSERT_EQ(tabla.size(), 4u);
  // Index order by COD_ALICUO; the perception added later stays after the VAT row of rate 1.
  EXPECT_EQ(tabla[0].COD_IMPUES, "IVA");
  EXPECT_EQ(tabla[0].IMPORTE, D("63.00"));
  EXPECT_EQ(tabla[0].NETO_GRAV, D("300.00"));
  EXPECT_EQ(tabla[0].PORCENTAJE, D("21"));
  EXPECT_EQ(tabla[1].COD_IMPUES, "IB");
  EXPECT_EQ(tabla[1].IMPORTE, D("10.50"));
  EXPECT_EQ(tabla[2].COD_ALICUO, 2);
  EXPECT_EQ(tabla[3].COD_ALICUO, 7);
  EXPECT_EQ(t.IMPORTE_GR, D("350"));
  EXPECT_EQ(t.IMPORTE_IV, D("78.75"));
  EXPECT_EQ(t.IMPORTE_IN, D("4"));
  EXPECT_EQ(t.IMPORTE_EX, D("12.34"));
  EXPECT_EQ(t.IMPORTE(), D("445.09"));

  TZRConn conn;  // not connected: the record reads nothing
  TComprobanteVentas comprobante(conn, "ADMIN");
  AplicarTotales(t, comprobante);
  EXPECT_EQ(comprobante.IMPORTE, comprobante.IMPORTE_GR + comprobante.IMPORTE_IV +
                                     comprobante.IMPORTE_IN + comprobante.IMPORTE_EX);
  EXPECT_EQ(comprobante.IMPORTE, D("445.09"));
}

// Products and quotients round at the fourth decimal with ties to even, product first.
TEST(Importes, PorcentajeRedondeaComoSeEscribe) {
  struct Case {
    const char* base;
    const char* porcentaje;
    const char* esperado;
  } cases[] = {
      {"100", "21", "21"},         {"1000.01", "3", "30.0003"},
      {"0.0001", "50", "0"},        // 0.00005: tie to even, 0
      {"0.0003", "50", "0.0002"},   // 0.00015: tie to even, 0.0002
      {"10.01", "10.5", "1.051"},   // 105.105 / 100 = 1.05105: tie to even, down
      {"10.03", "10.5", "1.0532"},  // 105.315 / 100 = 1.05315: tie to even, up
      {"-100", "21", "-21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " x " + c.porcentaje);
    EXPECT_EQ(Porcentaje(D(c.base), D(c.porcentaje)), D(c.esperado));
  }
}

// An overflow fails the document with Decimal's message and leaves the summary and totals as
// they were.
TEST(Importes, DesbordeNoDejaSumasAMedias) {
  TablaImpuestos tabla;
  Totales t;
  SumarImpuesto(tabla, t, Total::kIva, Impuesto("IVA", 1, "21", "1", "5"));
  const Decimal enorme = Decimal::FromRaw(INT64_MAX - 5);
  ImpuestoLinea grande = Impuesto("IVA", 1, "21", "0", "0");
  grande.importe = enorme;
  EXPECT_THROW(SumarImpuesto(tabla, t, Total::kIva, grande), DecimalError);
  EXPECT_EQ(tabla[0].IMPORTE, D("1"));
  EXPECT_EQ(t.IMPORTE_IV, D("1"));
  t.Sumar(Total::kGravado, enorme);
  EXPECT_THROW(t.IMPORTE(), DecimalError);
}

}  // namespace
}  // namespace mg::sales

/*
 * Checks CalcularPedido against worked orders. Small factories build articles, lines, perceptions
 * and orders from decimal text, and Resumen turns the tax summary into one text line per row.
 * SummaryAndTotals then compares each table case's summary and three totals. LineColumns checks
 * the per-line columns, including a line left out. OverflowFailsTheOrder checks that an amount too
 * large for Decimal raises instead of returning.
 */
#include "posting/importes_pedido.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mg {
namespace {

// Parses a literal of a case. The result of Parse is dereferenced without a check, so every text
// passed here must be a well-formed decimal.
Decimal D(const char* text) { return *Decimal::Parse(text); }

// Fields in order: VAT code, VAT percentage, internal tax code, internal tax percentage, fixed
// internal tax, then the two descriptions. The codes reappear after the slash of the summary keys,
// e.g. "/1" for 21 % and "/12" for the fixed internal tax.
ArticuloImpuestos Iva21() { return {1, D("21"), 0, D("0"), D("0"), "IVA 21%", "0"}; }
ArticuloImpuestos Iva105() { return {2, D("10.5"), 0, D("0"), D("0"), "IVA 10,5%", "0"}; }
ArticuloImpuestos Exento() { return {3, D("0"), 0, D("0"), D("0"), "Exento", "0"}; }
// Internal tax by rate: code 10 at 8 % on top of VAT 21 %. InternoFijo below instead carries a
// fixed 5.00 per line under code 12.
ArticuloImpuestos Interno8() { return {1, D("21"), 10, D("8"), D("0"), "IVA 21%", "II 8%"}; }
ArticuloImpuestos InternoFijo() { return {1, D("21"), 12, D("0"), D("5"), "IVA 21%", "II fijo"}; }

// With no classes every perception counts 0 matches for the line, so a line must list a positive
// count at a perception's index to be perceived.
RenglonPedido Linea(const char* cantidad, const char* precio, std::optional<ArticuloImpuestos> art,
                    const char* descuento = "0", std::vector<int> clases = {}) {
  return {D(cantidad), D(precio), D(descuento), std::move(art), std::move(clases)};
}

// Every perception built here uses code IBBA with cod_alicuo 1. It therefore shares cod_alicuo
// with Iva21 but keeps its own summary row, because the row key also includes COD_IMPUES. The
// default base 1 means the net amount.
PercepcionCliente Iibb(const char* minimo_no_imponible, const char* minimo, const char* porcentaje,
                       int base = 1) {
  PercepcionCliente p;
  p.tip_impues = "IB";
  p.cod_impues = "IBBA";
  p.cod_base_calculo = base;
  p.min_no_imp = D(minimo_no_imponible);
  p.min_impues = D(minimo);
  p.cod_alicuo = 1;
  p.porcentaje = D(porcentaje);
  p.descripcio = "Percepción IIBB";
  return p;
}

// The summary as "cod_impues/cod_alicuo tip importe neto porcentaje minimo [cobrado]" lines.
std::vector<std::string> Resumen(const ResultadoPedido& r) {
  // VAT and internal tax rows have an empty COD_IMPUES, so they render as "/1" or "/10". The
  // expected strings show amounts without trailing zeros, e.g. "2.1" for 2.10.
  std::vector<std::string> lineas;
  for (const sales::RenglonImpuesto& f : r.resumen) {
    lineas.push_back(f.COD_IMPUES + "/" + std::to_string(f.COD_ALICUO) + " " + f.TIP_IMPUES + " " +
                     f.IMPORTE.ToString() + " " + f.NETO_GRAV.ToString() + " " +
                     f.PORCENTAJE.ToString() + " " + f.MIN_IMPUES.ToString() +
                     (SeCobra(f) ? " cobrado" : ""));
  }
  return lineas;
}

// The totals are kept as text and parsed with D at comparison time, so a case reads as it would be
// written by hand.
struct Caso {
  const char* nombre;
  DatosPedido pedido;
  std::vector<std::string> resumen;
  const char* gravado;
  const char* exento;
  const char* con_impuestos;
};

// One flag sets both incluye_iva and incluye_internos. The "list including both taxes" case relies
// on that: 2 × 129 ÷ 1.29 gives the 200 net.
DatosPedido Pedido(std::vector<RenglonPedido> renglones, bool incluye = false,
                   std::optional<std::vector<PercepcionCliente>> percepciones = std::nullopt,
                   const char* porc_desc = "0", int decimales = 2) {
  DatosPedido p;
  p.incluye_iva = incluye;
  p.incluye_internos = incluye;
  p.porc_desc = D(porc_desc);
  p.decimales = decimales;
  p.percepciones = std::move(percepciones);
  p.renglones = std::move(renglones);
  return p;
}

// Worked numbers: in the discount case, 100 less 10 % is 90, times 2 is 180, less 5 % is 171, and
// 21 % VAT gives 35.91. In the base-code case, base 3 is 100 + 21 = 121 at 3 % = 3.63. Base 5 is
// 100 + 21 + 8 = 129 at 1 %, applied twice: 258 and 2.58. In the whole-order case, the 1200 taxed
// base beats the 1000 minimum, but only the lines of class 1 (600 + 100) are perceived: 14.
TEST(CalcularPedidoTest, SummaryAndTotals) {
  const std::vector<Caso> casos = {
      {"list including VAT: 121.00 is 100.00 net and 21.00 VAT",
       Pedido({Linea("1", "121", Iva21())}, true),
       {"/1 IV 21 100 21 0 cobrado"},
       "100",
       "0",
       "121"},
      {"net 0.125 rounds to even at two decimals",
       Pedido({Linea("1", "0.125", Exento())}),
       {"/3 IV 0 0.12 0 0"},
       "0",
       "0.12",
       "0.12"},
      {"a line discount of 0.005 % is a tie at the fourth decimal and rounds to even (none)",
       Pedido({Linea("1", "100", Exento(), "0.005")}),
       {"/3 IV 0 100 0 0"},
       "0",
       "100",
       "100"},
      {"fixed internal tax is 5.00 for one unit",
       Pedido({Linea("1", "10", InternoFijo())}),
       {"/1 IV 2.1 10 21 0 cobrado", "/12 II 5 10 0 0 cobrado"},
       "10",
       "0",
       "17.1"},
      {"fixed internal tax is still 5.00 for ten units",
       Pedido({Linea("10", "10", InternoFijo())}),
       {"/1 IV 21 100 21 0 cobrado", "/12 II 5 100 0 0 cobrado"},
       "100",
       "0",
       "126"},
      {"internal tax by rate, list including both taxes",
       Pedido({Linea("2", "129", Interno8())}, true),
       {"/1 IV 42 200 21 0 cobrado", "/10 II 16 200 8 0 cobrado"},
       "200",
       "0",
       "258"},
      {"two lines of one VAT rate share a row; exempt and 10.5 % keep their own",
       Pedido({Linea("1", "100", Iva21()), Linea("3", "10", Exento()), Linea("2", "50", Iva105()),
               Linea("1", "33.33", Iva21())}),
       {"/1 IV 28 133.33 21 0 cobrado", "/2 IV 10.5 100 10.5 0 cobrado", "/3 IV 0 30 0 0"},
       "233.33",
       "30",
       "301.83"},
      {"line and order discounts: 100 less 10 % less 5 %, two units",
       Pedido({Linea("2", "100", Iva21(), "10")}, false, std::nullopt, "5"),
       {"/1 IV 35.91 171 21 0 cobrado"},
       "171",
       "0",
       "206.91"},
      {"an unknown article is left out of every amount",
       Pedido({Linea("1", "100", std::nullopt), Linea("1", "10", Iva21())}),
       {"/1 IV 2.1 10 21 0 cobrado"},
       "10",
       "0",
       "12.1"},
      {"VAT 21 % and a perception share cod_alicuo 1 in two rows",
       Pedido({Linea("1", "2000", Iva21(), "0", {1})}, false, std::vector{Iibb("1000", "10", "3")}),
       {"/1 IV 420 2000 21 0 cobrado", "IBBA/1 IB 60 2000 3 10 cobrado"},
       "2000",
       "0",
       "2480"},
      {"perception rounded like the VAT: 1000.01 at 3 % is 30.00",
       Pedido({Linea("1", "1000.01", Iva21(), "0", {1})}, false, std::vector{Iibb("0", "0", "3")}),
       {"/1 IV 210 1000.01 21 0 cobrado", "IBBA/1 IB 30 1000.01 3 0 cobrado"},
       "1000.01",
       "0",
       "1240.01"},
      {"a non-taxable minimum equal to the taxed base does not apply",
       Pedido({Linea("1", "1000", Iva21(), "0", {1})}, false, std::vector{Iibb("1000", "0", "3")}),
       {"/1 IV 210 1000 21 0 cobrado"},
       "1000",
       "0",
       "1210"},
      {"one a cent below the taxed base applies",
       Pedido({Linea("1", "1000", Iva21(), "0", {1})}, false,
              std::vector{Iibb("999.99", "0", "3")}),
       {"/1 IV 210 1000 21 0 cobrado", "IBBA/1 IB 30 1000 3 0 cobrado"},
       "1000",
       "0",
       "1240"},
      {"the taxed base of the whole order decides, also for an exempt line",
       Pedido({Linea("1", "600", Iva21(), "0", {1}), Linea("1", "100", Exento(), "0", {1}),
               Linea("1", "500", Iva21(), "0", {0})},
              false, std::vector{Iibb("1000", "0", "2")}),
       {"/1 IV 231 1100 21 0 cobrado", "IBBA/1 IB 14 700 2 0 cobrado", "/3 IV 0 100 0 0"},
       "1100",
       "100",
       "1445"},
      {"a perception not above its minimum stays in the summary, uncharged",
       Pedido({Linea("1", "1000", Iva21(), "0", {1})}, false, std::vector{Iibb("0", "30", "3")}),
       {"/1 IV 210 1000 21 0 cobrado", "IBBA/1 IB 30 1000 3 30"},
       "1000",
       "0",
       "1210"},
      {"a rate of 0 never applies",
       Pedido({Linea("1", "1000", Iva21(), "0", {1})}, false, std::vector{Iibb("0", "0", "0")}),
       {"/1 IV 210 1000 21 0 cobrado"},
       "1000",
       "0",
       "1210"},
      {"base code 3 is net + VAT; 5 is net + VAT + internal tax; two matching classes apply twice",
       Pedido(
           {Linea("1", "100", Interno8(), "0", {1, 2})}, false,
           std::vector{Iibb("0", "0", "3", 3), PercepcionCliente{"OT", "OTRO", 5, D("0"), D("0"), 1,
                                                                 D("1"), "Otra percepción", 3, 3}}),
       {"/1 IV 21 100 21 0 cobrado", "IBBA/1 IB 3.63 121 3 0 cobrado",
        "OTRO/1 OT 2.58 258 1 0 cobrado", "/10 II 8 100 8 0 cobrado"},
       "100",
       "0",
       "135.21"},
      {"without a perception setup nothing is perceived",
       Pedido({Linea("1", "2000", Iva21(), "0", {1})}),
       {"/1 IV 420 2000 21 0 cobrado"},
       "2000",
       "0",
       "2420"},
      {"no decimals: amounts round to whole units, ties to even",
       Pedido({Linea("1", "2.5", Exento()), Linea("1", "10.5", Iva21())}, false, std::nullopt, "0",
              0),
       {"/1 IV 2 10 21 0 cobrado", "/3 IV 0 2 0 0"},
       "10",
       "2",
       "14"},
  };
  // SCOPED_TRACE adds the case's name to any failure, since every case shares the same EXPECTs.
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const ResultadoPedido r = CalcularPedido(caso.pedido);
    EXPECT_EQ(Resumen(r), caso.resumen);
    EXPECT_EQ(r.total_gravado, D(caso.gravado));
    EXPECT_EQ(r.total_exento, D(caso.exento));
    EXPECT_EQ(r.total_con_impuestos, D(caso.con_impuestos));
  }
}

TEST(CalcularPedidoTest, LineColumns) {
  // 3 units at 121 in a list including VAT, 10 % line discount, 5 % order discount:
  // net 100.00, less 10 % = 90; 3 × 90 = 270 before the order discount, 256.50 after it.
  const ResultadoPedido r =
      CalcularPedido(Pedido({Linea("3", "121", Iva21(), "10"), Linea("1", "5", std::nullopt),
                             Linea("1", "7.77", InternoFijo())},
                            true, std::nullopt, "5"));
  ASSERT_EQ(r.renglones.size(), 3u);
  ASSERT_TRUE(r.renglones[0]);
  EXPECT_EQ(r.renglones[0]->sin_impuestos, D("270"));
  EXPECT_EQ(r.renglones[0]->proporcionado, D("256.5"));
  EXPECT_EQ(r.renglones[0]->con_impuestos, D("310.36"));  // 256.50 + 53.865 rounded to even
  // The unknown article stays an empty entry at its index, so the third line still sits at index
  // 2.
  EXPECT_FALSE(r.renglones[1]);
  ASSERT_TRUE(r.renglones[2]);
  // 7.77 ÷ 1.21 = 6.4215 -> 6.42; less 5 % = 6.099 -> 6.10; VAT 1.281 -> 1.28; fixed tax 5.
  EXPECT_EQ(r.renglones[2]->sin_impuestos, D("6.42"));
  EXPECT_EQ(r.renglones[2]->proporcionado, D("6.1"));
  EXPECT_EQ(r.renglones[2]->con_impuestos, D("12.38"));
}

TEST(CalcularPedidoTest, OverflowFailsTheOrder) {
  // 900000000000 × 900000000000 is 8.1 × 10^23. The test expects this quantity times price to
  // raise DecimalError from CalcularPedido rather than produce totals.
  EXPECT_THROW(CalcularPedido(Pedido({Linea("900000000000", "900000000000", Iva21())})),
               DecimalError);
}

}  // namespace
}  // namespace mg

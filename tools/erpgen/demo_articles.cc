// Articles of the demo company: products of seven families with VAT 21 %, 10.5 % or exempt,
// internal taxes (a rate, or a fixed amount per line), goods sold by weight with the piece as
// second stock unit, purchase units, promotion kits, prices in three lists (the second one with
// taxes included), stock in two warehouses and the perception classes of the taxed ones.

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/erpgen/demo_names.h"
#include "tools/erpgen/generation.h"
#include "tools/erpgen/sql_text.h"

namespace mg::erpgen::detail {

namespace {

// Unit ids written to the unit columns; kBox and kBundle appear only as purchase units.
constexpr int kUnit = 1, kKilogram = 2, kBox = 3, kBundle = 7;

// Family as two digits, then the number as five, zero-padded: family 3, number 42 gives "0300042".
std::string Code(int family, int number) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d%05d", family, number);
  return buffer;
}

// An EAN-13 bar code of the Argentine range with its check digit.
std::string BarCode(Random& random) {
  // snprintf fills exactly 12 digits ("779" plus nine random ones) and the terminator, so the
  // buffer is full.
  char body[13];
  std::snprintf(body, sizeof body, "779%09lld",
                static_cast<long long>(random.Below(1'000'000'000)));
  // Zero-based even positions weigh 1 and odd ones 3; the check digit brings the sum to a multiple
  // of ten: sum 87 gives (10 - 7) % 10 = 3, sum 90 gives 0.
  int sum = 0;
  for (int i = 0; i < 12; ++i)
    sum += (body[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return std::string(body, 12) + char('0' + (10 - sum % 10) % 10);
}

// Code 1 gives 210 per mille, code 2 gives 105, and any other code gives 0.
int VatPerMille(int vat_code) { return vat_code == 1 ? 210 : vat_code == 2 ? 105 : 0; }

// Rounded to whole cents, halves away from zero (prices only; no tax is computed here).
int64_t Scale(int64_t cents, int64_t numerator, int64_t denominator) {
  // Example: 1234 cents × 93 / 100 is (114762 + 50) / 100 = 1148.
  return (cents * numerator + denominator / 2) / denominator;
}

// One BulkInsert per table; each Add must list its values in the order of that writer's column
// text.
struct Writers {
  BulkInsert articles, prices, costs, stock, purchase_units, perception_classes, kits;
  explicit Writers(db::Connection& conn)
      : articles(
            conn, "sta11",
            "id_sta11, cod_articu, descripcio, desc_adic, cod_barra, sinonimo, cod_agr, perfil, "
            "usa_esc, stock, cod_iva, cod_ii, impuesto_i, id_medida_stock, id_medida_ventas, "
            "id_medida_stock_2, lleva_doble_unidad_medida, equivalencia_stock_2, promo_menu, "
            "tipo_promo, promodesde, promohasta, ca_formula_cantidad"),
        prices(conn, "gva17", "cod_articu, nro_de_lis, precio"),
        costs(conn, "sta12", "cod_articu, precio_u_l, precio_rep, precio_s_l, mon_cte"),
        stock(conn, "sta19",
              "cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2"),
        purchase_units(conn, "sta_articulo_unidad_compra",
                       "id_sta11, id_medida_compra, equivalencia"),
        perception_classes(conn, "sta96", "cod_articu, cod_impues, cla_imp_cl, cod_alicuo"),
        kits(conn, "sta03", "cod_articu, cod_insumo, cantidad, orden") {}
  // Every writer is flushed, but only articles (kits included), prices and stock rows are counted.
  void Flush(CompanyCounts& counts) {
    for (BulkInsert* w :
         {&articles, &prices, &costs, &stock, &purchase_units, &perception_classes, &kits}) {
      w->Flush();
    }
    counts.articles = articles.rows();
    counts.prices = prices.rows();
    counts.stock_rows = stock.rows();
  }
};

// The random draw for list 3 uses the shared generator, so callers' later draws depend on it.
// Example for list 2: 10000 cents at 210 per mille is (10000 × 163350 + 50000) / 100000 = 16335.
void AddPrices(Writers& w, const Article& a, Random& r) {
  const std::string code = Quote(a.code);
  w.prices.Add({code, "1", Cents(a.price_cents)});
  // The retail list includes VAT and a 35 % margin.
  w.prices.Add({code, "2", Cents(Scale(a.price_cents, 135 * (1000 + a.vat_per_mille), 100'000))});
  // About 80 % of articles get a third list at 93 % of list 1.
  if (r.Percent(80))
    w.prices.Add({code, "3", Cents(Scale(a.price_cents, 93, 100))});
  // The three cost columns get 70, 72 and 75 % of list 1, rounded by Scale.
  w.costs.Add({code, Cents(Scale(a.price_cents, 70, 100)), Cents(Scale(a.price_cents, 72, 100)),
               Cents(Scale(a.price_cents, 75, 100)), "1"});
}

void AddProduct(Generation& gen, Writers& w, int number, const DateTime& empty_date) {
  Random& r = gen.random;
  const Product& p = r.Pick(Products());
  // The family digit is the second character of p.family, so "03" gives 3, and the article code
  // starts with it.
  const int family = p.family[1] - '0';
  Article a;
  a.code = Code(family, number);
  a.id = number;
  a.vat_per_mille = VatPerMille(p.vat_code);
  // The whole part comes from Between(300, 15'000) times 100; the cents come from Below(100).
  a.price_cents = r.Between(300, 15'000) * 100 + r.Below(100);
  const std::string_view brand = r.Pick(BrandsOf(p.family));
  const std::string_view size = r.Pick(p.sizes);
  const std::string description =
      CutText(std::string(p.name) + " " + std::string(size) + " " + std::string(brand), 30);
  // 2 % get 'C'; 10 % of the rest get 'V' (about 9.8 % overall); the others get 'A'.
  const char* profile = r.Percent(2) ? "'C'" : r.Percent(10) ? "'V'" : "'A'";
  // Internal code 12 writes a fixed 5.00 into impuesto_i; every other code writes 0.
  const bool fixed_tax = p.internal_code == 12;
  const int stock_unit = p.by_weight ? kKilogram : kUnit;
  // Goods sold by weight keep stock in kilograms, with the unit as second unit and a piece weight
  // of 2 to 6 as the equivalence; others get a NULL second unit and 0.
  const int piece_kg = p.by_weight ? int(r.Between(2, 6)) : 0;
  w.articles.Add({std::to_string(a.id),
                  Quote(a.code),
                  Quote(description),
                  Quote(CutText(brand, 20)),
                  Quote(BarCode(r)),
                  Quote(a.code),
                  Quote(p.family),
                  profile,
                  "'N'",
                  "1",
                  std::to_string(p.vat_code),
                  std::to_string(p.internal_code),
                  fixed_tax ? "5.00" : "0",
                  std::to_string(stock_unit),
                  std::to_string(stock_unit),
                  p.by_weight ? std::to_string(kUnit) : "NULL",
                  p.by_weight ? "1" : "0",
                  std::to_string(piece_kg),
                  "''",
                  "''",
                  DateLiteral(empty_date),
                  DateLiteral(empty_date),
                  p.by_weight ? "'1'" : "''"});
  AddPrices(w, a, r);
  // Only goods not sold by weight get purchase units: a box of 12 or 6, and in 30 % of cases also
  // a bundle of 48.
  if (!p.by_weight) {
    w.purchase_units.Add({std::to_string(a.id), std::to_string(kBox), r.Percent(50) ? "12" : "6"});
    if (r.Percent(30))
      w.purchase_units.Add({std::to_string(a.id), std::to_string(kBundle), "48"});
  }
  // warehouse[2] is the digit after "'0", so warehouse 01 gets stock 90 % of the time and 02 gets
  // it 50 % of the time.
  for (const char* warehouse : {"'01'", "'02'"}) {
    if (r.Percent(warehouse[2] == '1' ? 90 : 50)) {
      const int64_t quantity = r.Percent(10) ? 0 : r.Between(1, 500);
      // The second quantity counts whole pieces: 500 kg with 3 kg pieces gives 166.
      const std::string second = piece_kg ? std::to_string(quantity / piece_kg) : "0";
      w.stock.Add({Quote(a.code), warehouse, std::to_string(quantity), second, "0", "0"});
    }
  }
  // Perception classes are written only for taxed articles of families 1 to 4.
  if (a.vat_per_mille > 0 && family <= 4) {
    w.perception_classes.Add({Quote(a.code), "'IBBA'", "'GR'", "1"});
    w.perception_classes.Add({Quote(a.code), "'IBCF'", "'GR'", "1"});
  }
  // Pushed after its rows; kits draw their components from gen.articles, so products must be added
  // first.
  gen.articles.push_back(a);
}

// Promotion kits: a price of their own and two to four components. Most run from two weeks ago
// for two months; one has no end, one has ended and one has not started yet.
void AddKit(Generation& gen, Writers& w, int number, int kit_index, const DateTime& empty_date) {
  Random& r = gen.random;
  const DateTime today = gen.options.today;
  // GenerateArticles numbers kits from 1 and makes at least four, so each special window occurs
  // once and index 4 onward keeps the default.
  DateTime from = today.AddDays(-15), to = today.AddDays(45);
  if (kit_index == 1)
    to = empty_date;
  if (kit_index == 2)
    from = today.AddDays(-60), to = today.AddDays(-5);
  if (kit_index == 3)
    from = today.AddDays(10);
  Article kit;
  kit.code = Code(8, number);
  kit.id = number;
  kit.promotion = true;
  kit.stock = false;
  std::string description = "Promo combo " + std::to_string(kit_index);
  const int components = int(r.Between(2, 4));
  int64_t price = 0;
  for (int i = 1; i <= components; ++i) {
    // The draw is over everything pushed so far, earlier kits included, and may pick the same
    // article twice; products number at least ten, so the vector is never empty.
    const Article& part = gen.articles[size_t(r.Below(int64_t(gen.articles.size())))];
    const int quantity = int(r.Between(1, 6));
    w.kits.Add({Quote(kit.code), Quote(part.code), std::to_string(quantity), std::to_string(i)});
    price += part.price_cents * quantity;
  }
  // Ten percent off the components: 1000 × 2 + 500 × 1 = 2500 cents gives 2250.
  kit.price_cents = Scale(price, 90, 100);
  // Kit rows use family "08" and a stock flag of 0, have no bar code, and alternate tipo_promo
  // between 'K' (odd index) and 'C' (even).
  w.articles.Add({std::to_string(kit.id),
                  Quote(kit.code),
                  Quote(description),
                  "'Promoción'",
                  "''",
                  Quote(kit.code),
                  "'08'",
                  "'V'",
                  "'N'",
                  "0",
                  "1",
                  "0",
                  "0",
                  std::to_string(kUnit),
                  std::to_string(kUnit),
                  "NULL",
                  "0",
                  "0",
                  "'P'",
                  kit_index % 2 ? "'K'" : "'C'",
                  DateLiteral(from),
                  DateLiteral(to),
                  "''"});
  // Kits get the same price lists and costs as products, derived from the discounted price.
  AddPrices(w, kit, r);
  gen.articles.push_back(kit);
}

}  // namespace

void GenerateArticles(Generation& gen) {
  Writers w(gen.conn);
  // 1800-01-01 fills date columns that have no real date.
  const DateTime empty_date = *DateTime::FromDate(1800, 1, 1);
  // For 2000 articles this gives 20 kits and 1980 products; for 5 it gives 4 kits and 10 products,
  // so the total can exceed the option. Kit numbers continue after the products, so ids never
  // repeat.
  const int kits = std::max(4, gen.options.articles / 100);
  const int products = std::max(10, gen.options.articles - kits);
  for (int n = 1; n <= products; ++n)
    AddProduct(gen, w, n, empty_date);
  for (int k = 1; k <= kits; ++k)
    AddKit(gen, w, products + k, k, empty_date);
  // Flushed after both loops, so the counts include the kits.
  w.Flush(gen.counts);
}

}  // namespace mg::erpgen::detail

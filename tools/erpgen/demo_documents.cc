// Documents of the demo company: invoices on credit (series A for registered customers, B for the
// rest) with their instalments by sale condition and their stock movements (kind "FR"), some
// instalments partly or fully collected by receipts, each customer's balance, and a few delivery
// notes pending invoicing (kind "RE"). Cash customers owe nothing. Movement numbers of each kind
// run 00000001, 00000002...: the postings go on from the highest.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/erpgen/generation.h"
#include "tools/erpgen/sql_text.h"

namespace mg::erpgen::detail {

namespace {

constexpr int kSeriesA = 20, kSeriesB = 21, kReceiptSeries = 40, kDeliverySeries = 30;
constexpr int kDeliveryNotes = 5;

// A stock movement number: 8 digits.
std::string MovementNumber(int64_t number) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%08lld", static_cast<long long>(number));
  return buffer;
}

// "A" + point of sale in 5 digits + number in 8 digits: the 14-character form of the ERP
// version the demo company runs.
std::string DocumentNumber(char letter, int point_of_sale, int64_t number) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%c%05d%08lld", letter, point_of_sale,
                static_cast<long long>(number));
  return buffer;
}

DateTime AddMonths(DateTime date, int months) {
  DateParts p = date.Parts();
  const int total = p.year * 12 + (p.month - 1) + months;
  p.year = total / 12;
  p.month = total % 12 + 1;
  p.day = std::min(p.day, DaysInMonth(p.year, p.month));
  return *DateTime::FromParts(p);
}

// Due dates of a sale condition of the demo (see the reference data): 30 days; three every 30
// days; three monthly from 30 days.
std::vector<DateTime> DueDates(int condition, DateTime issued) {
  const DateTime first = issued.AddDays(30);
  switch (condition) {
    case 3:
      return {first, first.AddDays(30), first.AddDays(60)};
    case 4:
      return {first, AddMonths(first, 1), AddMonths(first, 2)};
    default:
      return {first};
  }
}

struct Writers {
  BulkInsert headers, instalments, applications, movements, movement_lines;
  explicit Writers(db::Connection& conn)
      : headers(
            conn, "gva12",
            "t_comp, n_comp, tcomp_in_v, ncomp_in_v, talonario, afec_stk, cat_iva, cod_client, "
            "cod_sucurs, cod_transp, cod_vended, cond_vta, cotiz, estado, estado_uni, fecha_anu, "
            "fecha_emis, importe, importe_gr, importe_iv, importe_ex, nro_de_lis, unidades, "
            "hora_comp, fecha_ingreso"),
        instalments(conn, "gva46",
                    "t_comp, n_comp, fecha_vto, estado_vto, importe_vt, estado_uni, imp_vt_uni"),
        applications(conn, "gva07",
                     "t_comp, n_comp, fecha_vto, t_comp_can, n_comp_can, f_comp_can, importe_vt, "
                     "import_can, mismo_clie, imp_can_un, imp_vt_uni"),
        movements(conn, "sta14",
                  "tcomp_in_s, ncomp_in_s, t_comp, n_comp, talonario, cod_pro_cl, cod_transp, "
                  "estado_mov, fecha_mov, n_remito, usuario, hora_comp, fecha_ingreso, lista_rem, "
                  "motivo_rem"),
        movement_lines(conn, "sta20",
                       "tcomp_in_s, ncomp_in_s, n_rengl_s, cod_articu, cod_deposi, tipo_mov, "
                       "cantidad, can_equi_v, cant_pend, fecha_mov, precio_rem") {}
};

struct Header {
  std::string t_comp, n_comp, internal_kind, state, category;
  int series = 0, list = 0, condition = 0;
  int64_t internal_number = 0, net = 0, vat = 0;
  DateTime date;
};

void AddHeader(Writers& w, const Customer& c, const Header& h, const DateTime& empty_date) {
  const int64_t total = h.net + h.vat;
  w.headers.Add({Quote(h.t_comp),
                 Quote(h.n_comp),
                 Quote(h.internal_kind),
                 std::to_string(h.internal_number),
                 std::to_string(h.series),
                 h.t_comp == "FAC" ? "1" : "0",
                 Quote(h.category),
                 Quote(c.code),
                 "'01'",
                 "'01'",
                 Quote(c.seller),
                 std::to_string(h.condition),
                 "1",
                 Quote(h.state),
                 Quote(h.state),
                 DateTimeLiteral(empty_date),
                 DateLiteral(h.date),
                 Cents(total),
                 Cents(h.net),
                 Cents(h.vat),
                 "0",
                 std::to_string(h.list),
                 Cents(total),
                 "'120000'",
                 DateLiteral(h.date)});
}

// The stock movement header of a document: its kind and number, its customer, state and date.
void AddMovement(Writers& w, const std::string& kind, int64_t number, const std::string& t_comp,
                 const std::string& n_comp, int series, const Customer& c, const std::string& state,
                 DateTime date, int list) {
  w.movements.Add({Quote(kind), Quote(MovementNumber(number)), Quote(t_comp), Quote(n_comp),
                   std::to_string(series), Quote(c.code), "'01'", Quote(state), DateLiteral(date),
                   Quote(t_comp == "REM" ? n_comp : ""), "'ADMIN'", "'120000'", DateLiteral(date),
                   std::to_string(list), Quote(t_comp == "REM" ? "V" : "")});
}

// A few delivery notes pending invoicing, chosen without drawing random numbers so the rest of
// the demo stays as it was: the first enabled customers, each taking 1, 2, 3... units of one
// stock article from warehouse 01.
void AddDeliveryNotes(Generation& gen, Writers& w) {
  std::vector<const Article*> articles;
  for (const Article& a : gen.articles) {
    if (a.stock && !a.promotion)
      articles.push_back(&a);
  }
  int64_t number = 0;
  for (const Customer& c : gen.customers) {
    if (number == kDeliveryNotes || articles.empty())
      break;
    if (!c.enabled)
      continue;
    ++number;
    const std::string n_comp = DocumentNumber('R', 3, ++gen.last_number[kDeliverySeries]);
    const DateTime date = gen.options.today.AddDays(-number);
    AddMovement(w, "RE", number, "REM", n_comp, kDeliverySeries, c, "P", date, c.price_list);
    const Article& a = *articles[size_t(number - 1) % articles.size()];
    const std::string quantity = std::to_string(number);
    w.movement_lines.Add({"'RE'", Quote(MovementNumber(number)), "1", Quote(a.code), "'01'", "'S'",
                          quantity, "1", quantity, DateLiteral(date), Cents(a.price_cents)});
    ++gen.counts.delivery_notes;
  }
}

}  // namespace

void GenerateDocuments(Generation& gen) {
  Random& r = gen.random;
  Writers w(gen.conn);
  const DateTime today = gen.options.today;
  const DateTime empty_date = *DateTime::FromDate(1800, 1, 1);
  int64_t internal_number = 0, movement_number = 0;
  for (Customer& c : gen.customers) {
    if (c.sale_condition == 1 || !r.Percent(60))
      continue;
    const int invoices = int(r.Between(1, 3));
    for (int i = 0; i < invoices; ++i) {
      const bool registered = c.iva_l == 'S' && c.iva_d == 'S';
      Header inv;
      inv.t_comp = "FAC";
      inv.internal_kind = "FR";
      inv.series = registered ? kSeriesA : kSeriesB;
      inv.n_comp = DocumentNumber(registered ? 'A' : 'B', 3, ++gen.last_number[inv.series]);
      inv.internal_number = ++internal_number;
      inv.category = registered ? "RI" : c.iva_l == 'M' ? "RS" : c.iva_l == 'S' ? "CF" : "EX";
      inv.list = c.price_list;
      inv.condition = c.sale_condition;
      inv.date = today.AddDays(-r.Between(5, 120));
      inv.net = r.Between(5'000, 300'000) * 100;
      inv.vat = (inv.net * 21 + 50) / 100;
      const int64_t total = inv.net + inv.vat;
      const std::vector<DateTime> due = DueDates(c.sale_condition, inv.date);
      const int64_t share = total / int64_t(due.size());
      // Some first instalments were collected, in full or in part, by a receipt.
      const int collected = r.Below(100) < 10 ? 2 : r.Below(100) < 25 ? 1 : 0;
      const int64_t first = share + (due.size() == 1 ? total - share : 0);
      const int64_t paid = collected == 2 ? first : collected == 1 ? first / 2 : 0;
      inv.state = paid == total ? "CAN" : "PEN";
      AddHeader(w, c, inv, empty_date);
      ++gen.counts.invoices;
      AddMovement(w, "FR", ++movement_number, "FAC", inv.n_comp, inv.series, c, "F", inv.date,
                  inv.list);
      for (size_t k = 0; k < due.size(); ++k) {
        const int64_t amount =
            k + 1 == due.size() ? total - share * int64_t(due.size() - 1) : share;
        const bool settled = k == 0 && collected == 2;
        w.instalments.Add({"'FAC'", Quote(inv.n_comp), DateLiteral(due[k]),
                           settled ? "'PAG'" : "'PEN'", Cents(amount), settled ? "'PAG'" : "'PEN'",
                           Cents(amount)});
        ++gen.counts.instalments;
      }
      c.balance_cents += total - paid;
      if (paid == 0)
        continue;
      Header rec;
      rec.t_comp = "REC";
      rec.internal_kind = "RC";
      rec.series = kReceiptSeries;
      rec.n_comp = DocumentNumber('X', 3, ++gen.last_number[kReceiptSeries]);
      rec.internal_number = ++internal_number;
      rec.state = "IMP";
      rec.date = std::min(today, inv.date.AddDays(r.Between(1, 20)));
      rec.net = paid;
      AddHeader(w, c, rec, empty_date);
      w.applications.Add({"'FAC'", Quote(inv.n_comp), DateLiteral(due[0]), "'REC'",
                          Quote(rec.n_comp), DateLiteral(rec.date), Cents(first), Cents(paid), "1",
                          Cents(paid), Cents(first)});
      ++gen.counts.receipts;
    }
  }
  AddDeliveryNotes(gen, w);
  w.headers.Flush();
  w.instalments.Flush();
  w.applications.Flush();
  w.movements.Flush();
  w.movement_lines.Flush();
}

}  // namespace mg::erpgen::detail

// Receipts in the demo company: the treasury vouchers of the generated receipts (so the treasury
// tables have the sizes a working company gives them) and fixed customers with pending invoices
// that do not depend on the generator, for examples and tests of receipt posting.

#include <map>
#include <memory>
#include <string>

#include "tools/erpgen/generation.h"
#include "tools/erpgen/sql_text.h"

namespace mg::erpgen::detail {

namespace {

// The demo's receipt voucher type (sba02 'REC'): its class, concept and customer account.
constexpr int kVoucherId = 1, kCustomerAccount = 10, kCashAccount = 1, kChequeAccount = 2;
// The concept text includes its SQL quotes, so it goes straight into a row's values without
// passing through Quote.
constexpr const char* kVoucherConcept = "'Cobranza de clientes'";

// Runs a one-value query and returns it as an integer, or 0 when ReadScalar yields nothing.
// Callers add 1 to the result to get the next free id.
int64_t MaxOf(db::Connection& conn, const std::string& sql) {
  auto value = conn.ReadScalar(sql);
  return value ? value->ToInt() : 0;
}

// The invoice total is the sum of due, and its VAT is that total minus net. For the first fixed
// invoice, 6000 + 7000 = 13000 cents in total, so the VAT is 13000 − 10744 = 2256. The lists due
// and due_in_days are read together by index, so they must be the same length.
struct FixedInvoice {
  const char* n_comp;
  int series;
  const char* category;
  int days_ago;                  // issue date before the build day
  std::vector<int64_t> due;      // cents of each due date
  std::vector<int> due_in_days;  // each due date after the build day (negative: overdue)
  int64_t net;
};

// iva_l and iva_d go into the customer row as one-character codes; an iva_d of 'S' also selects
// document type 80, and any other value selects 96.
struct FixedCustomer {
  const char* code;
  const char* name;
  const char* seller;
  const char* zone;
  const char* cuit;
  char iva_l, iva_d;
  int category_id;
  std::vector<FixedInvoice> invoices;
};

// Listed in erp/README.md: change both together.
const std::vector<FixedCustomer>& FixedCustomers() {
  // Built once, on the first call. The letter of each invoice number matches its series, as in the
  // generated documents: A with 20 and B with 21. Customer 800201 owes 13000 + 10000 = 23000
  // cents, and one of its due dates is 10 days overdue. Customer 800202 owes 4550 cents: 3760 net
  // plus 790 VAT.
  static const std::vector<FixedCustomer> kCustomers = {
      {"800201",
       "Almacén La Cobranza S.R.L.",
       "01",
       "01",
       "30-99800201-6",
       'S',
       'S',
       1,
       {{"A0000300800201", 20, "RI", 40, {6000, 7000}, {-10, 20}, 10744},
        {"A0000300800202", 20, "RI", 20, {10000}, {10}, 8264}}},
      {"800202",
       "Kiosco El Pago",
       "02",
       "03",
       "20-99800202-9",
       'S',
       'N',
       2,
       {{"B0000300800203", 21, "CF", 15, {4550}, {15}, 3760}}},
  };
  return kCustomers;
}

// The ids are the current maximum plus one, read when the function is called. Each table's rows
// are flushed before the function returns, so the next customer's maximum queries run after this
// customer's rows have been sent.
void WriteFixedCustomer(Generation& gen, const FixedCustomer& c, int64_t balance_cents) {
  const int64_t id = MaxOf(gen.conn, "select max(id_gva14) from gva14") + 1;
  const int64_t address =
      MaxOf(gen.conn, "select max(id_direccion_entrega) from direccion_entrega") + 1;
  // The customer appears as registered a year before the build day; that date is used for both the
  // creation date and the modification date.
  const DateTime since = gen.options.today.AddDays(-365);
  const DateTime empty_date = *DateTime::FromDate(1800, 1, 1);
  BulkInsert customer(
      gen.conn, "gva14",
      "id_gva14, cod_client, razon_soci, nom_com, domicilio, dir_com, localidad, c_postal, "
      "cod_provin, cod_zona, cod_vended, cod_transp, cond_vta, nro_lista, porc_desc, cuit, "
      "tipo_doc, iva_l, iva_d, ii_l, e_mail, telefono_1, observacio, fecha_alta, fecha_modi, "
      "fecha_inha, saldo_cc, cupo_credi, id_categoria_iva, ca_dias_ctacte, cod_gva05, "
      "cod_gva18, cod_gva23");
  // The values follow the column list one for one. The seller fills both cod_vended and cod_gva23,
  // the zone fills both cod_zona and cod_gva05, and saldo_cc takes the balance the caller computed
  // from the invoices.
  customer.Add({std::to_string(id),
                Quote(c.code),
                Quote(c.name),
                Quote(c.name),
                "'Av. Rivadavia 8002'",
                "'Av. Rivadavia 8002'",
                "'Caballito'",
                "'1406'",
                "'00'",
                Quote(c.zone),
                Quote(c.seller),
                "'01'",
                "2",
                "1",
                "0",
                Quote(c.cuit),
                c.iva_d == 'S' ? "80" : "96",
                std::string("'") + c.iva_l + "'",
                std::string("'") + c.iva_d + "'",
                "'N'",
                Quote(std::string("cliente") + c.code + "@correo.com.ar"),
                "'(011) 4800-0201'",
                "''",
                DateLiteral(since),
                DateLiteral(since),
                DateLiteral(empty_date),
                Cents(balance_cents),
                "100000.00",
                std::to_string(c.category_id),
                "30",
                Quote(c.zone),
                "'00'",
                Quote(c.seller)});
  customer.Flush();
  BulkInsert addresses(
      gen.conn, "direccion_entrega",
      "id_direccion_entrega, id_gva14, cod_cliente, cod_direccion_entrega, direccion, "
      "cod_provincia, localidad, codigo_postal, habitual, habilitado");
  // The delivery address links to the customer by both id and code, and is marked as the usual one
  // and enabled.
  addresses.Add({std::to_string(address), std::to_string(id), Quote(c.code), "'PRINCIPAL'",
                 "'Av. Rivadavia 8002'", "'00'", "'Caballito'", "'1406'", "'S'", "'S'"});
  addresses.Flush();
  ++gen.counts.customers;
}

// Writes the customer's invoices and their due dates; returns what they owe.
int64_t WriteFixedInvoices(Generation& gen, const FixedCustomer& c) {
  BulkInsert headers(
      gen.conn, "gva12",
      "t_comp, n_comp, tcomp_in_v, ncomp_in_v, talonario, afec_stk, cat_iva, cod_client, "
      "cod_sucurs, cod_transp, cod_vended, cond_vta, cotiz, estado, estado_uni, fecha_anu, "
      "fecha_emis, importe, importe_gr, importe_iv, importe_ex, nro_de_lis, unidades, hora_comp, "
      "fecha_ingreso");
  BulkInsert instalments(
      gen.conn, "gva46",
      "t_comp, n_comp, fecha_vto, estado_vto, importe_vt, estado_uni, imp_vt_uni");
  // Counts on from the highest internal number already in gva12, so any documents written earlier
  // must be in the table before this query runs.
  int64_t internal = MaxOf(gen.conn, "select max(ncomp_in_v) from gva12");
  const DateTime today = gen.options.today;
  const DateTime empty_date = *DateTime::FromDate(1800, 1, 1);
  int64_t owed = 0;
  for (const FixedInvoice& inv : c.invoices) {
    int64_t total = 0;
    for (int64_t amount : inv.due)
      total += amount;
    const DateTime issued = today.AddDays(-inv.days_ago);
    // The header is written as pending with sale condition 2 and price list 1, matching the
    // customer row; no stock movement is written for it.
    headers.Add({"'FAC'",
                 Quote(inv.n_comp),
                 "'FR'",
                 std::to_string(++internal),
                 std::to_string(inv.series),
                 "1",
                 Quote(inv.category),
                 Quote(c.code),
                 "'01'",
                 "'01'",
                 Quote(c.seller),
                 "2",
                 "1",
                 "'PEN'",
                 "'PEN'",
                 DateTimeLiteral(empty_date),
                 DateLiteral(issued),
                 Cents(total),
                 Cents(inv.net),
                 Cents(total - inv.net),
                 "0",
                 "1",
                 Cents(total),
                 "'120000'",
                 DateLiteral(issued)});
    for (size_t k = 0; k < inv.due.size(); ++k) {
      // Each due date is an offset from the build day, not from the issue date, so negative
      // entries are already overdue.
      instalments.Add({"'FAC'", Quote(inv.n_comp), DateLiteral(today.AddDays(inv.due_in_days[k])),
                       "'PEN'", Cents(inv.due[k]), "'PEN'", Cents(inv.due[k])});
      ++gen.counts.instalments;
    }
    ++gen.counts.invoices;
    // Nothing is collected on these invoices, so the amount owed is the full total of each one.
    owed += total;
  }
  headers.Flush();
  instalments.Flush();
  return owed;
}

}  // namespace

// Reads every receipt header already in gva12, so receipts must have been flushed there first. For
// each receipt it writes one treasury voucher and two lines: a credit to the customer account and
// a debit to cash or cheques. It then sets each touched account's balance to the net movement. For
// example, three receipts of 100.00 give voucher numbers 1 (cash), 2 (cheque) and 3 (cash),
// leaving −300.00 on account 10, +200.00 on account 1 and +100.00 on account 2.
void WriteReceiptTreasury(Generation& gen) {
  std::unique_ptr<DataSet> receipts = gen.conn.Query(
      "select n_comp, cod_client, fecha_emis, importe from gva12 where t_comp = 'REC' order by "
      "n_comp");
  BulkInsert vouchers(gen.conn, "sba04",
                      "n_interno, cod_comp, n_comp, barra, cerrado, clase, concepto, cotizacion, "
                      "exportado, externo, fecha, fecha_ing, hora_ing, pase, situacion, terminal, "
                      "usuario, id_sba02, total_importe_cte, total_importe_ext, fecha_emis, "
                      "cod_gva14, tipo_cod_relacionado, cn_astor");
  BulkInsert lines(gen.conn, "sba05",
                   "cod_comp, n_comp, renglon, cod_cta, barra, cant_mone, clase, cod_operac, "
                   "cotiz_mone, d_h, fecha, fecha_conc, leyenda, monto, unidades, va_directo, "
                   "id_sba02, cod_gva14, tipo_cod_relacionado");
  const std::string empty_date = DateTimeLiteral(*DateTime::FromDate(1800, 1, 1));
  std::map<int, int64_t> moved;  // account -> cents, debit positive
  int64_t internal = 0;
  for (receipts->First(); !receipts->Eof(); receipts->Next()) {
    const std::string n_comp = Quote(receipts->Value("n_comp").ToText());
    const std::string customer = Quote(receipts->Value("cod_client").ToText());
    const std::string date = DateTimeLiteral(receipts->Value("fecha_emis").ToDateTime());
    // Dividing raw() by 100 gives cents, and integer division drops any digits below a cent.
    const int64_t cents = receipts->Value("importe").ToDecimal().raw() / 100;
    const std::string amount = Cents(cents);
    // Every other receipt was paid by cheque.
    const int account = ++internal % 2 ? kCashAccount : kChequeAccount;
    vouchers.Add({std::to_string(internal),
                  "'REC'",
                  n_comp,
                  "0",
                  "0",
                  "1",
                  kVoucherConcept,
                  "1",
                  "0",
                  "1",
                  date,
                  date,
                  "'1200'",
                  "0",
                  "'N'",
                  "'DEMO'",
                  "'SUPERVISOR'",
                  std::to_string(kVoucherId),
                  amount,
                  amount,
                  date,
                  customer,
                  "'C'",
                  "'S'"});
    lines.Add({"'REC'", n_comp, "0", std::to_string(kCustomerAccount), "0", amount, "1", "'1'", "1",
               "'H'", date, empty_date, "'Deudores por ventas'", amount, amount, "'N'",
               std::to_string(kVoucherId), customer, "'C'"});
    lines.Add({"'REC'", n_comp, "1", std::to_string(account), "0", amount, "1", "''", "1", "'D'",
               date, empty_date,
               account == kCashAccount ? "'Caja en pesos'" : "'Valores a depositar'", amount,
               amount, "'S'", std::to_string(kVoucherId), customer, "'C'"});
    // Debits are positive, so the customer account ends up negative by the sum of all receipts.
    moved[kCustomerAccount] -= cents;
    moved[account] += cents;
  }
  vouchers.Flush();
  lines.Flush();
  // The balances are overwritten with this run's totals, not added to. Accounts that no receipt
  // touched are left as they were, and when there are no receipts no update runs at all.
  for (const auto& [account, cents] : moved) {
    gen.conn.Execute("update sba01 set saldo_a_mo = " + Cents(cents) +
                     ", saldo_a_un = " + Cents(cents) + ", saldo_act = " + Cents(cents) +
                     " where cod_cta = " + std::to_string(account));
  }
}

// Each customer's invoices are written first, because the amount they owe becomes the balance
// stored in that customer's row.
void WriteFixedReceiptCustomers(Generation& gen) {
  for (const FixedCustomer& c : FixedCustomers()) {
    const int64_t owed = WriteFixedInvoices(gen, c);
    WriteFixedCustomer(gen, c, owed);
  }
}

}  // namespace mg::erpgen::detail

/*
 * Tests BuildCompany on SQLite databases in a temporary folder named after the process id. One
 * test checks that the same options rebuild identical rows and that another seed gives other
 * customers. The other checks the fixed receipt examples, and that treasury vouchers, their lines
 * and the account balances agree with the generated receipts. NewCompany opens and fills a
 * database, using EncriptarNumero as the encoder. Rows flattens a query into one text per row,
 * each value followed by '|', so results compare as string vectors.
 */
#include "tools/erpgen/demo_company.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/series_codec.h"

namespace mg::erpgen {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<db::Connection> NewCompany(const fs::path& folder, const std::string& name,
                                           const CompanyOptions& options) {
  db::ConnectionParams params;
  // All databases live in the same folder, each under its own name.
  params.server = "sqlite:" + folder.string();
  params.database = name;
  params.create_if_missing = true;
  auto conn = db::CreateConnection(params);
  conn->Open();
  // The counts BuildCompany returns are dropped; the tests read the database instead.
  BuildCompany(*conn, options, [](int64_t n) { return EncriptarNumero(n); });
  return conn;
}

std::vector<std::string> Rows(db::Connection& conn, const std::string& sql) {
  std::vector<std::string> rows;
  auto data = conn.Query(sql);
  for (data->First(); !data->Eof(); data->Next()) {
    std::string row;
    // Each value is followed by '|', so a row of 800201 and 230 reads "800201|230|".
    for (size_t i = 0; i < data->FieldCount(); ++i)
      row += data->Value(i).ToText() + "|";
    rows.push_back(row);
  }
  return rows;
}

// The same seed and date give the same company, row for row; another seed another one.
TEST(DemoCompanyTest, GenerationIsDeterministic) {
  const fs::path folder =
      fs::temp_directory_path() / ("mg_demo_company_" + std::to_string(::getpid()));
  // Cleared first so files left by an earlier run with the same process id cannot interfere.
  fs::remove_all(folder);
  fs::create_directories(folder);
  // A fixed date keeps generated dates and due dates comparable between runs.
  CompanyOptions options = OptionsForScale(0, *DateTime::FromDate(2024, 5, 15));
  options.customers = 60;
  options.articles = 150;
  auto first = NewCompany(folder, "a", options);
  auto second = NewCompany(folder, "b", options);
  // Only the seed differs for the third company.
  options.seed += 1;
  auto other = NewCompany(folder, "c", options);
  for (const char* sql : {"select * from gva14 order by cod_client",
                          "select * from gva17 order by cod_articu, nro_de_lis",
                          "select * from gva46 order by n_comp, fecha_vto",
                          "select talonario, proximo from gva43 order by talonario"}) {
    SCOPED_TRACE(sql);
    const auto rows = Rows(*first, sql);
    // Without this, two empty results would pass the comparison.
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(rows, Rows(*second, sql));
  }
  // Only the customers are required to differ under another seed.
  EXPECT_NE(Rows(*first, "select * from gva14 order by cod_client"),
            Rows(*other, "select * from gva14 order by cod_client"));
  // Connections are closed before the folder is removed, so no database file is still open.
  first.reset(), second.reset(), other.reset();
  fs::remove_all(folder);
}

// The receipt examples: fixed pending invoices whose balances the customers' accounts match, and a
// treasury voucher for every generated receipt, its lines and the account balances agreeing.
TEST(DemoCompanyTest, ReceiptsHaveTheirInvoicesAndTreasuryVouchers) {
  const fs::path folder =
      fs::temp_directory_path() / ("mg_demo_receipts_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  CompanyOptions options = OptionsForScale(0, *DateTime::FromDate(2024, 5, 15));
  options.customers = 60;
  options.articles = 150;
  auto conn = NewCompany(folder, "a", options);
  // The fixed invoice has two instalments of 60 and 70, due ten days before and twenty days after
  // the reference date of May 15.
  EXPECT_EQ(Rows(*conn,
                 "select gva12.cod_client, gva14.cod_vended, gva46.fecha_vto, gva46.importe_vt "
                 "from gva46 inner join gva12 on gva12.t_comp = gva46.t_comp and gva12.n_comp = "
                 "gva46.n_comp inner join gva14 on gva14.cod_client = gva12.cod_client where "
                 "gva46.n_comp = 'A0000300800201' order by gva46.fecha_vto"),
            (std::vector<std::string>{"800201|01|2024-05-05 00:00:00|60|",
                                      "800201|01|2024-06-04 00:00:00|70|"}));
  // The two fixed receipt customers carry balances of 230 and 45.5, each with exactly one delivery
  // address.
  EXPECT_EQ(
      Rows(*conn,
           "select cod_client, saldo_cc, (select count(*) from direccion_entrega d where "
           "d.id_gva14 = gva14.id_gva14) from gva14 where cod_client like '8002%' order by 1"),
      (std::vector<std::string>{"800201|230|1|", "800202|45.5|1|"}));
  // No id_gva14 may repeat, so the fixed customers' ids must not collide with the generated ones.
  EXPECT_EQ(Rows(*conn, "select count(*) from gva14 group by id_gva14 having count(*) > 1"),
            std::vector<std::string>{});
  EXPECT_EQ(Rows(*conn, "select edita_nro from gva43 where talonario = 42 and comprob = 'REC'"),
            std::vector<std::string>{"False|"});

  const auto receipts =
      Rows(*conn, "select count(*), sum(importe) from gva12 where t_comp = 'REC'");
  // ASSERT stops the test when there are no receipts ("0|NULL|"), since the comparisons below
  // would then prove nothing.
  ASSERT_NE(receipts[0], "0|NULL|");
  // One treasury voucher per receipt, with the same count and total.
  EXPECT_EQ(
      Rows(*conn, "select count(*), sum(total_importe_cte) from sba04 where cod_comp = 'REC'"),
      receipts);
  // Every receipt must have a credit line ('H') on account 10 for exactly its amount.
  EXPECT_EQ(Rows(*conn,
                 "select count(*) from gva12 r where t_comp = 'REC' and not exists (select * from "
                 "sba05 l where l.cod_comp = 'REC' and l.n_comp = r.n_comp and l.d_h = 'H' and "
                 "l.monto = r.importe and l.cod_cta = 10)"),
            std::vector<std::string>{"0|"});
  // Each account's balance is what the lines moved on it; all of them together net to zero.
  auto accounts = conn->Query(
      "select saldo_a_mo, saldo_a_un, saldo_act, moved = IsNull((select sum(case when d_h = 'H' "
      "then -monto else monto end) from sba05 where sba05.cod_cta = sba01.cod_cta), 0) from sba01");
  Decimal total;
  for (accounts->First(); !accounts->Eof(); accounts->Next()) {
    // Credits count as negative, so "moved" is debits minus credits.
    const Decimal moved = accounts->Value("moved").ToDecimal();
    for (const char* column : {"saldo_a_mo", "saldo_a_un", "saldo_act"})
      EXPECT_EQ(accounts->Value(column).ToDecimal(), moved) << column;
    total += moved;
  }
  // A zero total means debits and credits balance across all accounts.
  EXPECT_TRUE(total.IsZero()) << total.ToString();
  conn.reset();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace mg::erpgen

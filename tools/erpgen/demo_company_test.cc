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
  params.server = "sqlite:" + folder.string();
  params.database = name;
  params.create_if_missing = true;
  auto conn = db::CreateConnection(params);
  conn->Open();
  BuildCompany(*conn, options, [](int64_t n) { return EncriptarNumero(n); });
  return conn;
}

std::vector<std::string> Rows(db::Connection& conn, const std::string& sql) {
  std::vector<std::string> rows;
  auto data = conn.Query(sql);
  for (data->First(); !data->Eof(); data->Next()) {
    std::string row;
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
  fs::remove_all(folder);
  fs::create_directories(folder);
  CompanyOptions options = OptionsForScale(0, *DateTime::FromDate(2024, 5, 15));
  options.customers = 60;
  options.articles = 150;
  auto first = NewCompany(folder, "a", options);
  auto second = NewCompany(folder, "b", options);
  options.seed += 1;
  auto other = NewCompany(folder, "c", options);
  for (const char* sql : {"select * from gva14 order by cod_client",
                          "select * from gva17 order by cod_articu, nro_de_lis",
                          "select * from gva46 order by n_comp, fecha_vto",
                          "select talonario, proximo from gva43 order by talonario"}) {
    SCOPED_TRACE(sql);
    const auto rows = Rows(*first, sql);
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(rows, Rows(*second, sql));
  }
  EXPECT_NE(Rows(*first, "select * from gva14 order by cod_client"),
            Rows(*other, "select * from gva14 order by cod_client"));
  first.reset(), second.reset(), other.reset();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace mg::erpgen

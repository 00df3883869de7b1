#include "tools/erpgen/demo_company.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mg::erpgen {
namespace {

std::string Encode(int64_t n) { return "N" + std::to_string(n); }

TEST(DemoCompanyTest, BuildsTheDemoCompany) {
  const auto folder = std::filesystem::temp_directory_path() / "mg_erpgen_demo_test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  db::ConnectionParams params;
  params.server = "sqlite:" + folder.string();
  params.database = "empresa";
  params.create_if_missing = true;
  auto conn = db::CreateConnection(params);
  conn->Open();
  const CompanyCounts counts = BuildCompany(*conn, OptionsForScale(0, *DateTime::FromDate(2024, 5, 15)), Encode);
  EXPECT_EQ(counts.customers, 301);
  EXPECT_EQ(counts.articles, 2000);
  EXPECT_GT(counts.invoices, 50);
  EXPECT_EQ(conn->ReadScalar("select count(*) from gva14")->ToInt(), 301);
}

}  // namespace
}  // namespace mg::erpgen

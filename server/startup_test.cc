#include "server/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace mg {
namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_startup_XXXXXX";
    dir_ = mkdtemp(tmpl);
    db::ConnectionParams params;
    params.server = "sqlite:" + dir_;
    params.database = "empresa";
    params.create_if_missing = true;
    company_ = db::CreateConnection(params);
    company_->Open();
  }
  void TearDown() override {
    company_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::vector<std::string> Sellers() {
    std::vector<std::string> codes;
    auto rows = company_->Query("select cod_vended from ZRPm_Vendedor order by cod_vended");
    for (rows->First(); !rows->Eof(); rows->Next())
      codes.push_back(rows->Value(0).ToText());
    return codes;
  }

  std::string dir_;
  std::unique_ptr<db::Connection> company_;
};

TEST_F(StartupTest, PortOfTheParameterRow) {
  company_->Execute("create table ZRPm_Param (id int, puerto_tcp int)");
  const struct {
    const char* name;
    const char* rows;
    int port;
  } cases[] = {
      {"no row", "", 5000},
      {"stored zero", "insert into ZRPm_Param values (1, 0)", 5510},
      {"stored null", "insert into ZRPm_Param values (1, null)", 5510},
      {"stored port", "insert into ZRPm_Param values (1, 6001)", 6001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    company_->Execute("delete from ZRPm_Param");
    if (*c.rows)
      company_->Execute(c.rows);
    EXPECT_EQ(PuertoTcp(*company_->Query(kParamRowSql)), c.port);
  }
}

TEST_F(StartupTest, DropsOnlyOptionsOfSellersTheErpNoLongerHas) {
  company_->Execute("create table ZRPm_Vendedor (cod_vended varchar(10))");
  company_->Execute("insert into ZRPm_Vendedor values ('1'), ('2'), ('O''Neil')");
  // Without the seller table every count fails: a failed read removes nothing.
  EXPECT_EQ(DropOptionsOfMissingSellers(*company_), 0);
  EXPECT_EQ(Sellers(), (std::vector<std::string>{"1", "2", "O'Neil"}));

  company_->Execute("create table gva23 (cod_vended varchar(10))");
  company_->Execute("insert into gva23 values ('2'), ('O''Neil')");
  EXPECT_EQ(DropOptionsOfMissingSellers(*company_), 1);
  EXPECT_EQ(Sellers(), (std::vector<std::string>{"2", "O'Neil"}));
}

}  // namespace
}  // namespace mg

/*
 * Tests the server's startup helpers against a real embedded company database. The helpers covered
 * are reading the TCP port from the parameter row, dropping options of sellers the ERP no longer
 * lists, building the connection for device statements, and the write-rights warning. Each test
 * gets a fresh database in its own temporary directory, which is removed afterwards. The
 * table-driven tests reset the shared table at the top of each case, so no case depends on the one
 * before.
 */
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
    // mkdtemp fills in the XXXXXX of tmpl in place; assigning the result to dir_ copies the path
    // before tmpl goes out of scope.
    dir_ = mkdtemp(tmpl);
    db::ConnectionParams params;
    // The "sqlite:" prefix selects the embedded backend with dir_ as its folder; create_if_missing
    // lets Open create "empresa" there.
    params.server = "sqlite:" + dir_;
    params.database = "empresa";
    params.create_if_missing = true;
    company_ = db::CreateConnection(params);
    company_->Open();
  }
  void TearDown() override {
    // The connection is released before remove_all, so the database file is no longer open when it
    // is deleted.
    company_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Returns the codes sorted, so a test can compare the whole table against one vector.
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
  // PuertoTcp is expected to give 5000 when there is no row, 5510 when the stored port is zero or
  // null, and the stored value itself otherwise.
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
    // Emptying the table first keeps one case's row out of the next; an empty rows string inserts
    // nothing.
    company_->Execute("delete from ZRPm_Param");
    if (*c.rows)
      company_->Execute(c.rows);
    EXPECT_EQ(PuertoTcp(*company_->Query(kParamRowSql)), c.port);
  }
}

TEST_F(StartupTest, DropsOnlyOptionsOfSellersTheErpNoLongerHas) {
  company_->Execute("create table ZRPm_Vendedor (cod_vended varchar(10))");
  // The doubled quote stores O'Neil, so the pruning has to cope with a code holding an apostrophe.
  company_->Execute("insert into ZRPm_Vendedor values ('1'), ('2'), ('O''Neil')");
  // Without the seller table every count fails: a failed read removes nothing.
  EXPECT_EQ(DropOptionsOfMissingSellers(*company_), 0);
  EXPECT_EQ(Sellers(), (std::vector<std::string>{"1", "2", "O'Neil"}));

  // Now gva23 lists '2' and "O'Neil", so only seller '1' is missing and exactly one is dropped.
  company_->Execute("create table gva23 (cod_vended varchar(10))");
  company_->Execute("insert into gva23 values ('2'), ('O''Neil')");
  EXPECT_EQ(DropOptionsOfMissingSellers(*company_), 1);
  EXPECT_EQ(Sellers(), (std::vector<std::string>{"2", "O'Neil"}));
}

// The connection for device statements takes the device-query login when there is one (never
// integrated authentication then), is always read-only, and bounds device-sent statements only.
TEST(QueryConnectionTest, LoginReadOnlyAndTimeout) {
  struct Case {
    const char* name;
    std::string usuario_consultas;
    bool nt;
    bool device_text;
    std::string usuario, clave;
    bool autenticacion_nt;
    int segundos;
  };
  // With "lector" set, the login becomes lector / "clave lector" and AutenticacionNT stays false
  // even though nt is true; with device_text false the limit is 0 instead of 45.
  const Case cases[] = {
      {"no device-query login", "", false, true, "ventas", "secreta", false, 45},
      {"no device-query login, integrated", "", true, true, "ventas", "secreta", true, 45},
      {"device-query login", "lector", true, true, "lector", "clave lector", false, 45},
      {"endpoint statements are not bounded", "lector", false, false, "lector", "clave lector",
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    config.DatabaseTango = "EMPRESA";
    config.UserName = "ventas";
    config.Password = "secreta";
    config.NTConn = c.nt;
    config.UsuarioConsultas = c.usuario_consultas;
    // The device-query password exists only when its login does.
    config.ClaveConsultas = c.usuario_consultas.empty() ? "" : "clave lector";
    config.SegundosConsultaDispositivo = 45;
    // "SRV\\SQL" is SRV\SQL with one backslash; the test checks it reaches Servidor unchanged.
    std::unique_ptr<TZRConn> conn = NewQueryConnection(config, "SRV\\SQL", c.device_text);
    EXPECT_EQ(conn->Servidor, "SRV\\SQL");
    EXPECT_EQ(conn->BaseDatos, "EMPRESA");
    EXPECT_EQ(conn->Usuario, c.usuario);
    EXPECT_EQ(conn->Clave, c.clave);
    EXPECT_EQ(conn->AutenticacionNT, c.autenticacion_nt);
    EXPECT_TRUE(conn->SoloLectura);
    EXPECT_EQ(conn->SegundosLimite, c.segundos);
  }
}

// The start warns when device statements would run with a login that can write: on SQL Server
// without a device-query login; the stand-in's query connection cannot write anyway.
TEST(QueryConnectionTest, WarnsOnlyWhenDeviceQueriesCanWrite) {
  Config config;
  // UsuarioConsultas is left empty here, so the SQL Server name draws the warning; a "sqlite:"
  // server never does.
  config.UserName = "sa";
  EXPECT_NE(DeviceQueryRightsWarning(config, "SRV").find("con permisos de escritura"),
            std::string::npos);
  EXPECT_NE(DeviceQueryRightsWarning(config, "SRV").find("UsuarioConsultas"), std::string::npos);
  EXPECT_EQ(DeviceQueryRightsWarning(config, "sqlite:datos"), "");
  config.UsuarioConsultas = "lector";
  EXPECT_EQ(DeviceQueryRightsWarning(config, "SRV"), "");
}

}  // namespace
}  // namespace mg

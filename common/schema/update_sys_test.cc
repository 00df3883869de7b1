/*
 * Tests the start-up schema update against a real company database kept in a temporary home
 * folder, one per process. Each fixture test writes scripts into sql/ that insert their own file
 * name into the table corridas. It then runs ScriptsPendientes or TZRUpdateSys and compares the
 * rows of corridas, in insertion order, with the expected run order. SetUp must install the
 * connection with UsarConexionEmpresa before Ejecutar, AbrirConsulta, LeerEntero or TZRUpdateSys
 * are used. TearDown closes the module databases before the folder is removed.
 */
#include "common/schema/update_sys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/db/connection.h"
#include "common/db/modulo_db.h"
#include "common/home.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) {
  // Binary mode keeps the "\n" line ends exactly as written, so the script reader sees the same
  // lines on every platform.
  std::ofstream(path, std::ios::binary) << text;
}

// A home folder with an empty sql/ and a company database installed as the module-level
// company connection, holding the version table and a table where scripts leave their mark.
class UpdateSysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("mg_update_sys_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, so every test starts from
    // an empty sql/ and a new database.
    fs::remove_all(home_);
    fs::create_directories(home_ / "sql");
    SetHomeFolder(home_.string());
    db::ConnectionParams params;
    params.server = "sqlite:" + home_.string();
    params.database = "empresa";
    params.create_if_missing = true;
    auto conn = db::CreateConnection(params);
    conn->Open();
    // The table and key column match the ones every test passes to TZRUpdateSys ("ZRPm_Param",
    // "id").
    conn->Execute("create table ZRPm_Param (id int primary key, version varchar(20))");
    conn->Execute("create table corridas (script varchar(40))");
    // From here on the module-level helpers (Ejecutar, AbrirConsulta, LeerEntero) and TZRUpdateSys
    // all work on this connection.
    UsarConexionEmpresa(std::move(conn));
  }
  void TearDown() override {
    CerrarBasesModulo();
    SetHomeFolder("");
    fs::remove_all(home_);
  }
  void Script(const std::string& name, const std::string& text) {
    WriteFile(home_ / "sql" / name, text);
  }
  void Marking(const std::string& name) {
    // A script that records its own file name, so Ran() shows both which scripts ran and in what
    // order.
    Script(name, "insert into corridas (script) values ('" + name + "');\n");
  }
  std::vector<std::string> Ran() {
    std::vector<std::string> names;
    // Ordering by rowid returns the rows in insertion order, which is the order the scripts ran.
    auto rows = AbrirConsulta("select script from corridas order by rowid");
    for (rows->First(); !rows->Eof(); rows->Next())
      names.push_back(rows->Value(0).ToText());
    return names;
  }
  fs::path home_;
};

TEST(VersionDeScriptTest, TakesTheTextBetweenTheFirstLowerCaseAAndTheExtension) {
  EXPECT_EQ(VersionDeScript("de000000a100000.sql"), "100000");
  // The text runs from just after the first "a" (index 8) up to ".sql", so the leading zero stays
  // and "0990" sorts below "102003".
  EXPECT_EQ(VersionDeScript("de102003a0990.sql"), "0990");
  // An upper-case "A" does not count, so this name gives no version.
  EXPECT_EQ(VersionDeScript("deA102004.sql"), "");
  EXPECT_EQ(VersionDeScript("de102004.sql"), "");
}

// Versions compare as texts, byte by byte: "990" is above "102003" although the number is not,
// and "0990" is below it.
TEST_F(UpdateSysTest, PendingScriptsCompareVersionsAsTextAndListViewsLast) {
  for (const char* name :
       {"de000000a102004.sql", "de000000a102003.sql", "de000000a0990.sql", "de000000a990.sql",
        "de102004.sql", "vista_clientes.sql", "Vista_Articulos.sql", "notas.txt"}) {
    Marking(name);
  }
  // A directory whose name looks like a version script far above the stored one; it must still be
  // left out.
  fs::create_directories(home_ / "sql" / "de000000a999999.sql");
  const std::string dir = (home_ / "sql").string();
  // Traced: "102003" itself is not above, so it is left out. "0990" is below because '0' < '1'.
  // "102004" sorts before "990" because '1' < '9'. "de102004.sql" has no "a" and notas.txt is not
  // a script. The view scripts come last because 'v' sorts after 'd', and Vista_Articulos sorts
  // before vista_clientes only because case is ignored.
  EXPECT_EQ(ScriptsPendientes(dir, "102003", true),
            (std::vector<std::string>{dir + "/de000000a102004.sql", dir + "/de000000a990.sql",
                                      dir + "/Vista_Articulos.sql", dir + "/vista_clientes.sql"}));
  EXPECT_EQ(ScriptsPendientes(dir, "102003", false),
            (std::vector<std::string>{dir + "/de000000a102004.sql", dir + "/de000000a990.sql"}));
  EXPECT_TRUE(ScriptsPendientes((home_ / "falta").string(), "000000", true).empty());
}

TEST_F(UpdateSysTest, RunsNewerScriptsCollectsErrorsAndStoresTheVersionAnyway) {
  Ejecutar("insert into ZRPm_Param (id, version) values (1, '102003')");
  // Equal to the stored version, so it must not run.
  Marking("de000000a102003.sql");
  Marking("de000000a102004.sql");
  Marking("de000000a990.sql");
  Marking("vista_uno.sql");
  // Its first line is an ordinary comment, not the batch marker, so the script runs statement by
  // statement. The failing insert is collected as an error, and the two-line insert after it still
  // runs.
  Script("de000001a102004.sql",
         "/* a failing statement does not stop the next one */\n"
         "insert into no_existe values (1);\n"
         "insert into corridas (script) values\n  ('siguiente');\n");
  // The marker is recognised despite the surrounding blanks and the lower case, so the script runs
  // as one batch without a closing semicolon.
  Script("de000002a102004.sql",
         "  /* script completo */  \n"
         "insert into corridas (script) values ('completo')\n");
  std::vector<std::string> progress;
  TZRUpdateSys update("ZRPm_Param", true, "id", "102005");
  update.SetProgreso([&](const std::string& text) { progress.push_back(text); });
  EXPECT_FALSE(update.EstaActualizado());

  EXPECT_FALSE(update.Actualizar());

  // The five scripts in path order: de000000a102004, de000000a990, de000001a102004 (gives
  // "siguiente"), de000002a102004 (gives "completo"), then the view.
  EXPECT_EQ(Ran(), (std::vector<std::string>{"de000000a102004.sql", "de000000a990.sql", "siguiente",
                                             "completo", "vista_uno.sql"}));
  ASSERT_EQ(update.Errores().size(), 1u);
  EXPECT_NE(update.Errores()[0].find("| Sentencia:  insert into no_existe values (1);"),
            std::string::npos)
      << update.Errores()[0];
  // One progress text for each script run, the failing one included.
  EXPECT_EQ(progress.size(), 5u);
  EXPECT_EQ(progress[0], "Procesando " + (home_ / "sql" / "de000000a102004.sql").string());
  // The version is stored although a script failed.
  EXPECT_EQ(update.VersionAlmacenada(), "102005");
  EXPECT_TRUE(update.EstaActualizado());
}

TEST_F(UpdateSysTest, MissingRowRunsEveryVersionScriptAndInsertsRowOne) {
  Marking("de000000a000001.sql");
  Marking("de000000a100000.sql");
  TZRUpdateSys update("ZRPm_Param", false, "id", "100000");
  // No row with id 1 yet, so the stored version reads as "000000" and both scripts are above it.
  EXPECT_EQ(update.VersionAlmacenada(), "000000");

  EXPECT_TRUE(update.Actualizar());

  EXPECT_EQ(Ran(), (std::vector<std::string>{"de000000a000001.sql", "de000000a100000.sql"}));
  // LeerEntero returns -1 when the query fails, so a result of 1 proves that row 1 was inserted
  // with the program's version.
  EXPECT_EQ(LeerEntero("select count(*) from ZRPm_Param where id = 1 and version = '100000'", -1),
            1);
}

TEST_F(UpdateSysTest, EmptyOrNullStoredVersionCountsAsNone) {
  TZRUpdateSys update("ZRPm_Param", false, "id", "100000");
  for (const char* stored : {"''", "NULL"}) {
    SCOPED_TRACE(stored);
    Ejecutar("delete from ZRPm_Param");
    Ejecutar(std::string("insert into ZRPm_Param (id, version) values (1, ") + stored + ")");
    EXPECT_EQ(update.VersionAlmacenada(), "000000");
  }
}

// With the schema current no version script runs, but with vistas set the view scripts run on
// every update.
TEST_F(UpdateSysTest, AnUpToDateSchemaRunsOnlyTheViews) {
  Ejecutar("insert into ZRPm_Param (id, version) values (1, '100000')");
  Marking("de000000a100000.sql");
  Marking("vista_uno.sql");
  TZRUpdateSys update("ZRPm_Param", true, "id", "100000");
  EXPECT_TRUE(update.EstaActualizado());
  EXPECT_TRUE(update.Actualizar());
  EXPECT_EQ(Ran(), (std::vector<std::string>{"vista_uno.sql"}));
}

}  // namespace
}  // namespace mg

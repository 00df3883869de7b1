/*
 * Tests the module operations on SQLite connections created in a temporary home folder.
 * ModuloDbTest installs its company connection directly with UsarConexionEmpresa and captures
 * messages in QuietMessages, covering error texts, ActualizarTabla, RegistrarError's rollback and
 * log line, and both script runners. DictionaryTest runs once per dictionary layout: it points the
 * config at the temporary folder, fills a "dicc" database with the layout's tables, and checks the
 * server lookup, opening the company and the company list. Each TearDown closes the module state
 * and restores the home folder (and the config), so no test sees another's connections or servers.
 */
#include "common/db/modulo_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/config.h"
#include "common/db/testing.h"
#include "common/home.h"
#include "common/log_sink.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// Records each message instead of showing it, so RegistrarError's warning can be checked by kind
// and text.
class QuietMessages : public MessageSink {
 public:
  void ShowMessage(MessageKind kind, const std::string& text) override {
    kinds.push_back(kind);
    texts.push_back(text);
  }
  std::vector<MessageKind> kinds;
  std::vector<std::string> texts;
};

// A home folder with a company database "empresa" (table t) installed as the module's company
// connection.
class ModuloDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place; with no "log" subfolder the home folder is also where
    // errores.log is written.
    char tmpl[] = "/tmp/mg_modulo_test_XXXXXX";
    home_ = mkdtemp(tmpl);
    SetHomeFolder(home_);
    messages_ = std::make_shared<QuietMessages>();
    SetMessageSink(messages_);
    db::ConnectionParams p;
    // The server text points the connection at the temporary folder; create_if_missing lets
    // database "empresa" be created there.
    p.server = "sqlite:" + home_;
    p.database = "empresa";
    p.create_if_missing = true;
    auto c = db::CreateConnection(p);
    c->Open();
    c->Execute("create table t (id int, nombre varchar(30))");
    UsarConexionEmpresa(std::move(c));
  }
  void TearDown() override {
    CerrarBasesModulo();
    SetMessageSink(nullptr);
    SetHomeFolder("");
    fs::remove_all(home_);
  }
  // -99 tells a failed count apart from any real one.
  int64_t Count() { return LeerEntero("select count(*) from t", -99); }

  std::string home_;
  std::shared_ptr<QuietMessages> messages_;
};

TEST_F(ModuloDbTest, ErrorsUseTheModuleTexts) {
  // Column nada does not exist, so the read fails and yields "def".
  EXPECT_EQ(LeerTexto("select nada from t", "def"), "def");  // the default, not ""
  EXPECT_EQ(LeerEntero("selec", 5), 5);
  EXPECT_EQ(LeerNumero("selec", 2.5), 2.5);
  try {
    AbrirConsulta("select nada from t");
    FAIL();
  } catch (const db::DbError& e) {
    // rfind with position 0 returns 0 only when the message starts with the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("Error al ejecutar sentencia sql: select nada from t\r\n"
                                          "Error: ",
                                          0),
              0u);
  }
  TCampos campos, claves;
  // nada is not a column of t, so the count fails (read as 0) and the insert fails inside
  // Ejecutar, nesting its message under ActualizarTabla's.
  campos.Agregar("nada", 1);
  claves.Agregar("id", 1);
  try {
    ActualizarTabla(campos, claves, "t");
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(
                  "Error al ejecutar actualizar tabla: t - Error: Error al ejecutar sentencia", 0),
              0u);
  }
}

TEST_F(ModuloDbTest, ActualizarTablaWithBracketedKeys) {
  TCampos campos, claves;
  campos.Agregar("id", 1);
  campos.Agregar("nombre", "a");
  claves.Agregar("id", 1);
  // The first call counts 0 rows and inserts; the second counts 1 and updates nombre to "b", still
  // one row.
  ActualizarTabla(campos, claves, "t");
  campos[1].Value = "b";
  ActualizarTabla(campos, claves, "t");
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(LeerTexto("select nombre from t", ""), "b");
}

TEST_F(ModuloDbTest, RegistrarErrorRollsBackOnlyAnOpenTransaction) {
  // No transaction is open, so only the warning (mostrar is true) and the log line happen.
  RegistrarError(std::runtime_error("sin transacción"), true, "Modulo.Prueba", true);
  ASSERT_EQ(messages_->texts.size(), 1u);
  EXPECT_EQ(messages_->texts[0], "Error: sin transacción | Sub: Modulo.Prueba");
  EXPECT_EQ(messages_->kinds[0], MessageKind::kWarning);

  // The insert sits in an open transaction; RegistrarError rolls it back, so the count drops to 0
  // again.
  ConexionEmpresa()->BeginTransaction();
  Ejecutar("insert into t (id) values (1)");
  RegistrarError(std::runtime_error("falla"), true, "Modulo.Prueba", false);
  EXPECT_FALSE(ConexionEmpresa()->InTransaction());
  EXPECT_EQ(Count(), 0);

  std::ifstream in(home_ + "/errores.log");
  std::string l1, l2;
  std::getline(in, l1);
  std::getline(in, l2);
  // substr(16) skips the 16-character "yyyy-mm-dd HH:nn" time, leaving the TAB-separated fields
  // and the final TAB.
  EXPECT_EQ(l1.substr(16), "\tsin transacción\tModulo.Prueba\t");  // no database name here
  EXPECT_EQ(l2.substr(16), "\tfalla\tModulo.Prueba\t");
}

TEST_F(ModuloDbTest, EjecutarScriptHeaderAndLineRules) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    bool header;
    bool ok;
    int64_t rows;  // rows in t afterwards
  } cases[] = {
      {"header in lower case with blanks",
       {"  /* script completo */  ", "insert into t (id) values (1);"},
       true,
       true,
       1},
      {"other first line runs nothing",
       {"/* SCRIPT */", "insert into t (id) values (1);"},
       true,
       false,
       0},
      {"no header needed",
       {"insert into t (id) values (1);", "  insert into t (id) values (2);  "},
       false,
       true,
       2},
      {"comment, GO and lines holding GO are dropped",
       {"-- comentario", "insert into t (id) values (1);", "GO",
        "insert into t (nombre) values ('GOL');", "/* otro */ insert into t (id) values (3);"},
       false,
       true,
       1},
      {"a failing batch reports", {"insert into nada values (1);"}, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ejecutar("delete from t");
    std::vector<std::string> errores;
    EXPECT_EQ(EjecutarScript(c.lines, errores, c.header), c.ok);
    EXPECT_EQ(Count(), c.rows);
    if (!c.ok && !errores.empty()) {
      EXPECT_EQ(errores[0].rfind("Error al ejecutar script: ", 0), 0u);
    }
  }
  std::vector<std::string> errores = {"anterior"};
  // errores starts non-empty, so the result is false although the script itself succeeds.
  EXPECT_FALSE(EjecutarScript({"select 1;"}, errores, false));  // earlier entries count
}

TEST_F(ModuloDbTest, EjecutarScriptPorSentenciasRunsEachAndGoesOn) {
  std::vector<std::string> lines = {
      "/* cabecera */",
      "SET ANSI_NULLS ON",
      "GO",
      "insert into t (id, nombre)",
      "  values (1, 'a');",
      "",
      "insert into nada values (1);",
      "-- el comentario no se come la sentencia siguiente",
      "insert into t (id) values (2)",
      "GO",
      "insert into t (id) values (3);",
      "GO",
      "insert into t (id) values (4)",
  };
  std::vector<std::string> errores;
  // Header and blank lines are skipped, SET ANSI_NULLS ends at GO and is skipped, the failing
  // insert is the one error, the comment line joins the statement ending at GO, and the last
  // statement runs without ";" or GO: ids 1 to 4.
  EXPECT_FALSE(EjecutarScriptPorSentencias(lines, errores));
  ASSERT_EQ(errores.size(), 1u);
  EXPECT_EQ(errores[0].rfind("Error: ", 0), 0u);
  // Two blanks after the colon: the statement text is matched with its leading blank.
  EXPECT_NE(errores[0].find(" | Sentencia:  insert into nada values (1);"), std::string::npos)
      << errores[0];
  EXPECT_EQ(LeerEntero("select sum(id) from t", -1), 1 + 2 + 3 + 4);
  EXPECT_EQ(LeerTexto("select nombre from t where id = 1", ""), "a");
}

}  // namespace
}  // namespace mg

namespace mg {
namespace {

// The dictionary in either layout, with two companies: "empresa" (enabled, user o'hara may open
// it, on the configured server) and "otra" (disabled).
struct Layout {
  const char* name;
  std::vector<std::string> script;
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// $SERVER is replaced in SetUp by the temporary server text, so the dictionary names the
// configured server; company 2 is disabled yet user 7 has permission on it.
const Layout kLayouts[] = {
    {"current",
     {"create table server (IDServer int, NombreServer varchar(60))",
      "create table Empresa (IDEmpresa int, NombreEmpresa varchar(60), NombreBD varchar(60), "
      "Habilita char(1), IDServer int)",
      "create table Usuario (IDUsuario int, NombreUsuario varchar(30))",
      "create table Permiso (IDEmpresa int, IDUsuario int)",
      "insert into server values (1, '$SERVER')",
      "insert into Empresa values (1, 'Empresa Demo', 'empresa', 'S', 1)",
      "insert into Empresa values (2, 'Otra', 'otra', 'N', 1)",
      "insert into Usuario values (7, 'o''hara')", "insert into Permiso values (1, 7)",
      "insert into Permiso values (2, 7)"}},
    {"older",
     {"create table ada07 (ID_SERVIDOR int, DESC_SERVIDOR varchar(60))",
      "create table ADA04 (ID_EMPRESA int, NOM_EMPRES varchar(60), NOMBRE_DB varchar(60), "
      "HABILITADA bit, ID_SERVER int)",
      "create table ADA03 (ID_USUARIO int, NOM_CORTO varchar(30))",
      "create table ADA06 (ID_EMPRESA int, ID_USUARIO int)",
      "insert into ada07 values (1, '$SERVER')",
      "insert into ADA04 values (1, 'Empresa Demo', 'empresa', 1, 1)",
      "insert into ADA04 values (2, 'Otra', 'otra', 0, 1)",
      "insert into ADA03 values (7, 'o''hara')", "insert into ADA06 values (1, 7)",
      "insert into ADA06 values (2, 7)"}},
};

class DictionaryTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_dicc_test_XXXXXX";
    home_ = mkdtemp(tmpl);
    SetHomeFolder(home_);
    // Both the dictionary and the company lookups are aimed at databases in the temporary folder.
    UpdateCurrentConfig([&](Config& c) {
      c.ServerName = "sqlite:" + home_;
      c.DatabaseTango = "empresa";
      c.DiccionarioTango = "dicc";
    });
    for (const char* base : {"empresa", "dicc"}) {
      db::ConnectionParams p;
      p.server = "sqlite:" + home_;
      p.database = base;
      p.create_if_missing = true;
      auto c = db::CreateConnection(p);
      c->Open();
      if (std::string(base) == "empresa")
        c->Execute("create table t (id int)");
      if (std::string(base) != "dicc")
        continue;
      for (std::string sql : GetParam().script) {
        if (size_t at = sql.find("$SERVER"); at != std::string::npos) {
          // 7 is the length of "$SERVER".
          sql.replace(at, 7, "sqlite:" + home_);
        }
        c->Execute(sql);
      }
      try {
        // Only the dicc connection reaches this probe; without sysobjects, tests that need the
        // catalogue skip.
        c->ReadScalar("select count(*) from sysobjects");
      } catch (const db::DbError&) {
        catalogue_ = false;
      }
    }
  }
  void TearDown() override {
    CerrarBasesModulo();
    UpdateCurrentConfig([](Config& c) { c = Config(); });
    SetHomeFolder("");
    fs::remove_all(home_);
  }
  std::vector<std::string> Companies(const char* user, bool todas) {
    auto ds = ListaEmpresas(user, *ConexionDiccionario(), todas);
    std::vector<std::string> out;
    for (; !ds->Eof(); ds->Next()) {
      out.push_back(ds->Value("Empresa").ToText() + "/" + ds->Value("EmpresaDB").ToText() + "/" +
                    ds->Value("EmpresaID").ToText());
    }
    return out;
  }

  std::string home_;
  bool catalogue_ = true;
};

// The dictionary lookups read the catalogue views of the T-SQL layer.
#define REQUIRE_CATALOGUE() \
  if (!catalogue_)          \
  GTEST_SKIP() << "the T-SQL layer offers no catalogue views in this build"

TEST_P(DictionaryTest, OpensTheCompanyOnTheServerTheDictionaryNames) {
  REQUIRE_CATALOGUE();
  ASSERT_TRUE(AbrirBaseDiccionario());
  // The second call takes the already-open path.
  EXPECT_TRUE(AbrirBaseDiccionario());  // already open
  EXPECT_EQ(ServidorDiccionario(), "sqlite:" + home_);
  EXPECT_EQ(ServidorDeEmpresa("empresa"), "sqlite:" + home_);
  ASSERT_TRUE(AbrirBaseEmpresa());
  EXPECT_EQ(LeerEntero("select count(*) from t", -1), 0);
  // "T" against table t checks that the match ignores case.
  EXPECT_TRUE(ExisteTabla(*ConexionEmpresa(), "empresa", "T"));
  EXPECT_FALSE(ExisteTabla(*ConexionEmpresa(), "empresa", "nada"));
}

TEST_P(DictionaryTest, ListsTheCompaniesOfAUser) {
  REQUIRE_CATALOGUE();
  ASSERT_TRUE(AbrirBaseDiccionario());
  // Only enabled companies the user may open; the quote in the name is a literal.
  EXPECT_EQ(Companies("o'hara", false), std::vector<std::string>{"Empresa Demo/empresa/1"});
  // The doubled quotes keep the whole text a literal user name, matching no user.
  EXPECT_TRUE(Companies("nadie' or ''='", false).empty());
  // nadie has no permissions: the current layout with todas still lists both companies, disabled
  // one included, while the older layout filters by user.
  std::vector<std::string> todas = Companies("nadie", true);
  if (std::string(GetParam().name) == "current") {
    EXPECT_EQ(todas, (std::vector<std::string>{"Empresa Demo/empresa/1", "Otra/otra/2"}));
  } else {
    EXPECT_TRUE(todas.empty());  // the older layout ignores "todas"
  }
}

TEST_P(DictionaryTest, MissingDictionaryFailsQuietly) {
  // No catalogue check here: the failure comes before any catalogue query.
  UpdateCurrentConfig([](Config& c) { c.DiccionarioTango = "no_existe"; });
  EXPECT_FALSE(AbrirBaseDiccionario());
  EXPECT_EQ(ServidorDeEmpresa("empresa"), "");
  EXPECT_FALSE(AbrirBaseEmpresa());
  // The failed open resets the company connection to nullptr.
  EXPECT_EQ(ConexionEmpresa(), nullptr);
}

// The name lambda makes the test names end in "current" or "older".
INSTANTIATE_TEST_SUITE_P(Layouts, DictionaryTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mg

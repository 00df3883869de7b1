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
    char tmpl[] = "/tmp/mg_modulo_test_XXXXXX";
    home_ = mkdtemp(tmpl);
    SetHomeFolder(home_);
    messages_ = std::make_shared<QuietMessages>();
    SetMessageSink(messages_);
    db::ConnectionParams p;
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
  int64_t Count() { return LeerEntero("select count(*) from t", -99); }

  std::string home_;
  std::shared_ptr<QuietMessages> messages_;
};

TEST_F(ModuloDbTest, ErrorsUseTheModuleTexts) {
  EXPECT_EQ(LeerTexto("select nada from t", "def"), "def");  // the default, not ""
  EXPECT_EQ(LeerEntero("selec", 5), 5);
  EXPECT_EQ(LeerNumero("selec", 2.5), 2.5);
  try {
    AbrirConsulta("select nada from t");
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Error al ejecutar sentencia sql: select nada from t\r\n"
                                          "Error: ",
                                          0),
              0u);
  }
  TCampos campos, claves;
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
  ActualizarTabla(campos, claves, "t");
  campos[1].Value = "b";
  ActualizarTabla(campos, claves, "t");
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(LeerTexto("select nombre from t", ""), "b");
}

TEST_F(ModuloDbTest, RegistrarErrorRollsBackOnlyAnOpenTransaction) {
  RegistrarError(std::runtime_error("sin transacción"), true, "Modulo.Prueba", true);
  ASSERT_EQ(messages_->texts.size(), 1u);
  EXPECT_EQ(messages_->texts[0], "Error: sin transacción | Sub: Modulo.Prueba");
  EXPECT_EQ(messages_->kinds[0], MessageKind::kWarning);

  ConexionEmpresa()->BeginTransaction();
  Ejecutar("insert into t (id) values (1)");
  RegistrarError(std::runtime_error("falla"), true, "Modulo.Prueba", false);
  EXPECT_FALSE(ConexionEmpresa()->InTransaction());
  EXPECT_EQ(Count(), 0);

  std::ifstream in(home_ + "/errores.log");
  std::string l1, l2;
  std::getline(in, l1);
  std::getline(in, l2);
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
       true, true, 1},
      {"other first line runs nothing",
       {"/* SCRIPT */", "insert into t (id) values (1);"},
       true, false, 0},
      {"no header needed",
       {"insert into t (id) values (1);", "  insert into t (id) values (2);  "},
       false, true, 2},
      {"comment, GO and lines holding GO are dropped",
       {"-- comentario", "insert into t (id) values (1);", "GO",
        "insert into t (nombre) values ('GOL');", "/* otro */ insert into t (id) values (3);"},
       false, true, 1},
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
  EXPECT_FALSE(EjecutarScriptPorSentencias(lines, errores));
  ASSERT_EQ(errores.size(), 1u);
  EXPECT_EQ(errores[0].rfind("Error: ", 0), 0u);
  EXPECT_NE(errores[0].find(" | Sentencia:  insert into nada values (1);"), std::string::npos)
      << errores[0];
  EXPECT_EQ(LeerEntero("select sum(id) from t", -1), 1 + 2 + 3 + 4);
  EXPECT_EQ(LeerTexto("select nombre from t where id = 1", ""), "a");
}

}  // namespace
}  // namespace mg

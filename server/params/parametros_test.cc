/*
 * Tests the parameters window's data side on a demo home that erpgen::InitDemo builds once per
 * suite and that is copied into a fresh temporary folder for each test, so every test starts from
 * the same tables and config. The tests cover reading with defaults and fix-ups, a full save with
 * read-back, rollback of a save when any single statement fails, the order and error reporting of
 * the view scripts, and the comma-list helpers of the seller options. Operator messages go to
 * RecordedMessages, so the tests can count and inspect them instead of showing a dialog.
 */
#include "server/params/parametros.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "common/config.h"
#include "common/db/modulo_db.h"
#include "common/db/testing.h"
#include "common/home.h"
#include "common/ini_file.h"
#include "common/log_sink.h"
#include "common/scramble.h"
#include "server/params/opcion_vendedor.h"
#include "server/params/param_table.h"
#include "tools/erpgen/init_demo.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// Records the operator messages instead of showing them.
class RecordedMessages : public MessageSink {
 public:
  // Keeps only the text; the message kind is ignored.
  void ShowMessage(MessageKind, const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// A fresh demo home with both databases open on the module-level connections.
class ParametrosTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp rewrites the X's in place, so it needs a writable array rather than a string
    // literal.
    char tmpl[] = "/tmp/mg_params_demo_XXXXXX";
    demo_ = mkdtemp(tmpl);
    erpgen::InitDemo(demo_, 0, true);
  }
  static void TearDownTestSuite() { fs::remove_all(demo_); }

  void SetUp() override {
    char tmpl[] = "/tmp/mg_params_test_XXXXXX";
    folder_ = mkdtemp(tmpl);
    // Each test works on its own copy, so what one test writes never reaches the next.
    fs::copy(demo_, folder_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The registry file path is set through the environment before the config is loaded, so it
    // points into this test's folder.
    setenv("MOBILEGATE_REGISTRY", (folder_ + "/registry.ini").c_str(), 1);
    SetHomeFolder(folder_);
    LoadStartupConfig(ConfigPath(), {});
    ASSERT_TRUE(AbrirBaseDiccionario());
    ASSERT_TRUE(AbrirBaseEmpresa());
    messages_ = std::make_shared<RecordedMessages>();
    SetMessageSink(messages_);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order: the sink and the connections are released before the folder
    // is removed.
    SetMessageSink(nullptr);
    CerrarBasesModulo();
    SetHomeFolder("");
    unsetenv("MOBILEGATE_REGISTRY");
    fs::remove_all(folder_);
  }

  std::string Text(const std::string& sql) { return LeerTexto(sql, "?"); }
  // Every row of both tables, as one text, to show that nothing changed.
  std::string Tables() {
    std::string all;
    // "order by 1" fixes the seller order, so two snapshots of unchanged tables compare equal.
    for (const char* sql : {"select * from ZRPm_Param", "select * from ZRPm_Vendedor order by 1"}) {
      auto rows = AbrirConsulta(sql);
      for (rows->First(); !rows->Eof(); rows->Next()) {
        for (size_t f = 0; f < rows->fields().size(); ++f)
          all += rows->Value(f).ToText() + "|";
        all += "\n";
      }
    }
    return all;
  }

  static inline std::string demo_;
  std::string folder_;
  std::shared_ptr<RecordedMessages> messages_;
};

// The first read checks the demo row, including the descrambled password and the unit list;
// blanking columns then exercises the fix-ups, and deleting the row shows the column defaults.
TEST_F(ParametrosTest, OpensWithTheDemoRowAndItsDefaultsWhenRowOrValuesAreMissing) {
  ParamTexts v = LeerParametrosVentana("empresa_demo");
  EXPECT_EQ(v["puerto_tcp"], "5000");
  EXPECT_EQ(v["talonario_pedido"], "10");
  EXPECT_EQ(v["database2"], "empresa_demo2");
  EXPECT_EQ(v["unidad_medida_2"], "3,7");
  EXPECT_EQ(v["clave_parametros"], "1234");
  EXPECT_EQ(v["cuenta_fondo1_desc"], "Transferencia Banco Nación");
  EXPECT_EQ(v["compromete_stock"], "1");
  EXPECT_EQ(v["firma"], "0");
  EXPECT_EQ(v.count("id"), 0u);

  // Port 0 and empty texts are the incomplete-save cases that LeerParametrosVentana repairs on
  // read.
  Ejecutar(
      "update ZRPm_Param set puerto_tcp = 0, tabla_cliente = '', typ_pedido = '', database2 = '' "
      "where id = 1");
  v = LeerParametrosVentana("empresa_demo");
  EXPECT_EQ(v["puerto_tcp"], "5510");
  EXPECT_EQ(v["tabla_cliente"], "GVA14");
  EXPECT_EQ(v["typ_pedido"], "pedido.typ");
  EXPECT_EQ(v["database2"], "empresa_demo");

  Ejecutar("delete from ZRPm_Param");
  v = LeerParametrosVentana("empresa_demo");
  const std::pair<const char*, const char*> defaults[] = {
      {"puerto_tcp", "5000"},
      {"talonario_pedido", "0"},
      {"copias_recibo", "0"},
      {"cod_transp", ""},
      {"familia", ""},
      {"cuenta_efectivo", ""},
      {"tabla_cliente", "GVA14"},
      {"tabla_articulo", "v_sta11_movil"},
      {"typ_remito", "remito.typ"},
      {"typ_cotizacion", ""},
      {"database2", "empresa_demo"},
      {"mantiene_comp", "0"},
      {"unidad_medida_2", ""},
      {"clave_parametros", ""},
  };
  // Streaming the column name into the check makes a failure name the column.
  for (const auto& [column, text] : defaults)
    EXPECT_EQ(v[column], text) << column;
}

TEST_F(ParametrosTest, SavesEveryColumnAndTheSellersWithTheirSeriesChecked) {
  ParamTexts v = LeerParametrosVentana("empresa_demo");
  v["puerto_tcp"] = "6000";
  v["cuenta_fondo2"] = "4.5";
  v["familia"] = "x";  // no number: 0
  v["firma"] = "1";
  v["clave_parametros"] = "1234";
  // The apostrophe checks that text containing a quote survives the save unchanged.
  v["rango_clientes_nuevos"] = "O'Higgins";
  auto sellers = NuevaListaVendedores();
  LeerOpcionesVendedores(*sellers);
  ASSERT_EQ(sellers->RecordCount(), 3u);
  EXPECT_EQ(sellers->Value("nombre_ven").ToText().rfind("Pérez", 0), 0u);
  // Seller 03 points at a number that is no order or invoice series; 02 claims "N" for an
  // invoice series with typed numbers.
  ASSERT_TRUE(sellers->Locate("cod_vended", {Variant("03")}));
  sellers->Edit();
  sellers->SetValue("talonario_comp", Variant(int64_t{99}));
  sellers->Post();
  ASSERT_TRUE(sellers->Locate("cod_vended", {Variant("02")}));
  sellers->Edit();
  sellers->SetValue("ingreso_comp", Variant("N"));
  sellers->Post();

  // Delay 7 and AppMinimized true are checked at the end, both in config.ini and in the running
  // config.
  ASSERT_TRUE(GrabarDatosParametros(v, 7, true, *sellers, "frmParam.GrabarDatos"));
  EXPECT_TRUE(messages_->texts.empty());

  // Read back through the window's own reading: every column as it was given.
  ParamTexts back = LeerParametrosVentana("empresa_demo");
  // familia was given "x", which the save stores as 0, so the read-back expectation becomes "0".
  v["familia"] = "0";
  // Every column except id is compared, so a column that the save drops or the read misreads fails
  // by name.
  for (const ParamColumn& column : ParamColumns()) {
    if (column.name != "id") {
      EXPECT_EQ(back[std::string(column.name)], v[std::string(column.name)]) << column.name;
    }
  }
  // The table holds the scrambled form even though the window reads the password in clear.
  EXPECT_EQ(Text("select clave_parametros from ZRPm_Param where id = 1"), Cifrar("1234"));
  EXPECT_EQ(Text("select unidad_medida_2 from ZRPm_Param where id = 1"), "3,7");
  EXPECT_EQ(Text("select count(*) from ZRPm_Param"), "1");
  EXPECT_EQ(Text("select version from ZRPm_Param where id = 1"),
            Text("select version from ZRPm_Param"));

  const struct {
    const char* seller;
    const char* ingreso;
    const char* talonario_comp;
    const char* talonario_recibo;
  } rows[] = {{"01", "N", "11", "40"}, {"02", "S", "23", "41"}, {"03", "N", "0", "0"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.seller);
    std::string where = std::string(" from ZRPm_Vendedor where cod_vended = '") + r.seller + "'";
    EXPECT_EQ(Text("select ingreso_comp" + where), r.ingreso);
    EXPECT_EQ(Text("select talonario_comp" + where), r.talonario_comp);
    EXPECT_EQ(Text("select talonario_recibo" + where), r.talonario_recibo);
  }
  EXPECT_EQ(Text("select listas from ZRPm_Vendedor where cod_vended = '01'"), "1,2");

  IniFile ini = IniFile::Load(ConfigPath());
  EXPECT_EQ(ini.ReadString("PDA", "Delay", ""), "7");
  EXPECT_EQ(ini.ReadString("PDA", "AppMinimized", ""), "1");
  EXPECT_EQ(CurrentConfig().Delay, 7);
  EXPECT_TRUE(CurrentConfig().AppMinimized);
}

// Whichever statement of the save fails, the tables keep what they had, one message names the
// save and errores.log gets its line.
TEST_F(ParametrosTest, AFailingStatementLeavesBothTablesAsTheyWere) {
  ParamTexts v = LeerParametrosVentana("empresa_demo");
  v["puerto_tcp"] = "6000";
  const std::string before = Tables();
  // A first, successful save with a counting observer records every statement the save sends, so
  // each one can then be failed in turn.
  db::StatementFaults count;
  ConexionEmpresa()->SetObserverForTesting(&count);
  {
    auto sellers = NuevaListaVendedores();
    LeerOpcionesVendedores(*sellers);
    ASSERT_TRUE(GrabarDatosParametros(v, 0, false, *sellers, "frmParam.GrabarDatos"));
  }
  ConexionEmpresa()->SetObserverForTesting(nullptr);
  const int64_t total = static_cast<int64_t>(count.statements.size());
  ASSERT_GT(total, 8);
  // Undoes the counting save's only change, puerto_tcp 6000, so the snapshot matches again before
  // the fault runs.
  Ejecutar("update ZRPm_Param set puerto_tcp = 5000 where id = 1");
  ASSERT_EQ(Tables(), before);

  // Each pass fails statement n of the recorded sequence on a fresh seller list, with the messages
  // cleared so they can be counted per pass.
  for (int64_t n = 1; n < total; ++n) {
    SCOPED_TRACE(count.statements[static_cast<size_t>(n - 1)]);
    auto sellers = NuevaListaVendedores();
    LeerOpcionesVendedores(*sellers);
    db::StatementFaults faults;
    faults.FailAt(n);
    messages_->texts.clear();
    ConexionEmpresa()->SetObserverForTesting(&faults);
    bool saved = GrabarDatosParametros(v, 0, false, *sellers, "frmParam.GrabarDatos");
    ConexionEmpresa()->SetObserverForTesting(nullptr);
    // When the failed step is recorded as ROLLBACK TRANSACTION, the outcome is not checked.
    if (count.statements[static_cast<size_t>(n - 1)] == "ROLLBACK TRANSACTION")
      continue;
    EXPECT_FALSE(saved);
    // Every other failed step must leave both tables as in the snapshot and produce exactly one
    // message that starts with "Error: " and names the origin.
    EXPECT_EQ(Tables(), before);
    ASSERT_EQ(messages_->texts.size(), 1u);
    EXPECT_EQ(messages_->texts[0].rfind("Error: ", 0), 0u);
    EXPECT_NE(messages_->texts[0].find(" | Sub: frmParam.GrabarDatos"), std::string::npos);
  }
  // After all the passes, errores.log in the home's log folder must contain the origin given to
  // the save.
  std::ifstream log(folder_ + "/log/errores.log");
  std::string content((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find("frmParam.GrabarDatos"), std::string::npos);
}

// vista_c has two failing statements and both errors are returned in order; the .sqlx file and the
// vista_e.sql directory are never run, and vb selecting 1 shows va was created first.
TEST_F(ParametrosTest, ViewScriptsRunInNameOrderAndReportEveryError) {
  fs::path sql = fs::path(folder_) / "sql";
  std::ofstream(sql / "vista_b.sql") << "create view vb as select * from va;\n";
  std::ofstream(sql / "VISTA_a.sql") << "create view va as select 1 as uno;\n";
  std::ofstream(sql / "vista_c.sql") << "select * from no_existe;\nselect * from tampoco;\n";
  std::ofstream(sql / "vista_d.sqlx") << "no es sql;\n";
  fs::create_directory(sql / "vista_e.sql");
  std::vector<std::string> errores = GenerarVistas(folder_);
  ASSERT_EQ(errores.size(), 2u);
  EXPECT_NE(errores[0].find("no_existe"), std::string::npos);
  EXPECT_NE(errores[1].find("tampoco"), std::string::npos);
  EXPECT_EQ(Text("select uno from vb"), "1");
}

// These expectations fix the helpers' rules: the code is the trimmed text before '-', or the whole
// text when there is none; list matching compares whole items only; an empty item list joins to
// empty text.
TEST(OpcionVendedorTest, CommaListsOfCheckedItems) {
  EXPECT_EQ(CodigoDeItem(" 01 -Zona Centro-Sur"), "01");
  EXPECT_EQ(CodigoDeItem("sin guion"), "sin guion");
  EXPECT_TRUE(ListaContiene("1, 2 ,3", "2"));
  EXPECT_FALSE(ListaContiene("12,3", "1"));
  EXPECT_FALSE(ListaContiene("1,,2", ""));
  EXPECT_EQ(ArmarLista({"1-Mayorista", "3-Distribuidores"}), "1,3");
  EXPECT_EQ(ArmarLista({}), "");
}

}  // namespace
}  // namespace mg

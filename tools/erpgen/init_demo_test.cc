/*
 * Checks one demo home, built once for the suite at scale 0 with a fixed reference date, by
 * reading it back. The checks cover the config.ini values, the written files and the PNG
 * signature, and the server's own tables from the schema update. They also cover the generated
 * business data, both dictionary layouts, the id procedures, and every statement listed in a test
 * data file run against the company. Each check opens its own connection to a database file in
 * data/. A separate test, needing no home, checks that the shipped scripts keep to the line rules
 * of the server's script runners.
 */
#include "tools/erpgen/init_demo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/config.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "common/series_codec.h"
#include "tools/erpgen/embedded.h"
#include "tools/mgsql/mgsql.h"

namespace mg::erpgen {
namespace {

namespace fs = std::filesystem;

// One demo home for the whole suite: building it is the expensive part.
class InitDemoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps concurrent runs from sharing a folder; any leftover from an earlier run
    // with the same id is removed so InitDemo does not refuse it.
    home_ =
        new fs::path(fs::temp_directory_path() / ("mg_demo_home_" + std::to_string(::getpid())));
    fs::remove_all(*home_);
    // The date fixes what is overdue: the due-date checks below split at 20240515.
    InitDemo(home_->string(), 0, false, *DateTime::FromParts({2024, 5, 15, 10, 0, 0, 0}));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*home_);
    delete home_;
  }
  static std::unique_ptr<db::Connection> Open(const std::string& database) {
    db::ConnectionParams params;
    params.server = "sqlite:" + (*home_ / "data").string();
    params.database = database;
    auto conn = db::CreateConnection(params);
    conn->Open();
    return conn;
  }
  static std::string Text(db::Connection& conn, const std::string& sql) {
    const auto value = conn.ReadScalar(sql);
    // A missing row yields a text no expected value matches, so the assertion fails instead of
    // dereferencing an empty result.
    return value ? value->ToText() : "(sin filas)";
  }
  static fs::path* home_;
};
fs::path* InitDemoTest::home_ = nullptr;

TEST_F(InitDemoTest, HomeFolderIsReadyForTheServer) {
  const Config config = ReadConfig((*home_ / "config.ini").string());
  EXPECT_EQ(config.ServerName, "sqlite:data");
  EXPECT_EQ(config.DiccionarioTango, kDemoDictionary);
  EXPECT_EQ(config.DatabaseTango, kDemoCompanyDatabase);
  EXPECT_EQ(config.EmpresaTango, kDemoCompanyName);
  EXPECT_EQ(config.UsuarioTango, kDemoUser);
  EXPECT_EQ(config.IdProceso, 1000);
  EXPECT_FALSE(config.Login);
  for (const char* file :
       {"sql/de000000a100000.sql", "sql/vista_ctacte_movil.sql", "Typ/pedido.typ", "Typ/remito.typ",
        "Typ/recibo.typ", "Typ/cotizacion.typ", "log", "data/diccionario.db",
        "data/diccionario_ant.db", "data/empresa_demo2.db"}) {
    EXPECT_TRUE(fs::exists(*home_ / file)) << file;
  }
  std::ifstream png(*home_ / "Typ" / "fondo_cotizacion.png", std::ios::binary);
  std::string signature(8, '\0');
  png.read(signature.data(), 8);
  // The first eight bytes must be the standard PNG signature.
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");

  auto conn = Open(kDemoCompanyDatabase);
  // The stored version and the two objects show the schema update ran against the company.
  EXPECT_EQ(Text(*conn, "select version from ZRPm_Param where id = 1"), VersionCompacta());
  EXPECT_EQ(
      Text(*conn,
           "select count(*) from sysobjects where name = 'sp_ZRGetIncrementalValue_Serializable'"),
      "1");
  EXPECT_EQ(Text(*conn, "select count(*) from sysobjects where name = 'ZRCrSeguimiento'"), "1");
}

TEST_F(InitDemoTest, RefusesAnExistingHomeUnlessTold) {
  // The suite's home already holds every entry, so without overwrite this call is refused.
  EXPECT_THROW(InitDemo(home_->string(), 0, false), InitDemoError);
  const fs::path other =
      fs::temp_directory_path() / ("mg_demo_force_" + std::to_string(::getpid()));
  fs::remove_all(other);
  // A lone log folder is enough to refuse the folder, while notas.txt stands for a user's file
  // that overwrite must keep.
  fs::create_directories(other / "log");
  std::ofstream(other / "notas.txt") << "del usuario";
  EXPECT_THROW(InitDemo(other.string(), 0, false), InitDemoError);
  InitDemo(other.string(), 0, true);
  EXPECT_TRUE(fs::exists(other / "notas.txt"))
      << "only the installation's own entries are replaced";
  EXPECT_TRUE(fs::exists(other / "data" / "empresa_demo.db"));
  fs::remove_all(other);
}

TEST_F(InitDemoTest, MgsqlShowsTheDemoData) {
  std::istringstream in;
  std::ostringstream out, err;
  const int rc = tools::RunMgsql({"mgsql", "--home", home_->string(),
                                  "select cod_vended, nombre_ven from gva23 order by cod_vended"},
                                 in, out, err);
  EXPECT_EQ(rc, 0) << err.str();
  // A seller's code and name appear tab-separated in mgsql's output.
  EXPECT_NE(out.str().find("01\tPérez, Juan Carlos"), std::string::npos) << out.str();
}

// The reads the server relies on find what the demo company holds.
TEST_F(InitDemoTest, DemoDataAnswersTheServersReads) {
  auto conn = Open(kDemoCompanyDatabase);
  // Series: every next number decodes; the invoice series continue after the generated invoices.
  auto series = conn->Query("select talonario, proximo from gva43 order by talonario");
  for (series->First(); !series->Eof(); series->Next()) {
    SCOPED_TRACE(series->Value(0).ToText());
    EXPECT_GT(DesencriptarNumero(series->Value(1).ToText()), 0);
  }
  // The fixed example invoices (numbers 800000 and above) are numbered apart from the series.
  const int64_t b_invoices =
      conn->ReadScalar(
              "select count(*) from gva12 where t_comp = 'FAC' and talonario = 21 and "
              "n_comp < 'B0000300800000'")
          ->ToInt();
  // Series 21's next number is one past the count of generated invoices, so the next number
  // follows the generated ones.
  EXPECT_EQ(DesencriptarNumero(Text(*conn, "select proximo from gva43 where talonario = 21")),
            b_invoices + 1);
  // Exactly one order series 11 row and one invoice series 23 row must have edita_nro set.
  EXPECT_EQ(Text(*conn,
                 "select count(*) as TT  from gva43  where comprob = 'PED' and edita_nro = 1 and "
                 "talonario = 11"),
            "1");
  EXPECT_EQ(Text(*conn,
                 "select count(*) as TT  from gva43  where comprob = 'FAC' and edita_nro = 1 and "
                 "talonario = 23"),
            "1");

  // Customer categories: registered customers are "A", the others "B".
  const std::string registered = Text(
      *conn,
      "select top 1 cod_client from gva14 where iva_l = 'S' and iva_d = 'S' order by cod_client");
  const std::string consumer = Text(*conn,
                                    "select top 1 cod_client from gva14 where iva_l = 'S' and "
                                    "iva_d = 'N' and cod_client <> '000000' order by cod_client");
  // The category expression is the server's own, with 'M' on iva_l also counting as registered.
  const std::string category =
      "select categoria = ( case when ( iva_d = 'S' and iva_l = 'S' ) or ( iva_d = 'S' and iva_l = "
      "'M' ) then 'A' else 'B' end ) from gva14  where cod_client = ";
  EXPECT_EQ(Text(*conn, category + "'" + registered + "'"), "A");
  EXPECT_EQ(Text(*conn, category + "'" + consumer + "'"), "B");
  // The cod_client bound leaves out the fixed customers, whose codes start with 8.
  EXPECT_EQ(Text(*conn, "select count(*) from gva14 where cuit = '' and cod_client < '8'"), "2")
      << "000003 and the occasional customer (the fixed rows aside)";

  // Prices: the retail list includes VAT on a 35 % margin over the wholesale list.
  const std::string article = Text(
      *conn,
      "select top 1 cod_articu from sta11 where cod_iva = 1 and perfil = 'A' order by cod_articu");
  const Decimal wholesale =
      conn->ReadScalar("select precio from gva17 where nro_de_lis = 1 and cod_articu = '" +
                       article + "'")
          ->ToDecimal();
  const Decimal retail =
      conn->ReadScalar("select precio from gva17 where nro_de_lis = 2 and cod_articu = '" +
                       article + "'")
          ->ToDecimal();
  EXPECT_EQ(retail.ToFixed(2),
            (wholesale * Decimal::FromInt(135) * Decimal::FromRaw(12100) / Decimal::FromInt(100))
                .ToFixed(2));
  EXPECT_EQ(Text(*conn, "select count(*) from gva10 where habilitada = 1"), "3");

  // Pending due dates: the account view shows what each instalment still owes, and a customer's
  // balance is the sum of it.
  const std::string debtor =
      Text(*conn, "select top 1 cod_client from gva14 where saldo_cc > 0 order by cod_client");
  const Decimal balance =
      conn->ReadScalar("select saldo_cc from gva14 where cod_client = '" + debtor + "'")
          ->ToDecimal();
  const Decimal owed =
      conn->ReadScalar("select sum(saldo) from v_ctacte_movil where cod_client = '" + debtor + "'")
          ->ToDecimal();
  EXPECT_EQ(balance, owed);
  // The split at the reference date needs instalments on both sides, overdue and still to come.
  EXPECT_GT(conn->ReadScalar("select count(*) from v_ctacte_movil where fecha_vto <= '20240515'")
                ->ToInt(),
            0)
      << "some instalments are overdue";
  EXPECT_GT(
      conn->ReadScalar("select count(*) from v_ctacte_movil where fecha_vto > '20240515'")->ToInt(),
      0);

  // Sale conditions: 1 is cash, 3 is three instalments.
  const std::string cash =
      " select count(*) as TT from RENGLON_CONDICION_VENTA where IsNull(porc_monto,0) = 100  and "
      "IsNull(cant_cuota,0) = 1  and IsNull(cant_dias,0) = 0  and IsNull(a_vencer,0) = 0  and "
      "cond_vta = ";
  EXPECT_EQ(Text(*conn, cash + "1"), "1");
  // Condition 3 has no row that pays everything at once.
  EXPECT_EQ(Text(*conn, cash + "3"), "0");

  // Seller options: three sellers, 04 has none.
  EXPECT_EQ(Text(*conn, "select count(*) from ZRPm_Vendedor"), "3");
  EXPECT_EQ(Text(*conn, "select count(*) from ZRPm_Vendedor where cod_vended = '04'"), "0");
}

// Both dictionary layouts list the same companies for the same users.
TEST_F(InitDemoTest, DictionariesListTheCompaniesOfEachUser) {
  for (const char* dictionary : {kDemoDictionary, kDemoOldDictionary}) {
    SCOPED_TRACE(dictionary);
    auto conn = Open(dictionary);
    for (const auto& [user, companies] :
         std::vector<std::pair<std::string, size_t>>{{"admin", 2}, {"ventas", 1}, {"nadie", 0}}) {
      SCOPED_TRACE(user);
      auto list = ListaEmpresas(user, *conn, false);
      // ASSERT stops this test at the first wrong count, so the row read below never runs on a
      // short list.
      ASSERT_EQ(list->RecordCount(), companies);
      if (companies > 0) {
        list->First();
        EXPECT_EQ(list->Value("EmpresaDB").ToText(), kDemoCompanyDatabase);
      }
    }
  }
}

// The company's id procedures hand out ids past the demo's rows, each once.
TEST_F(InitDemoTest, IdProceduresStartAfterTheDemoRows) {
  auto conn = Open(kDemoCompanyDatabase);
  const int64_t customers = conn->ReadScalar("select max(id_gva14) from gva14")->ToInt();
  const int64_t first = conn->ReadScalar("exec P_ProviderId_Serializable 'GVA14', 1")->ToInt();
  EXPECT_GT(first, customers);
  // Two calls in a row must return consecutive ids, so each call consumes one.
  EXPECT_EQ(conn->ReadScalar("exec P_ProviderId_Serializable 'GVA14', 1")->ToInt(), first + 1);
  // The SBA04 counter only needs to return a positive value.
  EXPECT_GT(
      conn->ReadScalar("exec p_GetIncrementalValue_Serializable 'SBA04', 'N_INTERNO', 1")->ToInt(),
      0);
}

// Every statement the server sends runs on the demo company (or the dictionaries).
TEST_F(InitDemoTest, EveryServerStatementRuns) {
  auto company = Open(kDemoCompanyDatabase);
  // Placeholders in the statements file are replaced with values read from the demo data, so each
  // statement refers to rows that exist.
  std::map<std::string, std::string> values = {
      {"{dictionary}", kDemoDictionary},
      {"{article}", Text(*company,
                         "select top 1 cod_articu from sta11 where perfil = 'A' and stock = 1 "
                         "order by cod_articu")},
      {"{kit}",
       Text(*company,
            "select top 1 cod_articu from sta11 where promo_menu = 'P' order by cod_articu")},
      {"{invoice}",
       Text(*company, "select top 1 n_comp from gva46 where estado_vto = 'PEN' order by n_comp")},
      {"{cuit}",
       Text(*company, "select top 1 cuit from gva14 where cuit <> '' order by cod_client")},
      {"{address}", "1"},
      {"{encoded}", EncriptarNumero(2)},
  };
  // Added after the map is built because it needs the invoice number chosen above.
  values["{invoice_customer}"] =
      Text(*company, "select cod_client from gva12 where t_comp = 'FAC' and n_comp = '" +
                         values["{invoice}"] + "'");
  std::ifstream file(std::string(MG_SOURCE_DIR) + "/tools/erpgen/testdata/erp_statements.txt");
  ASSERT_TRUE(file) << "testdata missing";
  std::string line, name, database, prep;
  int ran = 0;
  // In the file, "# " names the next statement, "@db " picks another database for it, "@prep "
  // gives a statement to run first, and any other non-empty line is the statement itself; all
  // three settings apply to that one statement and are cleared after it.
  while (std::getline(file, line)) {
    if (line.empty())
      continue;
    if (line.starts_with("# ")) {
      name = line.substr(2);
      continue;
    }
    if (line.starts_with("@db ")) {
      database = line.substr(4);
      continue;
    }
    if (line.starts_with("@prep ")) {
      prep = line.substr(6);
      continue;
    }
    // Every token is replaced in the statement, the preparation and the database name alike.
    for (const auto& [token, value] : values) {
      for (size_t at; (at = line.find(token)) != std::string::npos;)
        line.replace(at, token.size(), value);
      for (size_t at; (at = prep.find(token)) != std::string::npos;)
        prep.replace(at, token.size(), value);
      for (size_t at; (at = database.find(token)) != std::string::npos;)
        database.replace(at, token.size(), value);
    }
    SCOPED_TRACE(name + ": " + line);
    auto own = database.empty() ? nullptr : Open(database);
    db::Connection& conn = own ? *own : *company;
    // Each statement runs inside a transaction that is always rolled back, so no statement changes
    // the data the next ones or other tests read.
    conn.BeginTransaction();
    try {
      if (!prep.empty())
        conn.Execute(prep);
      conn.Execute(line);
    } catch (const std::exception& error) {
      // A failing statement is recorded and the loop goes on, so one run reports every failure.
      ADD_FAILURE() << error.what();
    }
    conn.Rollback();
    ++ran;
    name.clear(), database.clear(), prep.clear();
  }
  // The count guards against a missing or truncated statements file passing with few checks.
  EXPECT_GT(ran, 270);
}

// The server's script runners drop lines containing "GO" or "/*" and do not strip "--" comments:
// the shipped scripts must survive them.
TEST(ShippedScriptsTest, SurviveTheScriptRunners) {
  for (const EmbeddedFile& script : ShippedScripts()) {
    SCOPED_TRACE(script.name);
    std::istringstream lines{std::string(script.text)};
    std::string line;
    while (std::getline(lines, line)) {
      // No "--" anywhere, since the runners keep such comments inside the statement.
      EXPECT_EQ(line.find("--"), std::string::npos) << line;
      if (line.find("/*") != std::string::npos) {
        EXPECT_TRUE(line.find_first_not_of(' ') == line.find("/*") && line.ends_with("*/")) << line;
      } else {
        // Any other line must not contain "GO" in upper case at all, since the runners drop it
        // wherever those letters appear.
        EXPECT_EQ(line.find("GO"), std::string::npos) << line;
      }
    }
  }
}

}  // namespace
}  // namespace mg::erpgen

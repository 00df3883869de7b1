// A paired device synchronising against the real server on the demo company: the server data
// object, every endpoint path in pages, the customer and price list filters, and the devicesim
// `sync` command.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/config.h"
#include "common/db/tzr_conn.h"
#include "common/home.h"
#include "common/scramble.h"
#include "common/series_codec.h"
#include "server/data/tzr_server_tcp.h"
#include "server/wire/envelope.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tools/devicesim/device_registration.h"
#include "tools/devicesim/sync_command.h"
#include "tools/erpgen/init_demo.h"

namespace mg::e2e {
namespace {

namespace fs = std::filesystem;
using devicesim::DeviceClient;

constexpr const char* kDevice = "e2e-sync";

// The member names of a server data object, in order, each with its JSON kind: s string,
// n number, a array.
using Members = std::vector<std::pair<std::string, char>>;

// Walks the object in its stored order (ordered_json keeps insertion order), so comparing two
// results checks both names and their order; booleans, nulls and objects all map to '?'. For
// {"a":"x","b":1} this gives (a,s),(b,n).
Members MembersOf(const nlohmann::ordered_json& datos) {
  Members members;
  for (const auto& [name, value] : datos.items()) {
    members.emplace_back(name, value.is_string()   ? 's'
                               : value.is_number() ? 'n'
                               : value.is_array()  ? 'a'
                                                   : '?');
  }
  return members;
}

// Pairs the i-th name with the i-th character of `kinds`; extra characters are ignored, and a
// `kinds` shorter than `names` makes at() throw std::out_of_range.
Members Kinds(const std::vector<std::string>& names, const std::string& kinds) {
  Members members;
  for (size_t i = 0; i < names.size(); ++i)
    members.emplace_back(names[i], kinds.at(i));
  return members;
}

// Members 1 to 19, the same for every seller.
const std::vector<std::string> kHead = {"comando",
                                        "familia",
                                        "tabla_gva14",
                                        "tabla_sta11",
                                        "cod_vended",
                                        "precio_con_iva",
                                        "cotiza",
                                        "cobranza",
                                        "crm",
                                        "cotizacion",
                                        "kit",
                                        "inhabilitado",
                                        "decimales_tot",
                                        "decimales_imp",
                                        "decimales_cnt",
                                        "unidad_medida_2",
                                        "campo_formula_cantidad",
                                        "campo_dias_ctacte",
                                        "talonarios"};
// One letter per member of kHead, 19 in all: seven strings, eight numbers, three strings, then the
// series array.
const std::string kHeadKinds = "sssssssnnnnnnnnsssa";
// Eight members, always sent as strings ("ssssssss" in the test), including the next numbers.
const std::vector<std::string> kSeries = {
    "talonario_cotizacion", "proximo_cotizacion", "talonario_remito", "proximo_remito",
    "talonario_recibo",     "proximo_recibo",     "talonario_comp",   "proximo_comp"};
const std::vector<std::string> kOptions = {"ocacional",
                                           "mantiene_comp",
                                           "exige_firma",
                                           "clave_parametros",
                                           "valida_limite_credito_pedido",
                                           "recibo_a_cuenta",
                                           "lista_precio_cliente",
                                           "cuenta_fondo1_desc",
                                           "cuenta_fondo2_desc",
                                           "cliente_nuevo",
                                           "control_stock_negativo_pedido"};
// Eleven letters for the eleven members of kOptions: four strings, three numbers, four strings.
const std::string kOptionKinds = "ssssnnnssss";
const std::vector<std::string> kTail = {
    "copias_pedido", "copias_remito", "copias_recibo",  "copias_cotizacion", "typ",
    "typ_remito",    "typ_recibo",    "typ_cotizacion", "fondo_cotizacion"};

// Joins the lists in argument order, so the expected member order reads top to bottom as in the
// server's object.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// One server process and one paired device serve the whole suite through the static members; each
// test gets a fresh fixture object, hence its own database connection and its own undo list.
class DataE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must be a writable array: mkdtemp replaces the XXXXXX in place and returns the same buffer.
    char tmpl[] = "/tmp/mg_data_e2e_XXXXXX";
    home_ = new std::string(mkdtemp(tmpl));
    try {
      erpgen::InitDemo(*home_, 0, true);  // the demo company
    } catch (const std::exception& e) {
      // The error is kept rather than thrown, so SetUp can fail every test with this message
      // instead of the suite aborting.
      setup_error_ = new std::string(std::string("InitDemo: ") + e.what());
      return;
    }
    server_ = new ServerProcess(MobilegatePath(),
                                {"--headless", "--home", *home_, "--port", "0", "--udp-port", "0"});
    // Port 0 lets the system choose both ports; the real TCP port is read back from the server,
    // and 0 here means it never came up, which SetUp turns into a failure of each test.
    tcp_port_ = server_->WaitForTcpPort().value_or(0);
    // Pairing needs a running server; when it is skipped, state_.secretkey stays empty and SetUp
    // reports the device as not paired.
    if (tcp_port_ != 0)
      Pair();
  }
  static void TearDownTestSuite() {
    // The server runs with --home on this directory, so it is deleted before the directory is
    // removed.
    delete server_;
    server_ = nullptr;
    fs::remove_all(*home_);
    delete home_;
  }
  void SetUp() override {
    // Checked in the order setup error, port, pairing, so a test reports the earliest stage that
    // went wrong.
    if (setup_error_)
      FAIL() << *setup_error_;
    ASSERT_NE(tcp_port_, 0) << "el servidor no inició";
    ASSERT_FALSE(state_.secretkey.empty()) << "el dispositivo no se emparejó";
    // The same data directory the server was given, so the test reads and changes the very rows
    // the server serves.
    conn_.Servidor = "sqlite:" + *home_ + "/data";
    conn_.BaseDatos = erpgen::kDemoCompanyDatabase;
    ASSERT_TRUE(conn_.Conectar(true));
  }
  void TearDown() override {
    // Every test leaves the demo parameters as it found them.
    for (const std::string& sql : restore_)
      conn_.Ejecutar(sql);
    conn_.Desconectar();
  }

  static devicesim::Request DeviceRequest(const std::string& comando, const std::string& usuario,
                                          const std::string& datos = {}) {
    // Every request carries kDevice, so all tests speak as the single device paired in
    // SetUpTestSuite; only the seller varies.
    devicesim::Request r = NewRequest(comando, datos);
    r.usuario = usuario;
    r.device_id = kDevice;
    return r;
  }

  // REG_APP_P1, the code from the server's log, then REG_APP_P2 with a token keyed by it.
  static void Pair() {
    // Any early return below leaves secretkey empty, which SetUp then reports for every test.
    state_.device_id = kDevice;
    state_.identity = devicesim::NewDeviceIdentity("Dispositivo de prueba");
    auto client = ConnectDevice(tcp_port_);
    if (!client || !devicesim::RequestPairing(*client, DeviceRequest("REG_APP_P1", "01")))
      return;
    const std::string prefix = "Pedido Registro - Ingresar en Dispositivo: ";
    std::optional<std::string> line = server_->WaitForLine(
        [&](const std::string& l) { return l.find(prefix) != std::string::npos; });
    if (!line)
      return;
    // The code is everything after the prefix to the end of the logged line.
    const std::string code = line->substr(line->find(prefix) + prefix.size());
    devicesim::CheckOutcome outcome = devicesim::CheckRegistrationWith(
        *client, DeviceRequest("REG_APP_P2", "01"), code, state_.identity);
    if (outcome.answer)
      state_.secretkey = outcome.answer->secretkey;
  }

  // DATOS_SERVIDOR_JSON with the registration check; the parsed server data.
  nlohmann::ordered_json DatosServidor(const std::string& usuario) {
    // Each call opens its own connection; a failed connection returns an empty object after
    // recording the failure.
    auto client = ConnectDevice(tcp_port_);
    EXPECT_TRUE(client);
    if (!client)
      return {};
    devicesim::CheckOutcome outcome = devicesim::CheckRegistrationWith(
        *client, DeviceRequest("DATOS_SERVIDOR_JSON", usuario), state_.secretkey, state_.identity);
    EXPECT_EQ(outcome.kind, devicesim::CheckOutcome::Kind::kCorrect) << outcome.frame;
    if (!outcome.answer)
      return {};
    // The check rotates the key: storing it keeps later calls, in this test and the following
    // ones, presenting the current key.
    state_.secretkey = outcome.answer->secretkey;
    std::optional<std::string> text = ReadCheckedFrame(*client);
    EXPECT_TRUE(text);
    // Parsing without exceptions: a missing or malformed frame gives a discarded value instead of
    // throwing inside the fixture.
    return nlohmann::ordered_json::parse(text.value_or(""), nullptr, false);
  }

  // Runs `sql` on the demo company now and restores it with `undo` after the test.
  void Change(const std::string& sql, const std::string& undo) {
    conn_.Ejecutar(sql);
    // Undos go to the front, so TearDown runs them in reverse order of the changes: after
    // Change(A) then Change(B), B is undone before A. Callers build `undo` from the current value
    // before this runs, since arguments are evaluated first.
    restore_.insert(restore_.begin(), undo);
  }

  // The statement the server builds for `path`, run here directly: its row count.
  size_t DirectCount(const std::string& usuario, const std::string& path) {
    Envelope e;
    e.usuario = usuario;
    e.datos = path;
    // Asks the server's own code for the statement with the test's connection, so the count
    // follows the same seller filters as the server; an unknown path gives an empty statement and
    // the count 0.
    const std::string sql = TZRServerTCP(conn_, {}).GetEndpointSql(e);
    EXPECT_FALSE(sql.empty()) << path;
    return sql.empty() ? 0 : conn_.AbrirConsulta(sql)->RecordCount();
  }

  // Values read with SQLite alone, outside the server's database layer: the first column of
  // each row keys the second, as SQLite's own text (NULL as "null").
  std::map<std::string, std::string> PlainRead(const std::string& sql) {
    std::map<std::string, std::string> out;
    sqlite3* db = nullptr;
    // The same file the server's database layer uses, opened read-only.
    const std::string path = *home_ + "/data/" + erpgen::kDemoCompanyDatabase + ".db";
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The stand-in's collations, as plain byte order: the values compared here are codes
    // written alike on both sides.
    sqlite3_collation_needed(db, nullptr, [](void*, sqlite3* h, int, const char* name) {
      // Registered on demand for whatever collation name a statement asks for.
      sqlite3_create_collation(h, name, SQLITE_UTF8, nullptr,
                               [](void*, int n1, const void* a, int n2, const void* b) {
                                 // Bytes compared up to the shorter length, then the shorter sorts
                                 // first: "ab" against "abc" compares equal on two bytes and
                                 // returns 2 - 3 = -1.
                                 int c = std::memcmp(a, b, static_cast<size_t>(std::min(n1, n2)));
                                 return c != 0 ? c : n1 - n2;
                               });
    });
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // A failed prepare leaves stmt null, so no rows are read and the map comes back empty.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      auto text = [&](int col) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return p ? std::string(p) : std::string("null");
      };
      // A repeated key keeps the value of its last row.
      out[text(0)] = text(1);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
  }

  // The rows of a path as the device receives them: column `key` -> column `value`, where the
  // columns are named as in the statement the server runs.
  std::map<std::string, std::string> Received(const std::string& usuario, const std::string& path,
                                              const std::string& key, const std::string& value) {
    Envelope e;
    e.usuario = usuario;
    e.datos = path;
    // Rows arrive as JSON objects keyed by column position as text, so the named columns are
    // located in the server's statement and turned into 1-based keys: a statement whose first
    // column is cod_articu gives the key "1". An unknown column name throws.
    auto fields = conn_.AbrirConsulta(TZRServerTCP(conn_, {}).GetEndpointSql(e))->fields();
    const std::string k = std::to_string(fields.IndexOrThrow(key) + 1);
    const std::string v = std::to_string(fields.IndexOrThrow(value) + 1);
    std::map<std::string, std::string> out;
    auto client = ConnectDevice(tcp_port_);
    EXPECT_TRUE(client);
    if (!client)
      return out;
    devicesim::DownloadTable(*client, DeviceRequest("SYNC_ENDPOINT", usuario, path),
                             [&](const std::string& row) {
                               auto j = nlohmann::json::parse(row, nullptr, false);
                               // A row without the key lands under "", one without the value reads
                               // "?"; a repeated key keeps its last row.
                               out[j.value(k, "")] = j.value(v, "?");
                             });
    return out;
  }

  devicesim::EndpointDownload Download(const std::string& usuario, const std::string& path) {
    auto client = ConnectDevice(tcp_port_);
    EXPECT_TRUE(client);
    if (!client)
      return {};
    // No row callback: only the counts of the download are kept.
    return devicesim::DownloadTable(*client, DeviceRequest("SYNC_ENDPOINT", usuario, path), {});
  }

  static std::string* home_;
  static std::string* setup_error_;
  static ServerProcess* server_;
  static uint16_t tcp_port_;
  static devicesim::DeviceState state_;
  TZRConn conn_;
  // Undo statements for this test only, run by TearDown.
  std::vector<std::string> restore_;
};

std::string* DataE2eTest::home_ = nullptr;
std::string* DataE2eTest::setup_error_ = nullptr;
ServerProcess* DataE2eTest::server_ = nullptr;
uint16_t DataE2eTest::tcp_port_ = 0;
devicesim::DeviceState DataE2eTest::state_;

TEST_F(DataE2eTest, ServerDataMembersInOrderWithTheirKinds) {
  // Seller 01 has options: its warehouse, lists, zones, profile and receipt series come first;
  // the parameter defaults then add only the customer filter.
  nlohmann::ordered_json con_opciones = DatosServidor("01");
  // 55 members expected: 19 head, 7 seller members, 8 series, the customer filter, 11 options, 9
  // tail.
  EXPECT_EQ(MembersOf(con_opciones),
            Kinds(Concat({kHead,
                          {"deposito", "listas", "lista_precio", "zonas", "cod_perfil_ventas",
                           "recibo_edita_fecha", "talonarios_recibo"},
                          kSeries,
                          {"cliente_vendedor"},
                          kOptions,
                          kTail}),
                  kHeadKinds + "ssnssns" + "ssssssss" + "s" + kOptionKinds + "sssssssss"));
  EXPECT_EQ(con_opciones.value("cod_vended", ""), "01");
  EXPECT_EQ(con_opciones.value("comando", ""), "DATOS_SERVIDOR_JSON_OK");
  ASSERT_TRUE(con_opciones["talonarios"].is_array());
  EXPECT_FALSE(con_opciones["talonarios"].empty());
  for (const auto& item : con_opciones["talonarios"]) {
    // Each series entry is a voucher type as a string with its series and next number as numbers.
    EXPECT_EQ(MembersOf(item), Kinds({"comprob", "talonario", "proximo"}, "snn"));
  }
  EXPECT_FALSE(con_opciones.value("typ", "").empty());
  EXPECT_FALSE(con_opciones.value("fondo_cotizacion", "").empty());

  // Seller 04 has no options row: the defaults take the seller members' places.
  nlohmann::ordered_json sin_opciones = DatosServidor("04");
  // 54 members: the seller block shrinks to four, zonas moves after the series and
  // recibo_edita_fecha after the options.
  EXPECT_EQ(MembersOf(sin_opciones),
            Kinds(Concat({kHead,
                          {"deposito", "lista_precio", "talonarios_recibo", "cod_perfil_ventas"},
                          kSeries,
                          {"zonas", "cliente_vendedor"},
                          kOptions,
                          {"recibo_edita_fecha"},
                          kTail}),
                  kHeadKinds + "snss" + "ssssssss" + "ss" + kOptionKinds + "n" + "sssssssss"));
  EXPECT_EQ(sin_opciones.value("cod_vended", ""), "04");
  EXPECT_TRUE(sin_opciones["talonarios"].empty());
  // Without series the numbers arrive as the text "0", not as an absent member.
  EXPECT_EQ(sin_opciones.value("talonario_recibo", ""), "0");
  EXPECT_EQ(sin_opciones.value("talonario_comp", ""), "0");
}

TEST_F(DataE2eTest, InvoicingSellerGetsItsInvoiceSeriesWithTypedNumbers) {
  // The stored next number is encoded; the server must send it decoded, as decimal text.
  const std::string proximo = conn_.LeerTexto(
      "select proximo from gva43 where comprob = 'FAC' and edita_nro = 1 and talonario = 23", "");
  ASSERT_FALSE(proximo.empty());
  nlohmann::ordered_json datos = DatosServidor("02");
  EXPECT_EQ(datos.value("talonario_comp", ""), "23");
  EXPECT_EQ(datos.value("proximo_comp", ""), std::to_string(DesencriptarNumero(proximo)));

  // The same series numbered by the ERP is not one the device may type numbers for.
  Change("update gva43 set edita_nro = 0 where talonario = 23",
         "update gva43 set edita_nro = 1 where talonario = 23");
  // The undo registered above restores edita_nro = 1 after the test.
  datos = DatosServidor("02");
  EXPECT_EQ(datos.value("talonario_comp", ""), "0");
  EXPECT_EQ(datos.value("proximo_comp", ""), "0");
}

TEST_F(DataE2eTest, DeviceParameterKey) {
  Change("update ZRPm_Param set clave_parametros = '' where id = 1",
         "update ZRPm_Param set clave_parametros = '" +
             conn_.LeerTexto("select clave_parametros from ZRPm_Param where id = 1", "") +
             "' where id = 1");
  EXPECT_EQ(DatosServidor("01").value("clave_parametros", "?"), "");
  // No Change needed here: the undo from the first Change already restores the original key.
  conn_.Ejecutar("update ZRPm_Param set clave_parametros = '" + Cifrar("4321") + "' where id = 1");
  const std::string hex = DatosServidor("01").value("clave_parametros", "");
  EXPECT_FALSE(hex.empty());
  // A non-empty key is sent as hex text whose length is a whole number of 16-digit blocks.
  EXPECT_EQ(hex.size() % 16, 0u) << hex;
}

TEST_F(DataE2eTest, EveryPathAnswersInPagesWithTheRowsOfItsStatement) {
  // By value because the braced list holds C strings.
  for (const std::string usuario : {"01", "02", "04"}) {
    for (const std::string& path : devicesim::SyncPaths()) {
      SCOPED_TRACE(usuario + " " + path);
      const devicesim::EndpointDownload d = Download(usuario, path);
      EXPECT_TRUE(d.complete);
      EXPECT_EQ(d.rows, d.record_count);
      // Pages are rows / 1000 + 1: 2500 rows give 3 pages, 2000 rows give 3 with the last empty, 0
      // rows give 1 empty page.
      EXPECT_EQ(d.pages, d.rows / 1000 + 1);
      // The server's count must equal the statement run directly for the same seller and path.
      EXPECT_EQ(d.rows, DirectCount(usuario, path));
    }
  }
  // The demo company has rows for every table a seller with options downloads.
  for (const std::string& path : devicesim::SyncPaths()) {
    SCOPED_TRACE(path);
    EXPECT_GT(Download("01", path).rows, 0u);
  }
}

TEST_F(DataE2eTest, DisabledCustomersOnlyWhenTheParameterSaysSo) {
  // Seller 02 receives every customer; without its zones, of every zone.
  Change("update ZRPm_Vendedor set zonas = '' where cod_vended = '02'",
         "update ZRPm_Vendedor set zonas = '" +
             conn_.LeerTexto("select zonas from ZRPm_Vendedor where cod_vended = '02'", "") +
             "' where cod_vended = '02'");
  // Dates compare as yyyymmdd text: a disable date before 19000101 counts as enabled.
  const size_t enabled =
      conn_
          .AbrirConsulta(
              "select cod_client from gva14 where cod_client <> '' and fecha_inha < '19000101'")
          ->RecordCount();
  const size_t all =
      conn_.AbrirConsulta("select cod_client from gva14 where cod_client <> ''")->RecordCount();
  // Without disabled customers both downloads below would match and the test would prove nothing.
  ASSERT_LT(enabled, all) << "la empresa de demostración no tiene clientes inhabilitados";
  Change("update ZRPm_Param set clientes_inhabilitados = 0 where id = 1",
         "update ZRPm_Param set clientes_inhabilitados = " +
             std::to_string(conn_.LeerEntero(
                 "select clientes_inhabilitados from ZRPm_Param where id = 1", 0)) +
             " where id = 1");
  EXPECT_EQ(Download("02", "/clientes").rows, enabled);
  // The undo registered with the previous Change restores the original value for this update too.
  conn_.Ejecutar("update ZRPm_Param set clientes_inhabilitados = 1 where id = 1");
  EXPECT_EQ(Download("02", "/clientes").rows, all);
}

TEST_F(DataE2eTest, SellerListsGiveTheFirstListAndFilterTheArticles) {
  Change("update ZRPm_Vendedor set listas = '3,5' where cod_vended = '01'",
         "update ZRPm_Vendedor set listas = '" +
             conn_.LeerTexto("select listas from ZRPm_Vendedor where cod_vended = '01'", "") +
             "' where cod_vended = '01'");
  nlohmann::ordered_json datos = DatosServidor("01");
  EXPECT_EQ(datos.value("listas", ""), "3,5");
  // The first list of the seller's "3,5" becomes the price list.
  EXPECT_EQ(datos.value("lista_precio", 0), 3);
  for (const std::string path : {"/articulos", "/precios", "/saldos_stock"}) {
    SCOPED_TRACE(path);
    const devicesim::EndpointDownload d = Download("01", path);
    EXPECT_TRUE(d.complete);
    // The articles, prices and stock are filtered by the new lists; the download must match the
    // statement for them.
    EXPECT_EQ(d.rows, DirectCount("01", path));
  }
}

TEST_F(DataE2eTest, BadPathsAndQuotedSellers) {
  // A path that is no endpoint gives the empty statement: the connection closes unanswered.
  auto client = ConnectDevice(tcp_port_);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Send(DeviceRequest("SYNC_ENDPOINT", "01", "/no_existe")));
  // Closing without an answer is what the device sees for the empty statement.
  EXPECT_TRUE(client->WaitForClose());

  // A seller code with quotes is one quoted text in every statement.
  for (const std::string& path : devicesim::SyncPaths()) {
    SCOPED_TRACE(path);
    const devicesim::EndpointDownload d = Download("x' or '1'='1", path);
    EXPECT_TRUE(d.complete);
    // The quoted code must be matched as plain text, giving the same rows as the server's own
    // statement.
    EXPECT_EQ(d.rows, DirectCount("x' or '1'='1", path));
  }
  // No seller has this code, so the server data names none.
  EXPECT_EQ(DatosServidor("x' or '1'='1").value("cod_vended", "?"), "");
}

// The rates and balances a device receives are the ones the ERP holds, whatever the first row of
// the answer: 21 % first must not cut 10.5 % to 10, and nothing overdue is the number 0.
TEST_F(DataE2eTest, ArticleRatesAndOverdueBalancesAreExact) {
  auto iva = PlainRead(
      "select a.cod_articu, coalesce(i.porcentaje, 0) from sta11 a "
      "left join gva41 i on i.cod_alicuo = a.cod_iva");
  auto ii = PlainRead(
      "select a.cod_articu, coalesce(i.porcentaje, 0) from sta11 a "
      "left join gva41 i on i.cod_alicuo = a.cod_ii");
  auto received_iva = Received("01", "/articulos", "cod_articu", "porc_iva");
  auto received_ii = Received("01", "/articulos", "cod_articu", "porc_ii");
  ASSERT_FALSE(received_iva.empty());
  size_t half_rates = 0;
  for (const auto& [articulo, tasa] : received_iva) {
    SCOPED_TRACE(articulo);
    ASSERT_TRUE(iva.count(articulo));
    // Compared as decimals, so "21" and "21.0" are equal while 10.5 cut to 10 is not.
    EXPECT_EQ(*Decimal::Parse(tasa), *Decimal::Parse(iva[articulo]));
    EXPECT_EQ(*Decimal::Parse(received_ii[articulo]), *Decimal::Parse(ii[articulo]));
    // Only the exact text "10.5" counts, proving the half rate reached the device unrounded.
    half_rates += tasa == "10.5";
  }
  EXPECT_GT(half_rates, 0u) << "the demo company has articles at 10.5 %";

  char now[32];
  const std::time_t t = std::time(nullptr);
  // Local time in the same text layout as the due dates, so the comparison below works on text.
  std::strftime(now, sizeof now, "%Y%m%d %H:%M:%S", std::localtime(&t));
  // Per customer: pending due amounts up to now minus what was applied to the same voucher and due
  // date. SQLite's total() gives 0.0 when no row matches, so every customer gets a number.
  auto vencido = PlainRead(
      "select c.cod_client, (select total(v.importe_vt) - total((select total(p.import_can) "
      "from gva07 p where p.t_comp = v.t_comp and p.n_comp = v.n_comp and "
      "p.fecha_vto = v.fecha_vto)) from gva46 v join gva12 f on f.t_comp = v.t_comp and "
      "f.n_comp = v.n_comp where f.cod_client = c.cod_client and v.estado_vto = 'PEN' and "
      "v.fecha_vto <= '" +
      std::string(now) + "') from gva14 c where c.cod_client <> ''");
  auto received = Received("01", "/clientes", "cod_client", "saldo_vencido");
  ASSERT_FALSE(received.empty());
  size_t nothing_overdue = 0;
  for (const auto& [cliente, saldo] : received) {
    SCOPED_TRACE(cliente);
    ASSERT_TRUE(vencido.count(cliente));
    // SQLite's text for the double is turned into a decimal for the comparison.
    EXPECT_EQ(*Decimal::Parse(saldo), Decimal::FromDouble(std::stod(vencido[cliente])).value());
    if (std::stod(vencido[cliente]) == 0) {
      // SQLite reports no overdue balance as "0.0"; the device must receive "0".
      EXPECT_EQ(saldo, "0");
      ++nothing_overdue;
    }
  }
  EXPECT_GT(nothing_overdue, 0u);
}

TEST_F(DataE2eTest, DevicesimSyncDownloadsEveryPath) {
  const std::string state_file = *home_ + "/device.json";
  const std::string out_dir = *home_ + "/sync";
  ASSERT_TRUE(devicesim::SaveDeviceState(state_file, state_));
  // ServerProcess runs devicesim as a child process here, pointed at the suite's server.
  ServerProcess sync(DevicesimPath(), {"--port", std::to_string(tcp_port_), "--usuario", "01",
                                       "--state", state_file, "--out", out_dir, "sync"});
  // Sixty seconds for the whole sync of every path.
  EXPECT_EQ(sync.WaitForExit(60000), 0);
  // The rotated key was stored back: the next check uses it.
  std::optional<devicesim::DeviceState> stored = devicesim::LoadDeviceState(state_file);
  ASSERT_TRUE(stored);
  EXPECT_NE(stored->secretkey, state_.secretkey);
  // Later tests in the suite use the fixture's key, so it must follow the rotation done by the
  // child process.
  state_ = *stored;

  EXPECT_TRUE(fs::exists(out_dir + "/datos_servidor.json"));
  std::ifstream articulos(out_dir + "/articulos.jsonl");
  std::string first;
  ASSERT_TRUE(std::getline(articulos, first));
  // The first saved row is keyed by column position, so it holds the key "1".
  EXPECT_TRUE(nlohmann::json::parse(first, nullptr, false).contains("1")) << first;
  // Starts at 1 for the line already read above.
  size_t lines = 1;
  for (std::string line; std::getline(articulos, line);)
    ++lines;
  EXPECT_EQ(lines, DirectCount("01", "/articulos"));
}

}  // namespace
}  // namespace mg::e2e

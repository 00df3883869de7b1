// The life of a device against the real server on the demo company: it finds the server by
// discovery, pairs with the code the operator reads in the log, checks its registration, runs a
// full synchronisation of every endpoint, and is told to refresh by another device. Every answer
// is checked (each frame byte for byte) and the registered devices table afterwards. The second
// test does the same through the devicesim commands the demo script prints.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/db/tzr_conn.h"
#include "common/tables/serialization.h"
#include "server/data/endpoint_sql.h"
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
using devicesim::CheckOutcome;
using devicesim::DeviceClient;

constexpr const char* kSeller = "01";
constexpr const char* kLogCode = "Pedido Registro - Ingresar en Dispositivo: ";

// A device of the test: its identifier, identity and the key it holds.
struct Device {
  std::string id;
  DeviceIdentity identity;
  std::string key;
};

class DeviceLifeE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/mg_life_e2e_XXXXXX";
    home_ = std::make_unique<std::string>(mkdtemp(tmpl));
    try {
      erpgen::InitDemo(*home_, 0, true);
    } catch (const std::exception& e) {
      setup_error_ = std::make_unique<std::string>(std::string("InitDemo: ") + e.what());
      return;
    }
    server_ = std::make_unique<ServerProcess>(
        MobilegatePath(),
        std::vector<std::string>{"--headless", "--home", *home_, "--port", "0", "--udp-port", "0"});
    tcp_port_ = server_->WaitForTcpPort().value_or(0);
    udp_port_ = server_->WaitForUdpPort().value_or(0);
  }
  static void TearDownTestSuite() {
    server_.reset();
    fs::remove_all(*home_);
    home_.reset();
    setup_error_.reset();
  }
  void SetUp() override {
    if (setup_error_)
      FAIL() << *setup_error_;
    ASSERT_NE(tcp_port_, 0) << "el servidor no inició";
    ASSERT_NE(udp_port_, 0) << "el descubrimiento no inició";
    conn_.Servidor = "sqlite:" + *home_ + "/data";
    conn_.BaseDatos = erpgen::kDemoCompanyDatabase;
    ASSERT_TRUE(conn_.Conectar(true));
  }

  static devicesim::Request DeviceRequest(const Device& device, const std::string& comando,
                                          const std::string& datos = {}) {
    devicesim::Request request = NewRequest(comando, datos);
    request.usuario = kSeller;
    request.device_id = device.id;
    return request;
  }

  // The pairing code the server logs for the n-th pairing request of this test run.
  static std::string NextPairingCode() {
    const int wanted = ++codes_seen_;
    int count = 0;
    std::optional<std::string> line = server_->WaitForLine([&](const std::string& l) {
      return l.find(kLogCode) != std::string::npos && ++count == wanted;
    });
    return line ? line->substr(line->find(kLogCode) + strlen(kLogCode)) : std::string();
  }

  // REG_APP_P1 (no answer), then REG_APP_P2 keyed by the logged code; the device keeps the key.
  void Pair(DeviceClient& client, Device& device) {
    ASSERT_TRUE(devicesim::RequestPairing(client, DeviceRequest(device, "REG_APP_P1")));
    const std::string code = NextPairingCode();
    ASSERT_EQ(code.size(), 8u);
    EXPECT_TRUE(client.NothingArrives(200)) << "REG_APP_P1 no tiene respuesta";
    std::map<std::string, std::string> pending = DeviceRow(device.id);
    EXPECT_EQ(pending["state"], "0");
    EXPECT_EQ(pending["secretkey"], code);
    CheckWith(client, device, "REG_APP_P2", code);
  }

  // A registration check (REG_APP_P2, or DATOS_SERVIDOR_JSON) with `password`: it must pass and
  // rotate the key, which the device then keeps. (`password` by value: it is often the device's
  // own key, which this replaces.)
  void CheckWith(DeviceClient& client, Device& device, const std::string& comando,
                 std::string password) {
    CheckOutcome outcome = devicesim::CheckRegistrationWith(client, DeviceRequest(device, comando),
                                                            password, device.identity);
    ASSERT_EQ(outcome.kind, CheckOutcome::Kind::kCorrect) << outcome.frame;
    EXPECT_EQ(outcome.answer->device_name, device.identity.device_name);
    EXPECT_NE(outcome.answer->secretkey, password);
    device.key = outcome.answer->secretkey;
    std::map<std::string, std::string> row = DeviceRow(device.id);
    EXPECT_EQ(row["state"], "1");
    EXPECT_EQ(row["secretkey"], device.key);
    EXPECT_EQ(row["oldkey"], password);
  }

  // DATOS_SERVIDOR_JSON with the check, the server data, then every endpoint on the same
  // connection, each answer checked against its statement run directly on the company.
  void Synchronise(DeviceClient& client, Device& device) {
    ASSERT_NO_FATAL_FAILURE(CheckWith(client, device, "DATOS_SERVIDOR_JSON", device.key));
    std::optional<std::string> text = ReadCheckedFrame(client);
    ASSERT_TRUE(text);
    nlohmann::json datos = nlohmann::json::parse(*text, nullptr, false);
    ASSERT_TRUE(datos.is_object()) << *text;
    EXPECT_EQ(datos.value("comando", ""), "DATOS_SERVIDOR_JSON_OK");
    EXPECT_EQ(datos.value("cod_vended", ""), kSeller);
    for (const std::string& path : devicesim::SyncPaths()) {
      SCOPED_TRACE(path);
      ASSERT_TRUE(client.Send(DeviceRequest(device, "SYNC_ENDPOINT", path)));
      ExpectTableAnswer(client, DirectRows(path));
    }
  }

  // Reads a paged answer: header (RecordCount, Rows4Page, one column per row member), pages of
  // at most 1000 rows with the last one short, and the closing word; the rows must be `expected`,
  // in its order.
  void ExpectTableAnswer(DeviceClient& client, const std::vector<nlohmann::json>& expected) {
    std::optional<std::string> header_text = ReadCheckedFrame(client);
    ASSERT_TRUE(header_text);
    nlohmann::json header = nlohmann::json::parse(*header_text, nullptr, false);
    ASSERT_TRUE(header.is_object()) << *header_text;
    EXPECT_EQ(header.value("RecordCount", ""), std::to_string(expected.size()));
    EXPECT_EQ(header.value("Rows4Page", ""), "1000");
    const size_t columns = header["Columns"].size();
    std::vector<size_t> pages;
    size_t row_index = 0;
    for (std::optional<std::string> frame; (frame = ReadCheckedFrame(client));) {
      if (*frame == "SQL_JSON_END")
        break;
      nlohmann::json page = nlohmann::json::parse(*frame, nullptr, false);
      ASSERT_TRUE(page.is_object() && page["rows"].is_array()) << frame->substr(0, 200);
      pages.push_back(page["rows"].size());
      for (const nlohmann::json& row : page["rows"]) {
        ASSERT_LT(row_index, expected.size());
        EXPECT_EQ(row.size(), columns);
        EXPECT_EQ(row, expected[row_index]) << "fila " << row_index;
        ++row_index;
      }
    }
    EXPECT_EQ(row_index, expected.size());
    // Full pages of 1000, then one short page (empty when the rows fill the pages exactly).
    std::vector<size_t> want(expected.size() / 1000, 1000);
    want.push_back(expected.size() % 1000);
    EXPECT_EQ(pages, want);
  }

  // The rows of the path's statement for the test's seller, run here on the company and written
  // as JSON rows: the answer must hold exactly these, in this order.
  std::vector<nlohmann::json> DirectRows(const std::string& path) {
    Envelope envelope;
    envelope.usuario = kSeller;
    envelope.datos = path;
    const std::string sql = TZRServerTCP(conn_, {}).GetEndpointSql(envelope);
    EXPECT_FALSE(sql.empty());
    std::vector<nlohmann::json> rows;
    if (sql.empty())
      return rows;
    std::unique_ptr<DataSet> data = conn_.AbrirConsulta(sql);
    for (data->First(); !data->Eof(); data->Next()) {
      rows.push_back(nlohmann::json::parse(RowJson(*data)));
    }
    return rows;
  }

  // The device's row of the registered devices table, every column as text ("" for NULL).
  std::map<std::string, std::string> DeviceRow(const std::string& id) {
    std::unique_ptr<DataSet> rows =
        conn_.AbrirConsulta("select * from ZRPm_Device where id = '" + id + "'");
    std::map<std::string, std::string> row;
    if (rows->RecordCount() != 1)
      return row;
    for (size_t i = 0; i < rows->FieldCount(); ++i) {
      const Variant& v = rows->Value(i);
      row[rows->fields()[i].name] = v.IsNull() ? ""
                                    : v.kind() == Variant::Kind::kDateTime
                                        ? v.ToDateTime().Format("yyyymmdd HH:nn:ss")
                                        : v.ToText();
    }
    return row;
  }

  static std::unique_ptr<std::string> home_;
  static std::unique_ptr<std::string> setup_error_;
  static std::unique_ptr<ServerProcess> server_;
  static uint16_t tcp_port_, udp_port_;
  static int codes_seen_;
  TZRConn conn_;
};

std::unique_ptr<std::string> DeviceLifeE2eTest::home_;
std::unique_ptr<std::string> DeviceLifeE2eTest::setup_error_;
std::unique_ptr<ServerProcess> DeviceLifeE2eTest::server_;
uint16_t DeviceLifeE2eTest::tcp_port_ = 0;
uint16_t DeviceLifeE2eTest::udp_port_ = 0;
int DeviceLifeE2eTest::codes_seen_ = 0;

std::string Now() { return CurrentClock().Now().Format("yyyymmdd HH:nn:ss"); }

TEST_F(DeviceLifeE2eTest, FindsPairsChecksSynchronisesAndIsToldToRefresh) {
  // A device synchronises every endpoint the server has.
  std::vector<std::string> endpoints(EndpointPaths().begin(), EndpointPaths().end());
  EXPECT_EQ(devicesim::SyncPaths(), endpoints);

  // Discovery names the port the device then connects to.
  std::optional<std::string> found =
      devicesim::Discover("127.0.0.1", udp_port_, R"({"comando":"FIND_SERVER"})");
  ASSERT_TRUE(found);
  nlohmann::json server = nlohmann::json::parse(*found, nullptr, false);
  ASSERT_TRUE(server.is_object()) << *found;
  EXPECT_EQ(server.value("comando", ""), "FIND_SERVER_OK");
  ASSERT_EQ(server.value("port", ""), std::to_string(tcp_port_));
  std::unique_ptr<DeviceClient> tablet_link =
      ConnectDevice(static_cast<uint16_t>(std::stoi(server.value("port", "0"))));
  ASSERT_TRUE(tablet_link);
  Device tablet{"life-tablet", devicesim::NewDeviceIdentity("Tablet Ruta 7"), ""};

  // The connection test a device runs before anything else.
  ASSERT_TRUE(tablet_link->Send(DeviceRequest(tablet, "LOGIN")));
  EXPECT_EQ(tablet_link->ReadLine(), "LOGIN_OK");
  ASSERT_TRUE(tablet_link->Send(DeviceRequest(tablet, "PRUEBA_SERVIDOR")));
  EXPECT_EQ(ReadCheckedFrame(*tablet_link), "PRUEBA_SERVIDOR_OK");

  ASSERT_NO_FATAL_FAILURE(Pair(*tablet_link, tablet));
  ASSERT_NO_FATAL_FAILURE(CheckWith(*tablet_link, tablet, "REG_APP_P2", tablet.key));
  const std::string before_sync = Now();
  ASSERT_NO_FATAL_FAILURE(Synchronise(*tablet_link, tablet));
  const std::string after_sync = Now();
  std::map<std::string, std::string> row = DeviceRow(tablet.id);
  EXPECT_EQ(row["device_name"], "Tablet Ruta 7");
  EXPECT_EQ(row["state"], "1");
  EXPECT_EQ(row["secretkey"], tablet.key);
  EXPECT_GE(row["date_import"], before_sync);
  EXPECT_LE(row["date_import"], after_sync);
  EXPECT_EQ(row["date_export"], "") << "the device has uploaded nothing";

  // A second device of the same seller pairs and synchronises, and stays connected.
  std::unique_ptr<DeviceClient> phone_link = ConnectDevice(tcp_port_);
  ASSERT_TRUE(phone_link);
  Device phone{"life-phone", devicesim::NewDeviceIdentity("Teléfono Ruta 9"), ""};
  ASSERT_NO_FATAL_FAILURE(Pair(*phone_link, phone));
  ASSERT_NO_FATAL_FAILURE(Synchronise(*phone_link, phone));

  // REFRESH reaches the other device only; the told device synchronises again on the same
  // connection with the key it holds, and can tell the first one in turn.
  ASSERT_TRUE(tablet_link->Send(DeviceRequest(tablet, "REFRESH")));
  EXPECT_EQ(phone_link->ReadLine(), "REFRESH");
  EXPECT_TRUE(tablet_link->NothingArrives(300));
  ASSERT_NO_FATAL_FAILURE(Synchronise(*phone_link, phone));
  ASSERT_TRUE(phone_link->Send(DeviceRequest(phone, "REFRESH")));
  EXPECT_EQ(tablet_link->ReadLine(), "REFRESH");
  EXPECT_TRUE(phone_link->NothingArrives(300));

  // Each device has one row, holding the key it was given last.
  EXPECT_EQ(conn_.LeerEntero("select count(*) from ZRPm_Device where id like 'life-%'", -1), 2);
  EXPECT_EQ(DeviceRow(tablet.id)["secretkey"], tablet.key);
  EXPECT_EQ(DeviceRow(phone.id)["secretkey"], phone.key);
  EXPECT_EQ(DeviceRow(phone.id)["device_name"], "Teléfono Ruta 9");
}

// What the demo script tells the operator to type in another terminal: discover, login, pair
// (typing the code from the server's log), check, sync.
TEST_F(DeviceLifeE2eTest, DemoCommandsPairCheckAndSynchronise) {
  const std::string dir = *home_ + "/cli";
  fs::create_directories(dir);
  const std::string state = dir + "/demo-device.json";
  const std::vector<std::string> where = {"--host",      "127.0.0.1",
                                          "--port",      std::to_string(tcp_port_),
                                          "--udp-port",  std::to_string(udp_port_),
                                          "--usuario",   kSeller,
                                          "--device-id", "life-cli"};
  auto run = [&](std::vector<std::string> command) {
    command.insert(command.begin(), where.begin(), where.end());
    std::string output;
    EXPECT_EQ(RunProgram(DevicesimPath(), command, &output, 60000), 0) << output;
    return output;
  };
  EXPECT_NE(run({"discover"}).find("\"port\":\"" + std::to_string(tcp_port_) + "\""),
            std::string::npos);
  EXPECT_EQ(run({"login"}), "LOGIN_OK\n");

  // `pair` asks for the code on its standard input; the operator types it once the server has
  // logged it.
  const std::string code_file = dir + "/code.txt";
  std::vector<std::string> pair = {
      "-c",
      R"(code="$1"; shift; (while [ ! -s "$code" ]; do sleep 0.05; done; cat "$code") | "$@")",
      "sh", code_file, DevicesimPath()};
  pair.insert(pair.end(), where.begin(), where.end());
  for (const char* arg : {"pair", "--state", state.c_str()})
    pair.push_back(arg);
  ServerProcess pairing("/bin/sh", pair);
  const std::string code = NextPairingCode();
  ASSERT_EQ(code.size(), 8u);
  std::ofstream(code_file + ".tmp") << code << "\n";
  fs::rename(code_file + ".tmp", code_file);
  EXPECT_EQ(pairing.WaitForExit(), 0);
  std::string said;
  for (const std::string& line : pairing.StdoutLines())
    said += line + "\n";
  EXPECT_NE(said.find("Registro correcto"), std::string::npos) << said;

  EXPECT_NE(run({"check", "--state", state}).find("Registro correcto"), std::string::npos);
  run({"sync", "--state", state, "--out", dir + "/sync"});
  for (const std::string& path : devicesim::SyncPaths()) {
    SCOPED_TRACE(path);
    std::string name = path.substr(1);
    std::ifstream saved(dir + "/sync/" + name + ".jsonl");
    ASSERT_TRUE(saved.is_open());
    std::vector<nlohmann::json> rows;
    for (std::string line; std::getline(saved, line);)
      rows.push_back(nlohmann::json::parse(line));
    EXPECT_EQ(rows, DirectRows(path));
  }
  std::optional<devicesim::DeviceState> stored = devicesim::LoadDeviceState(state);
  ASSERT_TRUE(stored);
  std::map<std::string, std::string> row = DeviceRow("life-cli");
  EXPECT_EQ(row["state"], "1");
  EXPECT_EQ(row["secretkey"], stored->secretkey);
  EXPECT_FALSE(row["date_import"].empty());
}

}  // namespace
}  // namespace mg::e2e

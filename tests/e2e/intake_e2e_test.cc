// Uploads against the real headless server on the demo company. While order postings are not
// part of the build, an order upload is stored, answered with the error, quarantined and logged;
// the operator's two re-posts take it up again on its own row. The order log is checked byte for
// byte and read back.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/db/tzr_conn.h"
#include "common/encoding.h"
#include "posting/document_hash.h"
#include "posting/posting_log.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tools/devicesim/upload.h"
#include "tools/erpgen/init_demo.h"

namespace mg::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPedidoError = R"({"comando":"PEDIDO_ERROR","last_comp":""})";
// A seller code with a path in it: the log's name must stay in the log folder.
constexpr const char* kHostileUser = "../vend:1";
constexpr const char* kUserInName = ".._vend_1";

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream text;
  text << f.rdbuf();
  return text.str();
}

std::vector<std::string> Samples(const std::string& kind) {
  std::string error;
  auto parts = devicesim::ReadUploadFolder(
      std::string(MG_SOURCE_DIR) + "/tools/devicesim/samples/" + kind, kind, &error);
  EXPECT_TRUE(parts) << error;
  return parts.value_or(std::vector<std::string>{});
}

class IntakeE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/mg_intake_e2e_XXXXXX";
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
    port_ = server_->WaitForTcpPort().value_or(0);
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
    ASSERT_NE(port_, 0) << "el servidor no inició";
  }

  static devicesim::Request Device(const std::string& device_id) {
    devicesim::Request r;
    r.usuario = kHostileUser;
    r.sistema = "e2e";
    r.version = "3.1.0 [40]";
    r.device_id = device_id;
    return r;
  }
  static std::vector<std::string> Rows(const std::string& sql) {
    return ReadRows(*home_, erpgen::kDemoCompanyDatabase, sql);
  }
  // Runs `sql` on both demo companies.
  static void EnAmbas(const std::string& sql) {
    for (const char* base : {erpgen::kDemoCompanyDatabase, erpgen::kDemoSecondDatabase}) {
      TZRConn conn;
      conn.Servidor = "sqlite:" + *home_ + "/data";
      conn.BaseDatos = base;
      ASSERT_TRUE(conn.Conectar(true));
      conn.Ejecutar(sql);
    }
  }
  static std::vector<std::string> Logs(const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(*home_ + "/log")) {
      std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0)
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::unique_ptr<std::string> home_;
  static std::unique_ptr<std::string> setup_error_;
  static std::unique_ptr<ServerProcess> server_;
  static uint16_t port_;
};

std::unique_ptr<std::string> IntakeE2eTest::home_;
std::unique_ptr<std::string> IntakeE2eTest::setup_error_;
std::unique_ptr<ServerProcess> IntakeE2eTest::server_;
uint16_t IntakeE2eTest::port_ = 0;

TEST_F(IntakeE2eTest, OrderUploadIsQuarantinedLoggedAndRepostedOnItsOwnRow) {
  std::vector<std::string> parts = Samples("pedido");
  ASSERT_EQ(parts.size(), 4u);
  // The order series cannot number (an unreadable next number) in either company: no order of
  // the upload can be posted until the operator mends it.
  const std::string proximo = Rows("select proximo from gva43 where talonario = 10").at(0);
  EnAmbas("update gva43 set proximo = '' where talonario = 10");
  // Files of this user for the next seconds already exist: the log takes the next free suffix.
  std::string prefix = std::string("log_pedidos_") + kUserInName + "_";
  DateTime now = Now();
  for (int s = 0; s < 6; ++s) {
    DateTime t = DateTime::FromSerial(now.ToSerial() + s / 86400.0);
    std::ofstream(*home_ + "/log/" + prefix + t.Format("yyyymmdd HHnnss") + ".txt") << "previo";
  }
  EXPECT_EQ(UploadPedido(port_, parts, Device("e2e-ped")), kPedidoError);
  const std::string motivo =
      "Error al grabar Pedido Nº Interno: DEMO-0002 - Error: Número de "
      "Pedido Inválido - Base: empresa_demo2 - 2";
  EXPECT_TRUE(server_->WaitForLine(
      [&](const std::string& l) { return l.find(motivo) != std::string::npos; }));
  EXPECT_EQ(Rows("select estado, motivo, intentos from ZRPm_Ingreso where device_id = 'e2e-ped'"),
            (std::vector<std::string>{"E|" + motivo + "|1"}));

  std::vector<std::string> logs = Logs(prefix);
  std::string log;
  for (const std::string& name : logs) {
    if (name.size() > 6 && name.substr(name.size() - 6) == "_2.txt")
      log = *home_ + "/log/" + name;
  }
  ASSERT_FALSE(log.empty()) << "no hay log con sufijo _2";
  // Byte for byte: the header, the four parts as sent, the answer.
  std::string text = ReadFile(log);
  std::string fecha = text.substr(text.find("Fecha: ") + 7, 16);
  std::string expected =
      "LOG DE PEDIDOS\r\n--------------\r\nEmpresa: Distribuidora Demo\r\n"
      "Fecha: " +
      fecha +
      "\r\nSistema: e2e\r\nVersion: 3.1.0 [40]\r\n"
      "Version Interna: 40\r\nVendedor: ../vend:1\r\nDevice: e2e-ped\r\n\r\n";
  for (const std::string& part : parts) {
    std::string p = part;
    while (!p.empty() && (p.back() == '\n' || p.back() == '\r'))
      p.pop_back();
    expected += p + "\r\n\r\n";
  }
  expected += std::string(kPedidoError) + "\r\n";
  EXPECT_EQ(text, expected);

  // Read back, the log gives the parts whose hash the stored upload carries.
  std::string error;
  std::optional<LogLeido> read = LeerLog(log, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(Rows("select hash from ZRPm_Ingreso where device_id = 'e2e-ped'"),
            (std::vector<std::string>{HashEnvio(read->partes)}));

  // The operator's re-posts run on that same row.
  std::string output;
  EXPECT_EQ(RunProgram(MobilegatePath(), {"--home", *home_, "--repost", log}, &output), 1)
      << output;
  EXPECT_NE(output.find(std::string("Respuesta: ") + kPedidoError), std::string::npos) << output;
  EXPECT_NE(output.find(motivo), std::string::npos) << output;
  // Mended, the stored upload posts on its own row.
  EnAmbas("update gva43 set proximo = '" + proximo + "' where talonario = 10");
  std::string id = Rows("select id from ZRPm_Ingreso where device_id = 'e2e-ped'").at(0);
  EXPECT_EQ(RunProgram(MobilegatePath(), {"--home", *home_, "--repost-ingreso", id}, &output), 0)
      << output;
  EXPECT_NE(output.find("Pedido Grabado: "), std::string::npos) << output;
  EXPECT_EQ(Rows("select estado, intentos from ZRPm_Ingreso where device_id = 'e2e-ped'"),
            (std::vector<std::string>{"G|3"}));
  EXPECT_EQ(Rows("select count(*) from gva21 where LEYENDA_2 like 'PEDIDO PDA Nº DEMO-000%'"),
            (std::vector<std::string>{"2"}));
  EXPECT_EQ(RunProgram(MobilegatePath(), {"--home", *home_, "--repost-ingreso", "999999"}, &output),
            1);
}

TEST_F(IntakeE2eTest, ReceiptUploadIsLoggedOnlyWhenItPosted) {
  size_t before = Logs("log_recibos_").size();
  std::optional<std::string> answer = UploadRecibo(port_, Samples("recibo"), Device("e2e-rec"));
  ASSERT_TRUE(answer);
  bool ok = *answer == "RECIBO_OK";
  EXPECT_TRUE(ok || *answer == "RECIBO_ERROR") << *answer;
  EXPECT_EQ(Rows("select tipo, estado from ZRPm_Ingreso where device_id = 'e2e-rec'"),
            (std::vector<std::string>{ok ? "RECIBO|G" : "RECIBO|E"}));
  EXPECT_EQ(Logs("log_recibos_").size(), before + (ok ? 1 : 0));
  // The same upload again: the stored answer, one row.
  EXPECT_EQ(UploadRecibo(port_, Samples("recibo"), Device("e2e-rec")),
            ok ? answer : "RECIBO_ERROR");
  EXPECT_EQ(Rows("select count(*) from ZRPm_Ingreso where device_id = 'e2e-rec'"),
            (std::vector<std::string>{"1"}));
}

TEST_F(IntakeE2eTest, DeviceGoneBeforeItsLastPartStoresNothing) {
  auto client = ConnectDevice(port_);
  ASSERT_TRUE(client);
  devicesim::Request r = Device("e2e-gone");
  r.comando = "GRABAR_PEDIDO";
  ASSERT_TRUE(client->Send(r));
  EXPECT_EQ(client->ReadFrame(), "DATOS_PEDIDO_CLIENTE");
  std::vector<std::string> parts = Samples("pedido");
  client->SendCipherFrame(parts[0]);
  client->SendCipherFrame(parts[1]);
  client->Close();
  // A later request of another device is served, and the half upload left no row.
  EXPECT_TRUE(UploadPedido(port_, Samples("pedido"), Device("e2e-after")));
  EXPECT_TRUE(Rows("select id from ZRPm_Ingreso where device_id = 'e2e-gone'").empty());
}

}  // namespace
}  // namespace mg::e2e

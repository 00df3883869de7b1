// SQL injection through the texts a device sends, against the real server on the demo company:
// a seller code (`usuario`) built to widen or end the statements it is quoted into must select
// exactly what an unknown seller code selects, and change nothing.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/db/tzr_conn.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tools/devicesim/device_registration.h"
#include "tools/devicesim/sync_command.h"
#include "tools/erpgen/init_demo.h"

namespace mg::e2e {
namespace {

namespace fs = std::filesystem;

const char* const kHostileSellers[] = {
    "x' or '1'='1",
    "x' or 1=1 --",
    "01'; delete from gva14; --",
    R"(01\' or 1=1 --)",
    "01' union select cod_client, cod_client from gva14 --",
};
constexpr const char* kUnknownSeller = "ZZ-no-existe";

class InjectionE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/mg_injection_e2e_XXXXXX";
    home_ = new std::string(mkdtemp(tmpl));
    try {
      erpgen::InitDemo(*home_, 0, true);
    } catch (const std::exception& e) {
      setup_error_ = new std::string(std::string("InitDemo: ") + e.what());
      return;
    }
    // Customers and account statements filtered by the device's seller, so that the seller code
    // lands inside the statements.
    std::unique_ptr<TZRConn> conn = Company();
    conn->Ejecutar("update ZRPm_Param set cliente_vendedor = 1 where id = 1");
    conn->Ejecutar("update ZRPm_Vendedor set clientes_todos = 'N'");
    conn.reset();
    server_ = new ServerProcess(MobilegatePath(), {"--headless", "--home", *home_, "--port", "0"});
    port_ = server_->WaitForTcpPort().value_or(0);
  }
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(*home_);
    delete home_;
  }
  void SetUp() override {
    if (setup_error_)
      FAIL() << *setup_error_;
    ASSERT_NE(port_, 0) << "el servidor no inició";
  }

  static std::unique_ptr<TZRConn> Company() {
    auto conn = std::make_unique<TZRConn>();
    conn->Servidor = "sqlite:" + *home_ + "/data";
    conn->BaseDatos = erpgen::kDemoCompanyDatabase;
    EXPECT_TRUE(conn->Conectar(true));
    return conn;
  }

  static int64_t Count(const std::string& table) {
    return Company()->AbrirConsulta("select count(*) from " + table)->Value(size_t{0}).ToInt();
  }

  // SYNC_ENDPOINT of `path` for seller `usuario`; the rows received (-1 when the answer did not
  // end normally).
  int64_t Rows(const std::string& usuario, const std::string& path) {
    auto client = ConnectDevice(port_);
    if (!client)
      return -1;
    devicesim::Request request = NewRequest("SYNC_ENDPOINT", path);
    request.usuario = usuario;
    devicesim::EndpointDownload d = devicesim::DownloadTable(*client, request, {});
    return d.complete ? static_cast<int64_t>(d.rows) : -1;
  }

  static std::string* home_;
  static std::string* setup_error_;
  static ServerProcess* server_;
  static uint16_t port_;
};

std::string* InjectionE2eTest::home_ = nullptr;
std::string* InjectionE2eTest::setup_error_ = nullptr;
ServerProcess* InjectionE2eTest::server_ = nullptr;
uint16_t InjectionE2eTest::port_ = 0;

TEST_F(InjectionE2eTest, SellerCodeIsOneQuotedTextInEveryEndpoint) {
  const int64_t customers = Count("gva14");
  // The filter is in force: an unknown seller sees fewer customers than a real one.
  ASSERT_LT(Rows(kUnknownSeller, "/clientes"), Rows("01", "/clientes"));
  for (const std::string& path : devicesim::SyncPaths()) {
    const int64_t unknown = Rows(kUnknownSeller, path);
    ASSERT_GE(unknown, 0) << path;
    for (const char* seller : kHostileSellers) {
      SCOPED_TRACE(path + " " + seller);
      EXPECT_EQ(Rows(seller, path), unknown);
    }
  }
  EXPECT_EQ(Count("gva14"), customers);
}

}  // namespace
}  // namespace mg::e2e

// Orders sent by devices to the real headless server on a copy of the demo company, written as
// short descriptions (devicesim's `pedido --desc`): the answer and the ERP rows each order left in
// the company database and in its copy.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "common/series_codec.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tools/erpgen/init_demo.h"

namespace mg::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEmpresa = erpgen::kDemoCompanyDatabase;
constexpr const char* kSegunda = erpgen::kDemoSecondDatabase;

class PedidosE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/mg_pedidos_e2e_XXXXXX";
    home_ = new std::string(mkdtemp(tmpl));
    try {
      erpgen::InitDemo(*home_, 0, true, *DateTime::FromDate(2024, 5, 15));
    } catch (const std::exception& e) {
      setup_error_ = new std::string(std::string("InitDemo: ") + e.what());
      return;
    }
    server_ = new ServerProcess(MobilegatePath(),
                                {"--headless", "--home", *home_, "--port", "0", "--udp-port", "0"});
    port_ = server_->WaitForTcpPort().value_or(0);
  }
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(*home_);
    delete home_;
    delete setup_error_;
  }
  void SetUp() override {
    if (setup_error_)
      FAIL() << *setup_error_;
    ASSERT_NE(port_, 0) << "el servidor no inició";
  }

  // Sends the description with `devicesim pedido --desc` as seller `usuario` from `device`;
  // returns the exit code and leaves the printed answer in `answer`.
  static int Send(const std::string& description, const std::string& device, std::string* answer,
                  const std::string& usuario = "01") {
    const std::string file = *home_ + "/" + device + ".desc";
    std::ofstream(file, std::ios::binary) << description;
    return RunProgram(DevicesimPath(),
                      {"--port", std::to_string(port_), "--usuario", usuario, "--device-id", device,
                       "pedido", "--desc", file},
                      answer)
        .value_or(-1);
  }

  static std::vector<std::string> Rows(const std::string& sql, const char* base = kEmpresa) {
    return ReadRows(*home_, base, sql);
  }
  static std::string Row(const std::string& sql, const char* base = kEmpresa) {
    std::vector<std::string> rows = Rows(sql, base);
    return rows.size() == 1 ? rows[0] : "(" + std::to_string(rows.size()) + " filas)";
  }
  static int64_t Proximo(int talonario, const char* base = kEmpresa) {
    return DesencriptarNumero(
        Row("select proximo from gva43 where talonario = " + std::to_string(talonario), base));
  }
  static bool Logged(const std::string& text) {
    return server_
        ->WaitForLine([&](const std::string& l) { return l.find(text) != std::string::npos; }, 5000)
        .has_value();
  }

  static inline std::string* home_ = nullptr;
  static inline std::string* setup_error_ = nullptr;
  static inline ServerProcess* server_ = nullptr;
  static inline uint16_t port_ = 0;
};

// The sample description of the devicesim folder, as an administrator sends it: an order of a
// registered customer (copied into the second company) and one under the device's own number for
// a customer created by the same upload.
TEST_F(PedidosE2eTest, SampleDescriptionFromTheCommandLine) {
  std::string answer;
  std::ifstream sample(std::string(MG_SOURCE_DIR) + "/tools/devicesim/samples/pedido.desc");
  std::string description((std::istreambuf_iterator<char>(sample)),
                          std::istreambuf_iterator<char>());
  ASSERT_FALSE(description.empty());
  EXPECT_EQ(Send(description, "e2e-muestra", &answer), 0) << answer;
  EXPECT_NE(answer.find(R"("clientes":[{"uuid_cliente":"U1","cod_client":"900000"}])"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find(R"({"nro_pedido":"P2","t_comp":"PED","n_comp":"X0001100000057"})"),
            std::string::npos)
      << answer;
  for (const char* base : {kEmpresa, kSegunda}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(Rows("select cod_client, LEYENDA_2 from gva21 order by LEYENDA_2", base),
              (std::vector<std::string>{"800101|PEDIDO PDA Nº P1", "900000|PEDIDO PDA Nº P2"}));
    EXPECT_EQ(Proximo(11, base), 58);
  }
}

}  // namespace
}  // namespace mg::e2e

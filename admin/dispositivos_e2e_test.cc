// The registered devices window against the real server: a device pairs and checks through
// `devicesim`, the administrator deletes it in "Dispositivos Registrados" (F10, Yes), and its next
// check is refused until it pairs again. The window works on the same company database the
// headless server serves, as on the server's machine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QtTest/QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "admin/dispositivos.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "gui/widgets/operator_dialogs.h"
#include "server/startup.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tools/devicesim/device_registration.h"
#include "tools/erpgen/init_demo.h"

namespace mg::gui {
namespace {

constexpr char kDeviceId[] = "borrar-e2e";
constexpr char kDeviceName[] = "Tablet Ruta 7";

class DispositivosE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_dispositivos_e2e_XXXXXX";
    folder_ = mkdtemp(tmpl);
    setenv("MOBILEGATE_REGISTRY", (folder_ + "/registry.ini").c_str(), 1);
    erpgen::InitDemo(folder_, 0, true);
    server_ = std::make_unique<e2e::ServerProcess>(
        e2e::MobilegatePath(), std::vector<std::string>{"--headless", "--home", folder_, "--port",
                                                        "0", "--udp-port", "0"});
    port_ = server_->WaitForTcpPort().value_or(0);
    ASSERT_NE(port_, 0) << "el servidor no inició";
    SetHomeFolder(folder_);
    LoadServerConfig({});
    ASSERT_TRUE(AbrirBaseEmpresa());
    dialogs_ = std::make_shared<ScriptedOperatorDialogs>();
    SetDialogs(dialogs_);
  }
  void TearDown() override {
    SetDialogs(nullptr);
    CerrarBasesModulo();
    server_.reset();
    SetHomeFolder("");
    unsetenv("MOBILEGATE_REGISTRY");
    std::filesystem::remove_all(folder_);
  }

  // Runs devicesim as the device; its exit code (-1 when it did not end) and its output.
  int Devicesim(std::vector<std::string> command, std::string* output) {
    std::vector<std::string> args = {"--port",  std::to_string(port_),   "--device-id", kDeviceId,
                                     "--state", folder_ + "/device.json"};
    args.insert(args.end(), command.begin(), command.end());
    return e2e::RunProgram(e2e::DevicesimPath(), args, output, 30000).value_or(-1);
  }

  // Pairs the device as its user does: it asks for a code, the operator reads it in the log and
  // the user types it into the device.
  void Pair() {
    auto client = e2e::ConnectDevice(port_);
    ASSERT_TRUE(client);
    devicesim::Request request = e2e::NewRequest("REG_APP_P1");
    request.device_id = kDeviceId;
    ASSERT_TRUE(devicesim::RequestPairing(*client, request));
    const std::string prompt = "Pedido Registro - Ingresar en Dispositivo: ";
    int seen = 0;
    auto line = server_->WaitForLine([&](const std::string& l) {
      return l.find(prompt) != std::string::npos && ++seen > pairings_;
    });
    ASSERT_TRUE(line.has_value()) << "el servidor no mostró el código";
    ++pairings_;
    std::string output;
    ASSERT_EQ(
        Devicesim({"pair", "--code", line->substr(line->size() - 8), "--device-name", kDeviceName},
                  &output),
        0)
        << output;
  }

  std::string folder_;
  std::unique_ptr<e2e::ServerProcess> server_;
  uint16_t port_ = 0;
  int pairings_ = 0;
  std::shared_ptr<ScriptedOperatorDialogs> dialogs_;
};

TEST_F(DispositivosE2eTest, ADeletedDeviceFailsItsNextCheckUntilItPairsAgain) {
  ASSERT_NO_FATAL_FAILURE(Pair());
  std::string output;
  ASSERT_EQ(Devicesim({"check"}, &output), 0) << output;
  EXPECT_NE(output.find("Registro correcto"), std::string::npos) << output;

  TfrmDispositivos form;
  form.Cargar();
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QAbstractItemModel* grid = form.Grilla()->model();
  int row = -1;
  for (int r = 0; r < grid->rowCount(); ++r) {
    if (grid->index(r, 0).data().toString() == kDeviceName)
      row = r;
  }
  ASSERT_GE(row, 0) << "el dispositivo emparejado no aparece en la grilla";
  const int before = grid->rowCount();
  form.Grilla()->setCurrentIndex(grid->index(row, 0));
  dialogs_->answers = {true};
  QTest::keyClick(&form, Qt::Key_F10);
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0].text, QString("¿ Borra Dispositivo ") + kDeviceName + "?");
  EXPECT_EQ(form.Grilla()->model()->rowCount(), before - 1);
  EXPECT_EQ(LeerEntero(
                std::string("select count(*) from ZRPm_Device where id = '") + kDeviceId + "'", -1),
            0);

  // The device still holds its key, but the server no longer knows it.
  output.clear();
  EXPECT_EQ(Devicesim({"check"}, &output), 1) << output;
  EXPECT_NE(output.find("REG_APP_CONTROL_ERROR"), std::string::npos) << output;
  EXPECT_TRUE(server_->WaitForLine([](const std::string& l) {
    return l.find("Registro [") != std::string::npos && l.find("] con ERROR") != std::string::npos;
  }));

  ASSERT_NO_FATAL_FAILURE(Pair());
  output.clear();
  EXPECT_EQ(Devicesim({"check"}, &output), 0) << output;
}

}  // namespace
}  // namespace mg::gui

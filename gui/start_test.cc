/*
 * Checks the start-up pieces around the main window: the single-instance guard on real lock files
 * in temporary folders, the splash wait, opening the company database with and without login, and
 * the real program run as a child process. Start-up code blocks inside the modal windows it opens,
 * so WhenModal drives those windows from a polling timer. Dialog answers come from the GuiTestHome
 * recorder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLockFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "admin/config_app.h"
#include "admin/login.h"
#include "common/config.h"
#include "common/db/modulo_db.h"
#include "common/ini_file.h"
#include "common/settings_store.h"
#include "gui/gui_start.h"
#include "gui/gui_test_home.h"
#include "gui/main_window.h"
#include "gui/single_instance.h"
#include "gui/splash.h"
#include "gui/widgets/conexion_form.h"
#include "tests/e2e/server_process.h"
#include "tools/devicesim/device_client.h"

namespace mg::gui {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/mg_gui_start_XXXXXX";
    // mkdtemp replaces the X's with a unique name and creates the folder; the destructor removes
    // it with its contents.
    path_ = mkdtemp(tmpl);
  }
  ~TempFolder() { fs::remove_all(path_); }
  QString path() const { return QString::fromStdString(path_); }

 private:
  std::string path_;
};

TEST(SingleInstanceTest, ASecondStartOfTheSameHomeAsksTheFirstToShowItself) {
  TempFolder home, other_home;
  SingleInstance first;
  ASSERT_TRUE(first.Acquire(home.path()));
  QSignalSpy shown(&first, &SingleInstance::ShowRequested);
  SingleInstance second;
  // The path is written differently but canonicalises to the same folder, so the lock is found
  // held.
  EXPECT_FALSE(second.Acquire(home.path() + "/."));  // the same folder, written differently
  // wait runs the event loop so the first instance can receive the request the second one sent.
  EXPECT_TRUE(shown.wait(5000));
  // Another home is another installation.
  SingleInstance elsewhere;
  EXPECT_TRUE(elsewhere.Acquire(other_home.path()));
}

TEST(SingleInstanceTest, TheLockOfAProcessThatDiedIsTakenOver) {
  TempFolder home;
  QString lock_path = home.path() + "/mobilegate.lock";
  // The child takes the lock and leaves through _exit, skipping QLockFile's destructor, so the
  // file stays behind naming a process that no longer exists.
  pid_t child = fork();
  if (child == 0) {
    QLockFile lock(lock_path);
    lock.tryLock(0);
    // The exit code tells the parent whether the child really got the lock.
    _exit(lock.isLocked() ? 0 : 1);  // ends without unlocking, as a crash would
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(fs::exists(lock_path.toStdString()));
  SingleInstance instance;
  EXPECT_TRUE(instance.Acquire(home.path()));
}

TEST(SplashTest, DelayRunsTheProgressBarWhileTheEventLoopRuns) {
  TfrmSplash splash;
  EXPECT_EQ(splash.size(), QSize(306, 110));
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  splash.show();
  QElapsedTimer elapsed;
  elapsed.start();
  // One second gives a bar range of 1000, filled at the end.
  EXPECT_TRUE(splash.Wait(1));
  EXPECT_GE(elapsed.elapsed(), 1000);
  EXPECT_EQ(splash.Progress()->maximum(), 1000);
  EXPECT_EQ(splash.Progress()->value(), 1000);
}

// Runs `script` once a modal window of type W shows (the start may run the event loop before).
template <typename W>
void WhenModal(std::function<void(W*)> script) {
  // Polls every 20 ms; on the first match it stops and deletes itself, so the script runs only
  // once.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, script] {
    if (auto* window = qobject_cast<W*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      script(window);
    }
  });
  poll->start(20);
}

TEST(StartTest, CompanyDatabaseMissingAsksAndEndsWithAnError) {
  GuiTestHome home;
  // The in-memory config and config.ini both name a database that does not exist.
  UpdateCurrentConfig([](Config& config) { config.DatabaseTango = "no_existe"; });
  {
    IniFile ini = IniFile::Load(ConfigPath());
    ini.WriteString("Tango", "DatabaseTango", "no_existe");
    ini.SaveToFile(ConfigPath());
  }
  // No first, then Yes.
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer);
    home.dialogs().shown.clear();
    // One answer, for the single question the failed open asks.
    home.dialogs().answers = {answer};
    bool configured = false;
    if (answer) {
      // Yes: the first-run window, prefilled from config.ini; cancelled here.
      WhenModal<TfrmConfigApp>([&configured](TfrmConfigApp* window) {
        configured = true;
        EXPECT_EQ(window->windowTitle(), "Configuración Inicial");
        EXPECT_EQ(window->Form()->edBase()->text(), "no_existe");
        window->reject();
      });
    }
    TfrmSplash splash;
    int exit_code = -1;
    // Both answers end the start with exit code 1.
    EXPECT_FALSE(OpenCompanyWithSplash(CurrentConfig(), splash, &exit_code));
    EXPECT_EQ(exit_code, 1);
    EXPECT_EQ(configured, answer);
    EXPECT_FALSE(splash.isVisible());
    ASSERT_EQ(home.dialogs().shown.size(), 1u);
    EXPECT_TRUE(home.dialogs().shown[0].question);
    EXPECT_EQ(home.dialogs().shown[0].icon, DialogIcon::kWarning);
    EXPECT_EQ(home.dialogs().shown[0].text, "¡ Error en Parámetros !\n¿Configura Aplicación?");
  }
}

// Login = 1: the last user is offered, the company chosen is opened and remembered; "Cancelar"
// ends the start without a message.
TEST(StartTest, LoginOpensTheChosenCompanyAndRemembersIt) {
  GuiTestHome home;
  // Module databases are closed and only the dictionary opened, as before a login.
  CerrarBasesModulo();
  ASSERT_TRUE(AbrirBaseDiccionario());
  GrabarRegistro(ClaveRegistro(), "UltimoAccesoUsuario", "admin");
  GrabarRegistro(ClaveRegistro(), "UltimoAccesoEmpresa", "Distribuidora Demo Sucursal Norte");
  WhenModal<TfrmLogin>([](TfrmLogin* login) {
    EXPECT_EQ(login->edUser()->text(), "admin");
    login->edPWD()->setText("x");
    // The first Siguiente moves from the user step to the company step with the remembered company
    // offered; the second opens it.
    login->Siguiente();
    EXPECT_EQ(login->EmpresaActual(), "Distribuidora Demo Sucursal Norte");
    login->Siguiente();
  });
  int exit_code = -1;
  ASSERT_TRUE(LoginAndOpenCompany(&exit_code));
  // The chosen company's database replaces the configured one and is the one now open.
  EXPECT_EQ(CurrentConfig().DatabaseTango, "empresa_demo2");
  EXPECT_EQ(LeerTexto("select db_name()", ""), "empresa_demo2");
  EXPECT_EQ(LeerRegistro(ClaveRegistro(), "UltimoAccesoEmpresa", ""),
            "Distribuidora Demo Sucursal Norte");
  EXPECT_TRUE(home.dialogs().shown.empty());

  WhenModal<TfrmLogin>([](TfrmLogin* login) { login->btnCancelar()->click(); });
  EXPECT_FALSE(LoginAndOpenCompany(&exit_code));
  // Cancelling ends the start with code 0 and no dialog.
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(home.dialogs().shown.empty());
}

// The real program with windows on the offscreen platform.
TEST(ProgramTest, SecondStartEndsAtOnceAndSigtermActsAsSalir) {
  GuiTestHome home;
  // Port 0 for both listeners; the first process reports the TCP port it got.
  std::vector<std::string> args = {"--home", home.folder(), "--port", "0", "--udp-port", "0"};
  e2e::ServerProcess first(e2e::MobilegatePath(), args);
  std::optional<uint16_t> port = first.WaitForTcpPort();
  ASSERT_TRUE(port) << "the first start did not come up";
  e2e::ServerProcess second(e2e::MobilegatePath(), args);
  // The second start finds the lock held, asks the first to show itself and exits with 0 within 10
  // s.
  EXPECT_EQ(second.WaitForExit(10000), 0);
  // The first one serves on.
  std::string error;
  auto device = devicesim::DeviceClient::Connect("127.0.0.1", *port, &error);
  ASSERT_TRUE(device) << error;
  devicesim::Request login;
  login.comando = "LOGIN";
  ASSERT_TRUE(device->Send(login));
  EXPECT_EQ(device->ReadLine(), "LOGIN_OK");
  // SIGTERM is handled as "Salir", which ends the event loop with code 0.
  EXPECT_EQ(first.Stop(SIGTERM), 0);
  // "Salir" saved the window position.
  EXPECT_NE(LeerRegistro(kPositionKey, "Left", ""), "");
}

TEST(ProgramTest, WithoutADisplayTheServerRunsHeadless) {
  GuiTestHome home;
  // With no display variables and no platform forced, the program starts in headless mode and says
  // so.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    unsetenv(name);
  e2e::ServerProcess server(e2e::MobilegatePath(),
                            {"--home", home.folder(), "--port", "0", "--udp-port", "0"});
  EXPECT_TRUE(server.WaitForLine([](const std::string& line) {
    return line.find("Sin pantalla: el servidor se ejecuta en modo --headless") !=
           std::string::npos;
  }));
  EXPECT_TRUE(server.WaitForTcpPort());
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace mg::gui

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLockFile>
#include <QProgressBar>
#include <QSignalSpy>
#include <filesystem>

#include "common/config.h"
#include "common/settings_store.h"
#include "gui/gui_start.h"
#include "gui/gui_test_home.h"
#include "gui/main_window.h"
#include "gui/single_instance.h"
#include "gui/splash.h"
#include "tests/e2e/server_process.h"
#include "tools/devicesim/device_client.h"

namespace mg::gui {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/mg_gui_start_XXXXXX";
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
  EXPECT_FALSE(second.Acquire(home.path() + "/."));  // the same folder, written differently
  EXPECT_TRUE(shown.wait(5000));
  // Another home is another installation.
  SingleInstance elsewhere;
  EXPECT_TRUE(elsewhere.Acquire(other_home.path()));
}

TEST(SingleInstanceTest, TheLockOfAProcessThatDiedIsTakenOver) {
  TempFolder home;
  QString lock_path = home.path() + "/mobilegate.lock";
  pid_t child = fork();
  if (child == 0) {
    QLockFile lock(lock_path);
    lock.tryLock(0);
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
  EXPECT_TRUE(splash.Wait(1));
  EXPECT_GE(elapsed.elapsed(), 1000);
  EXPECT_EQ(splash.Progress()->maximum(), 1000);
  EXPECT_EQ(splash.Progress()->value(), 1000);
}

TEST(StartTest, CompanyDatabaseMissingAsksAndEndsWithAnError) {
  GuiTestHome home;
  UpdateCurrentConfig([](Config& config) { config.DatabaseTango = "no_existe"; });
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer);
    home.dialogs().shown.clear();
    home.dialogs().answers = {answer};
    TfrmSplash splash;
    int exit_code = -1;
    EXPECT_FALSE(OpenCompanyWithSplash(CurrentConfig(), splash, &exit_code));
    EXPECT_EQ(exit_code, 1);
    EXPECT_FALSE(splash.isVisible());
    ASSERT_EQ(home.dialogs().shown.size(), 1u);
    EXPECT_TRUE(home.dialogs().shown[0].question);
    EXPECT_EQ(home.dialogs().shown[0].icon, DialogIcon::kWarning);
    EXPECT_EQ(home.dialogs().shown[0].text, "¡ Error en Parámetros !\n¿Configura Aplicación?");
  }
}

// The real program with windows on the offscreen platform.
TEST(ProgramTest, SecondStartEndsAtOnceAndSigtermActsAsSalir) {
  GuiTestHome home;
  std::vector<std::string> args = {"--home", home.folder(), "--port", "0", "--udp-port", "0"};
  e2e::ServerProcess first(e2e::MobilegatePath(), args);
  std::optional<uint16_t> port = first.WaitForTcpPort();
  ASSERT_TRUE(port) << "the first start did not come up";
  e2e::ServerProcess second(e2e::MobilegatePath(), args);
  EXPECT_EQ(second.WaitForExit(10000), 0);
  // The first one serves on.
  std::string error;
  auto device = devicesim::DeviceClient::Connect("127.0.0.1", *port, &error);
  ASSERT_TRUE(device) << error;
  devicesim::Request login;
  login.comando = "LOGIN";
  ASSERT_TRUE(device->Send(login));
  EXPECT_EQ(device->ReadLine(), "LOGIN_OK");
  EXPECT_EQ(first.Stop(SIGTERM), 0);
  // "Salir" saved the window position.
  EXPECT_NE(LeerRegistro(kPositionKey, "Left", ""), "");
}

TEST(ProgramTest, WithoutADisplayTheServerRunsHeadless) {
  GuiTestHome home;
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

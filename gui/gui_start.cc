/*
 * Runs the GUI start. RunGui builds the QApplication, takes the single-instance lock for the home
 * folder, loads config.ini and opens the dictionary database. It then opens the company database
 * by either the login path or the splash path, checks the process number and hands control to the
 * main window's event loop. The two opening helpers report through a bool plus `exit_code`, and
 * RunGui returns that code as it stands when they say the start is to end. The databases close
 * only after the window is destroyed, once the event loop has returned.
 */
#include "gui/gui_start.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "admin/config_app.h"
#include "admin/login.h"
#include "common/db/modulo_db.h"
#include "common/file_clock.h"
#include "common/home.h"
#include "common/log_sink.h"
#include "common/settings_store.h"
#include "gui/icons.h"
#include "gui/main_window.h"
#include "gui/single_instance.h"
#include "gui/splash.h"
#include "gui/widgets/app_look.h"
#include "gui/widgets/operator_dialogs.h"
#include "server/startup.h"

namespace mg::gui {
namespace {

// True only when the variable exists and holds at least one character, so an exported but empty
// DISPLAY counts as absent.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool OpenCompanyWithSplash(const Config& config, TfrmSplash& splash, int* exit_code) {
  splash.show();
  splash.SetStep("Iniciando Servicios ...");
  // Wait returns false when it was cut short; RunGui connects the stop signal to the splash's
  // Abort, and that ends the start without error.
  if (!splash.Wait(config.Delay)) {
    *exit_code = 0;
    return false;
  }
  splash.SetStep("Iniciando Base de Datos ...");
  // Lets the new step text paint before AbrirBaseEmpresa blocks the main thread.
  QApplication::processEvents();
  bool opened = AbrirBaseEmpresa();
  // The splash closes whether or not the open worked, so the question that follows is not hidden
  // behind it.
  splash.close();
  if (opened)
    return true;
  *exit_code = 1;
  // The code is already 1, so declining the question, or cancelling the configuration window
  // below, ends the start with 1.
  if (!Dialogs().Confirm(kConfigQuestion, DialogIcon::kWarning))
    return false;
  // The first-run configuration is then the program's only window; the server is started again
  // by hand once it wrote config.ini.
  TfrmConfigApp config_app;
  QApplication::setApplicationDisplayName(config_app.windowTitle());
  config_app.Abrir();
  // Only an accepted configuration window turns the code to 0; the function returns false either
  // way, so the server never starts from here.
  if (config_app.exec() == QDialog::Accepted)
    *exit_code = 0;
  return false;
}

bool LoginAndOpenCompany(int* exit_code) {
  // The same key serves to read the last user and company and to write them back below.
  const std::string clave = ClaveRegistro();
  TfrmLogin login(Q(LeerRegistro(clave, "UltimoAccesoUsuario", "")),
                  Q(LeerRegistro(clave, "UltimoAccesoEmpresa", "")));
  // With no primary screen the login window keeps its default position.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    login.move(screen->availableGeometry().center() - login.rect().center());
  if (login.exec() != QDialog::Accepted) {
    *exit_code = 0;
    return false;
  }
  // Read after the dialog is accepted, so it holds the user and company chosen there; both are
  // saved before the open is tried and are remembered even when the open fails.
  Config config = CurrentConfig();
  GrabarRegistro(clave, "UltimoAccesoUsuario", config.UsuarioTango);
  GrabarRegistro(clave, "UltimoAccesoEmpresa", config.EmpresaTango);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool opened = AbrirBaseEmpresa();
  // The cursor is restored before the warning, so the dialog does not show a busy cursor.
  QApplication::restoreOverrideCursor();
  if (!opened) {
    Dialogs().Warn(Q(CompanyOpenError(config)));
    *exit_code = 1;
    return false;
  }
  return true;
}

bool HasDisplay() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM"); }

int RunGui(int& argc, char** argv, const GuiOptions& options) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("mobilegate");
  QApplication::setApplicationDisplayName(kMainCaption);
  QApplication::setWindowIcon(AppIcon());
  // The main window hides in the tray and ignores its close box, so the loop ends only through
  // QCoreApplication::exit in Salir.
  QApplication::setQuitOnLastWindowClosed(false);
  ApplyAppLook(app);
  // Set before the lock, because Acquire is keyed on HomeFolder.
  if (!options.home.empty())
    SetHomeFolder(options.home);

  SingleInstance instance;
  // Acquire fails when another process already holds this home folder; this start then ends with
  // 0.
  if (!instance.Acquire(QString::fromStdString(HomeFolder())))
    return 0;
  SetMessageSink(std::make_shared<DialogMessageSink>());
  // Lives for the whole run: its stop request aborts the splash wait first and later calls
  // TfrmMain::Salir.
  StopSignals stop;

  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<std::string> process = options.process;
  Config config = LoadServerConfig(process);
  bool dictionary = AbrirBaseDiccionario();
  QApplication::restoreOverrideCursor();
  if (!dictionary) {
    Dialogs().Warn(Q(DictionaryOpenError(config)));
    return 1;
  }
  int exit_code = 0;
  if (config.Login) {
    if (!LoginAndOpenCompany(&exit_code))
      return exit_code;
    // Reloaded because the login path changed the user and company after the load above.
    config = CurrentConfig();
  } else {
    TfrmSplash splash;
    QObject::connect(&stop, &StopSignals::StopRequested, &splash, [&splash] { splash.Abort(); });
    if (!OpenCompanyWithSplash(config, splash, &exit_code))
      return exit_code;
  }
  if (!IsServerProcess(config.IdProceso)) {
    std::cerr << "Número de proceso " << config.IdProceso
              << ": el servidor se inicia solo con 1000, 1010 o 1020" << std::endl;
    return 1;
  }

  MainWindowOptions window_options;
  window_options.tcp_port = options.tcp_port;
  // Set only when given on the command line; otherwise the window options keep their own default.
  if (options.udp_port)
    window_options.udp_port = static_cast<uint16_t>(*options.udp_port);
  auto window = std::make_unique<TfrmMain>(window_options);
  QObject::connect(&instance, &SingleInstance::ShowRequested, window.get(),
                   &TfrmMain::ShowFromTray);
  QObject::connect(&stop, &StopSignals::StopRequested, window.get(), &TfrmMain::Salir);
  // Iniciar clears the log, so the clock notice and the UDP line are logged after it and stay
  // visible.
  window->Iniciar();
  // Documents are dated by the clock: a server on a test clock says so in its log.
  if (std::string notice = TestClockNotice(); !notice.empty())
    window->LogLine(Q(notice), true);
  // A terminal that started the program (scripts, an administrator) learns where it listens.
  std::cout << S(window->InfoLabel()->text()) << std::endl;
  if (options.udp_port) {
    // Asked of the running server, so the line shows the port it actually listens on.
    QString udp = "Puerto UDP de descubrimiento: " + QString::number(window->Server().UdpPort());
    window->LogLine(udp, true);
    std::cout << S(udp) << std::endl;
  }
  window->ShowAtStart(config.AppMinimized);
  int code = QApplication::exec();
  // The window is destroyed first: its destructor disconnects the clients and stops the server
  // while the databases are still open.
  window.reset();
  CerrarBasesModulo();
  return code;
}

}  // namespace mg::gui

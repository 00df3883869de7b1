// mgshots --out DIR: shows every window of the server on a fresh demo home, saves each one as X
// shows it into DIR/NN-name.png and lists in DIR/report.txt every text that does not fit its
// room. Exit code 0 when every window was saved and the report is empty, 1 otherwise, 2 on a wrong
// command line. Meant for a virtual X server: scripts/screenshots runs it under xvfb-run.
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "common/db/modulo_db.h"
#include "common/home.h"
#include "common/log_sink.h"
#include "gui/about_box.h"
#include "gui/gui_start.h"
#include "gui/main_window.h"
#include "gui/splash.h"
#include "gui/widgets/app_look.h"
#include "gui/widgets/operator_dialogs.h"
#include "server/log_sync.h"
#include "server/startup.h"
#include "server/sync_reset.h"
#include "tools/devicesim/device_client.h"
#include "tools/erpgen/init_demo.h"
#include "tools/screenshots/clipped_texts.h"

namespace mg::shots {
namespace {

class Shooter {
 public:
  explicit Shooter(QString out) : out_(std::move(out)) {}

  // Lets the window system draw what was just shown.
  static void Settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QThread::msleep(40);
    }
  }

  // Saves the screen area of `windows` (their union) as NN-name.png and checks their texts.
  void Shoot(const QString& name, const QList<QWidget*>& windows) {
    Settle();
    QRect area;
    for (QWidget* window : windows)
      area = area.united(window->frameGeometry());
    QString file = QString("%1-%2.png").arg(++count_, 2, 10, QChar('0')).arg(name);
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                area.height());
    if (shot.isNull() || !shot.save(out_ + "/" + file)) {
      problems_ << file + ": no se pudo capturar la ventana";
      return;
    }
    for (QWidget* window : windows) {
      for (const QString& line : ClippedTexts(window))
        problems_ << file + ": " + line;
    }
    std::cout << file.toStdString() << std::endl;
  }

  // A message box as the program shows it, shot without waiting for an answer.
  void ShootBox(const QString& name, gui::DialogIcon icon, const QString& text, bool question,
                QWidget* parent) {
    std::unique_ptr<QMessageBox> box = gui::NewMessageBox(icon, text, question, parent);
    box->show();
    Shoot(name, {box.get()});
    box->close();
  }

  const QStringList& problems() const { return problems_; }
  int count() const { return count_; }

 private:
  QString out_;
  int count_ = 0;
  QStringList problems_;
};

// A few real device requests, so the log view shows what an operator sees.
void LogSomeRequests(uint16_t port) {
  SetVerbose(true);
  for (const char* comando : {"LOGIN", "PRUEBA_SERVIDOR"}) {
    std::string error;
    auto device = devicesim::DeviceClient::Connect("127.0.0.1", port, &error);
    if (!device)
      continue;
    devicesim::Request request;
    request.comando = comando;
    request.usuario = "01";
    device->Send(request);
    device->ReadLine();
  }
  SetVerbose(false);
  LogEvent("Línea larga sin ajuste: " + std::string(40, '-') + " la vista no parte las líneas, " +
               "se desplaza hacia la derecha " + std::string(40, '-'),
           true);
}

int Run(const QString& out) {
  QDir().mkpath(out);
  char tmpl[] = "/tmp/mgshots_XXXXXX";
  std::string home = mkdtemp(tmpl);
  setenv("MOBILEGATE_REGISTRY", (home + "/registry.ini").c_str(), 1);
  erpgen::InitDemo(home, 0, true);
  SetHomeFolder(home);
  Config config = LoadServerConfig({});
  if (!AbrirBaseDiccionario() || !AbrirBaseEmpresa()) {
    std::cerr << "La empresa de demostración no abre en " << home << std::endl;
    return 1;
  }
  Shooter shooter(out);
  {
    gui::TfrmSplash splash;
    splash.show();
    splash.SetStep("Iniciando Base de Datos ...");
    splash.Progress()->setRange(0, 1000);
    splash.Progress()->setValue(600);
    shooter.Shoot("inicio", {&splash});
  }
  // The start-up messages, as the program shows them before its main window.
  shooter.ShootBox("error-diccionario", gui::DialogIcon::kWarning,
                   gui::Q(DictionaryOpenError(config)), false, nullptr);
  shooter.ShootBox("error-parametros", gui::DialogIcon::kWarning, gui::kConfigQuestion, true,
                   nullptr);

  gui::MainWindowOptions options;
  options.tcp_port = 0;
  options.udp_port = 0;
  gui::TfrmMain window(options);
  window.Iniciar();
  window.ShowAtStart(false);
  LogSomeRequests(window.Server().TcpPort());
  window.DrainLog();
  shooter.Shoot("principal", {&window});

  for (QAction* item : window.menuBar()->actions()) {
    QMenu* menu = item->menu();
    QPoint at = window.menuBar()->mapToGlobal(window.menuBar()->actionGeometry(item).bottomLeft());
    menu->popup(at);
    shooter.Shoot("menu-" + item->text().toLower(), {&window, menu});
    menu->hide();
  }
  {
    gui::TfrmAbout about(&window);
    about.show();
    shooter.Shoot("acerca-de", {&about});
  }
  shooter.ShootBox("reiniciar-tablas", gui::DialogIcon::kQuestion, gui::Q(SyncResetQuestion()),
                   true, &window);
  shooter.ShootBox(
      "error-puerto-tcp", gui::DialogIcon::kWarning,
      "Error al conectar TCP Server\nRevise Puerto 5000\nError: Address already in use", false,
      &window);
  window.Salir();

  QFile report(out + "/report.txt");
  bool written = report.open(QIODevice::WriteOnly | QIODevice::Truncate);
  if (written) {
    QTextStream stream(&report);
    for (const QString& line : shooter.problems())
      stream << line << "\n";
  }
  for (const QString& line : shooter.problems())
    std::cout << line.toStdString() << std::endl;
  CerrarBasesModulo();
  SetHomeFolder("");
  std::filesystem::remove_all(home);
  return written && shooter.problems().isEmpty() ? 0 : 1;
}

}  // namespace
}  // namespace mg::shots

int main(int argc, char** argv) {
  QString out;
  for (int i = 1; i < argc; ++i) {
    if (QString(argv[i]) == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (QString(argv[i]).startsWith("--out="))
      out = QString(argv[i]).mid(6);
  }
  if (out.isEmpty()) {
    std::cerr << "Uso: mgshots --out CARPETA" << std::endl;
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("mobilegate");
  QApplication::setApplicationDisplayName(mg::gui::kMainCaption);
  mg::gui::ApplyAppLook(app);
  try {
    return mg::shots::Run(out);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}

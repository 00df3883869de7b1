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

#include "admin/dispositivos.h"
#include "admin/log_pedidos.h"
#include "admin/log_recibos.h"
#include "admin/opcion_vendedor.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "common/log_sink.h"
#include "gui/about_box.h"
#include "gui/gui_start.h"
#include "gui/main_window.h"
#include "gui/splash.h"
#include "gui/widgets/app_look.h"
#include "gui/widgets/operator_dialogs.h"
#include "gui/widgets/sele_form.h"
#include "gui/widgets/super_edit.h"
#include "server/log_sync.h"
#include "server/startup.h"
#include "server/sync_reset.h"
#include "tools/devicesim/device_client.h"
#include "tools/devicesim/pedido_desc.h"
#include "tools/devicesim/receipt_parts.h"
#include "tools/devicesim/upload.h"
#include "tools/erpgen/init_demo.h"
#include "tools/screenshots/clipped_texts.h"
#include "tools/screenshots/config_shots.h"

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

// Uploads through `port` as device `device_id`; the newest log of `usuario` of that kind.
std::string Upload(uint16_t port, const std::string& device_id, const std::string& usuario,
                   const std::vector<std::string>& parts, bool pedido) {
  std::string error;
  auto device = devicesim::DeviceClient::Connect("127.0.0.1", port, &error);
  if (!device)
    return "";
  devicesim::Request request;
  request.usuario = usuario;
  request.sistema = "mgshots";
  request.version = "3.1.0 [40]";
  request.device_id = device_id;
  std::optional<std::string> answer =
      pedido ? devicesim::UploadPedido(*device, request, parts, &error)
             : devicesim::UploadRecibo(*device, request, parts, &error);
  if (!answer)
    std::cerr << "Envío de " << usuario << ": " << error << std::endl;
  std::string newest;
  const std::string prefix = std::string(pedido ? "log_pedidos_" : "log_recibos_") + usuario + "_";
  for (const auto& entry : std::filesystem::directory_iterator(LogFolder())) {
    std::string path = entry.path().string();
    if (entry.path().filename().string().rfind(prefix, 0) == 0 && path > newest)
      newest = path;
  }
  return newest;
}

// A selection window as its caller opens it, shot without waiting for a choice.
void ShootSelection(Shooter& shooter, const QString& name, gui::TRegSele& request,
                    QWidget* parent) {
  gui::TSeleForm form(request, parent);
  form.Abrir();
  form.show();
  shooter.Shoot(name, {&form});
}

void ShootSelection(Shooter& shooter, const QString& name, const QString& titulo,
                    const std::string& sql, QWidget* parent, std::vector<int> anchos = {}) {
  gui::TRegSele request;
  request.anchos = std::move(anchos);
  request.titulo = titulo;
  request.sql = sql;
  ShootSelection(shooter, name, request, parent);
}

// The shared pieces: the selection window on the customers (as "Cambiar Cliente" opens it) and
// on their balances with totals, a pick list's menu opened by a wrong value, and the registered
// devices on three rows (one of them expired) with the question of "Borrar".
void ShootWidgets(Shooter& shooter, QWidget* parent) {
  {
    gui::TRegSele clientes;
    gui::BusquedaClientes(clientes);
    ShootSelection(shooter, "seleccion-clientes", clientes, parent);
  }
  {
    // Totals of the amounts only: the sale condition is a code.
    gui::TRegSele request;
    request.titulo = "Saldos de Clientes";
    request.sql =
        "select cod_client as Codigo, razon_soci as Nombre, cond_vta as Condicion, saldo_cc as "
        "Saldo, cupo_credi as Credito from gva14";
    request.columna_busqueda = "Nombre";
    request.totales = "3-4";
    ShootSelection(shooter, "seleccion-totales", request, parent);
  }
  {
    gui::TfrmOpcionVendedor form(parent);
    gui::OpcionVendedor opcion;
    opcion.cod_vended = "01";
    form.Cargar(opcion, true);
    form.show();
    Shooter::Settle();
    gui::TZRSuperEdit* edit = form.edClientesTodos();
    edit->setFocus();
    edit->setText("X");
    edit->Salir();
    QList<QWidget*> shown = {&form};
    if (edit->Menu())
      shown << edit->Menu();
    shooter.Shoot("lista-valores", shown);
    if (edit->Menu())
      edit->Menu()->hide();
  }
  Ejecutar("delete ZRPm_Device");
  for (const char* row :
       {"'tablet-ruta-7', 'Tablet Ruta 7', 'K1', '', '20991231 18:30:00', 1, '20240515 "
        "09:12:00', '20240515 08:02:00', '20240515 17:45:00'",
        "'celular-deposito', 'Celular Depósito', 'K2', '', '20240101 10:00:00', 1, '20231217 "
        "10:00:00', '20231217 10:05:00', null",
        "'tablet-mostrador', 'Tablet Mostrador', 'K3', '', '20991231 23:59:00', 0, '20240516 "
        "11:30:00', null, null"}) {
    Ejecutar(std::string("insert into ZRPm_Device (id, device_name, secretkey, oldkey, date, "
                         "state, date_sys, date_import, date_export) values (") +
             row + ")");
  }
  gui::TfrmDispositivos form(parent);
  form.Cargar();
  form.move(parent->frameGeometry().center() - form.rect().center());
  form.show();
  shooter.Shoot("dispositivos", {&form});
  shooter.ShootBox("dispositivos-borrar", gui::DialogIcon::kQuestion,
                   "¿ Borra Dispositivo Tablet Ruta 7?", true, &form);
}

// The log viewers loaded from real uploads: an order whose number the ERP already has (same and
// another customer), an unknown customer, a quarantined upload, a receipt.
void ShootLogViewers(Shooter& shooter, QWidget* parent, uint16_t port) {
  auto pedido = [](const char* descripcion) {
    devicesim::PartesPedido p = devicesim::PartesDesdeDescripcion(descripcion);
    return std::vector<std::string>{p.pedidos, p.renglones, p.textos, p.clientes};
  };
  Upload(port, "tablet-01", "01", pedido(R"(
      pedido T1 cliente=800102 vendedor=01 talonario=11 n_comp=X0001100000123
      renglon 800101 cantidad=1 precio=1000
    )"),
         true);
  std::string log = Upload(port, "tablet-01", "01", pedido(R"(
      pedido T2 cliente=800102 vendedor=01 talonario=11 n_comp=X0001100000123
      renglon 800101 cantidad=2 precio=1000
      renglon 800103 cantidad=1 precio=350.5
      pedido T3 cliente=800103 vendedor=01 talonario=11 n_comp=X0001100000123
      renglon 800103 cantidad=3 precio=500
      pedido T4 cliente=999999 vendedor=01
      renglon 800101 cantidad=4 precio=100
    )"),
                           true);
  // An unknown seller: the upload is quarantined and waits in "Leer Pendientes".
  Upload(port, "tablet-02", "02", pedido(R"(
      pedido T5 cliente=800104 vendedor=99
      renglon 800101 cantidad=1 precio=10
    )"),
         true);
  {
    gui::TfrmLog form(parent);
    form.CargarArchivo(gui::Q(log));
    form.show();
    shooter.Shoot("log-pedidos", {&form});
    shooter.ShootBox("log-pedidos-borrar", gui::DialogIcon::kQuestion,
                     "Esta operación borra todos los Comprobantes Existentes de la grilla\n"
                     "¿Confirma?",
                     true, &form);
    {
      // As "Cambiar Talonario" opens it on an order: searching on the series.
      gui::TRegSele talonario;
      gui::BusquedaTalonario(talonario, "PED");
      ShootSelection(shooter, "log-pedidos-talonario", talonario, &form);
    }
    ShootSelection(shooter, "log-pedidos-pendientes", "Envíos de Pedidos Retenidos",
                   SqlPendientes("PEDIDO"), &form, gui::kAnchosPendientes);
  }
  devicesim::ReciboSimulado recibo;
  recibo.uuid = "tablet-01-r1";
  recibo.cod_client = "800201";
  recibo.fecha = "15/05/2024";
  recibo.talonario = "40";
  recibo.n_comp = "X0000300000900";
  recibo.efectivo = "80";
  recibo.cheque = "20.5";
  recibo.imputaciones = {{"FAC", "A0000300800201", "05/05/2024"},
                         {"FAC", "A0000300800201", "04/06/2024"}};
  std::string log_recibos = Upload(port, "tablet-01", "01", devicesim::PartesRecibo(recibo), false);
  gui::TfrmLogREC form(parent);
  form.CargarArchivo(gui::Q(log_recibos));
  form.show();
  shooter.Shoot("log-recibos", {&form});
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
  ShootLogViewers(shooter, &window, window.Server().TcpPort());
  ShootWidgets(shooter, &window);
  shooter.ShootBox("reiniciar-tablas", gui::DialogIcon::kQuestion, gui::Q(SyncResetQuestion()),
                   true, &window);
  shooter.ShootBox(
      "error-puerto-tcp", gui::DialogIcon::kWarning,
      "Error al conectar TCP Server\nRevise Puerto 5000\nError: Address already in use", false,
      &window);
  ShootConfigWindows([&shooter](const QString& name,
                                const QList<QWidget*>& windows) { shooter.Shoot(name, windows); },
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

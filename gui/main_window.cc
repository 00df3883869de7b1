/*
 * Runs the server's main window. It owns the ProtocolServer, routes the process log into its
 * LogView through a LogPump, and offers the menu, tool buttons and status bar that open the
 * operator's forms. The expected order is construction, then Iniciar (schema update, listeners,
 * datasets, status bar), then ShowAtStart. Salir stops the server and ends the event loop; the
 * destructor stops it again and saves the position only if Salir did not. Closing or minimizing
 * hides the window in the tray when the tray icon is visible, and otherwise only minimizes it.
 */
#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/dispositivos.h"
#include "admin/log_pedidos.h"
#include "admin/log_recibos.h"
#include "admin/param_form.h"
#include "common/config.h"
#include "common/db/connection.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "common/schema/update_sys.h"
#include "common/settings_store.h"
#include "gui/about_box.h"
#include "gui/icons.h"
#include "gui/log_view.h"
#include "gui/tray_icon.h"
#include "gui/widgets/operator_dialogs.h"
#include "server/startup.h"
#include "server/sync_reset.h"

namespace mg::gui {
namespace {

// The client area without the menu bar; the constructor adds the menu bar's height to the fixed
// size.
constexpr int kClientWidth = 734;
constexpr int kClientHeight = 392;
constexpr int kToolPanelHeight = 69;
constexpr int kBalloonMs = 10000;

RequestServices Services() {
  RequestServices services;
  // Each request opens the company database on the server found at start, with the settings
  // of the moment.
  services.company_connection = [server = ServidorEmpresa()] {
    return NewCompanyConnection(CurrentConfig(), server);
  };
  services.query_connection = [server = ServidorEmpresa()](bool device_text) {
    return NewQueryConnection(CurrentConfig(), server, device_text);
  };
  return services;
}

// A busy cursor for the life of the object.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

TfrmMain::TfrmMain(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      options_(options),
      server_(std::make_unique<ProtocolServer>(Services())) {
  setWindowTitle(kMainCaption);
  setWindowIcon(AppIcon());
  log_ = new LogView(this);
  // The pump is a child of the window, and its callback writes into `log_`, which is also a child.
  pump_ = new LogPump([this](const QStringList& lines) { log_->AppendLines(lines); }, this);
  // From here on, lines logged on any thread queue in the pump and reach the view on the main
  // thread.
  SetLogSink(pump_->Sink());

  BuildMenu();
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildToolPanel());
  layout->addWidget(log_, 1);
  setCentralWidget(central);
  BuildStatusBar();
  // The height is 392 plus the menu bar's size hint; ClientSize subtracts the same amount.
  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());

  tray_ = new TrayIcon(kMainCaption, this);
  connect(tray_, &TrayIcon::ShowRequested, this, &TfrmMain::ShowFromTray);
  // The tray is shown before the window, and whether it is visible decides later whether closing
  // hides the window or minimizes it.
  tray_->Show();
  RestorePosition();
}

TfrmMain::~TfrmMain() {
  // Salir has already done these steps when it ran; SavePosition writes nothing a second time.
  server_->DisconnectAll();
  server_->Stop();
  SavePosition();
  // Lines logged from here on go to standard output; the window is going.
  SetLogSink(nullptr);
}

void TfrmMain::BuildMenu() {
  // A generic slot lets member pointers and lambdas both be passed; `if constexpr` keeps a nullptr
  // slot from reaching connect, so such an action stays unconnected. Every action is stored so
  // that Action can find it by caption.
  auto add = [this](QMenu* menu, const QString& caption, auto slot, bool enabled = true) {
    QAction* action = menu->addAction(caption);
    action->setEnabled(enabled);
    if constexpr (!std::is_same_v<decltype(slot), std::nullptr_t>)
      connect(action, &QAction::triggered, this, slot);
    actions_.push_back(action);
    return action;
  };
  QMenu* archivo = menuBar()->addMenu("Archivo");
  add(archivo, "Salir", &TfrmMain::Salir);
  QMenu* opciones = menuBar()->addMenu("Opciones");
  add(opciones, "Parámetros", &TfrmMain::Parametros);
  add(opciones, "Limpiar LOG", &TfrmMain::LimpiarLog);
  add(opciones, "Leer Log Pedidos", [this] { MostrarLogPedidos(this); });
  add(opciones, "Leer Log Recibos", [this] { MostrarLogRecibos(this); });
  add(opciones, "Reiniciar Tablas de Sincronización", &TfrmMain::ReiniciarTablas);
  add(opciones, "Dispositivos Registrados", &TfrmMain::Dispositivos);
  QMenu* ayuda = menuBar()->addMenu("Ayuda");
  add(ayuda, "Acerca de ...", &TfrmMain::AcercaDe);
}

QWidget* TfrmMain::BuildToolPanel() {
  auto* panel = new QWidget(this);
  panel->setFixedHeight(kToolPanelHeight);
  struct Tool {
    QString item;
    QIcon icon;
  } tools[] = {{"Parámetros", ParametersIcon()},
               {"Dispositivos Registrados", DevicesIcon()},
               {"Limpiar LOG", ClearLogIcon()}};
  // The buttons sit side by side by hand: x = 4, 47 and 90 (41 wide plus a 2-pixel gap).
  int x = 4;
  for (const Tool& tool : tools) {
    auto* button = new QToolButton(panel);
    // The button takes the menu action with the same caption, so each tool caption must match a
    // menu caption exactly; Action returns nullptr when none does.
    button->setDefaultAction(Action(tool.item));
    // Set after the default action so this icon is the one the button shows.
    button->setIcon(tool.icon);
    button->setToolTip(tool.item);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setGeometry(x, 3, 41, 37);
    x += 43;
  }
  info_ = new QLabel("INFO", panel);
  info_->setFont(QFont("Calibri", 11));
  info_->setGeometry(8, 43, 600, 22);
  debug_ = new QCheckBox("Modo Debug", panel);
  debug_->adjustSize();
  // Measured with adjustSize first, so the box's right edge lands 12 pixels inside the client
  // width.
  debug_->move(kClientWidth - debug_->width() - 12, 12);
  // The box sets the global verbose flag, which LogLine consults for every line that is not
  // forced.
  connect(debug_, &QCheckBox::toggled, this, [](bool on) { SetVerbose(on); });
  return panel;
}

void TfrmMain::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setSizeGripEnabled(false);
  // Four fixed widths, then a 0 that makes the last panel stretch over the rest of the bar.
  const int widths[] = {150, 200, 150, 120, 0};
  for (int width : widths) {
    auto* panel = new QLabel(bar);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    if (width > 0) {
      panel->setFixedWidth(width);
      bar->addWidget(panel);
    } else {
      bar->addWidget(panel, 1);
    }
    status_.push_back(panel);
  }
}

void TfrmMain::FillStatusBar() {
  Config config = CurrentConfig();
  // The indexes rely on the five panels BuildStatusBar created, in that order; the third panel
  // stays empty.
  status_[0]->setText(Q(config.UsuarioTango));
  status_[1]->setText(Q(config.EmpresaTango));
  status_[2]->clear();
  status_[3]->setText(Q(VersionArchivo()));
  status_[4]->setText("Orvane");
}

QStringList TfrmMain::StatusTexts() const {
  QStringList texts;
  for (QLabel* panel : status_)
    texts.append(panel->text());
  return texts;
}

QSize TfrmMain::ClientSize() const {
  return QSize(width(), height() - menuBar()->sizeHint().height());
}

QAction* TfrmMain::Action(const QString& caption) const {
  for (QAction* action : actions_) {
    if (action->text() == caption)
      return action;
  }
  return nullptr;
}

void TfrmMain::Iniciar() {
  // The schema is brought up to date before anything below reads its tables.
  UpdateSchema();
  // Uploads this server left half-posted when it last stopped are kept for the operator.
  QuarantineInterruptedUploads(CurrentConfig(), ServidorEmpresa());
  info_->clear();
  debug_->setChecked(Verbose());
  StartServers();
  // Lines added to the view before this point are dropped; the rights warning and later lines
  // stay.
  log_->Clear();
  if (std::string warning = DeviceQueryRightsWarning(CurrentConfig(), ServidorEmpresa());
      !warning.empty()) {
    LogLine(Q(warning), true);
  }
  // A failure here is only logged; the start goes on.
  try {
    if (db::Connection* company = ConexionEmpresa())
      DropOptionsOfMissingSellers(*company);
  } catch (const std::exception& e) {
    LogLine("Error al leer las opciones por vendedor: " + Q(e.what()), true);
  }
  // Read again after the steps above, so the datasets reflect any rows they changed.
  ReloadDatasets();
  FillStatusBar();
}

void TfrmMain::UpdateSchema() {
  BusyCursor busy;
  TZRUpdateSys update("ZRPm_Param", true, "id");
  // Actualizar runs only when the schema is not up to date; success either way returns at once.
  if (update.EstaActualizado() || update.Actualizar())
    return;
  QString errors;
  for (const std::string& line : update.Errores())
    errors += (errors.isEmpty() ? "" : "\n") + Q(line);
  // A failed update that lists no errors shows nothing.
  if (errors.isEmpty())
    return;
  // The operator may need the whole list to report it.
  QGuiApplication::clipboard()->setText(errors);
  Dialogs().Warn(errors);
}

void TfrmMain::ReloadDatasets() {
  // Both are reset first, so after a failure they stay null and StartServers falls back to
  // kPuertoTcpWithoutRow.
  param_row_.reset();
  sellers_.reset();
  try {
    param_row_ = AbrirConsulta(kParamRowSql);
    sellers_ = AbrirConsulta("select * from ZRPm_Vendedor order by cod_vended");
  } catch (const std::exception& e) {
    LogLine("Error al leer los parámetros: " + Q(e.what()), true);
  }
}

void TfrmMain::LogLine(const QString& text, bool force) {
  // `force` bypasses the debug setting; with Modo Debug off, other lines are dropped.
  if (force || Verbose())
    log_->AppendLines({text});
}

void TfrmMain::StartServers() {
  BusyCursor busy;
  ReloadDatasets();
  // The port comes from --port first, then the parameters row, then the constant when there is no
  // row.
  int port = options_.tcp_port.value_or(param_row_ ? PuertoTcp(*param_row_) : kPuertoTcpWithoutRow);
  std::string info = server_->StartServers(port, options_.udp_port);
  info_->setText(Q(info));
}

void TfrmMain::DisconnectAll() {
  BusyCursor busy;
  server_->DisconnectAll();
}

void TfrmMain::Salir() {
  // Set first, so the close that follows the exit is accepted rather than turned into a hide.
  quitting_ = true;
  DisconnectAll();
  {
    BusyCursor busy;
    server_->Stop();
  }
  tray_->Hide();
  SavePosition();
  // Shows the lines queued while the server stopped, before the event loop that would deliver them
  // ends.
  pump_->DrainNow();
  QCoreApplication::exit(0);
}

void TfrmMain::ShowFromTray() {
  showNormal();
  raise();
  activateWindow();
}

void TfrmMain::ShowAtStart(bool minimized) {
  // A minimized start shows only the tray icon when one is visible; otherwise the window is
  // minimized to the taskbar.
  if (!minimized)
    show();
  else if (!HidesInTray())
    showMinimized();
  // else: only the tray icon shows.
}

bool TfrmMain::HidesInTray() const { return tray_->Visible(); }

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (quitting_) {
    event->accept();
    return;
  }
  // The close box never ends the server.
  event->ignore();
  if (HidesInTray()) {
    hide();
    tray_->ShowBalloon(kMainCaption, kHiddenBalloon, kBalloonMs);
  } else {
    showMinimized();
  }
}

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && HidesInTray())
    QTimer::singleShot(0, this, &QWidget::hide);
}

void TfrmMain::DrainLog() { pump_->DrainNow(); }

void TfrmMain::LimpiarLog() { log_->Clear(); }

void TfrmMain::Dispositivos() { MostrarDispositivos(this); }

void TfrmMain::Parametros() {
  MostrarParametros(this);
  // The port may have changed: the listeners start again on the saved row.
  StartServers();
}

void TfrmMain::AcercaDe() {
  TfrmAbout about(this);
  about.exec();
}

void TfrmMain::ReiniciarTablas() {
  BusyCursor busy;
  ReiniciarTablasSincronizacion(CurrentConfig(), ServidorEmpresa(),
                                [](const std::string& question) {
                                  // An arrow cursor is pushed over the busy cursor for the
                                  // question and popped afterwards, leaving the busy cursor for
                                  // the rest of the work.
                                  QApplication::setOverrideCursor(Qt::ArrowCursor);
                                  bool yes = Dialogs().Confirm(Q(question));
                                  QApplication::restoreOverrideCursor();
                                  return yes;
                                });
}

void TfrmMain::RestorePosition() {
  bool has_left = false;
  bool has_top = false;
  int left = QString::fromStdString(LeerRegistro(kPositionKey, "Left", "")).toInt(&has_left);
  int top = QString::fromStdString(LeerRegistro(kPositionKey, "Top", "")).toInt(&has_top);
  QScreen* primary = QGuiApplication::primaryScreen();
  if (has_left && has_top) {
    // A position saved on a screen that is gone no longer shows the window.
    QRect title_bar(left, top, width(), 30);
    for (QScreen* screen : QGuiApplication::screens()) {
      if (screen->availableGeometry().intersects(title_bar)) {
        move(left, top);
        return;
      }
    }
  }
  // Otherwise the window is centred on the primary screen; with no primary screen it keeps its
  // position.
  if (primary != nullptr)
    move(primary->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TfrmMain::SavePosition() {
  // Only the first call writes, so the destructor does not overwrite the position Salir saved.
  if (position_saved_)
    return;
  position_saved_ = true;
  GrabarRegistro(kPositionKey, "Left", std::to_string(x()));
  GrabarRegistro(kPositionKey, "Top", std::to_string(y()));
}

}  // namespace mg::gui

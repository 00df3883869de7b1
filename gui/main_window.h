#pragma once

#include <QMainWindow>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/dataset.h"
#include "server/protocol_server.h"

class QAction;
class QCheckBox;
class QLabel;
class QToolButton;

namespace mg::gui {

class LogPump;
class LogView;
class TrayIcon;

// The caption of the main window, which is also the application's title and the tray hint.
inline constexpr const char* kMainCaption = "ZR Servidor Campoventa";
// The balloon shown when the close box hides the window.
inline constexpr const char* kHiddenBalloon = "El servidor quedará minimizado pero en ejecución";
// Registry-style key of the window position (values Left and Top).
inline constexpr const char* kPositionKey = "Software\\Orvane\\mobilegate";

// Where the listeners listen. `tcp_port` replaces the parameter row's puerto_tcp (the --port
// option; tests use 0 for a free port).
struct MainWindowOptions {
  std::optional<int> tcp_port;
  uint16_t udp_port = kDiscoveryPort;
};

// The server's main window: menu, tool panel (three buttons, the information label, "Modo
// Debug"), the log view and a five-panel status bar, over the two listeners it owns. Closing it
// only hides it (the server keeps running); "Salir" stops the server and ends the event loop with
// code 0. Main thread only; connection threads reach the log view through the window's TLogSync,
// which it installs as the process's log sink.
class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmMain(MainWindowOptions options, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The rest of the window's creation, on the open company database: schema update of the
  // server's tables (errors copied to the clipboard and shown), "Modo Debug" from the verbose
  // flag, StartServers, an empty log view, removal of the options of sellers gone from the ERP,
  // and the status bar.
  void Iniciar();

  // Shows `text` as a new line when `force` is true or verbose mode is on.
  void LogLine(const QString& text, bool force);
  // Rereads the parameter row and the seller options and (re)starts both listeners; the
  // information label shows the result.
  void StartServers();
  // Drops every open device connection (a request being answered finishes first).
  void DisconnectAll();
  // Stops the server, removes the tray icon, saves the position and ends the event loop (0).
  void Salir();
  // Brings the window back from the tray or the task bar and to the front.
  void ShowFromTray();
  // Hides the window at start when `minimized` (AppMinimized); shows it otherwise.
  void ShowAtStart(bool minimized);

  ProtocolServer& Server() { return *server_; }
  LogView* Log() const { return log_; }
  QLabel* InfoLabel() const { return info_; }
  QCheckBox* DebugCheck() const { return debug_; }
  QStringList StatusTexts() const;
  // The window's client area (below the menu bar): 734 by 392.
  QSize ClientSize() const;
  QAction* Action(const QString& caption) const;  // a menu item by its caption
  TrayIcon* Tray() const { return tray_; }
  // Shows every line connection threads have queued (tests, before looking at the view).
  void DrainLog();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildMenu();
  QWidget* BuildToolPanel();
  void BuildStatusBar();
  void FillStatusBar();
  void UpdateSchema();
  void ReloadDatasets();
  void RestorePosition();
  void SavePosition();
  void ReiniciarTablas();
  void AcercaDe();
  void Dispositivos();
  void Parametros();
  void LimpiarLog();
  // True when minimising and closing hide into the tray (the desktop has one).
  bool HidesInTray() const;

  MainWindowOptions options_;
  std::unique_ptr<ProtocolServer> server_;
  std::unique_ptr<DataSet> param_row_;
  std::unique_ptr<DataSet> sellers_;
  LogPump* pump_;
  LogView* log_;
  QLabel* info_;
  QCheckBox* debug_;
  TrayIcon* tray_;
  std::vector<QLabel*> status_;
  std::vector<QAction*> actions_;
  bool quitting_ = false;
  bool position_saved_ = false;
};

}  // namespace mg::gui

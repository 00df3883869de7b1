#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;

namespace mg::gui {

// The server's icon in the notification area: always visible while the program runs, with the
// window caption as hint; a double click asks for the window. Where the desktop has no
// notification area (plain X, Xvfb) Available() is false and nothing is shown: the window then
// minimises to the task bar instead of hiding. Main thread only.
class TrayIcon : public QObject {
  Q_OBJECT

 public:
  TrayIcon(const QString& hint, QObject* parent = nullptr);
  ~TrayIcon() override;

  // Whether the desktop shows notification-area icons (checked at each call).
  static bool Available();
  // Shows the icon (when Available) / removes it.
  void Show();
  void Hide();
  bool Visible() const;
  // A balloon with the information icon over the tray icon; nothing without a tray.
  void ShowBalloon(const QString& title, const QString& text, int timeout_ms);

 signals:
  // The operator double-clicked the icon (or chose to show the window).
  void ShowRequested();

 private:
  QSystemTrayIcon* icon_;  // child of this object
};

}  // namespace mg::gui

/*
 * Wraps one QSystemTrayIcon, a child of this object showing the application icon, and turns click
 * and double-click activations into ShowRequested. Show displays it only where the desktop reports
 * a tray, and ShowBalloon does nothing while it is hidden.
 */
#include "gui/tray_icon.h"

#include <QSystemTrayIcon>

#include "gui/icons.h"

namespace mg::gui {

TrayIcon::TrayIcon(const QString& hint, QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(AppIcon(), this)) {
  icon_->setToolTip(hint);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // Trigger is a single click; other reasons, such as a context-menu click, emit nothing.
    if (why == QSystemTrayIcon::DoubleClick || why == QSystemTrayIcon::Trigger)
      emit ShowRequested();
  });
}

TrayIcon::~TrayIcon() { icon_->hide(); }

bool TrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::Show() {
  if (Available())
    icon_->show();
}

void TrayIcon::Hide() { icon_->hide(); }

bool TrayIcon::Visible() const { return icon_->isVisible(); }

void TrayIcon::ShowBalloon(const QString& title, const QString& text, int timeout_ms) {
  if (Visible())
    icon_->showMessage(title, text, QSystemTrayIcon::Information, timeout_ms);
}

}  // namespace mg::gui

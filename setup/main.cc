// setupcfg FOLDER: the installation wizard. Shows "Configuración Inicial" and writes
// FOLDER/config.ini for the server. Without a folder it ends at once (exit code 0) and shows
// nothing. Exit code 0 when the file was written, 1 when the window was cancelled.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "gui/widgets/app_look.h"
#include "setup/setup_form.h"

int main(int argc, char** argv) {
  if (argc < 2)
    return 0;
  QApplication app(argc, argv);
  QApplication::setApplicationName("setupcfg");
  QApplication::setApplicationDisplayName("Configuración Inicial");
  mg::gui::ApplyAppLook(app);
  mg::setup::TfrmMain form(QString::fromLocal8Bit(argv[1]));
  if (QScreen* screen = QGuiApplication::primaryScreen())
    form.move(screen->availableGeometry().center() - form.rect().center());
  return form.exec() == QDialog::Accepted ? 0 : 1;
}

#include "gui/widgets/app_look.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>
#include <memory>

namespace mg::gui {

bool ApplyAppLook(QApplication& app) {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QFont font(kAppFontFamily, kAppFontPointSize);
  QApplication::setFont(font);
  // Dates and numbers in the windows read as the operators write them.
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QLocale::Spanish), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  // The translator lives as long as the application.
  translator->setParent(&app);
  QApplication::installTranslator(translator.release());
  return true;
}

}  // namespace mg::gui

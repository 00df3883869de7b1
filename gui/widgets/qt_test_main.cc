// main() of the Qt test executables: a QApplication with the application's look (on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise), then every GoogleTest test.
#include <gtest/gtest.h>

#include <QApplication>

#include "gui/widgets/app_look.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("mobilegate");
  mg::gui::ApplyAppLook(app);
  return RUN_ALL_TESTS();
}

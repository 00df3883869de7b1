/*
 * Checks that the look applied by the test main is in effect. It covers the style name, the
 * resolved font family and size, and the Spanish texts of the standard message-box buttons.
 */
#include "gui/widgets/app_look.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QMessageBox>
#include <QStyle>

namespace mg::gui {
namespace {

// The test main has applied the look already.
TEST(AppLookTest, FusionStyleAndLiberationSans9) {
  EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
  QFontInfo font(QApplication::font());
  EXPECT_EQ(font.family(), kAppFontFamily);
  EXPECT_EQ(font.pointSize(), kAppFontPointSize);
}

TEST(AppLookTest, StandardButtonsSpeakSpanish) {
  QMessageBox box(QMessageBox::Question, "t", "x",
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  struct Case {
    QMessageBox::StandardButton button;
    const char* text;
  } cases[] = {
      {QMessageBox::Yes, "Sí"}, {QMessageBox::No, "No"}, {QMessageBox::Cancel, "Cancelar"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_NE(box.button(c.button), nullptr);
    // Mnemonic ampersands are stripped before comparing, and the expected texts are read as UTF-8
    // so accented letters match.
    EXPECT_EQ(box.button(c.button)->text().remove('&'), QString::fromUtf8(c.text));
  }
}

}  // namespace
}  // namespace mg::gui

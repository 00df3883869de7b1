#pragma once

class QApplication;

namespace mg::gui {

// Gives the application the look both programs share: the Fusion style, Liberation Sans 9 point
// (metric-compatible with the fonts the windows were laid out for) and Qt's own Spanish
// translations, so that standard buttons read "Sí", "No", "Cancelar". Call once, on the main
// thread, right after the QApplication is created. Returns false when the Spanish translations
// are not installed (the windows then show Qt's English button texts).
bool ApplyAppLook(QApplication& app);

// The family of the application's font, "Liberation Sans".
inline constexpr const char* kAppFontFamily = "Liberation Sans";
inline constexpr int kAppFontPointSize = 9;

}  // namespace mg::gui

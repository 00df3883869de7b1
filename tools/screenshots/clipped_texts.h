#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace mg::shots {

// The texts of `window` and its visible children that do not fit where they are shown: labels,
// buttons, check boxes, tabs, menu items and column titles whose text is wider (or, wrapped,
// taller) than the room they have. One line per text: kind, the text, the room it needs and the
// room it has. Empty when everything fits.
QStringList ClippedTexts(QWidget* window);

}  // namespace mg::shots

#pragma once

#include <QDialog>

namespace mg::gui {

// "Acerca de ...": the program's name, its version (VersionArchivo) and "Orvane". Modal, fixed
// size, centred on its parent.
class TfrmAbout : public QDialog {
 public:
  explicit TfrmAbout(QWidget* parent = nullptr);
};

}  // namespace mg::gui

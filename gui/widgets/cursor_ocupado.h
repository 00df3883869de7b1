#pragma once

#include <QApplication>

namespace mg::gui {

// The hourglass cursor over the whole application for the life of the object, for work the
// window waits on. Libre() gives the arrow back early (before a message box). Main thread only.
class CursorOcupado {
 public:
  CursorOcupado() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorOcupado() { Libre(); }
  void Libre() {
    if (activo_)
      QApplication::restoreOverrideCursor();
    activo_ = false;
  }
  CursorOcupado(const CursorOcupado&) = delete;
  CursorOcupado& operator=(const CursorOcupado&) = delete;

 private:
  bool activo_ = true;
};

}  // namespace mg::gui

#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace mg::gui {

// The start-up window: borderless, 306 by 110, cream, centred on the screen, with the heading
// "Iniciando Proceso ...", a step label and a progress bar. Main thread only.
class TfrmSplash : public QWidget {
 public:
  explicit TfrmSplash(QWidget* parent = nullptr);

  void SetStep(const QString& text);
  // Waits `seconds` while the event loop runs (the window stays responsive), the progress bar
  // going from 0 to seconds * 1000 with the milliseconds elapsed. Returns false when Abort() ended
  // the wait early (the program is being stopped).
  bool Wait(int seconds);
  // Ends a running Wait (a stop signal during start-up).
  void Abort();

  QLabel* StepLabel() const { return step_; }
  QProgressBar* Progress() const { return progress_; }

 private:
  QLabel* step_;
  QProgressBar* progress_;
  bool aborted_ = false;
};

}  // namespace mg::gui

/*
 * Draws the start-up splash and lets start-up code pause with a visible countdown. Wait runs a
 * local event loop with a 50 ms tick that sets the bar to the elapsed milliseconds and quits at
 * the total or once Abort has set aborted_. aborted_ is never cleared, so every later Wait returns
 * false at once.
 */
#include "gui/splash.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace mg::gui {

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      step_(new QLabel(this)),
      progress_(new QProgressBar(this)) {
  setFixedSize(306, 110);
  setAutoFillBackground(true);
  QPalette cream = palette();
  cream.setColor(QPalette::Window, QColor(0xff, 0xf8, 0xdc));
  setPalette(cream);

  auto* heading = new QLabel("Iniciando Proceso ...", this);
  QFont bold = heading->font();
  bold.setPointSize(12);
  bold.setBold(true);
  heading->setFont(bold);
  progress_->setTextVisible(false);
  // A range of 0 to 1 at value 0 keeps the bar empty until the first Wait sets the real range.
  progress_->setRange(0, 1);
  progress_->setValue(0);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 14);
  layout->addWidget(heading);
  layout->addWidget(step_);
  layout->addStretch();
  layout->addWidget(progress_);

  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TfrmSplash::SetStep(const QString& text) {
  step_->setText(text);
  // repaint draws the text at once, since the start-up step that follows may run before control
  // returns to the event loop.
  step_->repaint();
}

bool TfrmSplash::Wait(int seconds) {
  // Zero or negative seconds skip waiting and report only whether an abort happened.
  if (seconds <= 0)
    return !aborted_;
  const int total_ms = seconds * 1000;
  progress_->setRange(0, total_ms);
  progress_->setValue(0);
  QElapsedTimer elapsed;
  elapsed.start();
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(50);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    qint64 ms = elapsed.elapsed();
    progress_->setValue(static_cast<int>(std::min<qint64>(ms, total_ms)));
    if (ms >= total_ms || aborted_)
      loop.quit();
  });
  tick.start();
  // Skips the loop entirely when already aborted.
  if (!aborted_)
    loop.exec();
  // The bar ends full whether the wait ran out or was aborted.
  progress_->setValue(total_ms);
  return !aborted_;
}

void TfrmSplash::Abort() { aborted_ = true; }

}  // namespace mg::gui

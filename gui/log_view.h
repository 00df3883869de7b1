#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "server/log_sync.h"

namespace mg::gui {

// The most lines the log view keeps: an unattended server logs for months, so the oldest lines
// go once there are more.
inline constexpr int kMaxLogLines = 100000;

// The main window's log: read-only, no frame, Arial 10 point, no line wrapping, both scroll bars,
// at most kMaxLogLines lines (the oldest are dropped). Main thread only.
class LogView : public QPlainTextEdit {
 public:
  explicit LogView(QWidget* parent = nullptr);
  // Appends each text as one line (a line break ending a text is not doubled) and scrolls to the
  // last line.
  void AppendLines(const QStringList& lines);
};

// Moves lines from connection threads to the main thread. The TLogSync it creates is the
// process's log sink while the window lives; a writer only queues its line and, for the first
// line of a burst, posts this object one event, so a thousand lines cost one repaint. `show`
// runs on the main thread with the lines of each burst in arrival order.
class LogPump : public QObject {
 public:
  explicit LogPump(std::function<void(const QStringList&)> show, QObject* parent = nullptr);
  ~LogPump() override;  // later lines still queue in the sink but post nothing

  // The sink to install with SetLogSink. Thread-safe.
  std::shared_ptr<TLogSync> Sink() const { return sync_; }
  // Shows every queued line now (main thread). Returns how many were shown.
  size_t DrainNow();

 protected:
  bool event(QEvent* event) override;

 private:
  // Shared with the writers' notify, which may run after this object is gone.
  struct Link {
    std::mutex mutex;
    LogPump* target = nullptr;
    std::atomic<bool> pending{false};
  };
  std::function<void(const QStringList&)> show_;
  std::shared_ptr<Link> link_;
  std::shared_ptr<TLogSync> sync_;
};

}  // namespace mg::gui

#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "server/log_sync.h"

namespace mg::gui {

// The most lines the log view keeps: an unattended server logs for months, so the oldest lines
// go once there are more.
inline constexpr int kMaxLogLines = 100000;

// The lines of the log view: at most `capacity`, the oldest dropped first. Every line has the
// height of one text line and the width of the widest line measured so far, so the view lays
// the list out without asking each line its size: a line is measured when it has more characters
// than any measured before, and again when it is painted (GrowWidth).
class LogModel : public QAbstractListModel {
 public:
  explicit LogModel(QFont font, int capacity = kMaxLogLines, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Appends each text as one line (a line break ending a text is not doubled).
  void Append(const QStringList& lines);
  void Clear();
  const QString& Line(int row) const { return lines_[static_cast<size_t>(row)]; }
  // A painted line wider than every line measured: true when the width of every line grew.
  bool GrowWidth(int width);

 private:
  QFont font_;
  int capacity_;
  int line_height_;
  std::deque<QString> lines_;
  int width_ = 0;
  qsizetype measured_chars_ = 0;  // the longest line measured, in characters
};

// The main window's log: read-only, no frame, Arial 10 point, no line wrapping, both scroll bars,
// at most kMaxLogLines lines (the oldest are dropped), always showing the last line. Lines are
// rows of a list, so a burst costs only the rows on screen however long the log is; whole lines
// are selected with the mouse or the keyboard and copied with Ctrl+C or the context menu. Main
// thread only.
class LogView : public QListView {
 public:
  explicit LogView(QWidget* parent = nullptr);
  // Appends each text as one line (a line break ending a text is not doubled) and scrolls to the
  // last line.
  void AppendLines(const QStringList& lines);
  void Clear();
  int LineCount() const { return model_->rowCount(); }
  // Every line, joined by line breaks.
  QString Text() const;
  // The selected lines in log order, joined by line breaks.
  QString SelectedText() const;
  // Puts the selected lines on the clipboard.
  void CopySelection();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class LogLineDelegate;
  void LineWiderThanRows(int width);

  LogModel* model_;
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

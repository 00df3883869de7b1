#include "gui/log_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>

#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {
namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFont(QFont("Arial", 10));
  setMaximumBlockCount(kMaxLogLines);
  setUndoRedoEnabled(false);
}

void LogView::AppendLines(const QStringList& lines) {
  if (lines.isEmpty())
    return;
  QStringList shown;
  shown.reserve(lines.size());
  for (const QString& line : lines)
    shown.append(line.endsWith('\n') ? line.chopped(1) : line);
  // One append per burst: the document lays the lines out once.
  appendPlainText(shown.join('\n'));
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

LogPump::LogPump(std::function<void(const QStringList&)> show, QObject* parent)
    : QObject(parent), show_(std::move(show)), link_(std::make_shared<Link>()) {
  link_->target = this;
  std::shared_ptr<Link> link = link_;
  sync_ = std::make_shared<TLogSync>(
      [link] {
        if (link->pending.exchange(true))
          return;
        std::lock_guard<std::mutex> lock(link->mutex);
        if (link->target != nullptr)
          QCoreApplication::postEvent(link->target, new QEvent(kDrainEvent));
      },
      static_cast<size_t>(kMaxLogLines));
}

LogPump::~LogPump() {
  std::lock_guard<std::mutex> lock(link_->mutex);
  link_->target = nullptr;
}

size_t LogPump::DrainNow() {
  // Cleared first: a line queued while this drain runs posts the next event.
  link_->pending.store(false);
  QStringList lines;
  size_t count = sync_->Drain([&lines](const std::string& line) { lines.append(Q(line)); });
  if (!lines.isEmpty())
    show_(lines);
  return count;
}

bool LogPump::event(QEvent* event) {
  if (event->type() != kDrainEvent)
    return QObject::event(event);
  DrainNow();
  return true;
}

}  // namespace mg::gui

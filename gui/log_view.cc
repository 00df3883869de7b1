#include "gui/log_view.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {
namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// What a row needs besides its text: the item's text margins on both sides, with room to spare.
constexpr int kRowPadding = 12;
// Tabs (after the time stamp of each line) expand to the next stop of this many pixels.
constexpr int kTabStop = 80;

// The width of the row a line needs, never less than the list paints.
int LineWidth(const QFontMetrics& metrics, const QString& line) {
  return metrics.horizontalAdvance(line) + static_cast<int>(line.count('\t')) * kTabStop +
         kRowPadding;
}

}  // namespace

// Paints a line as the list does, first widening every row when this line is wider than the
// lines measured so far (a line with fewer characters may still be wider in a proportional
// font).
class LogLineDelegate : public QStyledItemDelegate {
 public:
  explicit LogLineDelegate(LogView* view) : QStyledItemDelegate(view), view_(view) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    view_->LineWiderThanRows(LineWidth(option.fontMetrics, view_->model_->Line(index.row())));
    QStyledItemDelegate::paint(painter, option, index);
  }

 private:
  LogView* view_;
};

LogModel::LogModel(QFont font, int capacity, QObject* parent)
    : QAbstractListModel(parent),
      font_(std::move(font)),
      capacity_(capacity < 1 ? 1 : capacity),
      line_height_(QFontMetrics(font_).lineSpacing()) {}

int LogModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount())
    return {};
  if (role == Qt::DisplayRole)
    return Line(index.row());
  if (role == Qt::SizeHintRole)
    return QSize(width_, line_height_);
  return {};
}

void LogModel::Append(const QStringList& texts) {
  // Each text is one line; a text holding line breaks is several, as a text box would show it.
  QStringList lines;
  lines.reserve(texts.size());
  for (QString text : texts) {
    if (text.endsWith('\n'))
      text.chop(1);
    if (text.endsWith('\r'))
      text.chop(1);
    if (!text.contains('\n') && !text.contains('\r') && !text.contains(QChar::ParagraphSeparator)) {
      lines.append(std::move(text));
      continue;
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace('\r', '\n');
    text.replace(QChar::ParagraphSeparator, '\n');
    lines.append(text.split('\n'));
  }
  if (lines.isEmpty())
    return;

  const QFontMetrics metrics(font_);
  auto measure = [&](const QString& line) {
    if (line.size() <= measured_chars_)
      return;
    measured_chars_ = line.size();
    width_ = std::max(width_, LineWidth(metrics, line));
  };
  if (lines.size() >= capacity_) {
    beginResetModel();
    lines_.clear();
    for (qsizetype i = lines.size() - capacity_; i < lines.size(); ++i) {
      measure(lines[i]);
      lines_.push_back(std::move(lines[i]));
    }
    endResetModel();
    return;
  }
  const int overflow = static_cast<int>(lines_.size()) + static_cast<int>(lines.size()) - capacity_;
  if (overflow > 0) {
    beginRemoveRows(QModelIndex(), 0, overflow - 1);
    lines_.erase(lines_.begin(), lines_.begin() + overflow);
    endRemoveRows();
  }
  const int first = static_cast<int>(lines_.size());
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
  for (QString& line : lines) {
    measure(line);
    lines_.push_back(std::move(line));
  }
  endInsertRows();
}

void LogModel::Clear() {
  beginResetModel();
  lines_.clear();
  width_ = 0;
  measured_chars_ = 0;
  endResetModel();
}

bool LogModel::GrowWidth(int width) {
  if (width <= width_)
    return false;
  width_ = width;
  return true;
}

LogView::LogView(QWidget* parent) : QListView(parent) {
  setFont(QFont("Arial", 10));
  model_ = new LogModel(font(), kMaxLogLines, this);
  setModel(model_);
  setItemDelegate(new LogLineDelegate(this));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Every row has the model's one size: laying out the list never asks each line for its own.
  setUniformItemSizes(true);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void LogView::AppendLines(const QStringList& lines) {
  if (lines.isEmpty())
    return;
  model_->Append(lines);
  scrollToBottom();
}

void LogView::Clear() { model_->Clear(); }

QString LogView::Text() const {
  QStringList lines;
  lines.reserve(model_->rowCount());
  for (int row = 0; row < model_->rowCount(); ++row)
    lines.append(model_->Line(row));
  return lines.join('\n');
}

QString LogView::SelectedText() const {
  QModelIndexList selected = selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList lines;
  lines.reserve(selected.size());
  for (const QModelIndex& index : selected)
    lines.append(model_->Line(index.row()));
  return lines.join('\n');
}

void LogView::CopySelection() {
  if (selectionModel()->hasSelection())
    QGuiApplication::clipboard()->setText(SelectedText());
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction("&Copiar", this, &LogView::CopySelection);
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(selectionModel()->hasSelection());
  QAction* all = menu.addAction("Seleccionar &todo", this, &QAbstractItemView::selectAll);
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(model_->rowCount() > 0);
  menu.exec(event->globalPos());
}

void LogView::LineWiderThanRows(int width) {
  // Every row takes the new width at the next layout, and the scroll bar reaches the line's end.
  if (model_->GrowWidth(width))
    scheduleDelayedItemsLayout();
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

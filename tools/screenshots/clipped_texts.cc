/*
 * Finds texts that do not fit their room in a window. ClippedTexts walks the window and all its
 * visible descendants, handing each widget to the checker for the first type it matches. Each
 * checker compares the pixels the text needs, measured with the widget's font and style metrics,
 * with the pixels the widget gives it. Every overflow adds one line, built by Line, to a shared
 * list. Texts pass through Plain first so shortcut ampersands are not measured.
 */
#include "tools/screenshots/clipped_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>

namespace mg::shots {
namespace {

// Doubled "&&" are parked as \x01 while single ones are removed, then restored as one "&": "Save
// && &Quit" becomes "Save & Quit".
QString Plain(QString text) {
  // A single "&" marks the shortcut letter and takes no room.
  return text.replace("&&", "\x01").remove('&').replace('\x01', '&');
}

// The width the widest line of `text` needs in `metrics`.
int TextWidth(const QFontMetrics& metrics, const QString& text) {
  int width = 0;
  // A multi-line text needs only as much width as its widest line, since each line is drawn on its
  // own row.
  for (const QString& line : text.split('\n'))
    width = std::max(width, metrics.horizontalAdvance(line));
  return width;
}

QString Line(const QString& kind, const QString& text, int needs, int has) {
  QString shown = text;
  // Line breaks become " / " so each report stays on one line.
  shown.replace('\n', " / ");
  return QString("%1 \"%2\": necesita %3 px, tiene %4 px").arg(kind, shown).arg(needs).arg(has);
}

void CheckLabel(QLabel* label, QStringList& out) {
  // Rich-text and pixmap labels are not measured, since the width of their plain text says nothing
  // about what they show.
  if (label->text().isEmpty() || label->textFormat() == Qt::RichText || !label->pixmap().isNull())
    return;
  QRect room = label->contentsRect();
  // The margin counts on both sides, and a negative indent adds nothing.
  int margin = 2 * label->margin() + (label->indent() > 0 ? label->indent() : 0);
  QFontMetrics metrics(label->font());
  QString text = Plain(label->text());
  if (label->wordWrap()) {
    // A wrapped label can take more lines, so only the height it needs at its current width is
    // checked.
    int needs = label->heightForWidth(label->width());
    if (needs > label->height())
      out << Line("Etiqueta (alto)", text, needs, label->height());
    return;
  }
  int needs = TextWidth(metrics, text) + margin;
  if (needs > room.width())
    out << Line("Etiqueta", text, needs, room.width());
  int lines = text.count('\n') + 1;
  int needs_height = lines * metrics.height();
  // One pixel of slack on the height.
  if (needs_height > room.height() + 1)
    out << Line("Etiqueta (alto)", text, needs_height, room.height());
}

void CheckButton(QAbstractButton* button, QStringList& out) {
  if (button->text().isEmpty())
    return;
  if (auto* tool = qobject_cast<QToolButton*>(button)) {
    // Icon-only tool buttons show no text, so there is nothing to clip.
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
      return;
  }
  QString kind = qobject_cast<QCheckBox*>(button)      ? "Casilla"
                 : qobject_cast<QRadioButton*>(button) ? "Opción"
                                                       : "Botón";
  // The style's own size for the text is what the button needs to show it whole.
  QSize needs = button->sizeHint();
  if (needs.width() > button->width())
    out << Line(kind, Plain(button->text()), needs.width(), button->width());
}

void CheckTabs(QTabBar* tabs, QStringList& out) {
  QFontMetrics metrics(tabs->font());
  for (int i = 0; i < tabs->count(); ++i) {
    QString text = Plain(tabs->tabText(i));
    int needs = metrics.horizontalAdvance(text);
    // The room of a tab is its rectangle minus the style's horizontal tab padding.
    int has = tabs->tabRect(i).width() - tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace);
    if (needs > has)
      out << Line("Pestaña", text, needs, has);
  }
}

void CheckHeader(QHeaderView* header, QStringList& out) {
  // Only a visible horizontal header with a model has column titles to measure.
  if (header->orientation() != Qt::Horizontal || !header->isVisible() || header->model() == nullptr)
    return;
  QFontMetrics metrics(header->font());
  // The header margin is counted once on each side.
  const int padding = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  for (int i = 0; i < header->count(); ++i) {
    if (header->isSectionHidden(i))
      continue;
    QString text = header->model()->headerData(i, Qt::Horizontal).toString();
    if (text.isEmpty())
      continue;
    int needs = TextWidth(metrics, text) + padding;
    if (needs > header->sectionSize(i))
      out << Line("Columna", text, needs, header->sectionSize(i));
  }
}

// The text a combo box shows must fit its edit field.
void CheckCombo(QComboBox* combo, QStringList& out) {
  QString text = combo->currentText();
  if (text.isEmpty())
    return;
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  // The edit-field rectangle leaves out the drop-down arrow, so it is the room the text really
  // has.
  QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                              QStyle::SC_ComboBoxEditField, combo);
  int needs = QFontMetrics(combo->font()).horizontalAdvance(text) + 4;
  if (needs > room.width())
    out << Line("Lista", text, needs, room.width());
}

// A read-only field shows what the operator cannot scroll through by typing.
void CheckReadOnlyEdit(QLineEdit* edit, QStringList& out) {
  // Echo modes other than Normal do not draw the text itself, so its width says nothing there.
  if (!edit->isReadOnly() || edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal)
    return;
  QStyleOptionFrame option;
  option.initFrom(edit);
  QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  int needs = QFontMetrics(edit->font()).horizontalAdvance(edit->text()) + 4;
  if (needs > room.width())
    out << Line("Campo", edit->text(), needs, room.width());
}

// The items of a list (check lists too) must fit its width without scrolling sideways.
void CheckListItems(QListWidget* list, QStringList& out) {
  QFontMetrics metrics(list->font());
  // Items get the viewport's width, which is the widget's width minus its frame and any vertical
  // scroll bar.
  const int has = list->viewport()->width();
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* item = list->item(i);
    int needs = metrics.horizontalAdvance(item->text()) + 8;
    if (item->flags() & Qt::ItemIsUserCheckable)
      needs += list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) + 6;
    if (needs > has)
      out << Line("Elemento", item->text(), needs, has);
  }
}

}  // namespace

QStringList ClippedTexts(QWidget* window) {
  QStringList out;
  // findChildren searches every level below the window, so nested widgets are checked too; the
  // window itself is added in front.
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* widget : widgets) {
    // isVisible is also false for widgets whose ancestor is hidden, such as the pages of a tab
    // widget that are not shown.
    if (!widget->isVisible())
      continue;
    // Each widget goes only to the first check that matches. Check boxes and radio buttons are
    // QAbstractButtons, so they end up in CheckButton.
    if (auto* label = qobject_cast<QLabel*>(widget))
      CheckLabel(label, out);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
      CheckButton(button, out);
    else if (auto* tabs = qobject_cast<QTabBar*>(widget))
      CheckTabs(tabs, out);
    else if (auto* header = qobject_cast<QHeaderView*>(widget))
      CheckHeader(header, out);
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
      CheckCombo(combo, out);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
      CheckReadOnlyEdit(edit, out);
    else if (auto* list = qobject_cast<QListWidget*>(widget))
      CheckListItems(list, out);
    else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
      QFontMetrics metrics(bar->font());
      for (QAction* action : bar->actions()) {
        int needs = metrics.horizontalAdvance(Plain(action->text()));
        // A menu bar item's room is the geometry the bar gave it.
        int has = bar->actionGeometry(action).width();
        if (needs > has)
          out << Line("Menú", Plain(action->text()), needs, has);
      }
    } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
      QFontMetrics metrics(menu->font());
      for (QAction* action : menu->actions()) {
        // Separators carry no text.
        if (action->isSeparator())
          continue;
        int needs = metrics.horizontalAdvance(Plain(action->text()));
        int has = menu->actionGeometry(action).width();
        if (needs > has)
          out << Line("Menú", Plain(action->text()), needs, has);
      }
    }
  }
  return out;
}

}  // namespace mg::shots

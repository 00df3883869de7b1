/*
 * Every typed or pasted character is filtered through Teclear, which applies the sign and
 * decimal-point rules and then Admite's per-type set. keyPressEvent, the context menu's Paste and
 * Pegar all go through Teclear, so typed and pasted text follow the same rules. When focus moves
 * to another control, Formatear reads the text through TextoInvariante and writes it back with the
 * mask. SalirDelCampoActivo lets a window run the focused field's Salir itself.
 */
#include "gui/widgets/align_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <cmath>
#include <cstdlib>

#include "common/decimal.h"
#include "common/number_format.h"
#include "gui/widgets/dataset_model.h"
#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {
namespace {

// Falls back to '.' when the locale reports an empty decimal point, so callers always get one
// character.
QChar DecimalPoint() {
  QString p = QLocale().decimalPoint();
  return p.isEmpty() ? QChar('.') : p[0];
}

bool IsDigit(QChar c) { return c >= '0' && c <= '9'; }

}  // namespace

TZRAlignEdit::TZRAlignEdit(QWidget* parent) : QLineEdit(parent) {
  setAcceptDrops(false);
  setDragEnabled(false);
}

bool TZRAlignEdit::Admite(QChar c) const {
  switch (edit_type_) {
    case EditType::etBinary:
      return c == '0' || c == '1';
    case EditType::etFloat:
      // Both '.' and the locale's point pass here, and 'E' allows an exponent; Teclear turns a
      // typed '.' into the locale's point before inserting it.
      return IsDigit(c) || c == '-' || c == '.' || c == 'E' || c == DecimalPoint();
    case EditType::etHex:
      return IsDigit(c) || (c >= 'A' && c <= 'F');
    case EditType::etInteger:
      return IsDigit(c) || c == '-';
    case EditType::etString:
      break;
  }
  switch (char_set_) {
    case StringCharSet::scFull:
      return true;
    case StringCharSet::scAlpha:
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    case StringCharSet::scDigit:
      return IsDigit(c);
    case StringCharSet::scTime:
      return IsDigit(c) || c == ':';
    case StringCharSet::scDate:
      return IsDigit(c) || c == '.';
  }
  return false;
}

bool TZRAlignEdit::Teclear(QChar c) {
  if (isReadOnly())
    return false;
  // Upper-casing lets lowercase hex digits and an exponent 'e' pass Admite's upper-case checks;
  // string text keeps its case.
  if (edit_type_ != EditType::etString)
    c = c.toUpper();
  bool number = edit_type_ == EditType::etFloat || edit_type_ == EditType::etInteger;
  // A minus needs negative_, and then only goes at position 0 or over a selection. Example: with
  // '-5' and the '5' selected, typing '-' clears the field and leaves '-'.
  if (number && c == '-') {
    if (!negative_)
      return false;
    if (text().contains('-')) {
      if (!hasSelectedText())
        return false;
      clear();  // a second "-" over a selection starts the number again
    } else if (!hasSelectedText() && cursorPosition() != 0) {
      return false;
    }
  }
  if (edit_type_ == EditType::etFloat) {
    if (c == '.')
      c = DecimalPoint();
    // A second decimal point is refused unless there is a selection; then the whole text is
    // cleared and the point starts it afresh.
    if (c == DecimalPoint() && text().contains(c)) {
      if (!hasSelectedText())
        return false;
      clear();
    }
  }
  if (!Admite(c))
    return false;
  insert(QString(c));
  return true;
}

void TZRAlignEdit::Pegar(const QString& text) {
  for (QChar c : text) {
    if (c.isPrint())
      Teclear(c);
  }
}

void TZRAlignEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    Pegar(QApplication::clipboard()->text());
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (next_on_enter_) {
      focusNextChild();  // the window's next control in tab order
      return;
    }
    QLineEdit::keyPressEvent(event);
    return;
  }
  QString t = event->text();
  // Control and Alt combinations and non-printable keys go to QLineEdit, so shortcuts, arrows and
  // Backspace keep working.
  bool printable = !t.isEmpty() && t[0].isPrint() &&
                   !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (!printable) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  for (QChar c : t)
    Teclear(c);
}

void TZRAlignEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  for (QAction* a : menu->actions()) {
    // Reroutes the standard Paste action through Pegar; disconnect drops QLineEdit's own paste
    // handler, so the clipboard is not inserted twice or unfiltered.
    if (a->objectName() == "edit-paste") {
      a->disconnect();
      connect(a, &QAction::triggered, this, [this] { Pegar(QApplication::clipboard()->text()); });
    }
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TZRAlignEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Leaving means moving to another control of the window: a deactivated window, a pop-up
  // menu or a message box in front of it is no leaving.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
    return;
  if (!window() || !window()->isVisible())
    return;
  Salir();
}

void TZRAlignEdit::Salir() {
  Formatear();
  emit OnExit();
}

void TZRAlignEdit::SetEditType(EditType type) {
  edit_type_ = type;
  if (type != EditType::etFloat && type != EditType::etInteger)
    return;
  QString t = text().trimmed();
  // Examples: '12-3' fails because '-' is not first, '' and '-' fail outright, and '-45' passes
  // and is kept.
  bool ok = !t.isEmpty() && t != "-";
  for (int i = 0; ok && i < t.size(); ++i) {
    QChar c = t[i];
    if (c == '-')
      ok = i == 0;
    else
      ok = Admite(c.toUpper());
  }
  if (!ok)
    setText("0");
  Formatear();
}

void TZRAlignEdit::SetEditMask(const QString& mask) {
  mask_ = mask;
  Formatear();
}

QString TZRAlignEdit::TextoInvariante() const {
  QLocale locale;
  QString t = text().trimmed();
  t.remove(locale.groupSeparator());
  t.replace(DecimalPoint(), '.');
  QByteArray bytes = t.toLatin1();
  if (bytes.isEmpty())
    return {};
  char* end = nullptr;
  // strtod must consume every byte, so '1.5x' or '1.2.3' gives empty text and Formatear leaves the
  // field as it is.
  std::strtod(bytes.constData(), &end);
  if (end != bytes.constData() + bytes.size())
    return {};
  return t;
}

void TZRAlignEdit::Formatear() {
  if (edit_type_ != EditType::etFloat && edit_type_ != EditType::etInteger)
    return;
  QString invariant = TextoInvariante();
  if (invariant.isEmpty())
    return;
  std::string mask = S(mask_);
  NumberSeparators sep = LocaleSeparators();
  std::string formatted;
  // An integer with no mask is rounded and printed plainly, so '2.6' becomes '3'. A float tries
  // Decimal::Parse first and falls back to a double when that returns nothing.
  if (edit_type_ == EditType::etInteger) {
    double v = std::strtod(invariant.toLatin1().constData(), nullptr);
    formatted = mask.empty() ? std::to_string(static_cast<long long>(std::llround(v)))
                             : FormatearNumero(mask, std::round(v), sep);
  } else if (auto d = Decimal::Parse(S(invariant))) {
    formatted = FormatearNumero(mask, *d, sep);
  } else {
    formatted = FormatearNumero(mask, std::strtod(invariant.toLatin1().constData(), nullptr), sep);
  }
  // Comparing first avoids setText when nothing changes, since setText clears the selection and
  // the undo history.
  if (Q(formatted) != text())
    setText(Q(formatted));
}

void SalirDelCampoActivo(QWidget* window) {
  QWidget* focus = window ? window->focusWidget() : nullptr;
  if (auto* edit = qobject_cast<TZRAlignEdit*>(focus))
    edit->Salir();
}

}  // namespace mg::gui

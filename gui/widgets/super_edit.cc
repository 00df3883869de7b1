/*
 * Keeps a pick list of "value=caption" lines and splits it into values and captions. On leaving
 * the field, if the text is not one of the values, it puts the first value and opens a caption
 * menu. OnExit is emitted whether or not the value was replaced.
 */
#include "gui/widgets/super_edit.h"

#include <QMenu>

namespace mg::gui {

TZRSuperEdit::TZRSuperEdit(QWidget* parent) : TZRAlignEdit(parent) { SetNextDialogOnEnter(false); }

QStringList TZRSuperEdit::Valores() const {
  QStringList out;
  for (const QString& line : pick_list_)
    out << line.section('=', 0, 0);
  return out;
}

QStringList TZRSuperEdit::Titulos() const {
  QStringList out;
  for (const QString& line : pick_list_)
    out << (line.contains('=') ? line.section('=', 1) : line);
  return out;
}

void TZRSuperEdit::Salir() {
  Formatear();
  QStringList values = Valores();
  // An empty text is checked only while empty_text_ is false.
  if (valid_pick_list_ && !values.isEmpty() && (!empty_text_ || !text().isEmpty()) &&
      !values.contains(text())) {
    setText(values.first());
    AbrirMenu();
  }
  emit OnExit();
}

void TZRSuperEdit::AbrirMenu() {
  if (!menu_)
    menu_ = new QMenu(this);
  menu_->clear();
  QStringList values = Valores();
  QStringList titles = Titulos();
  for (int i = 0; i < values.size(); ++i) {
    QString value = values[i];
    // Each item captures its own value by copy.
    menu_->addAction(titles[i], this, [this, value] { setText(value); });
  }
  menu_->popup(mapToGlobal(rect().bottomLeft()));
  if (!menu_->actions().isEmpty())
    menu_->setActiveAction(menu_->actions().first());
}

}  // namespace mg::gui

#pragma once

#include <QStringList>

#include "gui/widgets/align_edit.h"

class QMenu;

namespace mg::gui {

// A TZRAlignEdit whose value must be one of a pick list ("S=SI", "N=NO": value, "=", caption).
// Leaving it with another value puts the first value and opens a menu of the captions at the
// field, its first item highlighted; choosing an item puts that item's value. Enter does not
// move to the next field. Main thread only.
class TZRSuperEdit : public TZRAlignEdit {
  Q_OBJECT

 public:
  explicit TZRSuperEdit(QWidget* parent = nullptr);

  const QStringList& PickList() const { return pick_list_; }
  void SetPickList(const QStringList& lines) { pick_list_ = lines; }
  // True (default): the value must be one of the list's values.
  bool ValidPickList() const { return valid_pick_list_; }
  void SetValidPickList(bool on) { valid_pick_list_ = on; }
  // False (default): an empty value is checked too; true: an empty value is accepted.
  bool EmptyText() const { return empty_text_; }
  void SetEmptyText(bool on) { empty_text_ = on; }

  // The values and the captions of the pick list, in order.
  QStringList Valores() const;
  QStringList Titulos() const;
  // The menu last opened (nullptr before); for tests and the screenshots.
  QMenu* Menu() const { return menu_; }

  void Salir() override;

 private:
  void AbrirMenu();

  QStringList pick_list_;
  bool valid_pick_list_ = true;
  bool empty_text_ = false;
  QMenu* menu_ = nullptr;
};

}  // namespace mg::gui

#pragma once

#include <QLineEdit>
#include <QString>

namespace mg::gui {

// A one-line edit that aligns its text, lets through only the characters of its edit type,
// formats numbers with a display mask when the operator leaves it, moves to the next field on
// Enter and shows a grey hint while empty. Typed and pasted text follow the same rules; dropping
// text is off. Main thread only.
class TZRAlignEdit : public QLineEdit {
  Q_OBJECT

 public:
  enum class EditType { etBinary, etFloat, etHex, etInteger, etString };
  enum class StringCharSet { scFull, scAlpha, scDigit, scTime, scDate };

  explicit TZRAlignEdit(QWidget* parent = nullptr);

  EditType editType() const { return edit_type_; }
  // Changing to a number type puts "0" when the text is no valid number of that type (empty,
  // a character outside the set, "-" anywhere but first, or "-" alone), then formats.
  void SetEditType(EditType type);
  StringCharSet stringCharSet() const { return char_set_; }
  void SetStringCharSet(StringCharSet set) { char_set_ = set; }
  bool NextDialogOnEnter() const { return next_on_enter_; }
  void SetNextDialogOnEnter(bool on) { next_on_enter_ = on; }
  bool NegativeValue() const { return negative_; }
  void SetNegativeValue(bool on) { negative_ = on; }
  const QString& EditMask() const { return mask_; }
  // Sets the number display mask ("#,##0.00") and formats the text with it.
  void SetEditMask(const QString& mask);
  QString TextHint() const { return placeholderText(); }
  void SetTextHint(const QString& hint) { setPlaceholderText(hint); }

  // Whether a character belongs to the edit type's set (after the typing conversions).
  bool Admite(QChar c) const;
  // Types one character with the typing rules; false when it is refused.
  bool Teclear(QChar c);
  // Pastes text as if typed character by character: refused characters are left out.
  void Pegar(const QString& text);
  // Number types: reads the text as a number and writes it back with EditMask; a text that does
  // not read is left alone. Other types: nothing.
  void Formatear();
  // The text as an invariant number text ("1234.5"); empty when it does not read as a number.
  QString TextoInvariante() const;

  // What leaving the field does (formatting here; checks in the derived fields). Runs when the
  // focus moves to another control of the same window, not when the window is deactivated.
  virtual void Salir();

 signals:
  // After the field was left and checked.
  void OnExit();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  EditType edit_type_ = EditType::etString;
  StringCharSet char_set_ = StringCharSet::scFull;
  bool next_on_enter_ = true;
  bool negative_ = false;
  QString mask_;
};

// Runs the leaving checks of the lookup or pick-list field that has the focus in `window`
// (if any): a save key (F10) calls it first, so a code still being edited is checked before it
// is stored.
void SalirDelCampoActivo(QWidget* window);

}  // namespace mg::gui

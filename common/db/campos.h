#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"

namespace mg {

// One column name and value for the statement builders.
struct TCampo {
  std::string Title;
  std::string Name;
  Variant Value;
  // Value holds SQL text the builders write as it stands (IDENT_CURRENT('gva12'), GETDATE()),
  // set only by TCampos::AgregarExpresion. Every other text is a quoted literal, whatever it
  // starts with: device text can never become SQL.
  bool Expresion = false;

  // Conversions of Value that never raise (the Variant fallbacks: 0, empty text, day zero).
  std::string AsString() const { return Value.ToText(); }
  int64_t AsInteger() const { return Value.ToInt(); }
  Decimal AsCurrency() const { return Value.ToDecimal(); }
  DateTime AsDateTime() const { return Value.ToDateTime(); }
  double AsFloat() const { return Value.ToFloat(); }
};

// Ordered column name and value pairs from which inserts, updates and update-or-insert statements
// are built; the builders walk them in insertion order. Plain value; not thread-safe.
class TCampos {
 public:
  // The item whose Name, or else whose Title, equals `nombre` ignoring case, unchanged (the new
  // value is NOT stored); otherwise a new item with Title and Name `nombre` and Value `valor`,
  // appended. The reference stays valid until the next Agregar or Clear.
  TCampo& Agregar(std::string_view nombre, Variant valor);
  // As Agregar, for a value that is SQL written by the program itself (never device text):
  // the builders write `sql` bare in INSERT and UPDATE.
  TCampo& AgregarExpresion(std::string_view nombre, std::string sql);
  // The item named `nombre` (Name or Title, ignoring case); nullptr when absent.
  const TCampo* Buscar(std::string_view nombre) const;

  void Clear() { items_.clear(); }
  size_t Count() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const TCampo& operator[](size_t i) const { return items_[i]; }
  TCampo& operator[](size_t i) { return items_[i]; }
  std::vector<TCampo>::const_iterator begin() const { return items_.begin(); }
  std::vector<TCampo>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<TCampo> items_;
};

}  // namespace mg

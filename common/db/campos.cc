/*
 * Looks up TCampos items by name, ignoring case, and appends a new item only when no existing one
 * matches, so adding the same name twice keeps the first value.
 */
#include "common/db/campos.h"

#include <strings.h>

namespace mg {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// There are two passes, so a match on Name anywhere beats a match on Title earlier in the list.
const TCampo* TCampos::Buscar(std::string_view nombre) const {
  for (const auto& c : items_) {
    if (SameName(c.Name, nombre))
      return &c;
  }
  for (const auto& c : items_) {
    if (SameName(c.Title, nombre))
      return &c;
  }
  return nullptr;
}

TCampo& TCampos::Agregar(std::string_view nombre, Variant valor) {
  // The index is recovered from the pointer into items_ to return a mutable reference. The value
  // already stored is kept and `valor` is dropped.
  if (const TCampo* found = Buscar(nombre))
    return items_[static_cast<size_t>(found - items_.data())];
  items_.push_back(TCampo{std::string(nombre), std::string(nombre), std::move(valor)});
  return items_.back();
}

TCampo& TCampos::AgregarExpresion(std::string_view nombre, std::string sql) {
  if (const TCampo* found = Buscar(nombre))
    return items_[static_cast<size_t>(found - items_.data())];
  // The final true sets Expresion, so the builders write the text bare instead of quoting it.
  items_.push_back(TCampo{std::string(nombre), std::string(nombre), Variant(std::move(sql)), true});
  return items_.back();
}

}  // namespace mg

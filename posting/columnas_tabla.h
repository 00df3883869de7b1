#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/db/campos.h"
#include "common/db/tzr_conn.h"

namespace mg {

// The columns of an ERP table with their text lengths (0 for columns that are not text), read
// from information_schema.columns, or from a read of the same table of the same database in the
// last ten minutes. Names compare without regard to case.
class ColumnasTabla {
 public:
  // Raises db::DbError when the read fails: a missing column list would silently drop columns.
  ColumnasTabla(TZRConn& conn, std::string_view tabla);
  bool Existe(std::string_view columna) const;
  int64_t Largo(std::string_view columna) const;

 private:
  std::map<std::string, int64_t> largos_;  // upper-case name -> length
};

// The text values of `campos` cut to the lengths of their columns in `columnas` (in characters);
// each cut is reported through `aviso` with the table, the column and the text as it was.
void CortarTextos(TCampos& campos, const ColumnasTabla& columnas, std::string_view tabla,
                  const std::function<void(const std::string&)>& aviso);

// The text cut to `largo` characters (UTF-8); a length of 0 or less does not cut.
std::string CortarCaracteres(std::string_view texto, int64_t largo);

}  // namespace mg

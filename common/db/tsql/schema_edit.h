#pragma once

#include <string>

namespace mg::tsql {

// A change to one column of a table created through the layer.
struct ColumnEdit {
  std::string column;
  bool change_type = false;  // ALTER COLUMN: new declared type, collation and nullability
  std::string decl;
  std::string collation;  // empty: none
  bool not_null = false;
  bool set_default = false;  // ADD CONSTRAINT ... DEFAULT ... FOR column
  std::string default_sql;   // "(expr)"
};

// The CREATE TABLE text `create_sql` with the definition of `edit.column` changed; its other
// constraints (default, CHECK, REFERENCES) are kept. Raises TsqlError when the column is missing,
// or when ALTER COLUMN meets a column that is part of a key (SQL Server refuses those too).
std::string EditColumnDefinition(const std::string& create_sql, const std::string& table,
                                 const ColumnEdit& edit);

}  // namespace mg::tsql

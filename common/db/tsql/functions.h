#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace mg::tsql {

// What the registered functions need to know about their connection. Owned by the session; it
// must outlive the connection's use of the functions.
struct FunctionContext {
  std::string database_name;
  // The last identity value a statement of the session inserted (SCOPE_IDENTITY, @@IDENTITY);
  // nullopt before the first.
  std::optional<int64_t> last_identity;
};

// Helpers shared by the registered functions: a value's text (empty for NULL), a text result,
// and whether any argument is NULL (T-SQL functions then answer NULL).
std::string TextOf(sqlite3_value* v);
void ResultText(sqlite3_context* ctx, const std::string& s);
bool AnyNull(int argc, sqlite3_value** argv);

// Registers the layer's collations and SQL functions on `db`: T-SQL LIKE, upper/lower, getdate,
// date arithmetic, isnumeric, the conversions CAST/CONVERT translate to, the write normalisers
// the table triggers call, and the catalogue helpers. Raises TsqlError when SQLite refuses one.
void RegisterFunctions(sqlite3* db, const FunctionContext* context);

// The object_id the catalogue views and OBJECT_ID() report for an object name: a stable positive
// number derived from the name without regard to case.
int64_t ObjectIdOf(std::string_view name);

// Facts read from a declared column type written by the DDL translation ("VARCHAR(30)",
// "DECIMAL(18,4)", "DATETIME TEXT"...).
struct DeclaredType {
  std::string name;    // lower-case SQL Server type name: varchar, decimal, datetime...
  int64_t length = 0;  // characters for text types (-1: max), 0 when not applicable
  int precision = 0;
  int scale = 0;
};
DeclaredType ParseDeclaredType(std::string_view decl);

// Registration of the conversion and normaliser functions (conversions.cc) and of mg_add and
// mg_sub, the "+" and "-" of T-SQL (arithmetic.cc).
void RegisterConversions(sqlite3* db);
void RegisterArithmetic(sqlite3* db);
// GETDATE, DATEADD, DATEDIFF, DATEPART, YEAR, MONTH, DAY, ISDATE (date_functions.cc).
void RegisterDateFunctions(sqlite3* db);

}  // namespace mg::tsql

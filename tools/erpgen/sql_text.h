#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "common/db/connection.h"

namespace mg::erpgen {

// SQL literals written the way the server writes them: texts quoted with inner quotes doubled,
// amounts with a point and two decimals (from whole cents, so no float touches them), dates as
// 'YYYYMMDD' and date-times as 'YYYYMMDD HH:nn:ss'.
std::string Quote(std::string_view text);
std::string Cents(int64_t cents);
std::string DateLiteral(DateTime date);
std::string DateTimeLiteral(DateTime date);

// The first `max_chars` characters of a UTF-8 text (column lengths count characters).
std::string CutText(std::string_view text, size_t max_chars);

// Rows for one table, sent through Connection::Execute as multi-row INSERT statements of up to
// `rows_per_statement` rows (SQL Server takes at most 1,000). Values are SQL literals (see above).
// Call Flush() before the object goes away: the destructor does not write. Raises db::DbError on a
// failing statement. Not thread-safe.
class BulkInsert {
 public:
  BulkInsert(db::Connection& conn, std::string table, std::string columns,
             int rows_per_statement = 1000);
  void Add(std::initializer_list<std::string_view> values);
  void Flush();
  int64_t rows() const { return rows_; }

 private:
  db::Connection& conn_;
  std::string head_;
  std::string pending_;
  int pending_rows_ = 0;
  int rows_per_statement_;
  int64_t rows_ = 0;
};

// The statements of a script: empty lines and comments (from a line starting with "/*" to the
// line holding its "*/") are skipped, and a statement ends with the line whose last character is
// ";". A final statement without ";" is kept too.
std::vector<std::string> SplitScript(std::string_view text);

// Runs every statement of a script in order. On the first failure raises db::DbError with the
// database's message followed by " | Sentencia: " and the statement.
void RunScript(db::Connection& conn, std::string_view text);

}  // namespace mg::erpgen

/*
 * Builds the SQL text the erpgen tools send: literal formatters for texts, cent amounts and dates,
 * a UTF-8 aware cutter, a batcher that groups rows into multi-row INSERT statements, and a script
 * runner. BulkInsert keeps its unsent rows as one growing string plus a row count. Add appends a
 * row and calls Flush once the count reaches the limit, and the caller's last Flush sends the
 * remainder. RunScript gives SplitScript's statements to the connection one at a time and stops at
 * the first failure.
 */
#include "tools/erpgen/sql_text.h"

#include <cstdio>

namespace mg::erpgen {

// Each single quote inside the text is doubled: O'Higgins becomes 'O''Higgins'.
std::string Quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'')
      out += '\'';
  }
  out += '\'';
  return out;
}

std::string Cents(int64_t cents) {
  const bool negative = cents < 0;
  // Negating in unsigned arithmetic keeps the lowest int64 value from overflowing. For -1050 the
  // magnitude is 1050, which prints as "-", "10", "." and "50".
  const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
  // 32 bytes hold the longest result: sign, 20 digits, point, two decimals and the terminator.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%llu.%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(magnitude / 100),
                static_cast<unsigned long long>(magnitude % 100));
  return buffer;
}

std::string DateLiteral(DateTime date) { return "'" + date.Format("yyyymmdd") + "'"; }

std::string DateTimeLiteral(DateTime date) { return "'" + date.Format("yyyymmdd HH:nn:ss") + "'"; }

std::string CutText(std::string_view text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stopping at the first byte of character max_chars + 1 keeps multi-byte characters whole:
      // "Córdoba Capital" cut at 7 ends after the two-byte "ó", at the space.
      if (chars == max_chars)
        return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

BulkInsert::BulkInsert(db::Connection& conn, std::string table, std::string columns,
                       int rows_per_statement)
    : conn_(conn),
      head_("insert into " + table + " (" + columns + ") values "),
      rows_per_statement_(rows_per_statement) {}

void BulkInsert::Add(std::initializer_list<std::string_view> values) {
  // Rows after the first in a statement are separated by ", ".
  pending_ += pending_rows_ == 0 ? "(" : ", (";
  bool first = true;
  for (std::string_view value : values) {
    if (!first)
      pending_ += ", ";
    // Values are pasted in as given, so each must already be a literal such as one from Quote or
    // Cents.
    pending_ += value;
    first = false;
  }
  pending_ += ')';
  ++pending_rows_;
  ++rows_;
  if (pending_rows_ >= rows_per_statement_)
    Flush();
}

void BulkInsert::Flush() {
  if (pending_rows_ == 0)
    return;
  const std::string statement = head_ + pending_;
  // Pending state is reset before Execute, so after a statement that throws the object holds no
  // rows and the next Add starts a new statement.
  pending_.clear();
  pending_rows_ = 0;
  conn_.Execute(statement);
}

namespace {

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> SplitScript(std::string_view text) {
  std::vector<std::string> statements;
  std::string current;
  size_t start = 0;
  bool in_comment = false;  // inside a comment that opened on an earlier line
  // The "<=" lets the text after the last newline be read. A text ending in "\n" gives one last
  // empty line, which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    // A comment runs from a line starting with "/*" to the line that closes it; its lines are
    // never statement text, whatever quotes or semicolons they hold.
    if (in_comment || line.starts_with("/*")) {
      in_comment = line.find("*/", in_comment ? 0 : 2) == std::string_view::npos;
      continue;
    }
    if (line.empty())
      continue;
    if (!current.empty())
      current += '\n';
    current += line;
    // Only a semicolon that ends the trimmed line ends a statement; one inside a line, as in
    // 'a;b', does not.
    if (line.back() == ';') {
      statements.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty())
    statements.push_back(std::move(current));
  return statements;
}

void RunScript(db::Connection& conn, std::string_view text) {
  for (const std::string& statement : SplitScript(text)) {
    try {
      conn.Execute(statement);
    } catch (const db::DbError& error) {
      // The statement is appended to the database's message, so the failing statement can be found
      // in the error text.
      throw db::DbError(std::string(error.what()) + " | Sentencia: " + statement);
    }
  }
}

}  // namespace mg::erpgen

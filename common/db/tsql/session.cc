#include "common/db/tsql/session.h"

#include <sqlite3.h>

namespace mg::tsql {

std::string Translate(std::string_view tsql, const TranslateOptions&) { return std::string(tsql); }

std::optional<DateTime> ParseStoredDate(std::string_view text) { return DateTime::Parse(text); }

std::string FormatStoredDate(DateTime value) {
  return value.Format(value.ms() % 1000 ? "yyyymmdd HH:nn:ss.zzz" : "yyyymmdd HH:nn:ss");
}

struct Session::Impl {
  sqlite3* db;
  std::string folder;
  std::string database_name;
};

Session::Session(sqlite3* db, std::string folder, std::string database_name)
    : impl_(std::make_unique<Impl>(Impl{db, std::move(folder), std::move(database_name)})) {}
Session::~Session() = default;

sqlite3* Session::db() const { return impl_->db; }
const std::string& Session::folder() const { return impl_->folder; }
const std::string& Session::database_name() const { return impl_->database_name; }

// Placeholder until the translator lands: runs the text as SQLite text.
sqlite3_stmt* Session::Prepare(std::string_view tsql) {
  std::string text(tsql);
  const char* tail = text.c_str();
  sqlite3_stmt* last = nullptr;
  while (*tail) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(impl_->db, tail, -1, &stmt, &tail) != SQLITE_OK) {
      sqlite3_finalize(last);
      throw TsqlError(sqlite3_errmsg(impl_->db));
    }
    if (!stmt) continue;
    if (last) {
      while (sqlite3_step(last) == SQLITE_ROW) {
      }
      sqlite3_finalize(last);
    }
    last = stmt;
  }
  if (last && sqlite3_column_count(last) == 0) {
    int rc = sqlite3_step(last);
    sqlite3_finalize(last);
    if (rc != SQLITE_DONE) throw TsqlError(sqlite3_errmsg(impl_->db));
    return nullptr;
  }
  return last;
}

}  // namespace mg::tsql

#pragma once

// Test fixture: a fresh database file in a temporary folder with a session over it.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/db/tsql/session.h"

namespace mg::tsql::testing {

// Rows as text, columns joined by "|", NULL written as "NULL".
using Rows = std::vector<std::string>;

class Database {
 public:
  Database(const std::filesystem::path& folder, const std::string& name) : folder_(folder) {
    std::string path = (folder / (name + ".db")).string();
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
      throw std::runtime_error("open");
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_exec(db_, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);  // tests only
    session_ = std::make_unique<Session>(db_, folder.string(), name);
  }
  ~Database() {
    session_.reset();
    sqlite3_close_v2(db_);
  }

  sqlite3* db() const { return db_; }
  Session& session() { return *session_; }

  // Runs a batch; rows of its last statement (empty when it returns none).
  Rows Query(const std::string& tsql) {
    sqlite3_stmt* stmt = session_->Prepare(tsql);
    Rows rows;
    if (!stmt)
      return rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i)
          row += "|";
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row += p ? p : "NULL";
      }
      rows.push_back(row);
    }
    std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    if (!error.empty())
      throw TsqlError(error);
    return rows;
  }

  // The message of the error a batch raises, or "" when it succeeds.
  std::string Error(const std::string& tsql) {
    try {
      Query(tsql);
    } catch (const TsqlError& e) {
      return e.what();
    }
    return "";
  }

  // Declared type of result column `col` of a query.
  std::string DeclaredType(const std::string& tsql, int col) {
    sqlite3_stmt* stmt = session_->Prepare(tsql);
    const char* d = stmt ? sqlite3_column_decltype(stmt, col) : nullptr;
    std::string out = d ? d : "";
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  std::filesystem::path folder_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Session> session_;
};

// A temporary folder removed with the fixture.
class TempFolder {
 public:
  TempFolder() {
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0;; ++i) {
      path_ = base / ("mg_tsql_" + std::to_string(::getpid()) + "_" + std::to_string(i));
      if (std::filesystem::create_directory(path_))
        break;
    }
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace mg::tsql::testing

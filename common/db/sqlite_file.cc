/*
 * Opens an existing SQLite file as a read-only Connection. AbrirSqliteSoloLectura builds a
 * SqliteFileConnection and opens it at once, so a missing or non-database file raises DbError
 * before any query runs. Open turns the path into an immutable "file:" URI through UriDe and sets
 * query_only. DoRun prepares the first statement of the text: if it yields columns, it wraps it in
 * a FileCursor, and otherwise it runs it to completion. Every transaction call throws. FileCursor
 * fetches its first row on construction and presents every column as a kMemo field holding text or
 * an empty Variant.
 */
#include "common/db/sqlite_file.h"

#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <utility>

namespace mg::db {
namespace {

// "file:" URI of a path: every byte outside the unreserved set is percent-encoded, so names with
// "?", "#" or "%" open the file they name.
std::string UriDe(const std::string& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string uri = "file:";
  // The path is made absolute against the current working directory at the moment of the call.
  for (unsigned char c : std::filesystem::absolute(path).string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      // High nibble, then low nibble: a space (0x20) becomes "%20" and '?' (0x3F) becomes "%3F".
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  // immutable=1 tells SQLite the file cannot change, so it takes no locks and does no change
  // detection.
  return uri + "?immutable=1";
}

class FileCursor : public RowCursor {
 public:
  FileCursor(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(stmt_, i);
      // A null or empty column name falls back to a 1-based position, so an unnamed third column
      // becomes "Column3".
      std::string col = name && *name ? name : "Column" + std::to_string(i + 1);
      fields_.Add(FieldDef{std::move(col), FieldType::kMemo, 0, {}}, true);
    }
    row_.resize(fields_.size());
    // Fetching here makes Eof() and Value() valid straight after construction. An empty result
    // leaves eof_ true at once.
    Step();
  }
  ~FileCursor() override { sqlite3_finalize(stmt_); }

  const Fields& fields() const override { return fields_; }
  const Variant& Value(size_t i) const override { return row_[i]; }
  bool Eof() const override { return eof_; }
  void Next() override {
    if (!eof_)
      Step();
  }

 private:
  void Step() {
    int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW) {
      eof_ = true;
      // eof_ is set before the throw, so a later Next() does not step the statement again.
      if (rc != SQLITE_DONE)
        throw DbError(sqlite3_errmsg(db_));
      return;
    }
    for (size_t i = 0; i < row_.size(); ++i) {
      int col = static_cast<int>(i);
      // Non-NULL values are read as text: numbers arrive in SQLite's text form. The length from
      // sqlite3_column_bytes keeps any embedded zero bytes.
      if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) {
        row_[i] = Variant();
        continue;
      }
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
      row_[i] =
          Variant(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, col))));
    }
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  Fields fields_;
  std::vector<Variant> row_;
  bool eof_ = false;
};

ConnectionParams Parametros(const std::string& path) {
  ConnectionParams p;
  p.server = "sqlite-file";
  p.database = path;
  p.read_only = true;
  return p;
}

class SqliteFileConnection : public Connection {
 public:
  explicit SqliteFileConnection(std::string path)
      : Connection(Parametros(path)), path_(std::move(path)) {}
  ~SqliteFileConnection() override { Close(); }

  void Open() override {
    // Reopening first releases any handle from an earlier Open.
    Close();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path_, ec))
      throw DbError("No existe el archivo: " + path_);
    sqlite3* db = nullptr;
    // FULLMUTEX puts the handle in serialized mode, so SQLite locks each call on it.
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(UriDe(path_).c_str(), &db, flags, nullptr) != SQLITE_OK) {
      std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close(db);
      throw DbError(msg + ": " + path_);
    }
    db_ = db;
    // SQLite reads the file's header only at the first statement: a file that is no database
    // fails here instead of at the caller's first query.
    if (sqlite3_exec(db_, "PRAGMA query_only = 1; select count(*) from sqlite_master", nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
      std::string msg = sqlite3_errmsg(db_);
      Close();
      throw DbError(msg + ": " + path_);
    }
  }
  void Close() override {
    // sqlite3_close_v2 defers the real close while statements remain unfinalized, so live
    // FileCursors keep working until they are destroyed.
    if (db_)
      sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  bool IsOpen() const override { return db_ != nullptr; }
  bool InTransaction() const override { return false; }
  bool TransactionAlive() override { return false; }

 protected:
  int64_t DoExecute(std::string_view sql) override {
    DoExecuteStmt(Prepare(sql));
    // No change count is tracked, so the result is always 0.
    return 0;
  }
  std::unique_ptr<RowCursor> DoRun(std::string_view sql) override {
    sqlite3_stmt* stmt = Prepare(sql);
    // Statements without result columns run to the end, and callers get a null cursor instead.
    if (sqlite3_column_count(stmt) == 0) {
      DoExecuteStmt(stmt);
      return nullptr;
    }
    return std::make_unique<FileCursor>(db_, stmt);
  }
  void DoBeginTransaction() override { throw DbError(kSoloLectura); }
  void DoCommit() override { throw DbError(kSoloLectura); }
  void DoRollback() override { throw DbError(kSoloLectura); }

 private:
  static constexpr const char* kSoloLectura = "La base se abrió sólo para lectura";

  // One statement (the first of the text); raises on a syntax error or a closed connection.
  sqlite3_stmt* Prepare(std::string_view sql) {
    if (!db_)
      throw DbError("La conexión no está abierta");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK) {
      throw DbError(sqlite3_errmsg(db_));
    }
    // sqlite3_prepare_v2 succeeds with a null statement when the text holds only whitespace or
    // comments.
    if (!stmt)
      throw DbError("La sentencia está vacía");
    return stmt;
  }
  void DoExecuteStmt(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    // Any rows produced are stepped over and discarded.
    while (rc == SQLITE_ROW)
      rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
      throw DbError(sqlite3_errmsg(db_));
  }

  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Connection> AbrirSqliteSoloLectura(const std::string& path) {
  auto conn = std::make_unique<SqliteFileConnection>(path);
  // Errors from Open propagate, and the unique_ptr frees the half-built connection.
  conn->Open();
  return conn;
}

}  // namespace mg::db

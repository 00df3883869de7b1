#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/db/connection.h"
#include "common/db/sqlite_pool.h"

struct sqlite3;

namespace mg::db {

class WriterTurn;

// The embedded SQLite stand-in for SQL Server ("sqlite:<folder>" servers).
//
// Each database name is the file <folder>/<name>.db; the folder is relative to the home folder
// unless absolute. The file must exist (as a missing SQL Server database would fail to open)
// unless `params.create_if_missing` is set. Opened in WAL mode with foreign keys enforced; a
// writer waits for another's write lock up to the lock wait bound (`lock_wait_seconds`, else
// DefaultLockWaitSeconds()) and then fails with kDatabaseBusy + what it waited for; the
// transactions of this process's connections of one file take the lock in arrival order.
// A commit (also a statement's own, outside a transaction) returns once it is on disk; the
// disk is waited for after the write lock is let go, and commits of several connections that
// end together share one sync (tsql/wal_sync.h).
// Statements are T-SQL text run through the compatibility layer (tsql/). With no database name,
// or the server's own database "master", the main database is an empty in-memory one and every
// table is reached by a three-part name; the folder (the server) must exist then. One thread at
// a time; raises DbError with the database's message on every failure.
//
// With a connection pool set (SetConnectionPool) a database file's handle comes from the
// process-wide SqlitePool when one is idle, and goes back there on Close only clean: no
// transaction was open, no statement failed, every # table dropped, attached databases
// detached, SCOPE_IDENTITY forgotten.
class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(ConnectionParams params);
  ~SqliteConnection() override;

  void Open() override;
  void Close() override;
  bool IsOpen() const override { return db_ != nullptr; }
  // Own account, or a transaction that statement text opened.
  bool InTransaction() const override;
  bool TransactionAlive() override;

  // The folder of the database files and the path of this connection's file.
  std::string Folder() const;
  std::string FilePath() const;
  // No database of the folder is the main one: the name is empty or "master" (any case).
  bool ServerOnly() const;

 protected:
  int64_t DoExecute(std::string_view sql) override;
  std::unique_ptr<RowCursor> DoRun(std::string_view sql) override;
  // BEGIN IMMEDIATE: takes the database's write lock before the first read.
  void DoBeginTransaction() override;
  // Raises, rolling nothing forward, when SQLite already ended the transaction by itself.
  void DoCommit() override;
  // Nothing to undo (and no error) when SQLite already ended the transaction.
  void DoRollback() override;

 private:
  // Raises kTransactionEndedStatement when the database ended the transaction begun here.
  void RefuseAfterLostTransaction() const;
  // Rolls back the transaction begun here but keeps the identity values it used up (see
  // tsql::Session::IdentitiesUndone); false when the plain rollback must still run.
  bool RollbackKeepingIdentities();
  int LockWaitSeconds() const;
  // What a statement of this connection waits for when another holds the lock (for the error).
  std::string BusyWhat() const;

  // A pooled handle gets this connection's settings (lock wait, read-only).
  void ApplySettings();
  // Runs `work`, noting a failure: a handle that failed is closed, never pooled.
  template <typename Fn>
  auto Noting(Fn&& work) -> decltype(work());
  // The transaction begun here has ended: gives the write lock's turn back.
  void EndTransaction();
  // Outside a transaction: returns once what the handle committed (and the identifiers its
  // procedures handed out) is on disk. Raises DbError when the disk fails.
  void MakeDurable();

  struct Impl;
  bool began_ = false;   // a transaction begun through DoBeginTransaction and not yet ended
  bool failed_ = false;  // a statement or transaction operation failed on the handle
  sqlite3* db_ = nullptr;
  FileIdentity file_;                 // the file the handle opened
  bool group_commit_ = false;         // commits are synced by MakeDurable, not by SQLite
  std::shared_ptr<WriterTurn> turn_;  // held from BEGIN to the transaction's end
  std::unique_ptr<Impl> impl_;
};

// The field a declared column type gives ("varchar(30)" -> string of size 30, "decimal(18,4)"
// -> decimal with 4 places, "bit" -> boolean, "datetime" -> date-time...). nullopt for an empty
// declared type (an expression), whose type then comes from its values.
std::optional<FieldDef> FieldFromDeclaredType(std::string_view name, std::string_view declared);

}  // namespace mg::db

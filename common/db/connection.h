#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/dataset.h"
#include "common/variant.h"

namespace mg::db {

// Raised by every Connection operation that fails. what() is the database's own message (for
// SQLite through the compatibility layer, a SQL Server-like text; for ODBC the driver's
// diagnostics), without any prefix: TZRConn adds the system's fixed texts around it.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where and how to connect. The backend is chosen from `server`: "sqlite:<folder>" opens the
// embedded stand-in (one file <folder>/<database>.db per database name; a relative folder is
// relative to the home folder); "odbc:<connection string>" hands the text to the ODBC driver
// manager as it stands; anything else is a SQL Server name ("HOST", "HOST\INSTANCE",
// "HOST,PORT") reached through ODBC with `odbc_driver`.
struct ConnectionParams {
  std::string server;
  std::string database;  // empty: no database is named (three-part names reach the others)
  std::string user;
  std::string password;
  bool windows_auth = false;       // integrated authentication instead of user and password
  std::string odbc_driver;         // empty: DefaultOdbcDriver()
  int timeout_seconds = 1800;      // statement timeout; on SQLite also the lock wait
  bool create_if_missing = false;  // SQLite only: create a missing database file (tools, tests)
};

// True when `server` selects the SQLite backend ("sqlite:" prefix, any case).
bool IsSqliteServer(std::string_view server);

// One database connection. Created closed; Open() connects. A Connection belongs to one thread
// at a time (nothing in it is locked); several Connections may be used from several threads.
// Every operation raises DbError on failure.
class Connection {
 public:
  virtual ~Connection() = default;

  virtual void Open() = 0;
  // Closes the connection (rolling back an open transaction). Never raises.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Runs a statement or a batch; rows it returns are discarded. Returns the rows changed by the
  // last statement (-1 when the backend cannot tell).
  virtual int64_t Execute(std::string_view sql) = 0;

  // Runs a statement or a batch and returns a forward-only cursor on the rows of its last
  // statement that returns rows, positioned on the first row; nullptr when no statement returns
  // rows. The cursor holds only the current row; it must be destroyed before the connection is
  // closed or used for another statement. Column types come from the declared column types.
  virtual std::unique_ptr<RowCursor> Run(std::string_view sql) = 0;

  // As Run, for a query: raises DbError when the text returns no rows.
  std::unique_ptr<RowCursor> OpenCursor(std::string_view sql);

  // Runs a query and returns all its rows in a new DataSet owned by the caller, positioned on
  // the first row.
  std::unique_ptr<DataSet> Query(std::string_view sql);

  // The first column of the first row; nullopt when the query returns no row. A NULL value is
  // a Null Variant.
  std::optional<Variant> ReadScalar(std::string_view sql);

  // Transactions. BeginTransaction on the SQLite backend takes the write lock at once, so a
  // transaction that reads a series row and then writes it never interleaves with another one.
  virtual void BeginTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;

  const ConnectionParams& params() const { return params_; }

 protected:
  explicit Connection(ConnectionParams params) : params_(std::move(params)) {}
  ConnectionParams params_;
};

// Creates the backend that `params.server` selects, closed. Never raises.
std::unique_ptr<Connection> CreateConnection(ConnectionParams params);

// Copies every remaining row of a cursor into a new DataSet with the cursor's fields,
// positioned on the first row.
std::unique_ptr<DataSet> Materialize(RowCursor& cursor);

// The ODBC driver used for SQL Server names when the configuration names none: "FreeTDS" on
// Linux ("SQL Server" on Windows) unless SetDefaultOdbcDriver changed it. Thread-safe.
std::string DefaultOdbcDriver();
void SetDefaultOdbcDriver(std::string driver);

}  // namespace mg::db

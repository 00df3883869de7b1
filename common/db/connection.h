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

// The error of a commit whose transaction the database had already ended by itself: nothing of
// it is kept.
inline constexpr char kTransactionEnded[] =
    "La base de datos terminó la transacción antes de confirmarla: no se grabó ningún cambio";

// The error of a statement sent after the database ended the connection's transaction by
// itself: it is not run, since it would be committed on its own.
inline constexpr char kTransactionEndedStatement[] =
    "La base de datos terminó la transacción en curso: la sentencia no se ejecutó";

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
  bool windows_auth = false;   // integrated authentication instead of user and password
  std::string odbc_driver;     // empty: DefaultOdbcDriver()
  int timeout_seconds = 1800;  // statement timeout
  // SQLite: how long a statement waits for another connection's write lock before it fails with
  // "Base de datos ocupada: ..."; 0 or less: DefaultLockWaitSeconds().
  int lock_wait_seconds = 0;
  // The database refuses every change made through this connection: on SQLite the connection is
  // query-only; on ODBC it asks for read-only access, which SQL Server drivers take as a hint only
  // (there a login without write rights is what keeps it from writing).
  bool read_only = false;
  bool create_if_missing = false;  // SQLite only: create a missing database file (tools, tests)
};

// True when `server` selects the SQLite backend ("sqlite:" prefix, any case).
bool IsSqliteServer(std::string_view server);

class Connection;

// Test seam: sees every statement a Connection sends and may refuse it. Only tests install one
// (Connection::SetObserverForTesting); no setting or environment variable of a shipped program
// does. Called on the connection's thread, before the statement reaches the database.
class StatementObserver {
 public:
  enum class Action {
    kRun,   // let the statement run
    kFail,  // do not run it; the operation raises DbError as a failing statement would
    kStop,  // do not run it nor anything after it: raises StatementStopped now, and every later
            // operation of the connection raises it too (a process that died at this point)
  };
  virtual ~StatementObserver() = default;
  // `number` counts the statements of the connection since the observer was installed, from 1.
  // `sql` is the text as given to Execute/Run, or "BEGIN TRANSACTION", "COMMIT TRANSACTION",
  // "ROLLBACK TRANSACTION" for the transaction operations. The action returned for a rollback is
  // ignored: a rollback always runs (a dead process's transaction is rolled back all the same).
  virtual Action OnStatement(int64_t number, std::string_view sql) = 0;
};

// Raised when a StatementObserver stopped the connection (kStop). Deliberately no DbError, so
// that code which turns database errors into defaults does not swallow it by accident.
class StatementStopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
  // last INSERT, UPDATE or DELETE of the text itself: 0 when it matched no row, and rows changed
  // by triggers never count. On SQLite a batch without any such statement gives 0; on ODBC it
  // gives the last count the server reported, -1 when it reported none (SET NOCOUNT ON).
  int64_t Execute(std::string_view sql);

  // Runs a statement or a batch and returns a forward-only cursor on the rows of its last
  // statement that returns rows, positioned on the first row; nullptr when no statement returns
  // rows. The cursor holds only the current row; it must be destroyed before the connection is
  // closed or used for another statement. Column types are the ones SQL Server gives the
  // result's columns.
  std::unique_ptr<RowCursor> Run(std::string_view sql);

  // As Run, for a query: raises DbError when the text returns no rows.
  std::unique_ptr<RowCursor> OpenCursor(std::string_view sql);

  // Runs a query and returns all its rows in a new DataSet owned by the caller, positioned on
  // the first row.
  std::unique_ptr<DataSet> Query(std::string_view sql);

  // The first column of the first row; nullopt when the query returns no row. A NULL value is
  // a Null Variant.
  std::optional<Variant> ReadScalar(std::string_view sql);

  // Transactions. BeginTransaction raises when one is already open (callers that may run inside
  // another's transaction use TZRConn::IniciarTransaccion, which tells them instead). On the
  // SQLite backend it takes the write lock at once, so a transaction that reads a series row and
  // then writes it never interleaves with another one. Commit and Rollback raise when no
  // transaction is open.
  void BeginTransaction();
  void Commit();
  void Rollback();
  // Whether this connection has a transaction open by its own account (begun and not yet
  // committed or rolled back through it). Never asks the server; never raises.
  virtual bool InTransaction() const = 0;
  // Whether the database still holds the open transaction. False when it ended it by itself (on
  // SQLite after a full disk, an I/O error or lack of memory; on SQL Server a deadlock victim
  // rolled back, after which the next statement would silently open a new one). Asks the server
  // when the backend must; false when no transaction is open. May raise DbError.
  virtual bool TransactionAlive() = 0;

  // Installs (or with nullptr removes) the test observer; it must outlive its installation.
  // Resets the statement count and a previous stop.
  void SetObserverForTesting(StatementObserver* observer);

  const ConnectionParams& params() const { return params_; }

 protected:
  explicit Connection(ConnectionParams params) : params_(std::move(params)) {}

  // The backends' work behind the public operations above (which add the observer).
  virtual int64_t DoExecute(std::string_view sql) = 0;
  virtual std::unique_ptr<RowCursor> DoRun(std::string_view sql) = 0;
  virtual void DoBeginTransaction() = 0;
  virtual void DoCommit() = 0;
  virtual void DoRollback() = 0;

  ConnectionParams params_;

 private:
  // Tells the observer about a statement and acts on its answer.
  void Observe(std::string_view sql, bool may_refuse = true);

  StatementObserver* observer_ = nullptr;
  int64_t observed_ = 0;
  bool stopped_ = false;
};

// Creates the backend that `params.server` selects, closed. Never raises.
std::unique_ptr<Connection> CreateConnection(ConnectionParams params);

// Tests and test-only programs: every connection CreateConnection makes from now on gets
// `observer` (nullptr: none), which must then be safe for several threads at once and outlive
// those connections. Its `number` counts per connection; an observer that needs the process's
// order counts for itself. Thread-safe.
void SetObserverForAllConnectionsForTesting(StatementObserver* observer);

// Copies every remaining row of a cursor into a new DataSet with the cursor's fields,
// positioned on the first row.
std::unique_ptr<DataSet> Materialize(RowCursor& cursor);

// The ODBC driver used for SQL Server names when the configuration names none: "FreeTDS" on
// Linux ("SQL Server" on Windows) unless SetDefaultOdbcDriver changed it. Thread-safe.
std::string DefaultOdbcDriver();
void SetDefaultOdbcDriver(std::string driver);

// The bound of a lock wait on the stand-in when the connection's parameters give none: 30
// seconds unless SetDefaultLockWaitSeconds (the EsperaBloqueo setting) changed it; a value of 0 or
// less restores 30. Thread-safe.
inline constexpr int kDefaultLockWaitSeconds = 30;
int DefaultLockWaitSeconds();
void SetDefaultLockWaitSeconds(int seconds);

// The reserve of open stand-in handles kept between connections (the ConexionesEnReserva and
// SegundosReserva settings): at most `per_database` idle handles per database file, each closed
// once unused for `idle_seconds` (0 or less: 60). A size of 0, the default until the server's
// start sets one, keeps none: every connection opens and closes its own handle. A size above 0
// also starts the thread that closes idle handles (reserve_sweeper.h). Thread-safe.
void SetConnectionPool(int per_database, int idle_seconds);
int ConnectionPoolSize();
int ConnectionPoolIdleSeconds();

// The start of the error a lock wait past its bound raises; what was waited for follows.
inline constexpr char kDatabaseBusy[] = "Base de datos ocupada: ";

}  // namespace mg::db

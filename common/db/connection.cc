/*
 * Each public Connection operation reports its text to the test observer through Observe before
 * calling the backend's Do method. The file also keeps process-wide settings: the default ODBC
 * driver, the lock wait and the reserve size, stored as atomics or behind a mutex.
 * CreateConnection picks SQLite or ODBC from the server prefix and attaches the process-wide test
 * observer, if one is set.
 */
#include "common/db/connection.h"

#include <atomic>
#include <mutex>

#include "common/db/odbc_connection.h"
#include "common/db/reserve_sweeper.h"
#include "common/db/sqlite_connection.h"
#include "common/db/sqlite_pool.h"

namespace mg::db {
namespace {

std::mutex driver_mutex;
// A function-local static gets its default on first use, whatever the order of static
// initialisation; driver_mutex guards every read and write of it.
std::string& DriverSetting() {
#ifdef _WIN32
  static std::string driver = "SQL Server";
#else
  static std::string driver = "FreeTDS";
#endif
  return driver;
}

}  // namespace

bool IsSqliteServer(std::string_view server) {
  constexpr std::string_view kPrefix = "sqlite:";
  if (server.size() < kPrefix.size())
    return false;
  // Only the first seven characters are compared, with ASCII capitals lowered. For example,
  // "SQLite:data" matches, while "sqlit" fails the size check.
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    char c = server[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i])
      return false;
  }
  return true;
}

std::unique_ptr<DataSet> Materialize(RowCursor& cursor) {
  auto ds = std::make_unique<DataSet>(cursor.fields());
  const size_t n = cursor.fields().size();
  // Rows are read until Eof, so the cursor is left at its end.
  for (; !cursor.Eof(); cursor.Next()) {
    std::vector<Variant> row;
    row.reserve(n);
    for (size_t i = 0; i < n; ++i)
      row.push_back(cursor.Value(i));
    ds->AppendRow(std::move(row));
  }
  ds->First();
  return ds;
}

void Connection::SetObserverForTesting(StatementObserver* observer) {
  observer_ = observer;
  // Clearing the count and the stop flag lets a test install a fresh observer on a connection an
  // earlier kStop has stopped.
  observed_ = 0;
  stopped_ = false;
}

void Connection::Observe(std::string_view sql, bool may_refuse) {
  if (!observer_)
    return;
  // Once stopped, each operation that may be refused raises without asking the observer and
  // without counting. The message repeats the number of the statement that was stopped.
  if (stopped_ && may_refuse)
    throw StatementStopped("La conexión se detuvo antes de la sentencia " +
                           std::to_string(observed_));
  // Rollbacks are counted too, so the numbers match every text the observer was shown.
  const int64_t number = ++observed_;
  StatementObserver::Action action = observer_->OnStatement(number, sql);
  // For a rollback the answer is ignored and DoRollback always runs.
  if (!may_refuse)
    return;
  switch (action) {
    case StatementObserver::Action::kRun:
      return;
    case StatementObserver::Action::kFail:
      throw DbError("Fallo provocado en la sentencia " + std::to_string(number));
    case StatementObserver::Action::kStop:
      stopped_ = true;
      throw StatementStopped("La conexión se detuvo antes de la sentencia " +
                             std::to_string(number));
  }
}

int64_t Connection::Execute(std::string_view sql) {
  Observe(sql);
  return DoExecute(sql);
}

std::unique_ptr<RowCursor> Connection::Run(std::string_view sql) {
  Observe(sql);
  return DoRun(sql);
}

void Connection::BeginTransaction() {
  Observe("BEGIN TRANSACTION");
  DoBeginTransaction();
}

void Connection::Commit() {
  Observe("COMMIT TRANSACTION");
  DoCommit();
}

void Connection::Rollback() {
  Observe("ROLLBACK TRANSACTION", false);
  DoRollback();
}

std::unique_ptr<RowCursor> Connection::OpenCursor(std::string_view sql) {
  auto cursor = Run(sql);
  // Run gives nullptr when no statement of the text returns rows.
  if (!cursor)
    throw DbError("La sentencia no devuelve filas");
  return cursor;
}

std::unique_ptr<DataSet> Connection::Query(std::string_view sql) {
  auto cursor = OpenCursor(sql);
  return Materialize(*cursor);
}

std::optional<Variant> Connection::ReadScalar(std::string_view sql) {
  auto cursor = OpenCursor(sql);
  // A result with no columns is treated like one with no rows.
  if (cursor->Eof() || cursor->fields().empty())
    return std::nullopt;
  return cursor->Value(0);
}

namespace {
std::atomic<StatementObserver*> observer_for_all{nullptr};
}  // namespace

void SetObserverForAllConnectionsForTesting(StatementObserver* observer) {
  observer_for_all.store(observer);
}

std::unique_ptr<Connection> CreateConnection(ConnectionParams params) {
  std::unique_ptr<Connection> conn;
  if (IsSqliteServer(params.server))
    conn = std::make_unique<SqliteConnection>(std::move(params));
  else
    conn = std::make_unique<OdbcConnection>(std::move(params));
  // The observer is read once, when the connection is created; changing it later leaves existing
  // connections as they are.
  if (StatementObserver* observer = observer_for_all.load())
    conn->SetObserverForTesting(observer);
  return conn;
}

std::string DefaultOdbcDriver() {
  std::lock_guard lock(driver_mutex);
  return DriverSetting();
}

void SetDefaultOdbcDriver(std::string driver) {
  std::lock_guard lock(driver_mutex);
  DriverSetting() = std::move(driver);
}

namespace {
std::atomic<int> lock_wait_seconds{kDefaultLockWaitSeconds};
}  // namespace

namespace {
std::atomic<int> pool_size{0};
std::atomic<int> pool_idle_seconds{60};
}  // namespace

void SetConnectionPool(int per_database, int idle_seconds) {
  // Negative sizes are stored as 0, and idle times of 0 or less as 60. For example,
  // SetConnectionPool(-1, 0) stores 0 and 60.
  pool_size.store(per_database > 0 ? per_database : 0);
  pool_idle_seconds.store(idle_seconds > 0 ? idle_seconds : 60);
  // A size of 0 or less empties both reserves at once, so no idle handle outlives the change.
  if (per_database <= 0) {
    SqlitePool::Instance().Clear();
    ClearOdbcPool();
  } else {
    StartReserveSweeper();
  }
}

int ConnectionPoolSize() { return pool_size.load(); }
int ConnectionPoolIdleSeconds() { return pool_idle_seconds.load(); }

int DefaultLockWaitSeconds() { return lock_wait_seconds.load(); }

void SetDefaultLockWaitSeconds(int seconds) {
  // For example, -5 or 0 stores 30.
  lock_wait_seconds.store(seconds > 0 ? seconds : kDefaultLockWaitSeconds);
}

}  // namespace mg::db

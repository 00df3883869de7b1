#include "common/db/sqlite_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "common/db/tsql/session.h"
#include "common/db/tsql/wal_sync.h"
#include "common/home.h"
#include "common/text.h"

namespace mg::db {
namespace {

// Raises the database's last error. A statement that waited for another connection's lock
// until its bound gives up says so, naming what it waited for (`busy_what`).
[[noreturn]] void ThrowLastError(sqlite3* db, const std::string& busy_what) {
  const int code = sqlite3_errcode(db);
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
    throw DbError(kDatabaseBusy + busy_what);
  throw DbError(sqlite3_errmsg(db));
}

// The field of a column without a declared type, from the kind of its first value.
FieldDef FieldFromValue(std::string name, sqlite3_stmt* stmt, int col, bool has_row) {
  FieldDef f{std::move(name), FieldType::kString, 0, {}};
  if (!has_row)
    return f;
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: {
      int64_t v = sqlite3_column_int64(stmt, col);
      f.type = (v >= INT32_MIN && v <= INT32_MAX) ? FieldType::kInteger : FieldType::kLargeInt;
      break;
    }
    case SQLITE_FLOAT:
      f.type = FieldType::kFloat;
      break;
    case SQLITE_BLOB:
      f.type = FieldType::kBlob;
      break;
    default:
      break;
  }
  return f;
}

std::string ColumnText(sqlite3_stmt* stmt, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, col))) : std::string();
}

Variant RawValue(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
      return Variant();
    case SQLITE_INTEGER:
      return Variant(static_cast<int64_t>(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT:
      return Variant(sqlite3_column_double(stmt, col));
    case SQLITE_BLOB: {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, col));
      return Variant(Bytes(p, p + sqlite3_column_bytes(stmt, col)));
    }
    default:
      return Variant(ColumnText(stmt, col));
  }
}

std::optional<DateTime> StoredDate(const Variant& raw) {
  if (const auto* t = raw.AsTextPtr())
    return tsql::ParseStoredDate(*t);
  if (raw.AsIntPtr() || raw.AsFloatPtr())
    return DateTime::FromSerial(raw.ToFloat());
  return std::nullopt;
}

// Reads column `col` of the current row as the canonical kind of its field. A stored value that
// does not fit the declared type (SQLite keeps what it is given) is returned as it is stored.
Variant ReadValue(sqlite3_stmt* stmt, int col, FieldType type) {
  Variant raw = RawValue(stmt, col);
  if (raw.IsNull())
    return raw;
  switch (type) {
    case FieldType::kDate:
    case FieldType::kTime:
    case FieldType::kDateTime:
      if (auto d = StoredDate(raw))
        return *CoerceToField(type, Variant(*d));
      return raw;
    case FieldType::kBoolean:
      if (raw.AsIntPtr())
        return Variant(*raw.AsIntPtr() != 0);
      break;
    case FieldType::kBcd:
    case FieldType::kCurrency:
      if (const auto* t = raw.AsTextPtr()) {
        if (auto d = Decimal::Parse(*t))
          return Variant(*d);
        return raw;
      }
      break;
    case FieldType::kSmallInt:
    case FieldType::kInteger:
    case FieldType::kWord:
    case FieldType::kLargeInt:
    case FieldType::kAutoInc:
      // A stored fraction in a column typed whole is answered as stored, never cut.
      if (const auto* f = raw.AsFloatPtr();
          f && *f != static_cast<double>(static_cast<int64_t>(*f)))
        return raw;
      break;
    default:
      if (IsTextType(type) && !raw.AsTextPtr())
        return Variant(ColumnText(stmt, col));
      if (IsTextType(type) || type == FieldType::kBlob)
        return raw;
      break;
  }
  if (auto v = CoerceToField(type, raw))
    return std::move(*v);
  return raw;
}

class SqliteCursor : public RowCursor {
 public:
  // `inferred`: the declared types of the result's columns as the statement's text gives them
  // ("" where unknown), used for columns SQLite declares no type for (expressions).
  SqliteCursor(sqlite3* db, sqlite3_stmt* stmt, const std::vector<std::string>& inferred,
               std::string busy_what, bool* failed)
      : db_(db), stmt_(stmt), busy_what_(std::move(busy_what)), failed_(failed) {
    bool has_row = Step();
    const int n = sqlite3_column_count(stmt_);
    std::vector<FieldDef> defs;
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(stmt_, i);
      std::string col_name = name && *name ? name : "Column" + std::to_string(i + 1);
      const char* decl = sqlite3_column_decltype(stmt_, i);
      std::string declared = decl ? decl : "";
      if (declared.empty() && static_cast<size_t>(i) < inferred.size())
        declared = inferred[static_cast<size_t>(i)];
      auto f = FieldFromDeclaredType(col_name, declared);
      if (f && f->type == FieldType::kInteger && IsAutoIncrement(i))
        f->type = FieldType::kAutoInc;
      // A column whose type the text does not tell keeps each value as it is stored: a value is
      // never converted to a type guessed from another row.
      untyped_.push_back(!f);
      defs.push_back(f ? *f : FieldFromValue(col_name, stmt_, i, has_row));
    }
    // Repeated column names ("select a.x, b.x") keep their names; the later ones are reached
    // by position.
    for (auto& d : defs)
      fields_.Add(std::move(d), true);
    if (has_row)
      Load();
  }
  ~SqliteCursor() override { sqlite3_finalize(stmt_); }

  const Fields& fields() const override { return fields_; }
  const Variant& Value(size_t i) const override { return row_[i]; }
  bool Eof() const override { return eof_; }
  void Next() override {
    if (eof_)
      return;
    if (Step())
      Load();
  }

 private:
  // An identity column (INTEGER PRIMARY KEY AUTOINCREMENT) is numbered by the database, as
  // SQL Server's identity columns are, and is described the same way.
  bool IsAutoIncrement(int col) {
    const char* db_name = sqlite3_column_database_name(stmt_, col);
    const char* table = sqlite3_column_table_name(stmt_, col);
    const char* origin = sqlite3_column_origin_name(stmt_, col);
    if (!db_name || !table || !origin)
      return false;
    int autoinc = 0;
    if (sqlite3_table_column_metadata(db_, db_name, table, origin, nullptr, nullptr, nullptr,
                                      nullptr, &autoinc) != SQLITE_OK) {
      return false;
    }
    return autoinc != 0;
  }

  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
      return true;
    eof_ = true;
    if (rc != SQLITE_DONE) {
      *failed_ = true;
      ThrowLastError(db_, busy_what_);
    }
    return false;
  }
  void Load() {
    row_.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
      row_[i] = untyped_[i] ? RawValue(stmt_, static_cast<int>(i))
                            : ReadValue(stmt_, static_cast<int>(i), fields_[i].type);
    }
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::string busy_what_;
  bool* failed_;  // the connection's: a handle whose statement failed is not pooled
  Fields fields_;
  std::vector<bool> untyped_;
  std::vector<Variant> row_;
  bool eof_ = false;
};

// Finalizes a statement on every path unless released.
struct StmtGuard {
  sqlite3_stmt* stmt;
  ~StmtGuard() { sqlite3_finalize(stmt); }
  sqlite3_stmt* release() { return std::exchange(stmt, nullptr); }
};

}  // namespace

// The turn of this process's connections at one database file's write lock. SQLite's own wait
// for a busy lock polls it with sleeps of up to 100 ms, so with several writers waiting the lock
// sits free while all of them sleep, and a waiter can lose every poll to newcomers. The
// connections of this process therefore queue here, first come first served, and the next one
// is woken the moment the lock is let go; other processes still meet SQLite's wait.
class WriterTurn {
 public:
  // The turn of the file `file`, shared by every connection of it in this process.
  static std::shared_ptr<WriterTurn> Of(const FileIdentity& file) {
    static std::mutex mutex;
    static std::map<std::pair<dev_t, ino_t>, std::shared_ptr<WriterTurn>> turns;
    std::lock_guard lock(mutex);
    std::shared_ptr<WriterTurn>& turn = turns[{file.device, file.inode}];
    if (!turn)
      turn = std::make_shared<WriterTurn>();
    return turn;
  }

  // Waits for the turn until `deadline`; false when it did not come by then.
  bool Take(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!held_ && waiting_.empty()) {
      held_ = true;
      return true;
    }
    Waiter me;
    waiting_.push_back(&me);
    if (!me.handed.wait_until(lock, deadline, [&] { return me.granted; })) {
      waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &me));
      return false;
    }
    return true;
  }

  // Lets the turn go: it passes straight to the first in line, waking that one alone (the others
  // keep sleeping instead of all waking to find they are not first).
  void Give() {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      held_ = false;
      return;
    }
    Waiter* next = waiting_.front();
    waiting_.pop_front();
    next->granted = true;
    next->handed.notify_one();
  }

 private:
  struct Waiter {
    std::condition_variable handed;
    bool granted = false;
  };
  std::mutex mutex_;
  bool held_ = false;
  std::deque<Waiter*> waiting_;  // in arrival order; each lives on its waiting thread's stack
};

// A connection's turn at its file's write lock, given back when this goes (or on Release), unless
// kept for the transaction it opened (Keep).
class TurnHold {
 public:
  TurnHold() = default;
  TurnHold(TurnHold&& other) noexcept : turn_(std::exchange(other.turn_, nullptr)) {}
  TurnHold& operator=(TurnHold&& other) noexcept {
    Release();
    turn_ = std::exchange(other.turn_, nullptr);
    return *this;
  }
  ~TurnHold() { Release(); }

  // The turn of `file` taken, or an empty hold when it did not come by `deadline`.
  static TurnHold Take(const FileIdentity& file, std::chrono::steady_clock::time_point deadline) {
    std::shared_ptr<WriterTurn> turn = WriterTurn::Of(file);
    TurnHold hold;
    if (turn->Take(deadline))
      hold.turn_ = std::move(turn);
    return hold;
  }
  explicit operator bool() const { return turn_ != nullptr; }
  void Release() {
    if (turn_)
      std::exchange(turn_, nullptr)->Give();
  }
  std::shared_ptr<WriterTurn> Keep() { return std::exchange(turn_, nullptr); }

 private:
  std::shared_ptr<WriterTurn> turn_;
};

namespace {

// Runs SQLite's own statements (pragmas), bypassing the compatibility layer.
void ExecRaw(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw DbError(sqlite3_errmsg(db));
  }
}

// Sets the handle's query-only switch when it differs. Setting it, even to the value it has,
// expires every statement the handle compiled: the session's kept INSERT shapes and catalogue
// reads would compile again, triggers and all, on their next run, which for a posting is under
// the write lock.
void SetQueryOnly(sqlite3* db, bool on) {
  sqlite3_stmt* stmt = nullptr;
  std::optional<bool> now;
  if (sqlite3_prepare_v2(db, "PRAGMA query_only", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    now = sqlite3_column_int(stmt, 0) != 0;
  sqlite3_finalize(stmt);
  if (now != on)
    ExecRaw(db, on ? "PRAGMA query_only = 1" : "PRAGMA query_only = 0");
}

}  // namespace

struct SqliteConnection::Impl {
  static constexpr int kLockTimeoutError =
      1222;  // SQL Server's number for a lock wait past its bound
  std::unique_ptr<tsql::Session> session;
  // Set by SQLite whenever a transaction of the handle commits (also a statement's own, outside
  // a transaction): MakeDurable then syncs the log.
  bool committed = false;

  static int OnCommit(void* arg) {
    static_cast<Impl*>(arg)->committed = true;
    return 0;  // the commit goes on
  }

  // The log's length after the handle's last commit (with group commit, which copies the log
  // into the database file itself, after the write lock is let go: see MakeDurable).
  int log_pages = 0;

  static int OnLog(void* arg, sqlite3*, const char*, int pages) {
    static_cast<Impl*>(arg)->log_pages = pages;
    return SQLITE_OK;
  }

  // The result types the statement's text gives its columns, computed only when SQLite leaves
  // a column without a declared type (an expression).
  std::vector<std::string> ResultTypes(sqlite3_stmt* stmt) const {
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
      if (!sqlite3_column_decltype(stmt, i))
        return session->ResultTypes();
    }
    return {};
  }

  // Runs every statement of a batch but the last one that returns rows, which is returned
  // prepared (nullptr when there is none).
  sqlite3_stmt* Prepare(std::string_view sql, const std::string& busy_what) {
    try {
      return session->Prepare(sql);
    } catch (const tsql::TsqlError& e) {
      if (e.number() == kLockTimeoutError)
        throw DbError(kDatabaseBusy + busy_what);
      throw DbError(e.what());
    }
  }
};

SqliteConnection::SqliteConnection(ConnectionParams params)
    : Connection(std::move(params)), impl_(std::make_unique<Impl>()) {}

SqliteConnection::~SqliteConnection() { Close(); }

std::string SqliteConnection::Folder() const {
  std::string folder = params_.server.substr(std::string_view("sqlite:").size());
  std::filesystem::path p(folder);
  if (p.is_relative())
    p = std::filesystem::path(HomeFolder()) / p;
  return p.lexically_normal().string();
}

bool SqliteConnection::ServerOnly() const {
  return params_.database.empty() || EqualsIgnoreCase(params_.database, "master");
}

std::string SqliteConnection::FilePath() const {
  if (ServerOnly())
    return ":memory:";
  return (std::filesystem::path(Folder()) / (params_.database + ".db")).string();
}

template <typename Fn>
auto SqliteConnection::Noting(Fn&& work) -> decltype(work()) {
  try {
    return work();
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void SqliteConnection::ApplySettings() {
  impl_->committed = false;
  sqlite3_commit_hook(db_, &Impl::OnCommit, impl_.get());
  // This takes the place of SQLite's automatic checkpoint, which would run inside the commit.
  if (group_commit_)
    sqlite3_wal_hook(db_, &Impl::OnLog, impl_.get());
  // A writer waits for another's write lock a bounded time, far below the statement timeout:
  // a posting stuck behind a long one fails with a clear error instead of hanging its device.
  sqlite3_busy_timeout(db_, LockWaitSeconds() * 1000);
  SetQueryOnly(db_, params_.read_only);
}

void SqliteConnection::Open() {
  Close();
  std::string path = FilePath();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (params_.create_if_missing)
    flags |= SQLITE_OPEN_CREATE;
  if (ServerOnly()) {
    // The folder stands for the server: connecting to a server that is not there fails, as
    // SQL Server's own "master" would, instead of giving an empty database anyway.
    std::error_code ec;
    if (!std::filesystem::is_directory(Folder(), ec))
      throw DbError("SQL Server does not exist or access denied: " + Folder());
    flags |= SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY;
  } else if (!params_.create_if_missing && !std::filesystem::exists(path)) {
    throw DbError("Cannot open database \"" + params_.database +
                  "\" requested by the login. The login failed.");
  }
  if (!ServerOnly() && ConnectionPoolSize() > 0) {
    if (auto h = SqlitePool::Instance().Take(path)) {
      db_ = h->db;
      impl_->session = std::move(h->session);
      file_ = h->file;
      group_commit_ = h->group_commit;
      try {
        ApplySettings();
      } catch (...) {
        failed_ = true;
        Close();
        throw;
      }
      return;
    }
  }
  // Every connection thread allocates as it steps its statements; with SQLite's memory statistics
  // on, each allocation takes one process-wide lock and concurrent downloads queue on it. Nothing
  // reads those statistics. (Effective only before the library's first use, which is this.)
  static std::once_flag no_memory_statistics;
  std::call_once(no_memory_statistics, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw DbError(msg + ": " + path);
  }
  db_ = db;
  file_ = IdentityOf(path).value_or(FileIdentity{});
  try {
    sqlite3_extended_result_codes(db_, 0);
    // The lock wait holds from the first statement: the journal switch and the session's
    // catalogue reads below meet other connections' locks too, and without a wait a busy
    // moment fails the open at once.
    sqlite3_busy_timeout(db_, LockWaitSeconds() * 1000);
    ExecRaw(db_, "PRAGMA foreign_keys = ON");
    if (!ServerOnly()) {
      ExecRaw(db_, "PRAGMA journal_mode = WAL");
      // Commits write the log without waiting for the disk, under the write lock; MakeDurable
      // waits for it after the lock is let go, before the commit is reported done.
      group_commit_ = tsql::UseGroupCommit(db_);
    }
    impl_->session = std::make_unique<tsql::Session>(db_, Folder(), params_.database);
    ApplySettings();
  } catch (...) {
    failed_ = true;
    Close();
    throw;
  }
}

void SqliteConnection::Close() {
  if (!db_)
    return;
  const bool transaction_open = !sqlite3_get_autocommit(db_);
  bool kept = false;
  try {
    kept = transaction_open && began_ && RollbackKeepingIdentities();
  } catch (...) {
  }
  if (!kept && !sqlite3_get_autocommit(db_))
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  EndTransaction();
  try {
    MakeDurable();
  } catch (...) {
    failed_ = true;
  }
  sqlite3_commit_hook(db_, nullptr, nullptr);
  if (group_commit_)
    sqlite3_wal_hook(db_, nullptr, nullptr);
  // Only a clean handle serves another connection: a request that left a transaction open, or
  // whose statement failed, ended in a state nobody checked.
  bool reuse = !failed_ && !transaction_open && !ServerOnly() && ConnectionPoolSize() > 0 &&
               impl_->session && file_.inode != 0;
  if (reuse) {
    try {
      SetQueryOnly(db_, false);  // the reset drops # tables and may store identity values
      impl_->session->ResetForReuse();
      SqlitePool::Instance().Give(FilePath(),
                                  PooledHandle{db_, std::move(impl_->session), file_, group_commit_,
                                               std::chrono::steady_clock::now()});
    } catch (...) {
      reuse = false;
    }
  }
  if (!reuse) {
    impl_->session.reset();
    sqlite3_close_v2(db_);
  }
  db_ = nullptr;
  began_ = false;
  failed_ = false;
  group_commit_ = false;
  file_ = {};
}

namespace {

// Whether a statement text begins with INSERT, UPDATE or DELETE: it takes the write lock however
// many rows it changes.
bool BeginsWithWrite(std::string_view sql) {
  const std::string_view word = LeadingWord(sql);
  return EqualsIgnoreCase(word, "insert") || EqualsIgnoreCase(word, "update") ||
         EqualsIgnoreCase(word, "delete");
}

}  // namespace

int64_t SqliteConnection::DoExecute(std::string_view sql) {
  if (!db_)
    throw DbError("La conexión no está abierta");
  return Noting([&] {
    RefuseAfterLostTransaction();
    // A write outside a transaction commits by itself; it takes its turn at the write lock with
    // this process's transactions, instead of polling for the lock with sleeps while they pass
    // it from one to the next (a device's activity mark would wait behind every posting).
    TurnHold turn;
    if (!InTransaction() && file_.inode != 0 && BeginsWithWrite(sql)) {
      turn = TurnHold::Take(
          file_, std::chrono::steady_clock::now() + std::chrono::seconds(LockWaitSeconds()));
      if (!turn)
        throw DbError(kDatabaseBusy + BusyWhat());
    }
    sqlite3_stmt* stmt = impl_->Prepare(sql, BusyWhat());
    if (stmt) {
      StmtGuard g{stmt};
      int rc;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE)
        ThrowLastError(db_, BusyWhat());
    }
    const int64_t changes = impl_->session->changes();
    turn.Release();
    MakeDurable();
    return changes;
  });
}

std::unique_ptr<RowCursor> SqliteConnection::DoRun(std::string_view sql) {
  if (!db_)
    throw DbError("La conexión no está abierta");
  return Noting([&]() -> std::unique_ptr<RowCursor> {
    RefuseAfterLostTransaction();
    sqlite3_stmt* stmt = impl_->Prepare(sql, BusyWhat());
    StmtGuard g{stmt};
    MakeDurable();  // the statements of the batch before the one returned
    if (!stmt)
      return nullptr;
    auto cursor =
        std::make_unique<SqliteCursor>(db_, stmt, impl_->ResultTypes(stmt), BusyWhat(), &failed_);
    g.release();
    return cursor;
  });
}

void SqliteConnection::DoBeginTransaction() {
  if (!db_)
    throw DbError("La conexión no está abierta");
  if (InTransaction())
    throw DbError("Ya hay una transacción abierta en la conexión");
  // This process's connections of the file take the write lock in turn; the lock wait bound
  // covers the wait for the turn and for the lock together.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(LockWaitSeconds());
  TurnHold turn;
  if (file_.inode != 0) {
    turn = TurnHold::Take(file_, deadline);
    if (!turn) {
      failed_ = true;
      throw DbError(kDatabaseBusy + BusyWhat());
    }
  }
  if (turn) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    sqlite3_busy_timeout(db_, static_cast<int>(std::max<int64_t>(left.count(), 1)));
  }
  // IMMEDIATE takes the write lock now (waiting up to the busy timeout), so the series row read
  // that follows cannot be read by another writer before this transaction ends.
  const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (turn)
    sqlite3_busy_timeout(db_, LockWaitSeconds() * 1000);
  if (rc != SQLITE_OK) {
    failed_ = true;
    ThrowLastError(db_, BusyWhat());
  }
  // The point a rollback returns to while it keeps the lock (RollbackKeepingIdentities).
  if (sqlite3_exec(db_, "SAVEPOINT mg_transaccion", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw DbError(msg);
  }
  began_ = true;
  turn_ = turn.Keep();
}

void SqliteConnection::EndTransaction() {
  began_ = false;
  if (turn_)
    std::exchange(turn_, nullptr)->Give();
}

void SqliteConnection::MakeDurable() {
  if (!db_ || !sqlite3_get_autocommit(db_))
    return;  // still inside a transaction: its commit comes later
  try {
    if (std::exchange(impl_->committed, false) && group_commit_)
      tsql::SyncCommits(db_, FilePath());
    if (group_commit_ && impl_->log_pages >= tsql::kCheckpointPages) {
      impl_->log_pages = 0;
      tsql::CheckpointLog(db_, FilePath());
    }
    if (impl_->session)
      impl_->session->SyncCounters();
  } catch (const tsql::TsqlError& e) {
    failed_ = true;
    throw DbError(e.what());
  }
}

void SqliteConnection::DoCommit() {
  if (!db_)
    throw DbError("La conexión no está abierta");
  if (!InTransaction())
    throw DbError("No hay una transacción abierta en la conexión");
  if (!TransactionAlive()) {
    // SQLite rolled it back by itself (full disk, I/O error, no memory): what ran after that
    // ran on its own and must not pass for the document's commit.
    EndTransaction();
    failed_ = true;
    throw DbError(kTransactionEnded);
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    failed_ = true;
    ThrowLastError(db_, BusyWhat());
  }
  EndTransaction();
  // The write lock is free again; the commit is reported done once it is on disk.
  MakeDurable();
}

void SqliteConnection::DoRollback() {
  if (!db_)
    throw DbError("La conexión no está abierta");
  if (!InTransaction())
    throw DbError("No hay una transacción abierta en la conexión");
  const bool own = began_;
  began_ = false;
  // The turn goes back once the lock is let go, however the rollback ends.
  struct End {
    SqliteConnection* conn;
    ~End() { conn->EndTransaction(); }
  } end{this};
  if (!TransactionAlive())
    return;  // already undone by the database
  if (own && RollbackKeepingIdentities())
    return;
  if (sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw DbError(sqlite3_errmsg(db_));
  }
}

bool SqliteConnection::RollbackKeepingIdentities() {
  if (!impl_->session || !impl_->session->IdentitiesUndone())
    return false;
  // Everything the transaction wrote is undone, then the identity values it used up are written
  // and committed alone, without letting the write lock go in between: no other writer can take
  // one of those values meanwhile.
  if (sqlite3_exec(db_, "ROLLBACK TO mg_transaccion", nullptr, nullptr, nullptr) != SQLITE_OK)
    return false;
  try {
    impl_->session->StoreIdentities();
  } catch (const tsql::TsqlError&) {
    return false;  // the plain rollback follows; the values are written before the next insert
  }
  return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteConnection::InTransaction() const {
  return db_ && (began_ || !sqlite3_get_autocommit(db_));
}

void SqliteConnection::RefuseAfterLostTransaction() const {
  // SQLite rolled the transaction back by itself; a statement now would run and commit alone.
  if (began_ && sqlite3_get_autocommit(db_))
    throw DbError(kTransactionEndedStatement);
}

int SqliteConnection::LockWaitSeconds() const {
  return params_.lock_wait_seconds > 0 ? params_.lock_wait_seconds : DefaultLockWaitSeconds();
}

std::string SqliteConnection::BusyWhat() const {
  return "el bloqueo de escritura de la base " +
         (params_.database.empty() ? std::string("en memoria") : params_.database) +
         ", tras esperarlo " + std::to_string(LockWaitSeconds()) + " s";
}

bool SqliteConnection::TransactionAlive() { return db_ && !sqlite3_get_autocommit(db_); }

}  // namespace mg::db

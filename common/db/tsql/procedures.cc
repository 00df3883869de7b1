/*
 * Hands out ids for named counters from a separate SQLite file through a connection kept by the
 * IdCounters instance. Open connects once on first use, sets WAL mode and a busy timeout and
 * creates the counter table; Reserve then reads a key's last value and writes its new one inside a
 * single BEGIN IMMEDIATE transaction, using two statements compiled on first use and kept until
 * destruction. Sync pushes committed reservations to disk when group commit is on. With an empty
 * path, Reserve works on the memory_ map and never touches a file.
 */
#include "common/db/tsql/procedures.h"

#include <sqlite3.h>

#include <algorithm>

#include "common/db/tsql/session.h"
#include "common/db/tsql/text.h"
#include "common/db/tsql/wal_sync.h"

namespace mg::tsql {
namespace {

// 600000 ms is ten minutes, the time a reservation waits on another writer's lock before SQLite
// reports the file busy.
constexpr int kBusyTimeoutMs = 600'000;

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    throw TsqlError("No se pudo reservar el identificador: " + msg);
  }
}

}  // namespace

IdCounters::IdCounters(std::string path) : path_(std::move(path)) {}

IdCounters::~IdCounters() {
  sqlite3_finalize(read_);
  sqlite3_finalize(write_);
  if (db_)
    sqlite3_close_v2(db_);
}

void IdCounters::Fail(sqlite3_stmt* stmt) {
  std::string msg = sqlite3_errmsg(db_);
  // Resetting before the throw lets the kept statement run again on the next Reserve.
  sqlite3_reset(stmt);
  throw TsqlError("No se pudo reservar el identificador: " + msg);
}

// The two statements of a reservation, compiled once for the file's life.
sqlite3_stmt* IdCounters::Kept(sqlite3_stmt*& stmt, const char* sql) {
  // A statement is prepared only while its slot is null. On failure the slot goes back to null, so
  // the next call tries again.
  if (!stmt && sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    stmt = nullptr;
    throw TsqlError("No se pudo reservar el identificador: " + msg);
  }
  return stmt;
}

void IdCounters::Open() {
  if (db_)
    return;
  // A failed open can still leave a handle, which is closed here; a null handle is reported as out
  // of memory.
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "sin memoria";
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw TsqlError("No se pudo abrir el archivo de identificadores " + path_ + ": " + msg);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  Exec(db_, "PRAGMA journal_mode = WAL");
  // The value decides whether a successful Reserve leaves work for Sync.
  group_commit_ = UseGroupCommit(db_);
  Exec(
      db_,
      "CREATE TABLE IF NOT EXISTS mg_id_counter (clave TEXT PRIMARY KEY, ultimo INTEGER NOT NULL)");
}

void IdCounters::Sync() {
  if (!unsynced_)
    return;
  SyncCommits(db_, path_);
  unsynced_ = false;
}

int64_t IdCounters::Reserve(const std::string& key, int64_t current_max, int64_t count) {
  // A count below 1 still reserves one value.
  count = std::max<int64_t>(count, 1);
  // Keys are upper-cased, so 'sba04' and 'SBA04' share one counter.
  const std::string k = UpperText(key);
  if (path_.empty()) {
    // Example: a new key reads 0 from the map, so with current_max 5 and count 1 first is 6 and 6
    // is stored; a second call with 5 gives 7.
    int64_t first = std::max(memory_[k], current_max) + 1;
    memory_[k] = first + count - 1;
    return first;
  }
  Open();
  // The write lock is taken before the read, so two connections cannot both read the same last
  // value and hand it out twice.
  Exec(db_, "BEGIN IMMEDIATE");
  try {
    sqlite3_stmt* read = Kept(read_, "SELECT ultimo FROM mg_id_counter WHERE clave = ?1");
    sqlite3_bind_text(read, 1, k.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(read);
    // A key with no row counts as 0, so the first value then depends on current_max alone.
    const int64_t last = rc == SQLITE_ROW ? sqlite3_column_int64(read, 0) : 0;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      Fail(read);
    sqlite3_reset(read);
    // Example: last 7, current_max 50 and count 3 give first 51 and store 53, so the next
    // reservation starts at 54.
    int64_t first = std::max(last, current_max) + 1;
    sqlite3_stmt* write = Kept(write_,
                               "INSERT INTO mg_id_counter (clave, ultimo) VALUES (?1, ?2) "
                               "ON CONFLICT (clave) DO UPDATE SET ultimo = excluded.ultimo");
    sqlite3_bind_text(write, 1, k.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(write, 2, first + count - 1);
    if (sqlite3_step(write) != SQLITE_DONE)
      Fail(write);
    sqlite3_reset(write);
    Exec(db_, "COMMIT");
    unsynced_ = group_commit_;
    return first;
  } catch (...) {
    // The rollback's own result is ignored so that the original error is what propagates.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace mg::tsql

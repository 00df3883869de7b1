#include "common/db/tsql/wal_sync.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "common/db/tsql/session.h"
#include "common/db/tsql/text.h"

namespace mg::tsql {
namespace {

// The commits of one database file waiting for its log to reach the disk.
struct LogState {
  std::mutex mutex;
  std::condition_variable synced_cv;
  uint64_t arrived = 0;        // commits that asked to be made durable, numbered in arrival order
  uint64_t synced = 0;         // commits up to this number are on disk
  bool syncing = false;        // a thread is syncing the log now
  bool checkpointing = false;  // a thread is copying the log into the database file now
};

std::shared_ptr<LogState> StateOf(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<LogState>> states;
  std::lock_guard lock(mutex);
  std::shared_ptr<LogState>& state = states[path];
  if (!state)
    state = std::make_shared<LogState>();
  return state;
}

// Syncs the write-ahead log `db` writes to. Every handle of one file writes to the same log file,
// and a sync of it takes everything written to it so far, by any handle.
int SyncLog(sqlite3* db) {
  sqlite3_mutex* mutex = sqlite3_db_mutex(db);
  sqlite3_mutex_enter(mutex);
  sqlite3_file* log = nullptr;
  int rc = sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
  // A handle that has not opened the log has written nothing to it.
  if (rc == SQLITE_OK && log && log->pMethods)
    rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
  sqlite3_mutex_leave(mutex);
  return rc;
}

std::string PragmaText(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string value;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    value = text ? text : "";
  }
  sqlite3_finalize(stmt);
  return value;
}

}  // namespace

bool UseGroupCommit(sqlite3* db) {
  if (LowerText(PragmaText(db, "PRAGMA main.journal_mode")) != "wal")
    return false;
  return sqlite3_exec(db, "PRAGMA main.synchronous = NORMAL", nullptr, nullptr, nullptr) ==
             SQLITE_OK &&
         PragmaText(db, "PRAGMA main.synchronous") == "1";
}

void SyncCommits(sqlite3* db, const std::string& path) {
  std::shared_ptr<LogState> state = StateOf(path);
  std::unique_lock lock(state->mutex);
  const uint64_t mine = ++state->arrived;
  while (state->synced < mine) {
    if (state->syncing) {
      state->synced_cv.wait(lock);
      continue;
    }
    // Every commit that has arrived so far ended before this sync starts: it covers them all.
    state->syncing = true;
    const uint64_t covers = state->arrived;
    lock.unlock();
    const int rc = SyncLog(db);
    lock.lock();
    state->syncing = false;
    if (rc == SQLITE_OK)
      state->synced = std::max(state->synced, covers);
    state->synced_cv.notify_all();
    if (rc != SQLITE_OK) {
      throw TsqlError("No se pudo asegurar en disco lo confirmado en " + path + ": " +
                      sqlite3_errstr(rc));
    }
  }
}

void CheckpointLog(sqlite3* db, const std::string& path) {
  std::shared_ptr<LogState> state = StateOf(path);
  {
    std::lock_guard lock(state->mutex);
    if (state->checkpointing)
      return;
    state->checkpointing = true;
  }
  sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  std::lock_guard lock(state->mutex);
  state->checkpointing = false;
}

}  // namespace mg::tsql

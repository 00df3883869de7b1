#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace mg::tsql {
class Session;
}

namespace mg::db {

// Which file a handle has open: a file replaced (a copy moved over it) or deleted and created
// again is another file, even under the same path.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` now; nullopt when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// An open stand-in handle with its T-SQL session (functions, collations and catalogue views
// registered), ready for another connection of the same database file.
struct PooledHandle {
  sqlite3* db = nullptr;
  std::unique_ptr<tsql::Session> session;
  FileIdentity file;
  bool group_commit = false;  // WAL with synchronous = NORMAL: commits are synced after the fact
  std::chrono::steady_clock::time_point idle_since;
};

// Closes a handle and its session (the session first). Never raises.
void CloseHandle(PooledHandle& h);

// The process-wide reserve of idle stand-in handles, per database file. SqliteConnection takes
// one when it opens and gives it back when it closes, only clean (no transaction, no # table, no
// attached database, no error on it): opening a database (and parsing its whole schema) is most
// of the cost of a small request. A handle is handed out only while its file is still the one it
// opened; there is no bound on open handles (an empty reserve opens a new one), so nothing ever
// waits for the pool. Idle handles are closed after the idle time by the reserve sweeper
// (reserve_sweeper.h), also when no connection comes by. Sized by SetConnectionPool
// (connection.h); off by default. Thread-safe.
class SqlitePool {
 public:
  static SqlitePool& Instance();

  // An idle handle of the file at `path`, still on the same file; nullopt when there is none
  // (handles of a replaced or deleted file are closed on the way).
  std::optional<PooledHandle> Take(const std::string& path);
  // Keeps a clean handle for the next connection of `path`, or closes it when the pool is off or
  // that file already has its share of idle handles.
  void Give(const std::string& path, PooledHandle h);
  // Closes every idle handle (settings changed, tests).
  void Clear();
  // Closes the handles idle for longer than the idle time; returns the idle handles left.
  size_t CloseExpired();
  // Idle handles held now, over all files (tests).
  size_t IdleCount();

 private:
  // Moves the handles idle for longer than the idle time into `out` (closed outside the lock).
  void TakeExpired(std::chrono::steady_clock::time_point now, std::vector<PooledHandle>& out);

  std::mutex mutex_;
  std::map<std::string, std::vector<PooledHandle>> idle_;
};

}  // namespace mg::db

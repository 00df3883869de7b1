/*
 * Keeps idle SQLite handles per file path in one process-wide map behind a mutex, so connections
 * can reuse an open handle instead of opening the file again. Take hands back a handle only when
 * the file at the path still has the device and inode recorded in that handle. Give stores a
 * handle only while the path holds fewer than the configured number of idle handles. Every entry
 * point first pulls out the handles that have idled past the configured time. All closing happens
 * after the lock is released, and Give wakes the reserve sweeper whenever it kept a handle.
 */
#include "common/db/sqlite_pool.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "common/db/connection.h"
#include "common/db/reserve_sweeper.h"
#include "common/db/tsql/session.h"

namespace mg::db {

// Uses stat's device and inode. Any stat failure, such as a missing file, gives nullopt, which
// Take treats as matching no handle.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

void CloseHandle(PooledHandle& h) {
  h.session.reset();
  if (h.db)
    sqlite3_close_v2(h.db);
  // Nulling db makes a second call on the same handle close nothing twice.
  h.db = nullptr;
}

SqlitePool& SqlitePool::Instance() {
  // Never destroyed: connections may close on other threads while the process exits.
  static SqlitePool* pool = new SqlitePool;
  return *pool;
}

void SqlitePool::TakeExpired(std::chrono::steady_clock::time_point now,
                             std::vector<PooledHandle>& out) {
  // The idle time is read on every call, so a changed setting applies at the next sweep. With 60
  // s, a handle stored at t=0 is moved out by any call made at t=60 s or later.
  const auto idle = std::chrono::seconds(ConnectionPoolIdleSeconds());
  for (auto it = idle_.begin(); it != idle_.end();) {
    auto& handles = it->second;
    for (auto h = handles.begin(); h != handles.end();) {
      if (now - h->idle_since >= idle) {
        out.push_back(std::move(*h));
        h = handles.erase(h);
      } else {
        ++h;
      }
    }
    // Paths whose vector has emptied are erased, so idle_ never keeps empty entries.
    it = handles.empty() ? idle_.erase(it) : std::next(it);
  }
}

std::optional<PooledHandle> SqlitePool::Take(const std::string& path) {
  std::vector<PooledHandle> to_close;
  std::optional<PooledHandle> found;
  // stat runs before the lock is taken, which keeps a file-system call out of the critical
  // section.
  const std::optional<FileIdentity> now_file = IdentityOf(path);
  {
    std::lock_guard lock(mutex_);
    TakeExpired(std::chrono::steady_clock::now(), to_close);
    auto it = idle_.find(path);
    if (it != idle_.end()) {
      auto& handles = it->second;
      // Handles are tried newest first, from the back. Each stale one is set aside for closing and
      // the loop continues, so a single call can drop every handle of a replaced file and still
      // return nullopt.
      while (!handles.empty() && !found) {
        PooledHandle h = std::move(handles.back());
        handles.pop_back();
        // A handle of the file that was there before must never read it silently.
        if (now_file && h.file == *now_file)
          found = std::move(h);
        else
          to_close.push_back(std::move(h));
      }
      if (handles.empty())
        idle_.erase(it);
    }
  }
  for (auto& h : to_close)
    CloseHandle(h);
  return found;
}

void SqlitePool::Give(const std::string& path, PooledHandle h) {
  std::vector<PooledHandle> to_close;
  const int per_database = ConnectionPoolSize();
  bool kept = false;
  {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    TakeExpired(now, to_close);
    auto& handles = idle_[path];
    // A size of 0 or less means the pool is off and the handle is closed. With size 2 and two
    // handles already idle for the path, a third is closed.
    if (per_database > 0 && handles.size() < static_cast<size_t>(per_database)) {
      h.idle_since = now;
      handles.push_back(std::move(h));
      kept = true;
    } else {
      to_close.push_back(std::move(h));
    }
    // idle_[path] created the entry even when nothing was stored; erasing it keeps the map free of
    // empty vectors.
    if (handles.empty())
      idle_.erase(path);
  }
  for (auto& c : to_close)
    CloseHandle(c);
  // The sweeper is woken only once a handle is actually stored, so it can close that handle after
  // the idle time even if no further Take or Give comes.
  if (kept)
    WakeReserveSweeper();
}

size_t SqlitePool::CloseExpired() {
  std::vector<PooledHandle> to_close;
  size_t left = 0;
  {
    std::lock_guard lock(mutex_);
    TakeExpired(std::chrono::steady_clock::now(), to_close);
    // The remaining handles are counted under the same lock that removed the expired ones, so the
    // result matches the map at that moment.
    for (const auto& [path, handles] : idle_)
      left += handles.size();
  }
  for (auto& h : to_close)
    CloseHandle(h);
  return left;
}

void SqlitePool::Clear() {
  std::map<std::string, std::vector<PooledHandle>> all;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties idle_ under the lock; the slow closes then run unlocked on the moved-out
    // handles.
    all.swap(idle_);
  }
  for (auto& [path, handles] : all) {
    for (auto& h : handles)
      CloseHandle(h);
  }
}

size_t SqlitePool::IdleCount() {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& [path, handles] : idle_)
    n += handles.size();
  return n;
}

}  // namespace mg::db

#pragma once

#include <cstdint>
#include <map>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace mg::tsql {

// Id counters of the stand-in procedures. They live in a file of their own, written by a
// connection of their own, so a value handed out stays consumed when the caller's transaction
// rolls back, and concurrent callers (other connections, other processes) never get the same
// value: each reservation is one short write transaction on that file. The file is in WAL mode
// and a reservation does not wait for the disk: the caller makes its reservations durable with
// Sync once its own transaction has ended (the next value never goes below the column's highest
// stored value, so a reservation a power cut takes back never repeats a stored id). With an empty
// path the counters live in memory (for in-memory databases). One instance per session; not
// thread-safe.
class IdCounters {
 public:
  explicit IdCounters(std::string path);
  ~IdCounters();
  IdCounters(const IdCounters&) = delete;
  IdCounters& operator=(const IdCounters&) = delete;

  // Reserves `count` values for `key` and returns the first: max(last handed out, current_max)
  // + 1. Raises TsqlError when the counter file cannot be written.
  int64_t Reserve(const std::string& key, int64_t current_max, int64_t count);
  // Returns once the reservations made so far are on disk (one sync for any number of them,
  // shared with other connections syncing the file at the same moment). Raises TsqlError when
  // the file cannot be synced.
  void Sync();

 private:
  void Open();
  sqlite3_stmt* Kept(sqlite3_stmt*& stmt, const char* sql);
  [[noreturn]] void Fail(sqlite3_stmt* stmt);
  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* read_ = nullptr;   // the last value of a key
  sqlite3_stmt* write_ = nullptr;  // its new last value
  bool group_commit_ = false;      // reservations wait for the disk in Sync, not in Reserve
  bool unsynced_ = false;          // a reservation since the last Sync
  std::map<std::string, int64_t> memory_;
};

}  // namespace mg::tsql

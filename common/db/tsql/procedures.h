#pragma once

#include <cstdint>
#include <map>
#include <string>

struct sqlite3;

namespace mg::tsql {

// Id counters of the stand-in procedures. They live in a file of their own, written by a
// connection of their own, so a value handed out stays consumed when the caller's transaction
// rolls back, and concurrent callers (other connections, other processes) never get the same
// value: each reservation is one short write transaction on that file. With an empty path the
// counters live in memory (for in-memory databases). One instance per session; not thread-safe.
class IdCounters {
 public:
  explicit IdCounters(std::string path);
  ~IdCounters();
  IdCounters(const IdCounters&) = delete;
  IdCounters& operator=(const IdCounters&) = delete;

  // Reserves `count` values for `key` and returns the first: max(last handed out, current_max)
  // + 1. Raises TsqlError when the counter file cannot be written.
  int64_t Reserve(const std::string& key, int64_t current_max, int64_t count);

 private:
  void Open();
  std::string path_;
  sqlite3* db_ = nullptr;
  std::map<std::string, int64_t> memory_;
};

}  // namespace mg::tsql

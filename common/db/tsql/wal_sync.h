#pragma once

#include <string>

struct sqlite3;

namespace mg::tsql {

// Durable commits without holding the write lock while the disk works.
//
// A database in WAL mode with `synchronous = NORMAL` commits by appending its pages to the
// write-ahead log and releasing the write lock; nothing waits for the disk. SyncCommits then
// brings the log to disk before the caller reports the commit as done, so a commit that returned
// survives a power cut as it would with `synchronous = FULL`. The log only grows at its end and
// recovery keeps its longest valid beginning, so commits reach the disk in the order they were
// made: a later commit never survives without an earlier one.
//
// Commits of one file that end while a sync of it is running wait for the next one, which covers
// all of them together. With many writers, one sync serves many commits (a group commit), and
// the next writer works meanwhile instead of waiting behind the disk.

// Whether `db`'s main database is in WAL mode with synchronous = NORMAL, the mode SyncCommits
// serves. Switches it to that mode when its journal is (or can become) WAL; otherwise leaves it
// as it is and returns false (its commits then wait for the disk themselves).
bool UseGroupCommit(sqlite3* db);

// Returns once every commit made on the main database of `db` (whose file is `path`, the key the
// commits of all connections of one file share) before the call is on disk. Raises TsqlError
// when the log cannot be synced. Thread-safe; `db` is the caller's own handle, used by no other
// thread meanwhile.
void SyncCommits(sqlite3* db, const std::string& path);

// The log's length, in pages, past which a connection copies it into the database file once its
// commit is done (SQLite's own default).
inline constexpr int kCheckpointPages = 1000;

// Copies what the log holds into the database file as far as no reader still needs it (a passive
// checkpoint), unless another connection of this process is already doing it. A connection with
// group commit calls it after its commit, once it has let the write lock go: SQLite's automatic
// checkpoint runs inside the commit itself, so every other writer of the process waited behind
// its two syncs. Failures are left to the next call (what the log holds is already safe).
void CheckpointLog(sqlite3* db, const std::string& path);

}  // namespace mg::tsql

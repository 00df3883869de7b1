#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mg::tsql {

// A statement the compatibility layer cannot translate or that failed while it ran. The message
// reads like the one SQL Server gives for the same fault ("Invalid object name 'x'.", "Incorrect
// syntax near 'x'.") or, for a construct the embedded database cannot emulate, names that
// construct. number() is the matching SQL Server error number when there is one, else 0.
class TsqlError : public std::runtime_error {
 public:
  explicit TsqlError(const std::string& message, int number = 0)
      : std::runtime_error(message), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

class SchemaLookup;

// What the translation needs to know about the connection.
struct TranslateOptions {
  // Name of the connection's own database: a three-part name "[name].dbo.x" that names it reads
  // the main database; any other database name is reached as an attached file.
  std::string database_name;
  // The declared columns of the tables (the session's own): with it, divisions of decimals and
  // their conversions to text follow their SQL Server types. nullptr: a pure translation, where
  // "/" is SQLite's.
  SchemaLookup* schema = nullptr;
};

// Translates a T-SQL batch into the SQLite text the session would run, one statement per line
// (control flow and procedure calls appear as "-- " comment lines). Pure and thread-safe: it
// touches no database and never crashes on any input; a statement it cannot translate raises
// TsqlError naming the construct. Meant for tests, diagnostics and fuzzing.
std::string Translate(std::string_view tsql, const TranslateOptions& options = {});

// Reads a value stored in a date column: the canonical "YYYYMMDD HH:nn:ss[.zzz]" form the layer
// writes, and also "YYYYMMDD", ISO "YYYY-MM-DD[ HH:nn[:ss[.zzz]]]" and "dd/mm/yyyy". nullopt when
// the text is none of these (or names an impossible date).
std::optional<DateTime> ParseStoredDate(std::string_view text);

// The canonical stored text of a date-time: "YYYYMMDD HH:nn:ss", with ".zzz" only when the
// milliseconds are not zero. Binary order of these texts is date order.
std::string FormatStoredDate(DateTime value);

// The T-SQL compatibility layer bound to one open SQLite connection.
//
// On construction it registers on `db` the functions (getdate, isnumeric, T-SQL LIKE, date
// conversions, + and -...) and the collations (MG_CI_AS for text, MG_DATE for dates, and those
// COLLATE clauses map SQL Server names to), and switches off SQLite's reading of an unknown "x" as
// the text 'x'. It creates the catalogue views (sysobjects, sys.tables, sys.columns,
// information_schema.columns...) as TEMP views when a statement needs them.
// Other database files of `folder` (<folder>/<name>.db) are attached on demand when a statement
// names them with a three-part name. The stand-in procedures keep their id counters in
// <folder>/<database_name>.ids, a file written outside the caller's transaction.
//
// The session does not own `db`; it must be destroyed before the handle is closed. Like the
// handle it is bound to, a session belongs to one thread at a time.
class Session {
 public:
  Session(sqlite3* db, std::string folder, std::string database_name);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Translates and runs a T-SQL batch (GO separators, several statements, IF [NOT] EXISTS (...)
  // with BEGIN ... END and ELSE, ignored SET options, exec of the stand-in procedures, DDL).
  // Every statement but the last one runs to completion here, its rows discarded (SET options and
  // PRINT after the last statement do not count). When the last statement returns rows it is
  // returned prepared and not yet stepped: the caller steps and finalizes it. Otherwise the last
  // statement is run too and the result is nullptr (sqlite3_changes() then reports its rows).
  // Raises TsqlError on a statement that cannot be translated or that fails; statements that ran
  // before the failing one keep their effect (the caller's transaction decides their fate).
  sqlite3_stmt* Prepare(std::string_view tsql);

  // Rows changed by the last INSERT, UPDATE or DELETE of the batch the last Prepare ran (not by
  // triggers); 0 when it ran none. A statement returned prepared counts once the caller has
  // stepped it to its end.
  int64_t changes() const;

  // The declared types SQL Server would give the result columns of the statement the last
  // Prepare returned ("decimal(38,2)", "int", "varchar(30)"...; "" where the text does not tell),
  // read from the statement's text and the tables' declared columns. Empty when no statement
  // was returned. Computed on each call: call it once per statement.
  std::vector<std::string> ResultTypes();

  // Identity values used up in a transaction stay used up after it rolls back, as on SQL Server:
  // the connection calls IdentitiesUndone() once the rollback is certain (true when this session
  // used any), rolls back to a savepoint taken at the transaction's start, calls
  // StoreIdentities() (which writes them into the database, raising TsqlError on failure) and
  // commits that alone, all under the same write lock. Values still unstored (the database
  // ended the transaction by itself) are written before the next INSERT into their table.
  bool IdentitiesUndone();
  void StoreIdentities();

  // Returns once the values the stand-in procedures handed out so far are on disk (their counter
  // file does not wait for the disk while it reserves them). The connection calls it once its
  // transaction has ended, before it reports the commit done. Raises TsqlError when the file
  // cannot be synced.
  void SyncCounters();

  // Makes the session and its handle fit for another connection of the same database (a pooled
  // handle): drops every temporary (#) table, detaches the databases three-part names attached,
  // forgets SCOPE_IDENTITY and writes used-up identity values not yet stored. Call it outside a
  // transaction. Raises TsqlError when the handle cannot be made clean (close it then).
  void ResetForReuse();

  sqlite3* db() const;
  const std::string& folder() const;
  const std::string& database_name() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mg::tsql

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/db/tsql/lexer.h"
#include "common/db/tsql/session.h"

namespace mg::tsql {

// A catalogue view a translated statement reads. The session creates it as a TEMP view named
// ViewName() before the statement is prepared.
struct CatalogRef {
  std::string database;  // empty: the main database
  std::string view;      // sysobjects, sys.tables, sys.columns, information_schema.columns...
  std::string ViewName() const { return database.empty() ? view : database + "." + view; }
  bool operator==(const CatalogRef&) const = default;
};

// One unit of work of a translated batch.
struct Step {
  enum class Kind {
    kSql,              // run `sql`
    kIf,               // run `sql` (one row, one column); non-zero runs then_steps, else else_steps
    kExec,             // a stand-in procedure: `name` with `args`
    kListDatabases,    // the database files of the folder, as rows
    kNormalize,        // (re)create the write normalisers of table `name` after DDL (args "temp"
                       // for a #table)
    kDropNormalizers,  // drop them before a column is dropped
    kInstallProcedure,  // CREATE PROCEDURE of a stand-in procedure `name`
    kDropProcedure,     // DROP PROCEDURE `name`
    kResetIdentity,     // TRUNCATE TABLE `name`: its identity starts again at the seed
    kAlterColumn,       // ALTER COLUMN of table `name`: args column, declared type, collation,
                        // "1" for NOT NULL
    kSetDefault,        // default of a column of table `name`: args column, default SQL
    kNothing,           // a statement with no effect here (SET options, PRINT)
  };
  Kind kind = Kind::kNothing;
  std::string sql;
  std::vector<std::string> databases;  // other databases the SQL names (attached before it runs)
  std::vector<CatalogRef> catalogs;    // catalogue views the SQL reads
  std::vector<Step> then_steps, else_steps;
  std::string name;
  std::vector<std::string> args;
  bool replace = false;       // kInstallProcedure: ALTER (no error when already installed)
  Seq query;                  // kSql of a SELECT: its T-SQL nodes, from which its result is typed
  std::string insert_target;  // kSql of an INSERT into a table of the main database: the table
};

// Collects what a statement refers to while it is rewritten.
struct RewriteContext {
  explicit RewriteContext(const TranslateOptions& o) : options(o) {}
  const TranslateOptions& options;
  std::vector<std::string> databases;
  std::vector<CatalogRef> catalogs;
  std::string insert_target;  // table of the INSERT being rewritten (for IDENT_CURRENT)

  void AddDatabase(const std::string& name);
  void AddCatalog(const CatalogRef& ref);
  // A Step running `sql` with the references collected so far.
  Step SqlStep(std::string sql) const;
};

// Translates a whole T-SQL text (GO-separated batches) into steps. Raises TsqlError.
std::vector<Step> TranslateBatch(std::string_view tsql, const TranslateOptions& options);
// The same, from the text's tokens.
std::vector<Step> TranslateTokens(const std::vector<Token>& tokens,
                                  const TranslateOptions& options);

// Rewrites a statement fragment: select lists (alias = expr, TOP), names (brackets, dbo, three-part
// names, catalogue views), functions, CAST/CONVERT, hints, literals and operators.
Seq Rewrite(const Seq& in, RewriteContext& ctx);

// Adds to each grouped derived table of a SELECT, UPDATE or DELETE the equalities on literals
// that its WHERE clause (directly, or through the derived table's ON equalities) puts on the
// table's grouping columns, so SQLite groups only the rows that can match (pushdown.cc). The
// result is the same; a statement it does not recognise comes back unchanged.
Seq PushDownGroupFilters(const Seq& s);

// Pieces of Rewrite in files of their own: SELECT lists (select_list.cc), function calls
// (calls.cc) and operators (operators.cc).
Seq RewriteSelects(const Seq& s);
bool RewriteCall(const std::string& upper, const Node& args, RewriteContext& ctx, Seq& out);
void RewriteOperators(Seq& s);
// A parenthesised call `fn(args...)`.
Node Call(const std::string& fn, std::vector<Seq> args);

// A dotted name resolved for SQLite: nodes to emit and the database it lives in.
struct ResolvedName {
  Seq nodes;
  std::string database;  // empty: main
  std::string last;      // last part as written (table name)
  bool catalog = false;
};
// Reads the dotted name starting at `i` (advancing `i` past it). Raises TsqlError for a catalogue
// view the layer does not provide.
ResolvedName ReadName(const Seq& in, size_t& i, RewriteContext& ctx);

// True for a group of table hints: (NOLOCK), (UPDLOCK, ROWLOCK, HOLDLOCK, INDEX(IX_0)).
bool IsTableHint(const Node& n);

// A bare or delimited word that can be one part of a dotted name.
bool IsNamePartNode(const Node& n);

// Maps a SQL Server collation name to the layer's own; raises TsqlError for an unknown one.
std::string MapCollation(const std::string& name);

// Statement translators (statements.cc, ddl.cc). `stmt` holds the statement's nodes.
void TranslateStatement(const Seq& stmt, const TranslateOptions& options, std::vector<Step>& out);
void TranslateDml(const Seq& stmt, RewriteContext& ctx, std::vector<Step>& out);  // dml.cc
void TranslateCreate(const Seq& stmt, RewriteContext& ctx, std::vector<Step>& out);
void TranslateAlter(const Seq& stmt, RewriteContext& ctx, std::vector<Step>& out);
void TranslateDrop(const Seq& stmt, RewriteContext& ctx, std::vector<Step>& out);

// Raises the error for a construct the embedded database does not emulate.
[[noreturn]] void Unsupported(const std::string& construct);
[[noreturn]] void SyntaxErrorNear(const std::string& text);

// Names of the three stand-in procedures, or empty when `name` is none of them.
std::string StandInProcedure(std::string_view name);

// Node helpers for statement parsing.
size_t FindWord(const Seq& s, std::string_view word, size_t from = 0);  // npos when absent
Seq Slice(const Seq& s, size_t from, size_t to);
std::vector<Seq> SplitCommas(const Seq& s);
Seq JoinCommas(const std::vector<Seq>& parts);

}  // namespace mg::tsql

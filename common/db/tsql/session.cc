#include "common/db/tsql/session.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "common/db/tsql/catalog.h"
#include "common/db/tsql/dates.h"
#include "common/db/tsql/errors.h"
#include "common/db/tsql/functions.h"
#include "common/db/tsql/insert_values.h"
#include "common/db/tsql/procedures.h"
#include "common/db/tsql/result_types.h"
#include "common/db/tsql/schema_edit.h"
#include "common/db/tsql/text.h"
#include "common/db/tsql/translator.h"
#include "common/text.h"

namespace mg::tsql {
namespace {

void RenderSteps(const std::vector<Step>& steps, const std::string& indent, std::string& out) {
  for (const Step& s : steps) {
    switch (s.kind) {
      case Step::Kind::kSql:
        out += indent + s.sql + "\n";
        break;
      case Step::Kind::kIf:
        out += indent + "-- if " + s.sql + "\n";
        RenderSteps(s.then_steps, indent + "  ", out);
        if (!s.else_steps.empty()) {
          out += indent + "-- else\n";
          RenderSteps(s.else_steps, indent + "  ", out);
        }
        out += indent + "-- end if\n";
        break;
      case Step::Kind::kExec: {
        out += indent + "-- exec " + s.name;
        for (size_t i = 0; i < s.args.size(); ++i)
          out += (i ? ", " : " ") + s.args[i];
        out += "\n";
        break;
      }
      case Step::Kind::kListDatabases:
        out += indent + "-- list databases\n";
        break;
      case Step::Kind::kNormalize:
        out += indent + "-- normalizers of " + s.name + "\n";
        break;
      case Step::Kind::kDropNormalizers:
        out += indent + "-- drop normalizers of " + s.name + "\n";
        break;
      case Step::Kind::kInstallProcedure:
        out += indent + "-- install procedure " + s.name + "\n";
        break;
      case Step::Kind::kDropProcedure:
        out += indent + "-- drop procedure " + s.name + "\n";
        break;
      case Step::Kind::kResetIdentity:
        out += indent + "-- reset identity of " + s.name + "\n";
        break;
      case Step::Kind::kAlterColumn:
      case Step::Kind::kSetDefault:
        out += indent + "-- " +
               (s.kind == Step::Kind::kAlterColumn ? "alter column " : "set default of ") + s.name +
               "." + s.args.at(0) + ": " + s.args.at(1) + "\n";
        break;
      case Step::Kind::kNothing:
        break;
    }
  }
}

// Finalizes a statement on every path unless released.
struct StmtGuard {
  sqlite3_stmt* stmt = nullptr;
  ~StmtGuard() { sqlite3_finalize(stmt); }
  sqlite3_stmt* release() { return std::exchange(stmt, nullptr); }
};

// Leaves a statement kept for reuse ready for its next run (reset, values unbound) on every path.
struct StmtReset {
  sqlite3_stmt* stmt;
  ~StmtReset() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

}  // namespace

std::string Translate(std::string_view tsql, const TranslateOptions& options) {
  std::string out;
  RenderSteps(TranslateBatch(tsql, options), "", out);
  return out;
}

std::optional<DateTime> ParseStoredDate(std::string_view text) { return ParseDateValue(text); }

std::string FormatStoredDate(DateTime value) { return FormatCanonical(value); }

namespace {

// The declared columns of a table as SQLite holds them. Every statement the layer types asks for
// the columns of the tables it names. The reads stay prepared for the handle's life (reset after
// each use, so they hold no read of the database in between), and the columns of a table of the
// handle's own database or of its # tables are kept until either schema changes: a posting types
// a few dozen selects of the same wide tables, and reading their columns each time was a tenth of
// its work, under the write lock.
class PragmaSchema : public SchemaLookup {
 public:
  explicit PragmaSchema(sqlite3* db) : db_(db) {}
  ~PragmaSchema() override {
    for (sqlite3_stmt* s : {main_, attached_, own_, main_version_, temp_version_})
      sqlite3_finalize(s);
  }
  PragmaSchema(const PragmaSchema&) = delete;
  PragmaSchema& operator=(const PragmaSchema&) = delete;

  // The schema versions of the main database and of the # tables (any change by any handle
  // moves them); nullopt when they cannot be read, and nothing is kept then.
  std::optional<std::pair<int64_t, int64_t>> Versions() {
    auto main = Version(main_version_, "PRAGMA main.schema_version");
    auto temp = Version(temp_version_, "PRAGMA temp.schema_version");
    if (!main || !temp)
      return std::nullopt;
    return std::pair{*main, *temp};
  }

  const std::vector<std::pair<std::string, std::string>>& Columns(
      const std::string& database, const std::string& table) override {
    if (!database.empty()) {
      read_ = Read(attached_, "SELECT name, type FROM pragma_table_info(?1, ?2)", table, database);
      return read_;
    }
    // A # table's columns go when the temporary schema changes (also when a catalogue view is
    // created there); every table's when the main one does.
    const std::optional<std::pair<int64_t, int64_t>> versions = Versions();
    if (!versions || versions->first != versions_.first)
      kept_.clear();
    else if (versions->second != versions_.second)
      std::erase_if(kept_, [](const auto& entry) { return entry.first.starts_with('#'); });
    versions_ = versions.value_or(std::pair<int64_t, int64_t>{-1, -1});
    const std::string key = Lower(table);
    if (auto it = kept_.find(key); versions && it != kept_.end())
      return it->second;
    read_ = Read(main_, "SELECT name, type FROM pragma_table_info(?1)", table, {});
    // A name that only an attached database has is read each time: that database's schema
    // versions are not watched.
    if (versions && !read_.empty() && Own(table))
      return kept_[key] = std::move(read_);
    return read_;
  }

 private:
  bool Prepared(sqlite3_stmt*& stmt, const char* sql) {
    if (!stmt && sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      stmt = nullptr;
    }
    return stmt != nullptr;
  }

  std::vector<std::pair<std::string, std::string>> Read(sqlite3_stmt*& stmt, const char* sql,
                                                        const std::string& table,
                                                        const std::string& database) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!Prepared(stmt, sql))
      return out;
    StmtReset reset{stmt};
    sqlite3_bind_text(stmt, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    if (!database.empty()) {
      sqlite3_bind_text(stmt, 2, database.data(), static_cast<int>(database.size()),
                        SQLITE_TRANSIENT);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      auto text = [&](int col) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return p ? std::string(p) : std::string();
      };
      out.emplace_back(text(0), text(1));
    }
    return out;
  }

  std::optional<int64_t> Version(sqlite3_stmt*& stmt, const char* sql) {
    if (!Prepared(stmt, sql))
      return std::nullopt;
    StmtReset reset{stmt};
    if (sqlite3_step(stmt) != SQLITE_ROW)
      return std::nullopt;
    return sqlite3_column_int64(stmt, 0);
  }

  // Whether the main database or the # tables hold an object of that name.
  bool Own(const std::string& table) {
    if (!Prepared(own_,
                  "SELECT 1 FROM temp.sqlite_schema WHERE name = ?1 COLLATE NOCASE UNION ALL "
                  "SELECT 1 FROM main.sqlite_schema WHERE name = ?1 COLLATE NOCASE"))
      return false;
    StmtReset reset{own_};
    sqlite3_bind_text(own_, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    return sqlite3_step(own_) == SQLITE_ROW;
  }

  sqlite3* db_;
  sqlite3_stmt* main_ = nullptr;      // the columns of a table of the main database or temp
  sqlite3_stmt* attached_ = nullptr;  // of an attached database's
  sqlite3_stmt* own_ = nullptr;
  sqlite3_stmt* main_version_ = nullptr;
  sqlite3_stmt* temp_version_ = nullptr;
  std::pair<int64_t, int64_t> versions_{-1, -1};  // of what kept_ holds
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> kept_;  // lower name
  std::vector<std::pair<std::string, std::string>> read_;  // the last read not kept
};

}  // namespace

struct Session::Impl {
  sqlite3* db;
  int64_t changes = 0;                 // rows of the last INSERT/UPDATE/DELETE run to its end
  bool returned_changes_rows = false;  // the statement handed to the caller is one of those
  Seq returned_query;                  // T-SQL of the SELECT handed to the caller
  std::string folder;
  PragmaSchema schema;
  TranslateOptions options;
  FunctionContext context;
  IdCounters counters;
  std::set<std::string> attached;  // lower-case database names

  // Identity values. SQLite numbers a row of an identity (AUTOINCREMENT) table from
  // sqlite_sequence, which a failed statement or a rolled-back transaction puts back, so the
  // value would be given again; SQL Server never gives an identity value twice. The session
  // remembers every value its statements used up (`consumed`) and writes the highest into
  // sqlite_sequence whenever the database lost it: after a failed statement at once, after a
  // rollback under the same write lock (SqliteConnection), and before the next INSERT into that
  // table. The counters thus live in the database file itself and travel with a copy of it.
  struct Inserted {
    std::string schema, table;
    int64_t max_rowid = 0;
    uint64_t order = 0;  // of the last row, to find the statement's last identity
  };
  std::vector<Inserted> inserted;  // rows the update hook saw during the current statement
  uint64_t insert_order = 0;
  struct Consumed {
    std::string table;  // as the database names it
    int64_t value = 0;
    bool stored = true;  // sqlite_sequence holds it
  };
  std::map<std::string, Consumed> consumed;  // lower-case table of the main database
  std::map<std::string, std::optional<std::string>> identity_tables;  // "schema.table" (lower)
  std::map<std::string, bool> procedures;  // installed stand-in procedures (lower name)
  std::optional<std::pair<int64_t, int64_t>> known_versions;  // schema versions of both maps
  sqlite3_stmt* temp_object = nullptr;  // whether the temporary schema has an object

  // The compiled INSERT of each statement shape this session ran (insert_values.h), with the
  // translation it came from. Emptied when it grows past kShapes and by schema changes; SQLite
  // compiles a kept statement again by itself when the schema under it changed.
  static constexpr size_t kShapes = 64;
  struct CompiledShape {
    Step step;
    sqlite3_stmt* stmt = nullptr;
  };
  std::map<std::string, CompiledShape> shapes;

  void ForgetShapes() {
    for (auto& [key, shape] : shapes)
      sqlite3_finalize(shape.stmt);
    shapes.clear();
  }

  ~Impl() {
    ForgetShapes();
    sqlite3_finalize(temp_object);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  Impl(sqlite3* d, std::string f, std::string name)
      : db(d),
        folder(std::move(f)),
        schema(d),
        options{name, &schema},
        context{name, std::nullopt},
        counters(folder.empty() || name.empty()
                     ? std::string()
                     : (std::filesystem::path(folder) / (name + ".ids")).string()) {}

  static std::string FirstWord(std::string_view sql) {
    return Upper(std::string(LeadingWord(sql)));
  }

  static bool IsSchemaChange(std::string_view sql) {
    std::string w = FirstWord(sql);
    return w == "CREATE" || w == "DROP" || w == "ALTER";
  }

  // Whether a translated statement is an INSERT, UPDATE or DELETE (whose rows sqlite3_changes
  // reports).
  static bool ChangesRows(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\n' || sql[i] == '\t' || sql[i] == '\r'))
      ++i;
    size_t j = i;
    while (j < sql.size() && std::isalpha(static_cast<unsigned char>(sql[j])))
      ++j;
    std::string word(sql.substr(i, j - i));
    for (auto& c : word)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE";
  }

  [[noreturn]] void Fail() const { throw ErrorFromMessage(sqlite3_errmsg(db)); }

  static void OnRowChange(void* arg, int op, const char* schema, const char* table,
                          sqlite3_int64 rowid) {
    if (op != SQLITE_INSERT)
      return;
    auto* self = static_cast<Impl*>(arg);
    ++self->insert_order;
    for (Inserted& r : self->inserted) {
      if (r.table == table && r.schema == schema) {
        r.max_rowid = std::max<int64_t>(r.max_rowid, rowid);
        r.order = self->insert_order;
        return;
      }
    }
    self->inserted.push_back({schema, table, rowid, self->insert_order});
  }

  // What is known of the schema (identity tables, installed procedures) stays while no handle
  // changed it: each posting inserts into the same few tables and asks for the same procedure,
  // and reading the schema for each of its rows was a sixth of an insert.
  void ForgetIfSchemaMoved() {
    const auto versions = schema.Versions();
    if (!versions || !known_versions || versions->first != known_versions->first) {
      identity_tables.clear();
      procedures.clear();
    } else if (versions->second != known_versions->second) {
      std::erase_if(identity_tables,
                    [](const auto& entry) { return entry.first.starts_with("temp."); });
    }
    known_versions = versions;
  }

  // The name of `table` as the database holds it when it has an identity column; nullopt when
  // it has none (or does not exist).
  std::optional<std::string> IdentityTable(const std::string& schema, const std::string& table) {
    ForgetIfSchemaMoved();
    const std::string key = Lower(schema) + "." + Lower(table);
    if (auto it = identity_tables.find(key); it != identity_tables.end())
      return it->second;
    std::optional<std::string> name;
    StmtGuard g{PrepareSql("SELECT name FROM " + QuoteId(schema) +
                           ".sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE AND "
                           "instr(upper(sql), 'AUTOINCREMENT') > 0")};
    sqlite3_bind_text(g.stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(g.stmt) == SQLITE_ROW)
      name = reinterpret_cast<const char*>(sqlite3_column_text(g.stmt, 0));
    identity_tables[key] = name;
    return name;
  }

  void Consume(const std::string& table, int64_t value, bool stored) {
    Consumed& c = consumed[Lower(table)];
    c.table = table;
    if (value > c.value) {
      c.value = value;
      c.stored = stored;
    }
  }

  // Writes into sqlite_sequence every used-up value it does not hold.
  void StoreConsumed() {
    for (auto& [key, c] : consumed) {
      if (c.stored)
        continue;
      for (const char* sql :
           {"UPDATE main.sqlite_sequence SET seq = ?2 WHERE name = ?1 AND seq < ?2",
            "INSERT INTO main.sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE NOT EXISTS "
            "(SELECT 1 FROM main.sqlite_sequence WHERE name = ?1)"}) {
        StmtGuard g{PrepareSql(sql)};
        sqlite3_bind_text(g.stmt, 1, c.table.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(g.stmt, 2, c.value);
        RunToEnd(g.release());
      }
      c.stored = true;
    }
  }

  // The identity the next row of `table` would take (sqlite_sequence, the rows, what this
  // session used up).
  int64_t NextIdentity(const std::string& table) {
    auto seq = QueryInt("SELECT seq FROM main.sqlite_sequence WHERE name = " + QuoteText(table));
    auto max = QueryInt("SELECT max(rowid) FROM main." + QuoteId(table));
    int64_t used = 0;
    if (auto it = consumed.find(Lower(table)); it != consumed.end())
      used = it->second.value;
    return std::max({seq.value_or(0), max.value_or(0), used}) + 1;
  }

  // After a statement ran (or failed): notes the identity values its rows took and the last one
  // (SCOPE_IDENTITY). A failed INSERT into an identity table uses up a value even when no row of
  // it was written, as on SQL Server.
  void NoteIdentities(const Step& s, bool failed) {
    std::optional<std::pair<uint64_t, int64_t>> last;
    bool target_seen = false;
    std::vector<Inserted> rows;
    rows.swap(inserted);
    for (const Inserted& r : rows) {
      if (!IdentityTable(r.schema, r.table))
        continue;
      if (!last || r.order > last->first)
        last = {r.order, r.max_rowid};
      if (r.schema == "main") {
        Consume(r.table, r.max_rowid, !failed);
        target_seen = target_seen || IEquals(r.table, s.insert_target);
      }
    }
    if (!failed) {
      if (last)
        context.last_identity = last->second;
      return;
    }
    try {
      if (!target_seen && !s.insert_target.empty()) {
        if (auto table = IdentityTable("main", s.insert_target))
          Consume(*table, NextIdentity(*table), false);
      }
      StoreConsumed();
    } catch (const TsqlError&) {
      // Stored before the next INSERT into the table instead; the statement's own error counts.
    }
  }

  sqlite3_stmt* PrepareSql(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      Fail();
    }
    return stmt;
  }

  // Steps a statement to its end and finalizes it.
  void RunToEnd(sqlite3_stmt* stmt) {
    StmtGuard g{stmt};
    StepToEnd(stmt);
  }

  // Steps a kept statement to its end and leaves it ready for the next run, also on failure.
  void RunKeptToEnd(sqlite3_stmt* stmt) {
    StmtReset reset{stmt};
    StepToEnd(stmt);
  }

  void StepToEnd(sqlite3_stmt* stmt) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
      Fail();
  }

  void Exec(const std::string& sql) { RunToEnd(PrepareSql(sql)); }

  // Runs a statement of the translation's own that only creates temporary objects (the catalog
  // views), also on a query-only connection: the switch is lifted for it alone and put back,
  // whatever happens. Never for the statement's own text.
  void ExecTemporary(const std::string& sql) {
    if (QueryInt("PRAGMA query_only").value_or(0) == 0) {
      Exec(sql);
      return;
    }
    sqlite3_exec(db, "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
    struct Restore {
      sqlite3* db;
      ~Restore() { sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr); }
    } restore{db};
    Exec(sql);
  }

  std::optional<int64_t> QueryInt(const std::string& sql) {
    StmtGuard g{PrepareSql(sql)};
    int rc = sqlite3_step(g.stmt);
    if (rc == SQLITE_ROW) {
      if (sqlite3_column_type(g.stmt, 0) == SQLITE_NULL)
        return std::nullopt;
      return sqlite3_column_int64(g.stmt, 0);
    }
    if (rc != SQLITE_DONE)
      Fail();
    return std::nullopt;
  }

  // The file of database `name` in the folder, matched without regard to case.
  std::string DatabaseFile(const std::string& name) {
    std::error_code ec;
    if (!folder.empty()) {
      for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.path().extension() == ".db" && IEquals(e.path().stem().string(), name)) {
          return e.path().string();
        }
      }
    }
    throw TsqlError(
        "Database '" + name + "' does not exist. Make sure that the name is entered correctly.",
        911);
  }

  void EnsureAttached(const std::string& name) {
    if (attached.count(Lower(name)))
      return;
    std::string file = DatabaseFile(name);
    if (!sqlite3_get_autocommit(db)) {
      throw TsqlError("No soportado en la base embebida: abrir la base '" + name +
                      "' dentro de una transacción");
    }
    StmtGuard g{PrepareSql("ATTACH DATABASE ?1 AS " + QuoteId(name))};
    sqlite3_bind_text(g.stmt, 1, file.c_str(), -1, SQLITE_TRANSIENT);
    RunToEnd(g.release());
    attached.insert(Lower(name));
  }

  bool TempObjectExists(const std::string& name) {
    if (!temp_object)
      temp_object = PrepareSql("SELECT 1 FROM temp.sqlite_schema WHERE name = ?1");
    StmtReset reset{temp_object};
    sqlite3_bind_text(temp_object, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    return sqlite3_step(temp_object) == SQLITE_ROW;
  }

  void PrepareReferences(const Step& s) {
    for (const auto& d : s.databases)
      EnsureAttached(d);
    for (const auto& c : s.catalogs) {
      if (!c.database.empty())
        EnsureAttached(c.database);
      std::string schema = c.database.empty() ? "main" : c.database;
      std::string catalog = c.database.empty() ? options.database_name : c.database;
      // Looked up first: the IF NOT EXISTS alone still compiled the view's whole text for every
      // catalogue query. (A rollback may have taken a view created in its transaction.)
      if (!TempObjectExists(c.ViewName()))
        ExecTemporary(CatalogViewSql(c, schema, catalog));
    }
  }

  bool ProcedureInstalled(const std::string& name) {
    ForgetIfSchemaMoved();
    const std::string key = Lower(name);
    if (auto it = procedures.find(key); it != procedures.end())
      return it->second;
    return procedures[key] =
               QueryInt("SELECT 1 FROM main.sqlite_schema WHERE type = 'view' AND name = " +
                        QuoteText("mg_proc_" + name) + " COLLATE NOCASE")
                   .has_value();
  }

  std::vector<ColumnInfo> ColumnsOf(const std::string& table, const std::string& schema = "main") {
    StmtGuard g{PrepareSql("SELECT name, type, pk FROM pragma_table_info(" + QuoteText(table) +
                           ", " + QuoteText(schema) + ")")};
    std::vector<ColumnInfo> cols;
    int pk_count = 0;
    while (sqlite3_step(g.stmt) == SQLITE_ROW) {
      ColumnInfo c;
      c.name = reinterpret_cast<const char*>(sqlite3_column_text(g.stmt, 0));
      const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(g.stmt, 1));
      c.decl = type ? type : "";
      int pk = sqlite3_column_int(g.stmt, 2);
      pk_count += pk > 0;
      c.rowid_alias = pk == 1 && IEquals(c.decl, "INTEGER");
      cols.push_back(std::move(c));
    }
    if (pk_count > 1) {
      for (auto& c : cols)
        c.rowid_alias = false;
    }
    return cols;
  }

  int64_t RunProcedure(const Step& s) {
    if (!ProcedureInstalled(s.name)) {
      throw TsqlError("Could not find stored procedure '" + s.name + "'.", 2812);
    }
    const bool provider = s.name == "P_ProviderId_Serializable";
    const size_t needed = provider ? 2 : 3;
    if (s.args.size() != needed) {
      throw TsqlError(
          "Procedure or function '" + s.name + "' has too many or too few arguments specified.",
          8144);
    }
    const std::string table = s.args[0];
    const std::string column = provider ? "ID_" + table : s.args[1];
    int64_t count = 1;
    try {
      count = std::stoll(s.args[needed - 1]);
    } catch (...) {
      throw TsqlError(ConversionMessage(s.args[needed - 1]), 245);
    }
    auto max = QueryInt("SELECT max(" + QuoteId(column) + ") FROM main." + QuoteId(table));
    std::string key = provider ? table : table + "." + column;
    return counters.Reserve(key, max.value_or(0), count);
  }

  static std::string ConversionMessage(const std::string& v) {
    return "Conversion failed when converting the varchar value '" + v + "' to data type int.";
  }

  std::string DatabaseListSql() {
    std::vector<std::string> names;
    std::error_code ec;
    if (!folder.empty()) {
      for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.is_regular_file(ec) && e.path().extension() == ".db") {
          names.push_back(e.path().stem().string());
        }
      }
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    if (names.empty())
      return "SELECT NULL AS name WHERE 0";
    std::string sql = "SELECT column1 AS name FROM (VALUES ";
    for (size_t i = 0; i < names.size(); ++i)
      sql += (i ? "), (" : "(") + QuoteText(names[i]);
    return sql + "))";
  }

  void RebuildNormalizers(const std::string& table, const std::string& schema = "main") {
    for (const auto& sql : NormalizerSql(table, ColumnsOf(table, schema), schema))
      Exec(sql);
  }

  // Changes a column's stored definition in place (SQLite has no ALTER COLUMN): the CREATE TABLE
  // text in sqlite_schema is rewritten and the schema version moved on, inside a savepoint, then
  // existing values are stored again under the new type and checked by the normalisers.
  void EditColumn(const Step& s) {
    ColumnEdit edit;
    edit.column = s.args.at(0);
    if (s.kind == Step::Kind::kAlterColumn) {
      edit.change_type = true;
      edit.decl = s.args.at(1);
      edit.collation = s.args.at(2);
      edit.not_null = s.args.at(3) == "1";
    } else {
      edit.set_default = true;
      edit.default_sql = s.args.at(1);
    }
    StmtGuard read{
        PrepareSql("SELECT sql, name FROM main.sqlite_schema WHERE type = 'table' AND "
                   "name = ?1 COLLATE NOCASE")};
    sqlite3_bind_text(read.stmt, 1, s.name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(read.stmt) != SQLITE_ROW) {
      throw TsqlError("Invalid object name '" + s.name + "'.", 208);
    }
    const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(read.stmt, 1));
    const std::string sql = EditColumnDefinition(
        reinterpret_cast<const char*>(sqlite3_column_text(read.stmt, 0)), table, edit);
    if (edit.change_type) {
      if (QueryInt("SELECT 1 FROM pragma_index_list(" + QuoteText(table) +
                   ") AS l, pragma_index_info(l.name) AS i WHERE i.name = " +
                   QuoteText(edit.column) + " COLLATE NOCASE")) {
        throw TsqlError("ALTER TABLE ALTER COLUMN " + edit.column +
                            " failed because one or more objects access this column.",
                        4922);
      }
      if (edit.not_null && QueryInt("SELECT 1 FROM main." + QuoteId(table) + " WHERE " +
                                    QuoteId(edit.column) + " IS NULL")) {
        throw TsqlError("Cannot insert the value NULL into column '" + edit.column + "', table '" +
                            table + "'; column does not allow nulls. UPDATE fails.",
                        515);
      }
    }
    Exec("SAVEPOINT mg_edit_column");
    try {
      int64_t version = QueryInt("PRAGMA main.schema_version").value_or(0);
      Exec("PRAGMA writable_schema = ON");
      StmtGuard write{
          PrepareSql("UPDATE main.sqlite_schema SET sql = ?1 WHERE type = 'table' AND "
                     "name = ?2")};
      sqlite3_bind_text(write.stmt, 1, sql.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(write.stmt, 2, table.c_str(), -1, SQLITE_TRANSIENT);
      int rc = sqlite3_step(write.stmt);
      Exec("PRAGMA writable_schema = OFF");
      if (rc != SQLITE_DONE)
        Fail();
      Exec("PRAGMA main.schema_version = " + std::to_string(version + 1));
      if (edit.change_type) {
        for (const auto& drop : DropNormalizerSql(table))
          Exec(drop);
        RebuildNormalizers(table);
        Exec("UPDATE main." + QuoteId(table) + " SET " + QuoteId(edit.column) + " = " +
             QuoteId(edit.column));
      }
      Exec("RELEASE mg_edit_column");
    } catch (...) {
      sqlite3_exec(db, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
      sqlite3_exec(db, "ROLLBACK TO mg_edit_column", nullptr, nullptr, nullptr);
      sqlite3_exec(db, "RELEASE mg_edit_column", nullptr, nullptr, nullptr);
      throw;
    }
  }

  sqlite3_stmt* RunSteps(const std::vector<Step>& steps, bool last_context) {
    // SET options and PRINT after the last real statement do not hide its rows.
    size_t last = steps.size();
    while (last > 0 && steps[last - 1].kind == Step::Kind::kNothing)
      --last;
    for (size_t k = 0; k < last; ++k) {
      sqlite3_stmt* r = RunStep(steps[k], last_context && k + 1 == last);
      if (r)
        return r;
    }
    return nullptr;
  }

  // Runs the SQL of a step, compiled now or kept (`kept`, with its values bound); when it is the
  // batch's last and yields rows, returns it unstepped (never a kept one).
  sqlite3_stmt* RunSql(const Step& s, bool last, sqlite3_stmt* kept) {
    PrepareReferences(s);
    if (!s.insert_target.empty()) {
      if (auto it = consumed.find(Lower(s.insert_target));
          it != consumed.end() && !it->second.stored) {
        StoreConsumed();
      }
    }
    if (IsSchemaChange(s.sql)) {
      identity_tables.clear();
      ForgetShapes();
    }
    inserted.clear();
    sqlite3_stmt* stmt = kept ? kept : PrepareSql(s.sql);
    const bool changes_rows = ChangesRows(s.sql);
    if (!kept && last && sqlite3_column_count(stmt) > 0) {
      returned_changes_rows = changes_rows;
      returned_query = s.query;
      return stmt;
    }
    try {
      if (kept)
        RunKeptToEnd(stmt);
      else
        RunToEnd(stmt);
    } catch (...) {
      // After a lock wait past its bound nothing was inserted, and writing the counters would
      // wait for the same lock again.
      if (sqlite3_errcode(db) == SQLITE_BUSY)
        inserted.clear();
      else
        NoteIdentities(s, true);
      throw;
    }
    NoteIdentities(s, false);
    if (changes_rows)
      changes = sqlite3_changes64(db);
    return nullptr;
  }

  // Runs an INSERT of a known shape with its values bound; false when the shape cannot be
  // compiled on its own (the statement then goes its usual way and fails or runs as it would).
  bool RunShape(const InsertShape& shape) {
    auto it = shapes.find(shape.key);
    if (it == shapes.end()) {
      std::vector<Step> steps;
      try {
        steps = TranslateTokens(shape.tokens, options);
      } catch (const TsqlError&) {
        return false;
      }
      if (steps.size() != 1 || steps[0].kind != Step::Kind::kSql || !steps[0].databases.empty() ||
          !steps[0].catalogs.empty() || steps[0].insert_target.empty())
        return false;
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, steps[0].sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK || !stmt ||
          sqlite3_bind_parameter_count(stmt) != static_cast<int>(shape.values.size()) ||
          sqlite3_column_count(stmt) != 0) {
        sqlite3_finalize(stmt);
        return false;
      }
      if (shapes.size() >= kShapes)
        ForgetShapes();
      it = shapes.emplace(shape.key, CompiledShape{std::move(steps[0]), stmt}).first;
    }
    sqlite3_stmt* stmt = it->second.stmt;
    for (size_t k = 0; k < shape.values.size(); ++k) {
      const BoundValue& v = shape.values[k];
      const int n = static_cast<int>(k + 1);
      const int rc = v.kind == BoundValue::Kind::kInteger
                         ? sqlite3_bind_int64(stmt, n, v.integer)
                         : sqlite3_bind_text(stmt, n, v.text.data(),
                                             static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
      if (rc != SQLITE_OK) {
        sqlite3_clear_bindings(stmt);
        Fail();
      }
    }
    RunSql(it->second.step, false, stmt);
    return true;
  }

  // Runs one step; when it is the batch's last and yields rows, returns it unstepped.
  sqlite3_stmt* RunStep(const Step& s, bool last) {
    switch (s.kind) {
      case Step::Kind::kSql:
        return RunSql(s, last, nullptr);
      case Step::Kind::kIf: {
        PrepareReferences(s);
        bool yes = QueryInt(s.sql).value_or(0) != 0;
        return RunSteps(yes ? s.then_steps : s.else_steps, last);
      }
      case Step::Kind::kExec: {
        int64_t id = RunProcedure(s);
        return last ? PrepareSql("SELECT " + std::to_string(id) + " AS id") : nullptr;
      }
      case Step::Kind::kListDatabases:
        return last ? PrepareSql(DatabaseListSql()) : nullptr;
      case Step::Kind::kNormalize:
        RebuildNormalizers(s.name, s.args.empty() ? "main" : s.args[0]);
        return nullptr;
      case Step::Kind::kAlterColumn:
      case Step::Kind::kSetDefault:
        EditColumn(s);
        return nullptr;
      case Step::Kind::kDropNormalizers:
        for (const auto& sql : DropNormalizerSql(s.name))
          Exec(sql);
        return nullptr;
      case Step::Kind::kInstallProcedure:
        if (ProcedureInstalled(s.name) && !s.replace) {
          throw TsqlError("There is already an object named '" + s.name + "' in the database.",
                          2714);
        }
        Exec("CREATE VIEW IF NOT EXISTS main." + QuoteId("mg_proc_" + s.name) +
             " AS SELECT 1 AS installed");
        return nullptr;
      case Step::Kind::kDropProcedure: {
        std::string name = StandInProcedure(s.name);
        if (name.empty() || !ProcedureInstalled(name)) {
          if (s.replace)
            return nullptr;  // DROP PROCEDURE IF EXISTS
          throw TsqlError("Cannot drop the procedure '" + s.name +
                              "', because it does not exist or you do not have permission.",
                          3701);
        }
        Exec("DROP VIEW main." + QuoteId("mg_proc_" + name));
        return nullptr;
      }
      case Step::Kind::kResetIdentity:
        consumed.erase(Lower(s.name));
        if (QueryInt("SELECT 1 FROM main.sqlite_schema WHERE name = 'sqlite_sequence'")) {
          Exec("DELETE FROM main.sqlite_sequence WHERE name = " + QuoteText(s.name) +
               " COLLATE NOCASE");
        }
        return nullptr;
      case Step::Kind::kNothing:
        return nullptr;
    }
    return nullptr;
  }
};

Session::Session(sqlite3* db, std::string folder, std::string database_name)
    : impl_(std::make_unique<Impl>(db, std::move(folder), std::move(database_name))) {
  // "x" always names a column or table, as in T-SQL; SQLite would otherwise read an unknown
  // "x" as the text 'x' and hide a misspelt name.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  RegisterFunctions(db, &impl_->context);
  sqlite3_update_hook(db, &Impl::OnRowChange, impl_.get());
}

Session::~Session() { sqlite3_update_hook(impl_->db, nullptr, nullptr); }

bool Session::IdentitiesUndone() {
  for (auto& [key, c] : impl_->consumed)
    c.stored = false;
  impl_->inserted.clear();
  return !impl_->consumed.empty();
}

void Session::StoreIdentities() { impl_->StoreConsumed(); }

void Session::SyncCounters() { impl_->counters.Sync(); }

void Session::ResetForReuse() {
  Impl& m = *impl_;
  auto names = [&](const std::string& sql) {
    std::vector<std::string> out;
    StmtGuard g{m.PrepareSql(sql)};
    while (sqlite3_step(g.stmt) == SQLITE_ROW)
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(g.stmt, 0)));
    return out;
  };
  for (const auto& t : names("SELECT name FROM temp.sqlite_schema WHERE type = 'table'"))
    m.Exec("DROP TABLE temp." + QuoteId(t));
  // Catalogue views of other databases ("<database>.sysobjects") read their attached schema: they
  // go with it. Those of the handle's own database ("sysobjects", "sys.tables") stay: creating
  // or dropping a view changes the temporary schema, and that expires every statement the handle
  // keeps compiled, so dropping them made each connection compile its kept statements again.
  const std::vector<std::string> attached_now =
      names("SELECT name FROM pragma_database_list WHERE name NOT IN ('main', 'temp')");
  for (const auto& v :
       names("SELECT name FROM temp.sqlite_schema WHERE type = 'view' AND instr(name, '.') > 0")) {
    const std::string prefix = Lower(v.substr(0, v.find('.')));
    if (std::any_of(attached_now.begin(), attached_now.end(),
                    [&](const std::string& d) { return Lower(d) == prefix; }))
      m.Exec("DROP VIEW temp." + QuoteId(v));
  }
  for (const auto& d : attached_now)
    m.Exec("DETACH DATABASE " + QuoteId(d));
  m.attached.clear();
  // Those of the main database and the # tables are checked against the schema versions; the
  // attached databases' are not, and the reset detaches them.
  std::erase_if(m.identity_tables, [](const auto& entry) {
    return !entry.first.starts_with("main.") && !entry.first.starts_with("temp.");
  });
  m.inserted.clear();
  m.context.last_identity.reset();
  m.StoreConsumed();
}

sqlite3* Session::db() const { return impl_->db; }
const std::string& Session::folder() const { return impl_->folder; }
const std::string& Session::database_name() const { return impl_->options.database_name; }

sqlite3_stmt* Session::Prepare(std::string_view tsql) {
  std::vector<Token> tokens = Tokenize(tsql);
  std::optional<InsertShape> shape = ShapeOfInsert(tokens);
  std::vector<Step> steps;
  if (!shape)
    steps = TranslateTokens(tokens, impl_->options);
  impl_->changes = 0;
  impl_->returned_changes_rows = false;
  impl_->returned_query.clear();
  if (shape) {
    if (impl_->RunShape(*shape))
      return nullptr;
    steps = TranslateTokens(tokens, impl_->options);
  }
  return impl_->RunSteps(steps, true);
}

std::vector<std::string> Session::ResultTypes() {
  if (impl_->returned_query.empty())
    return {};
  return tsql::ResultTypes(impl_->returned_query, impl_->options, impl_->schema);
}

int64_t Session::changes() const {
  return impl_->returned_changes_rows ? sqlite3_changes64(impl_->db) : impl_->changes;
}

}  // namespace mg::tsql

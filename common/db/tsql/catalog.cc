#include "common/db/tsql/catalog.h"

#include "common/db/tsql/functions.h"

namespace mg::tsql {
namespace {

// Tables, views and installed stand-in procedures of a schema, without SQLite's and the layer's
// own objects. One pass over the schema, with no compound query: a catalogue query filtered by
// name then reads the schema once and its view is flattened into it, instead of being
// materialised and indexed on every run.
std::string Objects(const std::string& q) {
  // A procedure is stored as a view named mg_proc_ plus its name, so view mg_proc_Load lists as
  // name 'Load' with type 'P'. Tables are 'U' and other views 'V'. The positions 7, 8 and 9 follow
  // from the lengths of the sqlite_ and mg_proc_ prefixes.
  return "SELECT CASE WHEN type = 'view' AND substr(name, 1, 8) = 'mg_proc_' THEN substr(name, 9) "
         "ELSE name END AS name, CASE WHEN type = 'table' THEN 'U' WHEN substr(name, 1, 8) = "
         "'mg_proc_' THEN 'P' ELSE 'V' END AS type FROM " +
         q +
         ".sqlite_schema WHERE type IN ('table', 'view') AND substr(name, 1, 7) <> 'sqlite_' AND "
         "(substr(name, 1, 3) <> 'mg_' OR (type = 'view' AND substr(name, 1, 8) = 'mg_proc_'))";
}

std::string Columns(const std::string& q, const std::string& schema) {
  return " FROM " + q + ".sqlite_schema AS m, pragma_table_info(m.name, " + QuoteText(schema) +
         ") AS p WHERE m.type IN ('table', 'view') AND substr(m.name, 1, 7) <> 'sqlite_' AND "
         "substr(m.name, 1, 3) <> 'mg_'";
}

// Any code other than U or V is shown as a procedure, which covers the three codes Objects
// produces.
const char* TypeDesc() {
  return "CASE type WHEN 'U' THEN 'USER_TABLE' WHEN 'V' THEN 'VIEW' ELSE "
         "'SQL_STORED_PROCEDURE' END";
}

}  // namespace

// Doubles each embedded double quote, e.g. a"b becomes "a""b".
std::string QuoteId(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"')
      out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

// Doubles each embedded single quote, e.g. O'Brien becomes 'O''Brien'.
std::string QuoteText(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'')
      out.push_back('\'');
    out.push_back(c);
  }
  return out + "'";
}

std::string CatalogViewSql(const CatalogRef& ref, const std::string& schema,
                           const std::string& catalog_name) {
  const std::string q = QuoteId(schema);
  std::string body;
  std::string objects = Objects(q);
  // The object query is parenthesised as a subquery so the WHERE filters added below apply to its
  // computed name and type columns.
  objects.insert(0, 1, '(');
  objects.push_back(')');
  // sysobjects reports the same one-letter code as both xtype and type.
  if (ref.view == "sysobjects") {
    body =
        "SELECT name COLLATE MG_CI_AS AS name, mg_object_id(name) AS id, type COLLATE MG_CI_AS "
        "AS xtype, type COLLATE MG_CI_AS AS type, 0 AS parent_obj, 1 AS uid, 0 AS status FROM " +
        objects;
  } else if (ref.view == "sys.objects" || ref.view == "sys.tables" || ref.view == "sys.views" ||
             ref.view == "sys.procedures") {
    body =
        "SELECT name COLLATE MG_CI_AS AS name, mg_object_id(name) AS object_id, 1 AS "
        "schema_id, 0 AS parent_object_id, type COLLATE MG_CI_AS AS type, " +
        std::string(TypeDesc()) + " AS type_desc, 0 AS is_ms_shipped FROM " + objects;
    // sys.objects keeps all three kinds, while each narrower view filters to one code.
    if (ref.view == "sys.tables")
      body += " WHERE type = 'U'";
    if (ref.view == "sys.views")
      body += " WHERE type = 'V'";
    if (ref.view == "sys.procedures")
      body += " WHERE type = 'P'";
  } else if (ref.view == "sys.columns") {
    // column_id is cid plus one, so ids count from 1. is_identity holds for a column that is the
    // first primary key column and is declared INTEGER, in a table whose CREATE text mentions
    // AUTOINCREMENT anywhere.
    body =
        "SELECT mg_object_id(m.name) AS object_id, p.name COLLATE MG_CI_AS AS name, p.cid + 1 "
        "AS column_id, mg_type_length(p.type) AS max_length, mg_type_precision(p.type) AS "
        "precision, mg_type_scale(p.type) AS scale, p.\"notnull\" = 0 AS is_nullable, (p.pk = 1 "
        "AND upper(p.type) = 'INTEGER' AND instr(upper(m.sql), 'AUTOINCREMENT') > 0) AS "
        "is_identity" +
        Columns(q, schema);
  } else if (ref.view == "information_schema.columns") {
    body = "SELECT " + QuoteText(catalog_name) +
           " AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, m.name COLLATE MG_CI_AS AS TABLE_NAME, "
           "p.name COLLATE MG_CI_AS AS COLUMN_NAME, p.cid + 1 AS ORDINAL_POSITION, p.dflt_value AS "
           "COLUMN_DEFAULT, CASE WHEN p.\"notnull\" THEN 'NO' ELSE 'YES' END AS IS_NULLABLE, "
           "mg_type_name(p.type) COLLATE MG_CI_AS AS DATA_TYPE, mg_type_length(p.type) AS "
           "CHARACTER_MAXIMUM_LENGTH, mg_type_precision(p.type) AS NUMERIC_PRECISION, "
           "mg_type_scale(p.type) AS NUMERIC_SCALE" +
           Columns(q, schema);
  } else if (ref.view == "information_schema.tables") {
    // Procedures are excluded, and every remaining object that is not a view reports as a base
    // table.
    body = "SELECT " + QuoteText(catalog_name) +
           " AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, name COLLATE MG_CI_AS AS TABLE_NAME, CASE "
           "type WHEN 'V' THEN 'VIEW' ELSE 'BASE TABLE' END AS TABLE_TYPE FROM " +
           objects + " WHERE type <> 'P'";
  }
  // IF NOT EXISTS keeps an existing TEMP view of that name, so a second call for the same view
  // leaves the first definition in place.
  return "CREATE TEMP VIEW IF NOT EXISTS " + QuoteId(ref.ViewName()) + " AS " + body;
}

// Trigger names are mg_norm_i_ or mg_norm_u_ followed by the table name, and the schema is spliced
// in unquoted. IF EXISTS makes dropping absent triggers no error.
std::vector<std::string> DropNormalizerSql(const std::string& table, const std::string& schema) {
  return {"DROP TRIGGER IF EXISTS " + schema + "." + QuoteId("mg_norm_i_" + table),
          "DROP TRIGGER IF EXISTS " + schema + "." + QuoteId("mg_norm_u_" + table)};
}

std::vector<std::string> NormalizerSql(const std::string& table,
                                       const std::vector<ColumnInfo>& columns,
                                       const std::string& schema) {
  // The drops come first, so the list replaces triggers built from an earlier column set.
  std::vector<std::string> out = DropNormalizerSql(table, schema);
  std::string when, set, of;
  for (const ColumnInfo& c : columns) {
    // Rowid alias columns are skipped; the trigger locates the row by rowid.
    if (c.rowid_alias)
      continue;
    DeclaredType t = ParseDeclaredType(c.decl);
    const std::string col = "NEW." + QuoteId(c.name);
    std::string fn;
    const std::string& n = t.name;
    const std::string where = ", " + QuoteText(table) + ", " + QuoteText(c.name) + ")";
    // Only char and varchar kinds with a positive declared length are normalised, and they also
    // receive the table and column names as text.
    if ((n == "char" || n == "nchar") && t.length > 0) {
      fn = "mg_norm_char(" + col + ", " + std::to_string(t.length) + where;
    } else if ((n == "varchar" || n == "nvarchar") && t.length > 0) {
      fn = "mg_norm_varchar(" + col + ", " + std::to_string(t.length) + where;
    } else if (n == "int") {
      fn = "mg_norm_int(" + col + ", -2147483648, 2147483647)";
    } else if (n == "smallint") {
      fn = "mg_norm_int(" + col + ", -32768, 32767)";
    } else if (n == "tinyint") {
      fn = "mg_norm_int(" + col + ", 0, 255)";
    } else if (n == "bigint") {
      // The lower bound is written as an expression because SQLite reads the literal
      // 9223372036854775808 as a floating-point value.
      fn = "mg_norm_int(" + col + ", -9223372036854775807 - 1, 9223372036854775807)";
    } else if (n == "bit") {
      fn = "mg_norm_bit(" + col + ")";
    } else if (n == "decimal" || n == "numeric" || n == "money" || n == "smallmoney") {
      fn = "mg_norm_decimal(" + col + ", " + std::to_string(t.precision) + ", " +
           std::to_string(t.scale) + ")";
    } else if (n == "float" || n == "real") {
      fn = "mg_norm_float(" + col + ")";
    } else if (n == "datetime" || n == "datetime2") {
      fn = "mg_norm_datetime(" + col + ")";
    } else if (n == "smalldatetime") {
      fn = "mg_norm_smalldatetime(" + col + ")";
    } else if (n == "date") {
      fn = "mg_norm_date(" + col + ")";
    } else {
      continue;
    }
    // Each column adds one condition, one assignment and one column name. For example, a
    // decimal(10,2) column Price adds (NEW."Price" COLLATE BINARY) IS NOT
    // mg_norm_decimal(NEW."Price", 10, 2). IS NOT treats two NULLs as equal, so a NULL that the
    // normaliser keeps NULL does not count as a difference.
    if (!when.empty()) {
      when += " OR ";
      set += ", ";
      of += ", ";
    }
    // Compared as bytes: the column's own collation would call '20240131' and
    // '20240131 00:00:00', or 'ab' and 'ab  ', equal.
    when += "(" + col + " COLLATE BINARY) IS NOT " + fn;
    // The update rewrites every normalised column of the row, not only the one that differed.
    set += QuoteId(c.name) + " = " + fn;
    of += QuoteId(c.name);
  }
  // When no column has a normaliser, only the drops are returned, and the table is left with no
  // triggers.
  if (when.empty())
    return out;
  // The UPDATE names the table without a schema, as SQLite requires inside a trigger body, and it
  // touches only the row just written.
  const std::string body = " FOR EACH ROW WHEN " + when + " BEGIN UPDATE " + QuoteId(table) +
                           " SET " + set + " WHERE rowid = NEW.rowid; END";
  out.push_back("CREATE TRIGGER " + schema + "." + QuoteId("mg_norm_i_" + table) +
                " AFTER INSERT ON " + QuoteId(table) + body);
  // The update trigger fires only when one of the normalised columns is assigned.
  out.push_back("CREATE TRIGGER " + schema + "." + QuoteId("mg_norm_u_" + table) +
                " AFTER UPDATE OF " + of + " ON " + QuoteId(table) + body);
  return out;
}

}  // namespace mg::tsql

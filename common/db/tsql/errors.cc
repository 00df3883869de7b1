/*
 * Turns an SQLite error message into a TsqlError with SQL Server's wording and number. It tests
 * the message against a fixed series of prefixes and whole texts, and the first match wins.
 * Helpers strip a main. or temp. schema from object names and split SQLite's "T.c, T.d" constraint
 * column lists into a table and a column. Some messages keep their own text and only gain a
 * number, and a message that matches nothing is passed on with its text alone.
 */
#include "common/db/tsql/errors.h"

#include <string_view>

namespace mg::tsql {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  // substr clamps the count to the string's length, so a text shorter than the prefix compares
  // unequal instead of throwing.
  return s.substr(0, prefix.size()) == prefix;
}

// "main.gva14" -> "gva14"; "T.c" stays.
std::string WithoutSchema(std::string name) {
  // Only these two schema names are removed, both five characters long; any other qualifier stays
  // in the name.
  if (StartsWith(name, "main.") || StartsWith(name, "temp."))
    name = name.substr(5);
  return name;
}

// Table of "T.c, T.d" as SQLite lists constraint columns.
std::string TableOf(const std::string& columns) {
  // Only the first dot counts, so "T.c, T.d" gives "T"; text without a dot is returned whole.
  size_t dot = columns.find('.');
  return dot == std::string::npos ? columns : columns.substr(0, dot);
}

// The part after the first dot, cut at the first comma: "T.c, T.d" gives "c".
std::string ColumnOf(const std::string& columns) {
  size_t dot = columns.find('.');
  std::string c = dot == std::string::npos ? columns : columns.substr(dot + 1);
  size_t comma = c.find(',');
  return comma == std::string::npos ? c : c.substr(0, comma);
}

}  // namespace

TsqlError ErrorFromMessage(const std::string& m) {
  auto after = [&](std::string_view prefix) { return m.substr(prefix.size()); };
  if (StartsWith(m, "no such table: ")) {
    return TsqlError("Invalid object name '" + WithoutSchema(after("no such table: ")) + "'.", 208);
  }
  if (StartsWith(m, "no such column: ")) {
    std::string c = after("no such column: ");
    // A dotted name such as "a.x" becomes the multi-part identifier error 4104, a plain one the
    // invalid column error 207.
    if (c.find('.') != std::string::npos) {
      return TsqlError("The multi-part identifier \"" + c + "\" could not be bound.", 4104);
    }
    return TsqlError("Invalid column name '" + c + "'.", 207);
  }
  if (StartsWith(m, "ambiguous column name: ")) {
    return TsqlError("Ambiguous column name '" + after("ambiguous column name: ") + "'.", 209);
  }
  if (StartsWith(m, "UNIQUE constraint failed: ")) {
    // Only the table of the first listed column is named, and it is always given the dbo schema.
    return TsqlError(
        "Violation of UNIQUE KEY constraint. Cannot insert duplicate key in object 'dbo." +
            TableOf(after("UNIQUE constraint failed: ")) + "'.",
        2627);
  }
  if (StartsWith(m, "NOT NULL constraint failed: ")) {
    std::string c = after("NOT NULL constraint failed: ");
    return TsqlError("Cannot insert the value NULL into column '" + ColumnOf(c) + "', table '" +
                         TableOf(c) + "'; column does not allow nulls. INSERT fails.",
                     515);
  }
  // Matched as prefixes, so whatever SQLite appends after these words is dropped; CHECK and
  // FOREIGN KEY failures share number 547.
  if (StartsWith(m, "CHECK constraint failed")) {
    return TsqlError("The statement conflicted with the CHECK constraint.", 547);
  }
  if (StartsWith(m, "FOREIGN KEY constraint failed")) {
    return TsqlError("The statement conflicted with the FOREIGN KEY constraint.", 547);
  }
  if (StartsWith(m, "near \"")) {
    // The token starts after the six characters of 'near "' and ends at the next quote, so 'near
    // "FROM": syntax error' gives FROM; with no closing quote substr takes the rest.
    size_t end = m.find('"', 6);
    return TsqlError("Incorrect syntax near '" + m.substr(6, end - 6) + "'.", 102);
  }
  if (m == "incomplete input")
    return TsqlError("Incorrect syntax near the end of the statement.", 102);
  for (std::string_view kind : {"table ", "view ", "index ", "trigger "}) {
    // For "table T already exists" (22 characters) the name starts after "table " (6) and is 22 -
    // 6 - 15 = 1 character long, giving T.
    if (StartsWith(m, kind) && m.size() > 15 && m.substr(m.size() - 15) == " already exists") {
      std::string name = m.substr(kind.size(), m.size() - kind.size() - 15);
      return TsqlError("There is already an object named '" + name + "' in the database.", 2714);
    }
  }
  if (StartsWith(m, "duplicate column name: ")) {
    return TsqlError("Column names in each table must be unique. Column name '" +
                         after("duplicate column name: ") + "' is specified more than once.",
                     2705);
  }
  if (StartsWith(m, "no such function: ")) {
    return TsqlError(
        "'" + after("no such function: ") + "' is not a recognized built-in function name.", 195);
  }
  if (StartsWith(m, "no such view: ") || StartsWith(m, "no such index: ")) {
    // The matched prefix picks both the text to strip and the object kind named in the message.
    bool view = StartsWith(m, "no such view: ");
    std::string name = WithoutSchema(after(view ? "no such view: " : "no such index: "));
    return TsqlError(std::string("Cannot drop the ") + (view ? "view" : "index") + " '" + name +
                         "', because it does not exist or you do not have permission.",
                     3701);
  }
  if (m == "database is locked" || m == "database table is locked") {
    return TsqlError("Lock request time out period exceeded.", 1222);
  }
  // The date case must be tested before the general "Conversion failed" prefix, which would
  // otherwise give it 245.
  if (StartsWith(m, "Conversion failed when converting date"))
    return TsqlError(m, 241);
  if (StartsWith(m, "Conversion failed"))
    return TsqlError(m, 245);
  if (StartsWith(m, "String or binary data would be truncated"))
    return TsqlError(m, 8152);
  if (StartsWith(m, "Arithmetic overflow"))
    return TsqlError(m, 8115);
  if (StartsWith(m, "Error converting data type"))
    return TsqlError(m, 8114);
  if (StartsWith(m, "The conversion of a varchar data type"))
    return TsqlError(m, 242);
  return TsqlError(m);
}

}  // namespace mg::tsql

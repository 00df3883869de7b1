/*
 * Rewrites a table's stored CREATE TABLE text so that one column carries a new type, nullability,
 * collation or default. EditColumnDefinition tokenizes the text, treats the first group as the
 * element list, splits it at top-level commas, passes the matching column element to EditElement,
 * then joins and renders the tree. A type change throws error 4922 when the column has PRIMARY or
 * UNIQUE, or when a table-level element other than one starting with CHECK lists it in
 * parentheses.
 */
#include "common/db/tsql/schema_edit.h"

#include "common/db/tsql/lexer.h"
#include "common/db/tsql/translator.h"

namespace mg::tsql {
namespace {

// These words end a column's type text and start each constraint chunk.
bool IsColumnConstraintWord(const Node& n) {
  for (const char* w : {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT",
                        "COLLATE", "REFERENCES", "GENERATED", "AS"}) {
    if (IsWord(n, w))
      return true;
  }
  return false;
}

[[noreturn]] void KeyColumn(const std::string& column) {
  throw TsqlError("ALTER TABLE ALTER COLUMN " + column +
                      " failed because one or more objects access this column.",
                  4922);
}

// Looks only at name parts directly inside the element's groups, such as a and b in PRIMARY KEY
// (a, b).
bool ListsColumn(const Seq& element, const std::string& column) {
  for (const Node& n : element) {
    if (n.group) {
      for (const Node& k : n.kids) {
        if (IsNamePartNode(k) && IEquals(k.tok.text, column))
          return true;
      }
    }
  }
  return false;
}

// e[0] is the column name and the tokens up to the first constraint word are its type, e.g.
// decimal and its (10,2) group. Constraints are rebuilt in a fixed order: kept chunks, NOT NULL,
// DEFAULT, COLLATE; a bare NULL is dropped.
Seq EditElement(const Seq& e, const ColumnEdit& edit) {
  Seq out{e[0]};
  size_t i = 1;
  size_t type_end = i;
  while (type_end < e.size() && !IsColumnConstraintWord(e[type_end]))
    ++type_end;
  Seq rest;  // constraints kept as they are
  Seq not_null, default_clause, collate;
  for (size_t k = type_end; k < e.size();) {
    const Node& n = e[k];
    if (IsWord(n, "PRIMARY") || IsWord(n, "UNIQUE")) {
      if (edit.change_type)
        KeyColumn(edit.column);
      size_t end = k + 1;
      while (end < e.size() && !IsColumnConstraintWord(e[end]))
        ++end;
      rest.insert(rest.end(), e.begin() + static_cast<std::ptrdiff_t>(k),
                  e.begin() + static_cast<std::ptrdiff_t>(end));
      k = end;
    } else if (IsWord(n, "NOT") && k + 1 < e.size() && IsWord(e[k + 1], "NULL")) {
      not_null = {e[k], e[k + 1]};
      k += 2;
    } else if (IsWord(n, "NULL")) {
      ++k;
    } else if (IsWord(n, "DEFAULT") && k + 1 < e.size()) {
      // DEFAULT takes one following token, or two when it starts with a sign, so DEFAULT -1 keeps
      // all three tokens.
      size_t end = k + 2;
      if (IsOp(e[k + 1], "-") || IsOp(e[k + 1], "+"))
        ++end;
      default_clause = Slice(e, k, end);
      k = end;
    } else if (IsWord(n, "COLLATE") && k + 1 < e.size()) {
      collate = {e[k], e[k + 1]};
      k += 2;
    } else {
      // Other chunks, such as CONSTRAINT name, CHECK (...) or REFERENCES, are copied unchanged up
      // to the next constraint word.
      size_t end = k + 1;
      while (end < e.size() && !IsColumnConstraintWord(e[end]))
        ++end;
      rest.insert(rest.end(), e.begin() + static_cast<std::ptrdiff_t>(k),
                  e.begin() + static_cast<std::ptrdiff_t>(end));
      k = end;
    }
  }
  if (edit.change_type) {
    out.push_back(MakeWord(edit.decl));
    // A type change replaces nullability and collation with the edit's values, dropping old ones
    // the edit does not repeat.
    not_null = edit.not_null ? Seq{MakeWord("NOT"), MakeWord("NULL")} : Seq{};
    collate = edit.collation.empty() ? Seq{} : Seq{MakeWord("COLLATE"), MakeWord(edit.collation)};
  } else {
    out.insert(out.end(), e.begin() + 1, e.begin() + static_cast<std::ptrdiff_t>(type_end));
  }
  if (edit.set_default) {
    auto tokens = Tokenize(edit.default_sql);
    default_clause = BuildTree(tokens, 0, tokens.size());
    default_clause.insert(default_clause.begin(), MakeWord("DEFAULT"));
  }
  for (const Seq* part : {&rest, &not_null, &default_clause, &collate}) {
    out.insert(out.end(), part->begin(), part->end());
  }
  return out;
}

}  // namespace

std::string EditColumnDefinition(const std::string& create_sql, const std::string& table,
                                 const ColumnEdit& edit) {
  auto tokens = Tokenize(create_sql);
  Seq tree = BuildTree(tokens, 0, tokens.size());
  size_t g = 0;
  while (g < tree.size() && !tree[g].group)
    ++g;
  if (g == tree.size())
    throw TsqlError("Invalid object name '" + table + "'.", 208);
  std::vector<Seq> elements = SplitCommas(tree[g].kids);
  bool found = false;
  for (Seq& e : elements) {
    if (e.empty() || !IsNamePartNode(e[0]))
      continue;
    if (IsWord(e[0], "PRIMARY") || IsWord(e[0], "UNIQUE") || IsWord(e[0], "CONSTRAINT") ||
        IsWord(e[0], "FOREIGN") || IsWord(e[0], "CHECK")) {
      // Elements starting with CHECK never block a type change; the other table-level elements do
      // when they list the column.
      if (edit.change_type && !IsWord(e[0], "CHECK") && ListsColumn(e, edit.column)) {
        KeyColumn(edit.column);
      }
      continue;
    }
    if (IEquals(e[0].tok.text, edit.column)) {
      e = EditElement(e, edit);
      found = true;
    }
  }
  if (!found) {
    throw TsqlError("Invalid column name '" + edit.column + "'.", 207);
  }
  tree[g].kids = JoinCommas(elements);
  return Render(tree);
}

}  // namespace mg::tsql

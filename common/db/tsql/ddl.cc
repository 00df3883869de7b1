// T-SQL DDL: CREATE/ALTER/DROP of tables, views, indexes and the stand-in procedures. Column types
// become the declared types of the storage contract (see README.md).
#include <string>

#include "common/db/tsql/ddl_parts.h"

namespace mg::tsql::ddl {

// Appends a copy of every node of `more` to `out`. It is used to splice rewritten pieces into the
// statement being built.
void AppendSeq(Seq& out, const Seq& more) { out.insert(out.end(), more.begin(), more.end()); }

namespace {

// Splits the group at top-level commas and reads argument `index`. It returns `fallback` when
// there are fewer arguments and -1 for MAX. A single number token is returned as its value;
// anything else, or a number std::stoi rejects, is a syntax error. For example, "(10, 2)" with
// index 1 gives 2, and "(MAX)" gives -1.
int IntArg(const Node& group, size_t index, int fallback) {
  std::vector<Seq> args = SplitCommas(group.kids);
  if (index >= args.size())
    return fallback;
  if (args[index].size() == 1 && IsWord(args[index][0], "MAX"))
    return -1;
  if (args[index].size() != 1 || args[index][0].tok.kind != TokenKind::kNumber) {
    SyntaxErrorNear(args[index].empty() ? "(" : NodeText(args[index][0]));
  }
  try {
    return std::stoi(args[index][0].tok.text);
  } catch (...) {
    SyntaxErrorNear(args[index][0].tok.text);
  }
}

}  // namespace

// Reads the type at `i` (name and optional "(n)" / "(p, s)"), advancing `i`.
ColumnType ReadColumnType(const Seq& s, size_t& i) {
  // The type must start with a plain token. A group here, or the end of the sequence, is a syntax
  // error.
  if (i >= s.size() || s[i].group)
    SyntaxErrorNear(i < s.size() ? "(" : "");
  // A dot after the first word means a qualified type name, which is rejected as a user-defined
  // type.
  if (i + 2 < s.size() && IsOp(s[i + 1], "."))
    Unsupported("tipos definidos por el usuario");
  const std::string name = Lower(s[i].tok.text);
  ++i;
  // The second word of "double precision" is consumed so that the next token is read as arguments
  // or options.
  if (name == "double" && i < s.size() && IsWord(s[i], "PRECISION"))
    ++i;
  // An optional argument group is consumed here, even for types that ignore it, such as int or
  // datetime2(7).
  const Node* args = i < s.size() && s[i].group ? &s[i] : nullptr;
  if (args)
    ++i;
  // Gives the first argument as text, or `fallback` when there is none. Because MAX reads as -1,
  // VARCHAR(MAX) becomes VARCHAR(-1).
  auto len = [&](int fallback) {
    int n = args ? IntArg(*args, 0, fallback) : fallback;
    return std::to_string(n);
  };
  ColumnType t;
  // Character types get the case-insensitive collation MG_CI_AS. A varchar without a length
  // becomes VARCHAR(1).
  if (name == "char" || name == "varchar" || name == "nchar" || name == "nvarchar") {
    t.decl = Upper(name) + "(" + len(1) + ")";
    t.collation = "MG_CI_AS";
  } else if (name == "sysname") {
    t.decl = "NVARCHAR(128)";
    t.collation = "MG_CI_AS";
  } else if (name == "text" || name == "ntext" || name == "xml") {
    t.decl = name == "xml" ? "XML TEXT" : Upper(name);
    t.collation = "MG_CI_AS";
  } else if (name == "uniqueidentifier") {
    t.decl = "UNIQUEIDENTIFIER";
    t.collation = "MG_CI_AS";
  } else if (name == "int" || name == "integer" || name == "smallint" || name == "tinyint" ||
             name == "bigint") {
    // Integer types set the integer flag. "integer" is written as INT, and the others keep their
    // own name.
    t.decl = name == "integer" ? "INT" : Upper(name);
    t.integer = true;
  } else if (name == "bit" || name == "money" || name == "smallmoney" || name == "real") {
    t.decl = Upper(name);
  } else if (name == "float" || name == "double") {
    t.decl = "FLOAT";
  } else if (name == "decimal" || name == "numeric") {
    // Without arguments the type is DECIMAL(18,0). A scale of 0 marks it integer: NUMERIC(10) is
    // integer, but DECIMAL(10,2) is not.
    int p = args ? IntArg(*args, 0, 18) : 18;
    int sc = args ? IntArg(*args, 1, 0) : 0;
    t.decl = Upper(name) + "(" + std::to_string(p) + "," + std::to_string(sc) + ")";
    t.integer = sc == 0;
  } else if (name == "datetime" || name == "smalldatetime" || name == "date" ||
             name == "datetime2") {
    // Date types keep their name plus a TEXT suffix, which gives the column text affinity in
    // SQLite instead of numeric affinity, and they get the MG_DATE collation. Any precision
    // argument is dropped.
    t.decl = Upper(name) + " TEXT";
    t.collation = "MG_DATE";
  } else if (name == "time") {
    // Unlike the date types, time gets no collation.
    t.decl = "TIME TEXT";
  } else if (name == "image") {
    t.decl = "IMAGE";  // blobs keep their bytes under any affinity
  } else if (name == "varbinary" || name == "binary") {
    // Binary types keep their length, default to 1, and give -1 for MAX.
    t.decl = Upper(name) + "(" + len(1) + ")";
  } else {
    Unsupported("tipo de columna " + name);
  }
  return t;
}

// A default value: a literal, a signed number, a parenthesised expression or a function call.
Seq ReadDefault(const Seq& s, size_t& i) {
  // Takes an optional sign, then either one node or a word followed by its group, such as a call
  // like getdate(). For example, "-1" takes two nodes, "getdate()" takes two, and "(0)" takes one.
  // `i` is left after the value.
  if (i >= s.size())
    SyntaxErrorNear("DEFAULT");
  size_t start = i;
  if (IsOp(s[i], "-") || IsOp(s[i], "+"))
    ++i;
  if (i < s.size() && !s[i].group && s[i].tok.kind == TokenKind::kWord && i + 1 < s.size() &&
      s[i + 1].group) {
    ++i;
  }
  ++i;
  return Slice(s, start, i);
}

// Strips redundant parentheses around a default: ((0)) -> 0.
Seq Unwrap(Seq v) {
  // Each pass replaces a lone group with its contents, so "((0))" needs two passes. The loop stops
  // at a single plain node or at more than one node.
  while (v.size() == 1 && v[0].group)
    v = Seq(v[0].kids);
  return v;
}

// True for one plain number, string, hex or NULL token, or for a sign followed by a number. A call
// such as getdate() is not a literal.
bool IsLiteral(const Seq& v) {
  if (v.size() == 1) {
    TokenKind k = v[0].tok.kind;
    return !v[0].group && (k == TokenKind::kNumber || k == TokenKind::kString ||
                           k == TokenKind::kHex || IsWord(v[0], "NULL"));
  }
  return v.size() == 2 && (IsOp(v[0], "-") || IsOp(v[0], "+")) &&
         v[1].tok.kind == TokenKind::kNumber;
}

// These words start a table-level element of CREATE TABLE rather than a column definition.
bool IsConstraintStart(const Node& n) {
  return IsWord(n, "CONSTRAINT") || IsWord(n, "PRIMARY") || IsWord(n, "UNIQUE") ||
         IsWord(n, "FOREIGN") || IsWord(n, "CHECK") || IsWord(n, "INDEX");
}

// Skips clustering and sort-order words, and "WITH x" or "ON x" pairs. A WITH or ON with nothing
// after it stops the loop and is left for the caller.
void SkipIndexOptions(const Seq& s, size_t& i) {
  while (i < s.size()) {
    if (IsWord(s[i], "CLUSTERED") || IsWord(s[i], "NONCLUSTERED") || IsWord(s[i], "ASC") ||
        IsWord(s[i], "DESC")) {
      ++i;
    } else if ((IsWord(s[i], "WITH") || IsWord(s[i], "ON")) && i + 1 < s.size()) {
      i += 2;  // WITH (PAD_INDEX = OFF ...), ON [PRIMARY]
    } else {
      break;
    }
  }
}

// REFERENCES t [(cols)] [ON DELETE|UPDATE action] [NOT FOR REPLICATION]
Seq ReadReferences(const Seq& s, size_t& i, RewriteContext& ctx) {
  // `i` starts on REFERENCES. The slice from there through the table name, an optional column
  // group and any ON DELETE/UPDATE actions is what gets rewritten and returned.
  size_t start = i++;
  if (i < s.size())
    ReadName(s, i, ctx);
  if (i < s.size() && s[i].group)
    ++i;
  while (i + 1 < s.size() && IsWord(s[i], "ON") &&
         (IsWord(s[i + 1], "DELETE") || IsWord(s[i + 1], "UPDATE"))) {
    i += 2;
    // Action words are consumed in any order until a different word appears.
    while (i < s.size() &&
           (IsWord(s[i], "NO") || IsWord(s[i], "ACTION") || IsWord(s[i], "CASCADE") ||
            IsWord(s[i], "SET") || IsWord(s[i], "NULL") || IsWord(s[i], "DEFAULT"))) {
      ++i;
    }
  }
  Seq ref = Rewrite(Slice(s, start, i), ctx);
  // NOT FOR REPLICATION is skipped only after the rewrite, so it is left out of the returned
  // piece.
  if (i + 2 < s.size() && IsWord(s[i], "NOT") && IsWord(s[i + 1], "FOR"))
    i += 3;
  return ref;
}

// The first node is the column name and the type follows it. Every later token must start a known
// option, and each option is consumed in turn; anything else is a syntax error.
Column ReadColumn(const Seq& e, RewriteContext& ctx) {
  Column c;
  if (e.empty() || !(IsName(e[0]) || e[0].tok.kind == TokenKind::kWord)) {
    SyntaxErrorNear(e.empty() ? "," : NodeText(e[0]));
  }
  c.name = e[0].tok.text;
  size_t i = 1;
  if (i < e.size() && IsWord(e[i], "AS"))
    Unsupported("columnas calculadas");
  c.type = ReadColumnType(e, i);
  // The column collation starts as the type's, and a later COLLATE replaces it.
  c.collation = c.type.collation;
  while (i < e.size()) {
    if (IsWord(e[i], "CONSTRAINT")) {
      // A constraint name is skipped. The constraint itself is read on the next pass of the loop.
      i += 2;
    } else if (IsWord(e[i], "NULL")) {
      ++i;
    } else if (IsWord(e[i], "NOT") && i + 1 < e.size() && IsWord(e[i + 1], "NULL")) {
      c.not_null = true;
      i += 2;
    } else if (IsWord(e[i], "IDENTITY")) {
      c.identity = true;
      ++i;
      if (i < e.size() && e[i].group) {
        // The seed defaults to 1, and only an increment of 1 is accepted. For example,
        // IDENTITY(100, 1) stores seed 100.
        c.seed = IntArg(e[i], 0, 1);
        if (IntArg(e[i], 1, 1) != 1)
          Unsupported("IDENTITY con incremento distinto de 1");
        ++i;
      }
    } else if (IsWord(e[i], "DEFAULT")) {
      ++i;
      c.default_value = ReadDefault(e, i);
    } else if (IsWord(e[i], "PRIMARY") && i + 1 < e.size() && IsWord(e[i + 1], "KEY")) {
      c.primary_key = true;
      i += 2;
      SkipIndexOptions(e, i);
    } else if (IsWord(e[i], "UNIQUE")) {
      c.unique = true;
      ++i;
      SkipIndexOptions(e, i);
    } else if (IsWord(e[i], "CHECK") && i + 1 < e.size() && e[i + 1].group) {
      c.checks.push_back(MakeWord("CHECK"));
      c.checks.push_back(MakeGroup(Rewrite(e[i + 1].kids, ctx)));
      i += 2;
    } else if (IsWord(e[i], "FOREIGN") && i + 1 < e.size() && IsWord(e[i + 1], "KEY")) {
      // FOREIGN KEY here adds nothing; the REFERENCES clause that follows carries the reference.
      i += 2;
    } else if (IsWord(e[i], "REFERENCES")) {
      c.references = ReadReferences(e, i, ctx);
    } else if (IsWord(e[i], "COLLATE") && i + 1 < e.size()) {
      c.collation = MapCollation(e[i + 1].tok.text);
      i += 2;
    } else if (IsWord(e[i], "ROWGUIDCOL") || IsWord(e[i], "SPARSE") || IsWord(e[i], "FILESTREAM")) {
      ++i;
    } else if (IsWord(e[i], "NOT") && i + 2 < e.size() && IsWord(e[i + 1], "FOR")) {
      i += 3;  // NOT FOR REPLICATION
    } else {
      SyntaxErrorNear(NodeText(e[i]));
    }
  }
  return c;
}

// The column definition as SQLite text nodes. In ALTER TABLE ADD, SQLite takes only a literal
// default without parentheses.
Seq ColumnSql(const Column& c, bool for_add, RewriteContext& ctx) {
  // An identity column becomes INTEGER PRIMARY KEY AUTOINCREMENT on its own. Its type, default,
  // collation, checks and references are not written.
  Seq out{MakeName(c.name)};
  if (c.identity) {
    if (for_add)
      Unsupported("ALTER TABLE ADD de una columna IDENTITY");
    AppendSeq(out, {MakeWord("INTEGER"), MakeWord("PRIMARY"), MakeWord("KEY"),
                    MakeWord("AUTOINCREMENT")});
    return out;
  }
  out.push_back(MakeWord(c.type.decl));
  if (c.primary_key) {
    if (for_add)
      Unsupported("ALTER TABLE ADD de una columna PRIMARY KEY");
    AppendSeq(out, {MakeWord("PRIMARY"), MakeWord("KEY")});
  }
  if (c.not_null)
    AppendSeq(out, {MakeWord("NOT"), MakeWord("NULL")});
  if (!c.default_value.empty()) {
    out.push_back(MakeWord("DEFAULT"));
    // In CREATE TABLE, the unwrapped default is placed in one group, so "((0))" becomes "(0)". In
    // ADD, only a bare literal is written.
    Seq v = Unwrap(c.default_value);
    if (for_add) {
      if (!IsLiteral(v))
        Unsupported("ALTER TABLE ADD con un DEFAULT que no es un literal");
      AppendSeq(out, Rewrite(v, ctx));
    } else {
      out.push_back(MakeGroup(Rewrite(v, ctx)));
    }
  }
  if (!c.collation.empty())
    AppendSeq(out, {MakeWord("COLLATE"), MakeWord(c.collation)});
  if (c.unique) {
    if (for_add)
      Unsupported("ALTER TABLE ADD de una columna UNIQUE");
    out.push_back(MakeWord("UNIQUE"));
  }
  AppendSeq(out, c.checks);
  AppendSeq(out, c.references);
  return out;
}

// Builds a key's column list with ASC and DESC dropped, then rewrites the names.
Seq NameList(const Node& group, RewriteContext& ctx) {
  Seq names;
  for (const Node& n : group.kids) {
    if (IsWord(n, "ASC") || IsWord(n, "DESC"))
      continue;
    names.push_back(n);
  }
  return Rewrite(names, ctx);
}

// A table constraint; `identity` names the identity column, whose table can hold no other
// PRIMARY KEY (the identity is the row id), so such a key becomes UNIQUE.
Seq TableConstraintSql(const Seq& e, const std::string& identity, RewriteContext& ctx) {
  // A "CONSTRAINT name" pair is skipped, so the constraint's name is not kept.
  size_t i = 0;
  if (IsWord(e[i], "CONSTRAINT"))
    i += 2;
  if (i >= e.size())
    SyntaxErrorNear("CONSTRAINT");
  Seq out;
  if ((IsWord(e[i], "PRIMARY") || IsWord(e[i], "UNIQUE"))) {
    bool primary = IsWord(e[i], "PRIMARY");
    // PRIMARY KEY consumes two words and UNIQUE consumes one.
    i += primary ? 2 : 1;
    SkipIndexOptions(e, i);
    if (i >= e.size() || !e[i].group)
      SyntaxErrorNear(primary ? "KEY" : "UNIQUE");
    Seq cols = NameList(e[i], ctx);
    // When the table has an identity column, a key on exactly that column is already written as
    // INTEGER PRIMARY KEY, so the result is empty and the caller skips it. Any other primary key
    // is written as UNIQUE instead.
    if (primary && !identity.empty()) {
      if (cols.size() == 1 && IEquals(cols[0].tok.text, identity))
        return {};
      primary = false;
    }
    out = primary ? Seq{MakeWord("PRIMARY"), MakeWord("KEY")} : Seq{MakeWord("UNIQUE")};
    out.push_back(MakeGroup(cols));
    return out;
  }
  if (IsWord(e[i], "FOREIGN")) {
    i += 2;
    if (i >= e.size() || !e[i].group)
      SyntaxErrorNear("KEY");
    out = {MakeWord("FOREIGN"), MakeWord("KEY"), MakeGroup(Rewrite(e[i].kids, ctx))};
    ++i;
    if (i >= e.size() || !IsWord(e[i], "REFERENCES"))
      SyntaxErrorNear("FOREIGN KEY");
    AppendSeq(out, ReadReferences(e, i, ctx));
    return out;
  }
  if (IsWord(e[i], "CHECK")) {
    ++i;
    // Skips NOT FOR REPLICATION before the condition group.
    if (i + 2 < e.size() && IsWord(e[i], "NOT"))
      i += 3;
    if (i >= e.size() || !e[i].group)
      SyntaxErrorNear("CHECK");
    return {MakeWord("CHECK"), MakeGroup(Rewrite(e[i].kids, ctx))};
  }
  // Any other element, such as a DEFAULT constraint, is a syntax error.
  SyntaxErrorNear(NodeText(e[i]));
}

// Creates a step of the given kind that names the table. No other field is set.
Step NormalizeStep(const std::string& table, Step::Kind kind) {
  Step step;
  step.kind = kind;
  step.name = table;
  return step;
}

// Doubles each single quote, so O'Brien becomes 'O''Brien'.
std::string QuoteLiteral(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += '\'';
    out += c;
  }
  return out + "'";
}

// Reads a name, advancing `i`. A name with a database part, or one that resolves to a catalog
// view, is rejected.
ResolvedName ReadOwnName(const Seq& s, size_t& i, RewriteContext& ctx, const char* what) {
  if (i >= s.size() || !IsName(s[i]))
    SyntaxErrorNear(i < s.size() ? NodeText(s[i]) : what);
  ResolvedName r = ReadName(s, i, ctx);
  if (!r.database.empty() || r.catalog)
    Unsupported(std::string(what) + " en otra base");
  return r;
}

void CreateTable(const Seq& s, size_t i, RewriteContext& ctx, std::vector<Step>& out) {
  ResolvedName name = ReadOwnName(s, i, ctx, "CREATE TABLE");
  // A leading '#' marks a temporary table, which is created with CREATE TEMP TABLE.
  const bool temp = !name.last.empty() && name.last[0] == '#';
  if (i >= s.size() || !s[i].group)
    SyntaxErrorNear(i < s.size() ? NodeText(s[i]) : name.last);
  std::vector<Seq> elements = SplitCommas(s[i].kids);
  // After the column group, only pairs of storage options may follow. They are skipped and produce
  // no output.
  for (size_t k = i + 1; k < s.size();) {  // ON [PRIMARY], TEXTIMAGE_ON [PRIMARY], WITH (...)
    if ((IsWord(s[k], "ON") || IsWord(s[k], "TEXTIMAGE_ON") || IsWord(s[k], "WITH") ||
         IsWord(s[k], "FILESTREAM_ON")) &&
        k + 1 < s.size()) {
      k += 2;
    } else {
      SyntaxErrorNear(NodeText(s[k]));
    }
  }
  std::vector<Column> columns;
  std::vector<const Seq*> constraints;
  std::string identity;
  int seed = 1;
  // Columns are read first and constraints are only collected. This way the identity column is
  // known before any constraint is translated.
  for (const Seq& e : elements) {
    if (e.empty())
      SyntaxErrorNear(",");
    if (IsConstraintStart(e[0])) {
      if (IsWord(e[0], "INDEX"))
        Unsupported("INDEX dentro de CREATE TABLE");
      constraints.push_back(&e);
      continue;
    }
    columns.push_back(ReadColumn(e, ctx));
    if (columns.back().identity) {
      if (!identity.empty())
        SyntaxErrorNear("IDENTITY");
      identity = columns.back().name;
      seed = columns.back().seed;
    }
  }
  Seq body;
  for (Column& c : columns) {
    // The identity column holds the key, so any other column marked PRIMARY KEY is turned into
    // UNIQUE.
    if (!identity.empty() && !c.identity && c.primary_key) {
      c.primary_key = false;
      c.unique = true;
    }
    if (!body.empty())
      body.push_back(MakeOp(","));
    AppendSeq(body, ColumnSql(c, false, ctx));
  }
  for (const Seq* e : constraints) {
    Seq sql = TableConstraintSql(*e, identity, ctx);
    if (sql.empty())
      continue;
    body.push_back(MakeOp(","));
    AppendSeq(body, sql);
  }
  Seq sql{MakeWord("CREATE")};
  if (temp)
    sql.push_back(MakeWord("TEMP"));
  sql.push_back(MakeWord("TABLE"));
  AppendSeq(sql, name.nodes);
  sql.push_back(MakeGroup(body));
  out.push_back(ctx.SqlStep(Render(sql)));
  // With AUTOINCREMENT, SQLite continues from the row in sqlite_sequence, so storing seed - 1
  // makes the first insert get the seed. For example, IDENTITY(100,1) stores 99. This must run
  // after CREATE TABLE, and it is skipped for a seed of 1 and for temporary tables.
  if (!identity.empty() && seed != 1 && !temp) {
    out.push_back(ctx.SqlStep("INSERT INTO sqlite_sequence (name, seq) VALUES (" +
                              QuoteLiteral(name.last) + ", " + std::to_string(seed - 1) + ")"));
  }
  // A #table gets the same write rules as a stored one; its triggers live in its own schema.
  out.push_back(NormalizeStep(name.last));
  if (temp)
    out.back().args.push_back("temp");
}

// Reads an optional column list, skips one WITH option pair, and requires AS. With `replace`, a
// DROP VIEW IF EXISTS step is emitted before the CREATE step.
void CreateView(const Seq& s, size_t i, bool replace, RewriteContext& ctx, std::vector<Step>& out) {
  ResolvedName name = ReadOwnName(s, i, ctx, "CREATE VIEW");
  Seq sql{MakeWord("CREATE"), MakeWord("VIEW")};
  AppendSeq(sql, name.nodes);
  if (i < s.size() && s[i].group)
    sql.push_back(MakeGroup(Rewrite(s[i++].kids, ctx)));
  if (i + 1 < s.size() && IsWord(s[i], "WITH"))
    i += 2;  // SCHEMABINDING, VIEW_METADATA...
  if (i >= s.size() || !IsWord(s[i], "AS"))
    SyntaxErrorNear(i < s.size() ? NodeText(s[i]) : "VIEW");
  size_t end = s.size();
  // A trailing WITH CHECK OPTION is three nodes, and it is cut off the view body.
  if (end >= i + 3 && IsWord(s[end - 3], "WITH") && IsWord(s[end - 2], "CHECK"))
    end -= 3;
  sql.push_back(MakeWord("AS"));
  AppendSeq(sql, Rewrite(Slice(s, i + 1, end), ctx));
  if (replace) {
    Seq drop{MakeWord("DROP"), MakeWord("VIEW"), MakeWord("IF"), MakeWord("EXISTS")};
    AppendSeq(drop, name.nodes);
    out.push_back(ctx.SqlStep(Render(drop)));
  }
  out.push_back(ctx.SqlStep(Render(sql)));
}

// Index names are per table in SQL Server and per database in SQLite.
Node IndexName(const std::string& table, const std::string& index) {
  // Joins the names, so index IX on table Orders becomes "Orders.IX". Two tables can then each
  // have an index with the same name.
  return MakeName(table + "." + index);
}

// Reads the index name, ON and the table, then the column group. The remaining clauses are either
// kept or skipped.
void CreateIndex(const Seq& s, size_t i, bool unique, RewriteContext& ctx, std::vector<Step>& out) {
  if (i >= s.size() || !IsNamePartNode(s[i]))
    SyntaxErrorNear("INDEX");
  std::string index = s[i++].tok.text;
  if (i >= s.size() || !IsWord(s[i], "ON"))
    SyntaxErrorNear(index);
  ++i;
  ResolvedName table = ReadOwnName(s, i, ctx, "CREATE INDEX");
  if (i >= s.size() || !s[i].group)
    SyntaxErrorNear(table.last);
  Seq sql{MakeWord("CREATE")};
  if (unique)
    sql.push_back(MakeWord("UNIQUE"));
  AppendSeq(sql, {MakeWord("INDEX"), IndexName(table.last, index), MakeWord("ON")});
  AppendSeq(sql, table.nodes);
  sql.push_back(MakeGroup(Rewrite(s[i++].kids, ctx)));
  while (i < s.size()) {
    // INCLUDE and its column group are dropped.
    if (IsWord(s[i], "INCLUDE") && i + 1 < s.size()) {
      i += 2;
    } else if (IsWord(s[i], "WHERE")) {
      // A filter WHERE runs until the next WITH or ON and is kept as the condition of a partial
      // index.
      size_t end = i + 1;
      while (end < s.size() && !IsWord(s[end], "WITH") && !IsWord(s[end], "ON"))
        ++end;
      sql.push_back(MakeWord("WHERE"));
      AppendSeq(sql, Rewrite(Slice(s, i + 1, end), ctx));
      i = end;
    } else if ((IsWord(s[i], "WITH") || IsWord(s[i], "ON")) && i + 1 < s.size()) {
      i += 2;
    } else {
      SyntaxErrorNear(NodeText(s[i]));
    }
  }
  out.push_back(ctx.SqlStep(Render(sql)));
}

// Reads a dotted name and keeps only its last part. StandInProcedure maps that part to a
// procedure, and an empty result means it is rejected. The output is an install step, not SQL
// text.
void InstallProcedure(const Seq& s, size_t i, bool replace, std::vector<Step>& out) {
  std::vector<std::string> parts;
  while (i < s.size() && IsNamePartNode(s[i])) {
    parts.push_back(s[i++].tok.text);
    if (i < s.size() && IsOp(s[i], ".")) {
      ++i;
    } else {
      break;
    }
  }
  if (parts.empty())
    SyntaxErrorNear("PROCEDURE");
  std::string proc = StandInProcedure(parts.back());
  if (proc.empty()) {
    Unsupported("CREATE PROCEDURE " + parts.back() +
                " (solo se instalan los procedimientos propios de la base embebida)");
  }
  Step step;
  step.kind = Step::Kind::kInstallProcedure;
  step.name = proc;
  step.replace = replace;
  out.push_back(std::move(step));
}

}  // namespace mg::tsql::ddl

namespace mg::tsql {

using namespace ddl;

// True for a plain word or a quoted identifier that is not a group.
bool IsNamePartNode(const Node& n) {
  return !n.group && (n.tok.kind == TokenKind::kWord || n.tok.kind == TokenKind::kQuoted);
}

// s[0] is CREATE. OR ALTER and UNIQUE are recorded and CLUSTERED words are skipped, then the next
// word chooses the translator. `replace` only affects views and procedures, and `unique` only
// affects indexes.
void TranslateCreate(const Seq& s, RewriteContext& ctx, std::vector<Step>& out) {
  size_t i = 1;
  bool replace = false;
  if (i + 1 < s.size() && IsWord(s[i], "OR") && IsWord(s[i + 1], "ALTER")) {
    replace = true;
    i += 2;
  }
  bool unique = false;
  if (i < s.size() && IsWord(s[i], "UNIQUE")) {
    unique = true;
    ++i;
  }
  while (i < s.size() && (IsWord(s[i], "CLUSTERED") || IsWord(s[i], "NONCLUSTERED")))
    ++i;
  if (i >= s.size())
    SyntaxErrorNear("CREATE");
  const std::string what = Upper(NodeText(s[i]));
  if (what == "TABLE")
    return CreateTable(s, i + 1, ctx, out);
  if (what == "VIEW")
    return CreateView(s, i + 1, replace, ctx, out);
  if (what == "INDEX")
    return CreateIndex(s, i + 1, unique, ctx, out);
  if (what == "PROC" || what == "PROCEDURE")
    return InstallProcedure(s, i + 1, replace, out);
  Unsupported("CREATE " + what);
}

// ALTER VIEW is handled as a create with replace, and ALTER PROCEDURE installs with replace.
void TranslateAlter(const Seq& s, RewriteContext& ctx, std::vector<Step>& out) {
  if (s.size() < 2)
    SyntaxErrorNear("ALTER");
  const std::string what = Upper(NodeText(s[1]));
  if (what == "TABLE")
    return AlterTable(s, 2, ctx, out);
  if (what == "VIEW")
    return CreateView(s, 2, true, ctx, out);
  if (what == "PROC" || what == "PROCEDURE")
    return InstallProcedure(s, 2, true, out);
  Unsupported("ALTER " + what);
}

// Emits one step per comma-separated item, and IF EXISTS applies to every item.
void TranslateDrop(const Seq& s, RewriteContext& ctx, std::vector<Step>& out) {
  if (s.size() < 3)
    SyntaxErrorNear("DROP");
  const std::string what = Upper(NodeText(s[1]));
  size_t i = 2;
  bool if_exists = false;
  if (i + 1 < s.size() && IsWord(s[i], "IF") && IsWord(s[i + 1], "EXISTS")) {
    if_exists = true;
    i += 2;
  }
  for (const Seq& item : SplitCommas(Slice(s, i, s.size()))) {
    if (item.empty())
      SyntaxErrorNear(",");
    size_t k = 0;
    if (what == "TABLE" || what == "VIEW") {
      ResolvedName name = ReadOwnName(item, k, ctx, ("DROP " + what).c_str());
      // Tokens left after the name are a syntax error.
      if (k != item.size())
        SyntaxErrorNear(NodeText(item[k]));
      Seq sql{MakeWord("DROP"), MakeWord(what)};
      if (if_exists)
        AppendSeq(sql, {MakeWord("IF"), MakeWord("EXISTS")});
      AppendSeq(sql, name.nodes);
      out.push_back(ctx.SqlStep(Render(sql)));
    } else if (what == "INDEX") {
      std::string index, table;
      // Both forms build the same name with IndexName, so they match the name CreateIndex gave the
      // index.
      if (item.size() == 3 && IsOp(item[1], ".")) {  // table.index
        table = item[0].tok.text;
        index = item[2].tok.text;
      } else if (item.size() >= 3 && IsWord(item[1], "ON")) {  // index ON table
        index = item[0].tok.text;
        k = 2;
        table = ReadOwnName(item, k, ctx, "DROP INDEX").last;
      } else {
        SyntaxErrorNear(NodeText(item[0]));
      }
      Seq sql{MakeWord("DROP"), MakeWord("INDEX")};
      if (if_exists)
        AppendSeq(sql, {MakeWord("IF"), MakeWord("EXISTS")});
      sql.push_back(IndexName(table, index));
      out.push_back(ctx.SqlStep(Render(sql)));
    } else if (what == "PROC" || what == "PROCEDURE") {
      Step step;
      step.kind = Step::Kind::kDropProcedure;
      // The item's last token is the procedure name, and `replace` carries the IF EXISTS flag.
      step.name = item.back().tok.text;
      step.replace = if_exists;
      out.push_back(std::move(step));
    } else {
      Unsupported("DROP " + what);
    }
  }
}

}  // namespace mg::tsql

// ALTER TABLE: ADD columns and keys, DROP COLUMN, ALTER COLUMN and defaults added afterwards.
#include "common/db/tsql/ddl_parts.h"

namespace mg::tsql::ddl {
namespace {

// Builds a step that carries the table name and its arguments as data instead of SQL text, for
// kinds such as kSetDefault and kAlterColumn.
Step ColumnStep(Step::Kind kind, const std::string& table, std::vector<std::string> args) {
  Step step;
  step.kind = kind;
  step.name = table;
  step.args = std::move(args);
  return step;
}

// ADD CONSTRAINT n PRIMARY KEY|UNIQUE (cols) | DEFAULT expr FOR col.
void AddConstraint(const Seq& e, const ResolvedName& table, RewriteContext& ctx,
                   std::vector<Step>& out) {
  // k moves past "CONSTRAINT name"; without that prefix, the index name is built from "pk".
  size_t k = IsWord(e[0], "CONSTRAINT") ? 2 : 0;
  std::string cname = IsWord(e[0], "CONSTRAINT") && e.size() > 1 ? e[1].tok.text : "pk";
  if (k < e.size() && (IsWord(e[k], "PRIMARY") || IsWord(e[k], "UNIQUE"))) {
    // PRIMARY KEY spans two words, while UNIQUE spans one.
    k += IsWord(e[k], "PRIMARY") ? 2 : 1;
    SkipIndexOptions(e, k);
    if (k >= e.size() || !e[k].group)
      SyntaxErrorNear(cname);
    // SQLite's ALTER TABLE cannot add table constraints, so both key kinds become a unique index
    // named from the table and constraint names.
    Seq sql{MakeWord("CREATE"), MakeWord("UNIQUE"), MakeWord("INDEX"), IndexName(table.last, cname),
            MakeWord("ON")};
    AppendSeq(sql, table.nodes);
    sql.push_back(MakeGroup(NameList(e[k], ctx)));
    out.push_back(ctx.SqlStep(Render(sql)));
    return;
  }
  if (k < e.size() && IsWord(e[k], "DEFAULT")) {
    size_t f = k + 1;
    while (f < e.size() && !IsWord(e[f], "FOR"))
      ++f;
    // The expression must be non-empty, and FOR must be followed by exactly one name that ends the
    // element. For example, [CONSTRAINT, df, DEFAULT, 0, FOR, qty] gives k=2, f=4 and f+2=6, the
    // size.
    if (f == k + 1 || f + 2 != e.size() || !IsNamePartNode(e[f + 1]))
      SyntaxErrorNear("DEFAULT");
    Seq value = Rewrite(Unwrap(Slice(e, k + 1, f)), ctx);
    out.push_back(ColumnStep(Step::Kind::kSetDefault, table.last,
                             {e[f + 1].tok.text, Render({MakeGroup(value)})}));
    return;
  }
  // Anything else here, such as a foreign key or a CHECK, is refused.
  Unsupported("ALTER TABLE ADD CONSTRAINT de clave externa o CHECK");
}

void AddColumns(const Seq& s, size_t i, const ResolvedName& table, RewriteContext& ctx,
                std::vector<Step>& out) {
  bool with_values = false;
  size_t end = s.size();
  // A trailing WITH VALUES is removed before the list is split and is remembered for the default
  // handling below.
  if (end >= i + 2 && IsWord(s[end - 2], "WITH") && IsWord(s[end - 1], "VALUES")) {
    with_values = true;
    end -= 2;
  }
  std::vector<Seq> elements = SplitCommas(Slice(s, i, end));
  if (elements.empty())
    SyntaxErrorNear("ADD");
  for (const Seq& e : elements) {
    if (IsConstraintStart(e[0])) {
      AddConstraint(e, table, ctx, out);
      continue;
    }
    Column c = ReadColumn(e, ctx);
    Seq v = Unwrap(c.default_value);
    // SQLite adds a column only with a literal default; any other default is set afterwards,
    // which leaves the existing rows NULL as SQL Server does without WITH VALUES.
    Seq later;
    if (!v.empty() && !IsLiteral(v)) {
      // NOT NULL or WITH VALUES needs the existing rows filled at once, which a default set
      // afterwards cannot do.
      if (c.not_null || with_values)
        Unsupported("ALTER TABLE ADD NOT NULL con un DEFAULT calculado");
      later = Rewrite(v, ctx);
      c.default_value.clear();
    }
    Seq sql{MakeWord("ALTER"), MakeWord("TABLE")};
    AppendSeq(sql, table.nodes);
    AppendSeq(sql, {MakeWord("ADD"), MakeWord("COLUMN")});
    AppendSeq(sql, ColumnSql(c, true, ctx));
    out.push_back(ctx.SqlStep(Render(sql)));
    if (!later.empty()) {
      out.push_back(
          ColumnStep(Step::Kind::kSetDefault, table.last, {c.name, Render({MakeGroup(later)})}));
    } else if (!c.not_null && !with_values && !v.empty() && !IsWord(v[0], "NULL")) {
      // Rows that existed before a nullable column was added hold NULL, not its default.
      Seq clear{MakeWord("UPDATE")};
      // Skipped when the default is NULL, since the rows already hold NULL then.
      AppendSeq(clear, table.nodes);
      AppendSeq(clear, {MakeWord("SET"), MakeName(c.name), MakeOp("="), MakeWord("NULL")});
      out.push_back(ctx.SqlStep(Render(clear)));
    }
  }
  // One normalize step for the table follows all the column, default and update steps of this ADD.
  out.push_back(NormalizeStep(table.last));
}

// ALTER COLUMN c type [NULL | NOT NULL] [COLLATE x]
void AlterColumn(const Seq& s, size_t i, const ResolvedName& table, std::vector<Step>& out) {
  if (i >= s.size() || !IsNamePartNode(s[i]))
    SyntaxErrorNear("COLUMN");
  const std::string column = s[i++].tok.text;
  // ReadColumnType advances i past the type; a later COLLATE clause overrides the collation that
  // came with the type.
  ColumnType type = ReadColumnType(s, i);
  std::string collation = type.collation;
  bool not_null = false;
  while (i < s.size()) {
    // An explicit NULL is accepted and leaves not_null false.
    if (IsWord(s[i], "NULL")) {
      ++i;
    } else if (IsWord(s[i], "NOT") && i + 1 < s.size() && IsWord(s[i + 1], "NULL")) {
      not_null = true;
      i += 2;
    } else if (IsWord(s[i], "COLLATE") && i + 1 < s.size()) {
      collation = MapCollation(s[i + 1].tok.text);
      i += 2;
    } else {
      SyntaxErrorNear(NodeText(s[i]));
    }
  }
  // Every argument travels as text, with not_null encoded as "1" or "0".
  out.push_back(ColumnStep(Step::Kind::kAlterColumn, table.last,
                           {column, type.decl, collation, not_null ? "1" : "0"}));
}

}  // namespace

void AlterTable(const Seq& s, size_t i, RewriteContext& ctx, std::vector<Step>& out) {
  // ReadOwnName advances i past the table name, so s[i] is the action word.
  ResolvedName table = ReadOwnName(s, i, ctx, "ALTER TABLE");
  if (i >= s.size())
    SyntaxErrorNear(table.last);
  if (IsWord(s[i], "ADD"))
    return AddColumns(s, i + 1, table, ctx, out);
  if (IsWord(s[i], "ALTER") && i + 1 < s.size() && IsWord(s[i + 1], "COLUMN")) {
    return AlterColumn(s, i + 2, table, out);
  }
  if (IsWord(s[i], "DROP") && i + 1 < s.size() && IsWord(s[i + 1], "COLUMN")) {
    // Normalizers are dropped before any column goes and restored after. "DROP COLUMN a, b" gives
    // a drop-normalizers step, two ALTER TABLE DROP COLUMN statements, then a normalize step.
    out.push_back(NormalizeStep(table.last, Step::Kind::kDropNormalizers));
    for (const Seq& col : SplitCommas(Slice(s, i + 2, s.size()))) {
      // Each comma-separated element must be exactly one name.
      if (col.size() != 1)
        SyntaxErrorNear(col.empty() ? "," : NodeText(col[0]));
      Seq sql{MakeWord("ALTER"), MakeWord("TABLE")};
      AppendSeq(sql, table.nodes);
      AppendSeq(sql, {MakeWord("DROP"), MakeWord("COLUMN"), MakeName(col[0].tok.text)});
      out.push_back(ctx.SqlStep(Render(sql)));
    }
    out.push_back(NormalizeStep(table.last));
    return;
  }
  // Any other action, such as DROP CONSTRAINT, is refused, naming its first one or two words.
  Unsupported("ALTER TABLE " + Upper(NodeText(s[i])) +
              (i + 1 < s.size() ? " " + Upper(NodeText(s[i + 1])) : ""));
}

}  // namespace mg::tsql::ddl

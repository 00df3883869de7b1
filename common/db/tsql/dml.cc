// INSERT, UPDATE and DELETE, with the joins T-SQL allows in UPDATE ... FROM and DELETE ... FROM.
#include <algorithm>
#include <string>

#include "common/db/tsql/translator.h"

namespace mg::tsql {
namespace {

void AppendSeq(Seq& out, const Seq& more) { out.insert(out.end(), more.begin(), more.end()); }

size_t FindAny(const Seq& s, size_t from, std::initializer_list<std::string_view> words) {
  for (size_t i = from; i < s.size(); ++i) {
    for (auto w : words) {
      if (IsWord(s[i], w))
        return i;
    }
  }
  return s.size();
}

void TranslateInsert(const Seq& s, RewriteContext& ctx, std::vector<Step>& out) {
  size_t i = 1;
  if (i < s.size() && IsWord(s[i], "TOP"))
    Unsupported("INSERT TOP");
  if (i < s.size() && IsWord(s[i], "INTO"))
    ++i;
  if (i >= s.size() || !IsName(s[i]))
    SyntaxErrorNear(i < s.size() ? NodeText(s[i]) : "INSERT");
  ResolvedName target = ReadName(s, i, ctx);
  if (target.catalog)
    Unsupported("INSERT en una vista de catálogo");
  if (i < s.size() && IsWord(s[i], "WITH") && i + 1 < s.size() && IsTableHint(s[i + 1]))
    i += 2;
  if (FindAny(s, i, {"EXEC", "EXECUTE"}) < s.size())
    Unsupported("INSERT ... EXEC");
  if (FindAny(s, i, {"OUTPUT"}) < s.size())
    Unsupported("OUTPUT");
  ctx.insert_target = target.last;
  Seq sql{MakeWord("INSERT"), MakeWord("INTO")};
  AppendSeq(sql, target.nodes);
  AppendSeq(sql, Rewrite(Slice(s, i, s.size()), ctx));
  Step step = ctx.SqlStep(Render(sql));
  if (target.database.empty() && !target.last.empty() && target.last[0] != '#')
    step.insert_target = target.last;
  out.push_back(std::move(step));
}

// One table or derived table of a FROM clause, with the join that brings it in.
struct FromItem {
  std::string join;   // "" for the first, ",", "INNER", "LEFT", "RIGHT", "FULL", "CROSS"
  Seq source;         // raw nodes of the table name or the derived table group
  Seq alias_nodes;    // raw "AS x" / "x"
  std::string alias;  // alias text, empty when none
  std::string table;  // last part of the table name (empty for a derived table)
  Seq on;             // raw join condition
};

bool IsJoinStart(const Seq& s, size_t i) {
  return IsOp(s[i], ",") || IsWord(s[i], "JOIN") || IsWord(s[i], "INNER") || IsWord(s[i], "LEFT") ||
         IsWord(s[i], "RIGHT") || IsWord(s[i], "FULL") || IsWord(s[i], "CROSS");
}

std::vector<FromItem> ParseFrom(const Seq& s) {
  std::vector<FromItem> items;
  size_t i = 0;
  while (i < s.size()) {
    FromItem item;
    if (!items.empty()) {
      if (IsOp(s[i], ",")) {
        item.join = ",";
        ++i;
      } else {
        item.join = IsWord(s[i], "JOIN") ? "INNER" : Upper(s[i].tok.text);
        while (i < s.size() && !IsWord(s[i], "JOIN")) {
          if (IsWord(s[i], "APPLY"))
            Unsupported("APPLY");
          ++i;
        }
        ++i;  // JOIN
      }
    }
    if (i >= s.size())
      SyntaxErrorNear("FROM");
    size_t start = i;
    if (s[i].group) {
      ++i;
    } else {
      if (!IsName(s[i]))
        SyntaxErrorNear(NodeText(s[i]));
      item.table = s[i++].tok.text;
      while (i < s.size() && IsOp(s[i], ".")) {
        ++i;
        if (i < s.size() && !s[i].group &&
            (s[i].tok.kind == TokenKind::kWord || s[i].tok.kind == TokenKind::kQuoted)) {
          item.table = s[i++].tok.text;
        }
      }
    }
    item.source = Slice(s, start, i);
    size_t alias_start = i;
    if (i < s.size() && IsWord(s[i], "AS"))
      ++i;
    if (i < s.size() && IsName(s[i])) {
      item.alias = s[i].tok.text;
      ++i;
    }
    item.alias_nodes = Slice(s, alias_start, i);
    if (i + 1 < s.size() && IsWord(s[i], "WITH") && IsTableHint(s[i + 1]))
      i += 2;
    if (i < s.size() && s[i].group && IsTableHint(s[i]))
      ++i;
    if (i < s.size() && IsWord(s[i], "ON")) {
      size_t on_start = ++i;
      while (i < s.size() && !IsJoinStart(s, i))
        ++i;
      item.on = Slice(s, on_start, i);
    }
    items.push_back(std::move(item));
  }
  return items;
}

bool MentionsQualifier(const Seq& s, const std::string& qualifier) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i].group && MentionsQualifier(s[i].kids, qualifier))
      return true;
    if (IsName(s[i]) && IEquals(s[i].tok.text, qualifier) && IsOp(s[i + 1], "."))
      return true;
  }
  return !s.empty() && s.back().group && MentionsQualifier(s.back().kids, qualifier);
}

Seq AndAll(const std::vector<Seq>& conds) {
  Seq out;
  for (const Seq& c : conds) {
    if (!out.empty())
      out.push_back(MakeWord("AND"));
    out.push_back(MakeGroup(c));
  }
  return out;
}

// UPDATE t SET [t.]c = ... FROM t INNER JOIN (...) AS x ON ... WHERE ...: SQLite's UPDATE ... FROM
// must not repeat the target, and its joins cannot see it, so inner joins become a list whose
// conditions move to WHERE.
// The FROM clause of UPDATE t SET ... FROM ...: SQLite's UPDATE ... FROM must not name the
// target again, so its item is taken out (its alias kept for the target) and the joins that
// stay inner become conditions of the WHERE clause.
struct UpdateFrom {
  std::vector<FromItem> items;  // the other tables, joined as SQLite's UPDATE ... FROM takes them
  std::string target_alias;     // the alias the FROM clause gives the target, if any
  std::vector<Seq> conds;       // ON conditions moved to the WHERE clause
};

UpdateFrom SplitUpdateFrom(const Seq& from_nodes, const ResolvedName& target) {
  UpdateFrom out;
  std::vector<FromItem>& items = out.items;
  std::string& target_alias = out.target_alias;
  std::vector<Seq>& conds = out.conds;
  items = ParseFrom(from_nodes);
  size_t match = items.size();
  for (size_t k = 0; k < items.size(); ++k) {
    bool named = items[k].alias.empty() ? IEquals(items[k].table, target.last)
                                        : IEquals(items[k].alias, target.last);
    if (named)
      match = k;
  }
  if (match == items.size()) {
    for (size_t k = 0; k < items.size(); ++k) {
      if (IEquals(items[k].table, target.last) && !items[k].alias.empty())
        match = k;
    }
  }
  if (match < items.size()) {
    FromItem t = items[match];
    if (!(t.join.empty() || t.join == "," || t.join == "INNER" || t.join == "CROSS") ||
        (match == 0 && items.size() > 1 &&
         (items[1].join == "LEFT" || items[1].join == "RIGHT" || items[1].join == "FULL"))) {
      Unsupported("UPDATE ... FROM con la tabla a modificar en una combinación externa");
    }
    target_alias = t.alias;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(match));
    if (!t.on.empty())
      conds.push_back(t.on);
  }
  const std::string qualifier = target_alias.empty() ? target.last : target_alias;
  for (size_t k = 0; k < items.size(); ++k) {
    FromItem& it = items[k];
    if (k == 0 || it.join == "," || it.join == "INNER" || it.join == "CROSS") {
      if (!it.on.empty())
        conds.push_back(it.on);
      it.on.clear();
      it.join = k == 0 ? "" : ",";
    } else if (MentionsQualifier(it.on, qualifier)) {
      Unsupported("UPDATE ... FROM con una combinación externa que usa la tabla a modificar");
    }
  }
  return out;
}

void TranslateUpdate(const Seq& s, RewriteContext& ctx, std::vector<Step>& out) {
  size_t i = 1;
  if (i < s.size() && IsWord(s[i], "TOP"))
    Unsupported("UPDATE TOP");
  if (i >= s.size() || !IsName(s[i]))
    SyntaxErrorNear(i < s.size() ? NodeText(s[i]) : "UPDATE");
  ResolvedName target = ReadName(s, i, ctx);
  if (i + 1 < s.size() && IsWord(s[i], "WITH") && IsTableHint(s[i + 1]))
    i += 2;
  if (i >= s.size() || !IsWord(s[i], "SET"))
    SyntaxErrorNear(i < s.size() ? NodeText(s[i]) : "UPDATE");
  const size_t set_start = i + 1;
  const size_t from_at = FindAny(s, set_start, {"FROM"});
  const size_t where_at = FindAny(s, set_start, {"WHERE"});
  const size_t option_at = FindAny(s, set_start, {"OPTION", "OUTPUT"});
  if (option_at < s.size() && IsWord(s[option_at], "OUTPUT"))
    Unsupported("OUTPUT");
  const size_t set_end = std::min({from_at, where_at, option_at});

  UpdateFrom from;
  if (from_at < s.size())
    from = SplitUpdateFrom(Slice(s, from_at + 1, std::min(where_at, option_at)), target);
  std::vector<FromItem>& items = from.items;
  const std::string& target_alias = from.target_alias;
  std::vector<Seq>& conds = from.conds;

  Seq sql{MakeWord("UPDATE")};
  AppendSeq(sql, target.nodes);
  if (!target_alias.empty()) {
    sql.push_back(MakeWord("AS"));
    sql.push_back(MakeName(target_alias));
  }
  sql.push_back(MakeWord("SET"));
  std::vector<Seq> assignments;
  for (const Seq& a : SplitCommas(Slice(s, set_start, set_end))) {
    for (const Node& n : a) {
      if (!n.group && n.tok.kind == TokenKind::kOp && n.tok.text.size() == 2 &&
          n.tok.text[1] == '=' &&
          std::string_view("+-*/%&|^").find(n.tok.text[0]) != std::string_view::npos) {
        Unsupported("operador " + n.tok.text);
      }
    }
    size_t eq = 0;
    while (eq < a.size() && !IsOp(a[eq], "="))
      ++eq;
    if (eq == 0 || eq >= a.size()) {
      if (!a.empty() && a[0].tok.kind == TokenKind::kVariable)
        Unsupported("variables de T-SQL");
      SyntaxErrorNear(a.empty() ? "SET" : NodeText(a[0]));
    }
    const Node& column = a[eq - 1];
    if (eq == 3 && IsOp(a[1], ".")) {  // qualified target column: t.col
      const std::string& q = a[0].tok.text;
      if (!(IEquals(q, target.last) || (!target_alias.empty() && IEquals(q, target_alias)))) {
        throw TsqlError(
            "The multi-part identifier \"" + q + "." + column.tok.text + "\" could not be bound.",
            4104);
      }
    } else if (eq != 1) {
      SyntaxErrorNear(NodeText(a[0]));
    }
    Seq assignment{column.tok.kind == TokenKind::kQuoted ? column : MakeName(column.tok.text),
                   MakeOp("=")};
    AppendSeq(assignment, Rewrite(Slice(a, eq + 1, a.size()), ctx));
    assignments.push_back(std::move(assignment));
  }
  AppendSeq(sql, JoinCommas(assignments));
  if (!items.empty()) {
    sql.push_back(MakeWord("FROM"));
    for (const FromItem& it : items) {
      if (it.join == ",") {
        sql.push_back(MakeOp(","));
      } else if (!it.join.empty()) {
        sql.push_back(MakeWord(it.join));
        sql.push_back(MakeWord("JOIN"));
      }
      AppendSeq(sql, Rewrite(it.source, ctx));
      AppendSeq(sql, Rewrite(it.alias_nodes, ctx));
      if (!it.on.empty()) {
        sql.push_back(MakeWord("ON"));
        AppendSeq(sql, Rewrite(it.on, ctx));
      }
    }
  }
  if (where_at < s.size())
    conds.push_back(Slice(s, where_at + 1, option_at));
  if (!conds.empty()) {
    sql.push_back(MakeWord("WHERE"));
    std::vector<Seq> rewritten;
    for (const Seq& c : conds)
      rewritten.push_back(Rewrite(c, ctx));
    AppendSeq(sql, conds.size() == 1 ? rewritten[0] : AndAll(rewritten));
  }
  out.push_back(ctx.SqlStep(Render(sql)));
}

// DELETE [FROM] t [WHERE ...]; with a join (DELETE t FROM t INNER JOIN ...) the rows to delete
// are chosen by rowid.
void TranslateDelete(const Seq& s, RewriteContext& ctx, std::vector<Step>& out) {
  size_t i = 1;
  if (i < s.size() && IsWord(s[i], "TOP"))
    Unsupported("DELETE TOP");
  if (i < s.size() && IsWord(s[i], "FROM"))
    ++i;
  if (i >= s.size() || !IsName(s[i]))
    SyntaxErrorNear(i < s.size() ? NodeText(s[i]) : "DELETE");
  ResolvedName target = ReadName(s, i, ctx);
  if (target.catalog)
    Unsupported("DELETE en una vista de catálogo");
  if (i + 1 < s.size() && IsWord(s[i], "WITH") && IsTableHint(s[i + 1]))
    i += 2;
  if (FindAny(s, i, {"OUTPUT"}) < s.size())
    Unsupported("OUTPUT");
  Seq sql{MakeWord("DELETE"), MakeWord("FROM")};
  if (i < s.size() && IsWord(s[i], "FROM")) {
    const size_t where_at = FindAny(s, i + 1, {"WHERE"});
    std::vector<FromItem> items = ParseFrom(Slice(s, i + 1, where_at));
    // The target may name a table of the join or its alias.
    const FromItem* match = nullptr;
    for (const FromItem& it : items) {
      if (IEquals(it.alias, target.last) || (it.alias.empty() && IEquals(it.table, target.last))) {
        match = &it;
      }
    }
    AppendSeq(sql, match ? Rewrite(match->source, ctx) : target.nodes);
    Seq sub{MakeWord("SELECT")};
    if (match) {
      AppendSeq(sub, {MakeName(target.last), MakeOp("."), MakeWord("rowid")});
    } else {
      sub.push_back(MakeWord("1"));  // not part of the join: every row goes when it yields any
    }
    sub.push_back(MakeWord("FROM"));
    AppendSeq(sub, Rewrite(Slice(s, i + 1, s.size()), ctx));
    AppendSeq(sql, match ? Seq{MakeWord("WHERE"), MakeWord("rowid"), MakeWord("IN")}
                         : Seq{MakeWord("WHERE"), MakeWord("EXISTS")});
    sql.push_back(MakeGroup(sub));
  } else {
    AppendSeq(sql, target.nodes);
    AppendSeq(sql, Rewrite(Slice(s, i, s.size()), ctx));
  }
  out.push_back(ctx.SqlStep(Render(sql)));
}

}  // namespace

void TranslateDml(const Seq& s, RewriteContext& ctx, std::vector<Step>& out) {
  if (IsWord(s[0], "INSERT"))
    return TranslateInsert(s, ctx, out);
  if (IsWord(s[0], "UPDATE"))
    return TranslateUpdate(s, ctx, out);
  TranslateDelete(s, ctx, out);
}

}  // namespace mg::tsql

// Filters of a statement copied into its grouped derived tables.
//
// The system's balance statements join a table to a derived table that groups a whole other
// table (sum of the applications of every due date, of the lines of every treasury voucher) and
// then keep one due date or one voucher with equalities on literals. SQL Server reaches only the
// rows of that key; SQLite does not carry such a filter into a grouped subquery whose columns
// have a collation of their own (all text columns of the stand-in do), so it would group the
// whole table on every posting. When an equality fixes a grouping column of the derived table
// (directly in the WHERE clause, or through the derived table's own ON equality with a column
// that the WHERE clause fixes), the same equality is added inside the derived table. Only groups
// with that key can meet the outer row, so the result is the same.

#include <map>
#include <optional>
#include <set>

#include "common/db/tsql/ddl_parts.h"
#include "common/db/tsql/translator.h"

namespace mg::tsql {
namespace {

bool IsAnyWord(const Node& n, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (IsWord(n, w))
      return true;
  }
  return false;
}

// Index of the first top-level node at or after `from` that is one of `words` (npos when none).
size_t FindAny(const Seq& s, std::initializer_list<std::string_view> words, size_t from) {
  for (size_t i = from; i < s.size(); ++i) {
    if (IsAnyWord(s[i], words))
      return i;
  }
  return std::string::npos;
}

bool IsLiteral(const Node& n) {
  return !n.group && (n.tok.kind == TokenKind::kString || n.tok.kind == TokenKind::kNumber);
}

// "qualifier.column" in lower case when nodes [i, i+3) are such a name.
std::optional<std::string> QualifiedAt(const Seq& s, size_t i) {
  if (i + 2 >= s.size() || !IsNamePartNode(s[i]) || !IsOp(s[i + 1], ".") ||
      !IsNamePartNode(s[i + 2]) || s[i].group || s[i + 2].group)
    return std::nullopt;
  return Lower(s[i].tok.text) + "." + Lower(s[i + 2].tok.text);
}

// The conjuncts of a condition, or nothing when it is not a plain AND of terms (OR, NOT or
// BETWEEN at its top level).
std::optional<std::vector<Seq>> Conjuncts(const Seq& cond) {
  std::vector<Seq> out(1);
  for (const Node& n : cond) {
    if (IsAnyWord(n, {"OR", "NOT", "BETWEEN"}))
      return std::nullopt;
    if (IsWord(n, "AND")) {
      out.emplace_back();
      continue;
    }
    out.back().push_back(n);
  }
  return out;
}

struct Equalities {
  std::map<std::string, Node> literal;              // "t.c" -> literal it equals
  std::multimap<std::string, std::string> same_as;  // "t.c" <-> "u.d"
};

void Collect(const Seq& cond, Equalities& eq, bool literals) {
  std::optional<std::vector<Seq>> terms = Conjuncts(cond);
  if (!terms)
    return;
  for (const Seq& t : *terms) {
    if (t.size() == 5 && IsOp(t[3], "=") && IsLiteral(t[4])) {
      if (auto name = QualifiedAt(t, 0); name && literals)
        eq.literal.emplace(*name, t[4]);
    } else if (t.size() == 5 && IsOp(t[1], "=") && IsLiteral(t[0])) {
      if (auto name = QualifiedAt(t, 2); name && literals)
        eq.literal.emplace(*name, t[0]);
    } else if (t.size() == 7 && IsOp(t[3], "=")) {
      auto a = QualifiedAt(t, 0), b = QualifiedAt(t, 4);
      if (a && b) {
        eq.same_as.emplace(*a, *b);
        eq.same_as.emplace(*b, *a);
      }
    }
  }
}

// The literal that `key` equals, directly or through a chain of column equalities.
const Node* LiteralOf(const std::string& key, const Equalities& eq) {
  std::vector<std::string> todo{key};
  std::set<std::string> seen{key};
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (auto it = eq.literal.find(name); it != eq.literal.end())
      return &it->second;
    for (auto [it, end] = eq.same_as.equal_range(name); it != end; ++it) {
      if (seen.insert(it->second).second)
        todo.push_back(it->second);
    }
  }
  return nullptr;
}

// Bare single-name items of a comma list.
std::map<std::string, Node> BareItems(const Seq& list) {
  std::map<std::string, Node> out;
  for (const Seq& item : SplitCommas(list)) {
    if (item.size() == 1 && !item[0].group && IsName(item[0]))
      out.emplace(Lower(item[0].tok.text), item[0]);
  }
  return out;
}

// Adds `column = literal` terms to a grouped SELECT (the kids of its parenthesis), for the
// grouping columns of `alias` that `eq` fixes. Returns whether it changed anything.
bool PushInto(Seq& sub, const std::string& alias, const Equalities& eq) {
  if (sub.empty() || !IsWord(sub[0], "SELECT") ||
      FindAny(sub, {"UNION", "EXCEPT", "INTERSECT", "TOP", "DISTINCT"}, 0) != std::string::npos)
    return false;
  const size_t from = FindWord(sub, "FROM");
  const size_t group = FindWord(sub, "GROUP");
  if (from == std::string::npos || group == std::string::npos || group + 1 >= sub.size() ||
      !IsWord(sub[group + 1], "BY"))
    return false;
  const size_t group_end = FindAny(sub, {"HAVING", "ORDER"}, group + 2);
  const std::map<std::string, Node> selected = BareItems(Slice(sub, 1, from));
  const std::map<std::string, Node> grouped =
      BareItems(Slice(sub, group + 2, group_end == std::string::npos ? sub.size() : group_end));
  Seq terms;
  for (const auto& [column, node] : grouped) {
    if (!selected.count(column))
      continue;
    const Node* literal = LiteralOf(alias + "." + column, eq);
    if (!literal)
      continue;
    if (!terms.empty())
      terms.push_back(MakeWord("AND"));
    terms.push_back(node);
    terms.push_back(MakeOp("="));
    terms.push_back(*literal);
  }
  if (terms.empty())
    return false;
  size_t where = FindWord(sub, "WHERE");
  if (where > group)
    where = std::string::npos;
  Seq out = Slice(sub, 0, where == std::string::npos ? group : where);
  out.push_back(MakeWord("WHERE"));
  ddl::AppendSeq(out, terms);
  if (where != std::string::npos) {
    out.push_back(MakeWord("AND"));
    out.push_back(MakeGroup(Slice(sub, where + 1, group)));
  }
  ddl::AppendSeq(out, Slice(sub, group, sub.size()));
  sub = std::move(out);
  return true;
}

}  // namespace

Seq PushDownGroupFilters(const Seq& s) {
  if (FindAny(s, {"UNION", "EXCEPT", "INTERSECT"}, 0) != std::string::npos)
    return s;
  const size_t from = FindWord(s, "FROM");
  const size_t where = FindWord(s, "WHERE");
  if (from == std::string::npos || where == std::string::npos || where < from)
    return s;
  const size_t where_end = FindAny(s, {"GROUP", "HAVING", "ORDER", "OPTION"}, where + 1);
  Equalities facts;
  Collect(Slice(s, where + 1, where_end == std::string::npos ? s.size() : where_end), facts, true);
  if (facts.literal.empty())
    return s;
  // The ON clauses of the FROM clause: those of inner joins hold for every row of the result;
  // an outer join's only for the table it brings, so each derived table also takes its own.
  struct OnClause {
    size_t begin, end;
    bool outer;
  };
  std::vector<OnClause> ons;
  bool outer = false;
  for (size_t i = from + 1; i < where; ++i) {
    if (IsAnyWord(s[i], {"LEFT", "RIGHT", "FULL"}))
      outer = true;
    else if (IsAnyWord(s[i], {"INNER", "CROSS"}))
      outer = false;
    if (!IsWord(s[i], "ON"))
      continue;
    size_t end = i + 1;
    while (end < where && !IsOp(s[end], ",") &&
           !IsAnyWord(s[end], {"INNER", "LEFT", "RIGHT", "FULL", "CROSS", "JOIN"}))
      ++end;
    ons.push_back({i + 1, end, outer});
    if (!outer)
      Collect(Slice(s, i + 1, end), facts, true);
    outer = false;
  }
  Seq out = s;
  for (size_t i = from + 1; i < where; ++i) {
    if (!out[i].group || out[i].kids.empty() || !IsWord(out[i].kids[0], "SELECT"))
      continue;
    size_t a = i + 1;
    if (a < where && IsWord(out[a], "AS"))
      ++a;
    if (a >= where || out[a].group || !IsName(out[a]))
      continue;
    Equalities eq = facts;
    for (const OnClause& on : ons) {
      if (on.outer && on.begin == a + 2)
        Collect(Slice(s, on.begin, on.end), eq, false);
    }
    PushInto(out[i].kids, Lower(out[a].tok.text), eq);
  }
  return out;
}

}  // namespace mg::tsql

// Select lists: `name = expr` items, TOP n and OFFSET/FETCH, for every SELECT of a level.
#include <string>

#include "common/db/tsql/translator.h"

namespace mg::tsql {
namespace {

bool IsSetOp(const Node& n) {
  return IsWord(n, "UNION") || IsWord(n, "EXCEPT") || IsWord(n, "INTERSECT");
}

// `name = expr` select items become `expr AS name`.
Seq RewriteSelectItem(const Seq& item) {
  if (item.size() >= 2 && item[0].tok.kind == TokenKind::kVariable && IsOp(item[1], "=")) {
    Unsupported("asignación de variables en SELECT");
  }
  if (item.size() >= 3 && IsOp(item[1], "=") &&
      (IsName(item[0]) || item[0].tok.kind == TokenKind::kString)) {
    Seq out = Slice(item, 2, item.size());
    out.push_back(MakeWord("AS"));
    out.push_back(MakeName(item[0].tok.text));
    return out;
  }
  return item;
}

bool IsListEnd(const Node& n) {
  static constexpr std::string_view kWords[] = {"FROM",      "INTO",   "WHERE", "GROUP",
                                                "HAVING",    "ORDER",  "UNION", "EXCEPT",
                                                "INTERSECT", "OPTION", "FOR",   "WINDOW"};
  for (auto w : kWords) {
    if (IsWord(n, w))
      return true;
  }
  return false;
}

struct Core {
  size_t select = 0;  // index of SELECT
  size_t end = 0;     // one past the core (set operator, compound ORDER BY or end)
};

// Reads TOP at `i` (after SELECT [DISTINCT]); returns the limit nodes (empty for TOP 100 PERCENT)
// and advances `i`.
Seq ReadTop(const Seq& s, size_t& i) {
  ++i;  // TOP
  if (i >= s.size())
    SyntaxErrorNear("TOP");
  Seq limit;
  if (s[i].group) {
    limit.push_back(s[i]);
  } else if (s[i].tok.kind == TokenKind::kNumber) {
    limit.push_back(s[i]);
  } else {
    SyntaxErrorNear(NodeText(s[i]));
  }
  ++i;
  if (i < s.size() && IsWord(s[i], "PERCENT")) {
    bool hundred = limit[0].tok.kind == TokenKind::kNumber && limit[0].tok.text == "100";
    if (!hundred)
      Unsupported("TOP n PERCENT");
    limit.clear();
    ++i;
  }
  if (i + 1 < s.size() && IsWord(s[i], "WITH") && IsWord(s[i + 1], "TIES")) {
    Unsupported("TOP ... WITH TIES");
  }
  return limit;
}

// Rewrites one select core [c.select, c.end): its list, TOP and OFFSET/FETCH. `alone` says the
// core is the only one of its level, so a LIMIT can go at its end.
Seq RewriteCore(const Seq& s, const Core& c, bool alone) {
  Seq out;
  out.push_back(s[c.select]);
  size_t i = c.select + 1;
  if (i < c.end && (IsWord(s[i], "DISTINCT") || IsWord(s[i], "ALL")))
    out.push_back(s[i++]);
  Seq limit;
  if (i < c.end && IsWord(s[i], "TOP"))
    limit = ReadTop(s, i);
  size_t list_end = i;
  while (list_end < c.end && !IsListEnd(s[list_end]))
    ++list_end;
  if (list_end < c.end && IsWord(s[list_end], "INTO"))
    Unsupported("SELECT ... INTO");
  std::vector<Seq> items = SplitCommas(Slice(s, i, list_end));
  for (auto& item : items)
    item = RewriteSelectItem(item);
  Seq list = JoinCommas(items);
  out.insert(out.end(), list.begin(), list.end());
  Seq offset, fetch;
  for (size_t k = list_end; k < c.end; ++k) {
    if (IsWord(s[k], "OPTION") && k + 1 < c.end && s[k + 1].group) {
      ++k;  // query hints
    } else if (IsWord(s[k], "OFFSET") && k + 1 < c.end) {
      offset.push_back(s[++k]);
      if (k + 1 < c.end && (IsWord(s[k + 1], "ROWS") || IsWord(s[k + 1], "ROW")))
        ++k;
      if (k + 4 < c.end && IsWord(s[k + 1], "FETCH")) {
        fetch.push_back(s[k + 3]);
        k += 5;  // FETCH NEXT n ROWS ONLY
      }
    } else {
      out.push_back(s[k]);
    }
  }
  if (!fetch.empty() || !offset.empty()) {
    if (!limit.empty())
      Unsupported("TOP junto con OFFSET");
    out.push_back(MakeWord("LIMIT"));
    if (fetch.empty())
      fetch.push_back(MakeNumber("-1"));
    out.insert(out.end(), fetch.begin(), fetch.end());
    out.push_back(MakeWord("OFFSET"));
    out.insert(out.end(), offset.begin(), offset.end());
  }
  if (!limit.empty()) {
    out.push_back(MakeWord("LIMIT"));
    out.insert(out.end(), limit.begin(), limit.end());
    if (!alone) {
      Seq wrapped{MakeWord("SELECT"), MakeOp("*"), MakeWord("FROM"), MakeGroup(out)};
      return wrapped;
    }
  }
  return out;
}

}  // namespace

Seq RewriteSelects(const Seq& s) {
  std::vector<size_t> selects;
  bool compound = false;
  size_t order_at = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsWord(s[i], "SELECT"))
      selects.push_back(i);
    if (IsSetOp(s[i]))
      compound = true;
    if (IsWord(s[i], "ORDER") && !selects.empty())
      order_at = i;
  }
  if (selects.empty())
    return s;
  Seq out = Slice(s, 0, selects[0]);
  for (size_t n = 0; n < selects.size(); ++n) {
    Core c{selects[n], s.size()};
    for (size_t k = c.select + 1; k < s.size(); ++k) {
      if (IsSetOp(s[k]) || (n + 1 < selects.size() && k == selects[n + 1])) {
        c.end = k;
        break;
      }
    }
    bool last = n + 1 == selects.size();
    if (compound && last && order_at != std::string::npos && order_at > c.select)
      c.end = order_at;
    Seq core = RewriteCore(s, c, !compound);
    out.insert(out.end(), core.begin(), core.end());
    size_t next = last ? s.size() : selects[n + 1];
    for (size_t k = c.end; k < next; ++k)
      out.push_back(s[k]);
  }
  return out;
}

}  // namespace mg::tsql

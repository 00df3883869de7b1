// Expression-level rewriting of T-SQL into SQLite: names, functions, conversions, hints,
// literals, operators, and the select-list forms (alias = expr, TOP n).
#include <algorithm>
#include <cctype>
#include <string>

#include "common/db/tsql/dates.h"
#include "common/db/tsql/translator.h"

namespace mg::tsql {
namespace {

// Bare words SQLite reserves that T-SQL lets a table or column use as a plain name.
bool NeedsQuoting(const std::string& upper) {
  static const std::string_view kWords[] = {
      "ABORT", "AFTER", "ALWAYS", "ANALYZE", "ATTACH", "AUTOINCREMENT", "BEFORE", "CONFLICT",
      "DEFERRABLE", "DEFERRED", "DETACH", "DO", "EACH", "EXCLUDE", "EXCLUSIVE", "FAIL",
      "GENERATED", "GLOB", "GROUPS", "IGNORE", "IMMEDIATE", "INDEXED", "INITIALLY", "INSTEAD",
      "LIMIT", "MATCH", "MATERIALIZED", "NATURAL", "NOTHING", "NOTNULL", "OFFSET", "OTHERS",
      "PRAGMA", "QUERY", "RAISE", "RECURSIVE", "REGEXP", "REINDEX", "RELEASE", "RENAME",
      "RETURNING", "SAVEPOINT", "TEMP", "TEMPORARY", "VACUUM", "VIRTUAL", "WINDOW", "WITHOUT",
      "ISNULL", "REPLACE", "ESCAPE", "ROWID"};
  for (auto w : kWords) {
    if (upper == w) return true;
  }
  return false;
}

bool IsHintWord(const Node& n) {
  static constexpr std::string_view kHints[] = {
      "NOLOCK", "UPDLOCK", "ROWLOCK", "HOLDLOCK", "INDEX", "READPAST", "READUNCOMMITTED",
      "READCOMMITTED", "READCOMMITTEDLOCK", "REPEATABLEREAD", "SERIALIZABLE", "TABLOCK",
      "TABLOCKX", "PAGLOCK", "XLOCK", "NOWAIT", "FORCESEEK", "FORCESCAN", "NOEXPAND", "SNAPSHOT",
      "KEEPIDENTITY", "KEEPDEFAULTS", "IGNORE_CONSTRAINTS", "IGNORE_TRIGGERS", "FASTFIRSTROW"};
  if (n.group || n.tok.kind != TokenKind::kWord) return false;
  std::string u = Upper(n.tok.text);
  for (auto h : kHints) {
    if (u == h) return true;
  }
  return false;
}

// "(UPDLOCK, ROWLOCK, HOLDLOCK, INDEX(IX_0))": a group made of table hints.
bool IsHintGroup(const Node& n) {
  if (!n.group || n.kids.empty() || !IsHintWord(n.kids[0])) return false;
  for (const Node& k : n.kids) {
    if (!(IsHintWord(k) || IsOp(k, ",") || k.group || IsOp(k, "=") ||
          k.tok.kind == TokenKind::kNumber || k.tok.kind == TokenKind::kQuoted ||
          k.tok.kind == TokenKind::kWord)) {
      return false;
    }
  }
  return true;
}

Node NamePart(const Node& n) {
  if (n.tok.kind == TokenKind::kWord) {
    std::string u = Upper(n.tok.text);
    if (NeedsQuoting(u) || n.tok.text[0] == '#' || n.tok.text.find('$') != std::string::npos ||
        n.tok.text.find('@') != std::string::npos) {
      return MakeName(n.tok.text);
    }
  }
  return n;
}

const std::string_view kCatalogViews[] = {
    "sysobjects",  "sys.objects", "sys.tables",  "sys.views", "sys.procedures",
    "sys.columns", "information_schema.columns", "information_schema.tables"};

// ---- CAST and CONVERT -------------------------------------------------------------------------

struct TypeSpec {
  std::string name;  // lower case
  std::vector<std::string> args;
};

TypeSpec ReadType(const Seq& s, size_t i) {
  TypeSpec t;
  if (i >= s.size() || s[i].group) SyntaxErrorNear(i < s.size() ? NodeText(s[i]) : ")");
  t.name = Lower(s[i].tok.text);
  if (i + 1 < s.size() && IsWord(s[i + 1], "PRECISION")) ++i;  // double precision
  if (i + 1 < s.size() && s[i + 1].group) {
    for (const Node& k : s[i + 1].kids) {
      if (!IsOp(k, ",")) t.args.push_back(Lower(k.tok.text));
    }
  }
  return t;
}

int ArgOr(const TypeSpec& t, size_t i, int fallback) {
  if (i >= t.args.size()) return fallback;
  if (t.args[i] == "max") return -1;
  try {
    return std::stoi(t.args[i]);
  } catch (...) {
    SyntaxErrorNear(t.args[i]);
  }
}

Node Call(const std::string& fn, std::vector<Seq> args) {
  Seq out;
  out.push_back(MakeWord(fn));
  out.push_back(MakeGroup(JoinCommas(args)));
  return MakeGroup(out);  // parenthesised so the call binds as one operand
}

Seq Num(int64_t v) { return Seq{MakeNumber(std::to_string(v))}; }

// The conversion of `expr` to a SQL Server type, with TRY_ semantics when `try_mode`.
Node ConvertTo(const TypeSpec& t, Seq expr, bool try_mode, int style) {
  auto with_try = [&](std::vector<Seq> args) {
    if (try_mode) args.push_back(Num(1));
    return args;
  };
  const std::string& n = t.name;
  if (n == "int" || n == "integer") {
    return Call("mg_norm_int", with_try({expr, Num(-2147483648LL), Num(2147483647LL)}));
  }
  if (n == "smallint") return Call("mg_norm_int", with_try({expr, Num(-32768), Num(32767)}));
  if (n == "tinyint") return Call("mg_norm_int", with_try({expr, Num(0), Num(255)}));
  if (n == "bigint") {
    return Call("mg_norm_int",
                with_try({expr, Seq{MakeOp("-"), MakeNumber("9223372036854775807")}, Num(INT64_MAX)}));
  }
  if (n == "bit") return Call("mg_norm_bit", with_try({expr}));
  if (n == "decimal" || n == "numeric") {
    return Call("mg_norm_decimal", with_try({expr, Num(ArgOr(t, 0, 18)), Num(ArgOr(t, 1, 0))}));
  }
  if (n == "money") return Call("mg_norm_decimal", with_try({expr, Num(19), Num(4)}));
  if (n == "smallmoney") return Call("mg_norm_decimal", with_try({expr, Num(10), Num(4)}));
  if (n == "float" || n == "real" || n == "double") return Call("mg_norm_float", with_try({expr}));
  if (n == "datetime" || n == "datetime2") return Call("mg_norm_datetime", with_try({expr}));
  if (n == "smalldatetime") return Call("mg_norm_smalldatetime", with_try({expr}));
  if (n == "date") return Call("mg_norm_date", with_try({expr}));
  if (n == "varchar" || n == "nvarchar" || n == "char" || n == "nchar") {
    int len = ArgOr(t, 0, 30);
    if (style >= 0) return Call("mg_convert_text", {expr, Num(style), Num(len)});
    return Call(n.find("var") != std::string::npos || len < 0 ? "mg_cast_varchar" : "mg_cast_char",
                {expr, Num(len)});
  }
  if (n == "sysname") return Call("mg_cast_varchar", {expr, Num(128)});
  if (n == "uniqueidentifier") return Call("mg_cast_varchar", {expr, Num(36)});
  Seq cast;
  cast.push_back(MakeWord("CAST"));
  if (n == "text" || n == "ntext") {
    expr.push_back(MakeWord("AS"));
    expr.push_back(MakeWord("TEXT"));
  } else if (n == "varbinary" || n == "binary" || n == "image") {
    expr.push_back(MakeWord("AS"));
    expr.push_back(MakeWord("BLOB"));
  } else {
    Unsupported("conversión al tipo " + n);
  }
  cast.push_back(MakeGroup(expr));
  return MakeGroup(cast);
}

Node RewriteCast(const Node& group, bool try_mode, RewriteContext& ctx) {
  const Seq& k = group.kids;
  size_t as = std::string::npos;
  for (size_t i = 0; i < k.size(); ++i) {
    if (IsWord(k[i], "AS")) as = i;
  }
  if (as == std::string::npos || as == 0) SyntaxErrorNear("CAST");
  return ConvertTo(ReadType(k, as + 1), Rewrite(Slice(k, 0, as), ctx), try_mode, -1);
}

Node RewriteConvert(const Node& group, bool try_mode, RewriteContext& ctx) {
  std::vector<Seq> args = SplitCommas(group.kids);
  if (args.size() < 2 || args.size() > 3 || args[0].empty()) SyntaxErrorNear("CONVERT");
  int style = -1;
  if (args.size() == 3) {
    if (args[2].size() != 1 || args[2][0].tok.kind != TokenKind::kNumber) {
      Unsupported("CONVERT con estilo calculado");
    }
    try {
      style = std::stoi(args[2][0].tok.text);
    } catch (...) {
      SyntaxErrorNear(args[2][0].tok.text);
    }
  }
  TypeSpec t = ReadType(args[0], 0);
  bool text_target = t.name.find("char") != std::string::npos;
  return ConvertTo(t, Rewrite(args[1], ctx), try_mode, text_target ? style : -1);
}

// ---- functions --------------------------------------------------------------------------------

// A date part keyword (day, mm...) passed as the first argument of DATEADD and its kin.
Seq DatePartArg(const Seq& arg) {
  if (arg.size() == 1 && !arg[0].group &&
      (arg[0].tok.kind == TokenKind::kWord || arg[0].tok.kind == TokenKind::kQuoted)) {
    return Seq{MakeString(Lower(arg[0].tok.text))};
  }
  return arg;
}

// Rewrites a call of `word` with argument group `args`; false when it is not a function the layer
// maps (the caller then keeps it as written).
bool RewriteCall(const std::string& upper, const Node& args, RewriteContext& ctx, Seq& out) {
  auto simple = [&](const std::string& name) {
    out.push_back(MakeWord(name));
    out.push_back(MakeGroup(Rewrite(args.kids, ctx)));
  };
  if (upper == "CAST" || upper == "TRY_CAST") {
    out.push_back(RewriteCast(args, upper == "TRY_CAST", ctx));
  } else if (upper == "CONVERT" || upper == "TRY_CONVERT") {
    out.push_back(RewriteConvert(args, upper == "TRY_CONVERT", ctx));
  } else if (upper == "ISNULL") {
    simple("ifnull");
  } else if (upper == "GETDATE" || upper == "SYSDATETIME" || upper == "CURRENT_TIMESTAMP") {
    if (!args.kids.empty()) SyntaxErrorNear(upper);
    simple("getdate");
  } else if (upper == "LEFT" || upper == "RIGHT") {
    simple(upper == "LEFT" ? "mg_left" : "mg_right");
  } else if (upper == "DATALENGTH" || upper == "CHARINDEX") {
    simple("mg_" + Lower(upper));
  } else if (upper == "SUBSTRING") {
    simple("substr");
  } else if (upper == "COUNT_BIG") {
    simple("count");
  } else if (upper == "CEILING") {
    simple("ceil");
  } else if (upper == "NCHAR") {
    simple("char");
  } else if (upper == "ASCII") {
    simple("unicode");
  } else if (upper == "SCOPE_IDENTITY") {
    out.push_back(MakeWord("last_insert_rowid"));
    out.push_back(MakeGroup({}));
  } else if (upper == "DATEADD" || upper == "DATEDIFF" || upper == "DATEPART") {
    std::vector<Seq> parts = SplitCommas(args.kids);
    if (!parts.empty()) parts[0] = DatePartArg(parts[0]);
    for (size_t i = 1; i < parts.size(); ++i) parts[i] = Rewrite(parts[i], ctx);
    out.push_back(MakeWord(Lower(upper)));
    out.push_back(MakeGroup(JoinCommas(parts)));
  } else if (upper == "IDENT_CURRENT") {
    bool own = args.kids.size() == 1 && args.kids[0].tok.kind == TokenKind::kString &&
               !ctx.insert_target.empty() && IEquals(args.kids[0].tok.text, ctx.insert_target);
    simple(own ? "mg_ident_next" : "mg_ident_current");
  } else if (upper == "GETUTCDATE" || upper == "FORMAT" || upper == "PATINDEX" ||
             upper == "STUFF" || upper == "CHOOSE" || upper == "STRING_AGG") {
    Unsupported("función " + upper);
  } else {
    return false;
  }
  return true;
}

// ---- select lists -------------------------------------------------------------------------------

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
  static constexpr std::string_view kWords[] = {"FROM",  "INTO",      "WHERE",  "GROUP",
                                                "HAVING", "ORDER",    "UNION",  "EXCEPT",
                                                "INTERSECT", "OPTION", "FOR",   "WINDOW"};
  for (auto w : kWords) {
    if (IsWord(n, w)) return true;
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
  if (i >= s.size()) SyntaxErrorNear("TOP");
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
    if (!hundred) Unsupported("TOP n PERCENT");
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
  if (i < c.end && (IsWord(s[i], "DISTINCT") || IsWord(s[i], "ALL"))) out.push_back(s[i++]);
  Seq limit;
  if (i < c.end && IsWord(s[i], "TOP")) limit = ReadTop(s, i);
  size_t list_end = i;
  while (list_end < c.end && !IsListEnd(s[list_end])) ++list_end;
  if (list_end < c.end && IsWord(s[list_end], "INTO")) Unsupported("SELECT ... INTO");
  std::vector<Seq> items = SplitCommas(Slice(s, i, list_end));
  for (auto& item : items) item = RewriteSelectItem(item);
  Seq list = JoinCommas(items);
  out.insert(out.end(), list.begin(), list.end());
  Seq offset, fetch;
  for (size_t k = list_end; k < c.end; ++k) {
    if (IsWord(s[k], "OPTION") && k + 1 < c.end && s[k + 1].group) {
      ++k;  // query hints
    } else if (IsWord(s[k], "OFFSET") && k + 1 < c.end) {
      offset.push_back(s[++k]);
      if (k + 1 < c.end && (IsWord(s[k + 1], "ROWS") || IsWord(s[k + 1], "ROW"))) ++k;
      if (k + 4 < c.end && IsWord(s[k + 1], "FETCH")) {
        fetch.push_back(s[k + 3]);
        k += 5;  // FETCH NEXT n ROWS ONLY
      }
    } else {
      out.push_back(s[k]);
    }
  }
  if (!fetch.empty() || !offset.empty()) {
    if (!limit.empty()) Unsupported("TOP junto con OFFSET");
    out.push_back(MakeWord("LIMIT"));
    if (fetch.empty()) fetch.push_back(MakeNumber("-1"));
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

Seq RewriteSelects(const Seq& s) {
  std::vector<size_t> selects;
  bool compound = false;
  size_t order_at = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsWord(s[i], "SELECT")) selects.push_back(i);
    if (IsSetOp(s[i])) compound = true;
    if (IsWord(s[i], "ORDER") && !selects.empty()) order_at = i;
  }
  if (selects.empty()) return s;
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
    if (compound && last && order_at != std::string::npos && order_at > c.select) c.end = order_at;
    Seq core = RewriteCore(s, c, !compound);
    out.insert(out.end(), core.begin(), core.end());
    size_t next = last ? s.size() : selects[n + 1];
    for (size_t k = c.end; k < next; ++k) out.push_back(s[k]);
  }
  return out;
}

// ---- operators -----------------------------------------------------------------------------------

bool IsNonNumericString(const Node& n) {
  if (n.group || n.tok.kind != TokenKind::kString) return false;
  const std::string& v = n.tok.text;
  return v.empty() || v.find_first_not_of("0123456789.+- ") != std::string::npos;
}

bool IsSegmentBoundary(const Node& n) {
  if (IsOp(n, ",") || IsOp(n, "=") || IsOp(n, "<>") || IsOp(n, "!=") || IsOp(n, "<") ||
      IsOp(n, ">") || IsOp(n, "<=") || IsOp(n, ">=")) {
    return true;
  }
  return !n.group && n.tok.kind == TokenKind::kWord && IsReservedWordAnyCase(n.tok.text);
}

// T-SQL joins strings with "+": within an operand run that adds a non-numeric string literal,
// every "+" becomes SQLite's "||".
void RewriteConcatenation(Seq& s) {
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && !IsSegmentBoundary(s[i])) continue;
    bool text = false;
    for (size_t k = start; k < i; ++k) {
      if (IsOp(s[k], "+") && ((k > start && IsNonNumericString(s[k - 1])) ||
                              (k + 1 < i && IsNonNumericString(s[k + 1])))) {
        text = true;
      }
    }
    if (text) {
      for (size_t k = start; k < i; ++k) {
        if (IsOp(s[k], "+")) s[k].tok.text = "||";
      }
    }
    start = i + 1;
  }
}

bool IsComparison(const Node& n) {
  return IsOp(n, "=") || IsOp(n, "<>") || IsOp(n, "!=") || IsOp(n, "<") || IsOp(n, ">") ||
         IsOp(n, "<=") || IsOp(n, ">=");
}

// A text literal compared with an expression that is not a column (IsNull(descripcio, '') <> '')
// would compare as bytes; giving the literal the text collation makes '' equal '   ' and 'p'
// equal 'P' there too. Literals that read as dates or numbers are left alone: they may meet a
// date column, whose own collation must decide.
void CollateTextLiterals(Seq& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const Node& n = s[i];
    if (n.group || n.tok.kind != TokenKind::kString) continue;
    bool compared = (i > 0 && IsComparison(s[i - 1])) || (i + 1 < s.size() && IsComparison(s[i + 1]));
    bool collated = i + 1 < s.size() && IsWord(s[i + 1], "COLLATE");
    if (!compared || collated || ParseDateValue(n.tok.text)) continue;
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(i) + 1, {MakeWord("COLLATE"), MakeWord("MG_CI_AS")});
    i += 2;
  }
}

// A call whose result is a date: getdate(), CAST(x AS date) and the date functions.
bool IsDateCall(const Seq& s, size_t i, size_t& end) {
  auto is_date_fn = [](const Node& n) {
    for (const char* f : {"getdate", "mg_norm_date", "mg_norm_datetime", "mg_norm_smalldatetime",
                          "dateadd"}) {
      if (IsWord(n, f)) return true;
    }
    return false;
  };
  if (i + 1 < s.size() && is_date_fn(s[i]) && s[i + 1].group) {
    end = i + 2;
    return true;
  }
  if (s[i].group && s[i].kids.size() == 2 && is_date_fn(s[i].kids[0]) && s[i].kids[1].group) {
    end = i + 1;
    return true;
  }
  return false;
}

// GETDATE() - 30 adds days in T-SQL; SQLite would subtract from the text. A date call followed
// by + or - and a number (or a parenthesised expression) becomes dateadd('day', ...).
void RewriteDateArithmetic(Seq& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    size_t end = 0;
    if (!IsDateCall(s, i, end) || end + 1 >= s.size()) continue;
    const Node& op = s[end];
    if (!IsOp(op, "+") && !IsOp(op, "-")) continue;
    const Node& operand = s[end + 1];
    bool simple = operand.group || operand.tok.kind == TokenKind::kNumber;
    bool alone = end + 2 >= s.size() || !(IsOp(s[end + 2], "*") || IsOp(s[end + 2], "/") ||
                                          IsOp(s[end + 2], "%"));
    if (!simple || !alone) Unsupported("aritmética de fechas que no es GETDATE() +/- días");
    Seq days;
    if (IsOp(op, "-")) days.push_back(MakeOp("-"));
    days.push_back(operand.group ? operand : MakeGroup({operand}));
    Node call = Call("dateadd", {Seq{MakeString("day")}, days, Slice(s, i, end)});
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(i), s.begin() + static_cast<std::ptrdiff_t>(end + 2));
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(i), call);
  }
}

Node VariableValue(const Node& n) {
  std::string u = Upper(n.tok.text);
  if (u == "@@IDENTITY") return Call("last_insert_rowid", {});
  if (u == "@@ROWCOUNT") return Call("changes", {});
  if (u == "@@VERSION") return MakeString("mobilegate SQLite");
  if (u.rfind("@@", 0) == 0) Unsupported(n.tok.text);
  Unsupported("variables de T-SQL (" + n.tok.text + ")");
}


// Adds "AS <name>" after a catalogue view that the statement did not alias, so qualified column
// references (sysobjects.name) keep working.
void AliasCatalog(const Seq& in, size_t i, const ResolvedName& r, Seq& out) {
  if (i < in.size() && (IsWord(in[i], "AS") || IsName(in[i]))) return;
  out.push_back(MakeWord("AS"));
  out.push_back(MakeName(r.last));
}

bool IsNamePart(const Node& n) {
  return !n.group && (n.tok.kind == TokenKind::kWord || n.tok.kind == TokenKind::kQuoted);
}

}  // namespace

bool IsTableHint(const Node& n) { return IsHintGroup(n); }

void RewriteContext::AddDatabase(const std::string& name) {
  for (const auto& d : databases) {
    if (IEquals(d, name)) return;
  }
  databases.push_back(name);
}

void RewriteContext::AddCatalog(const CatalogRef& ref) {
  if (std::find(catalogs.begin(), catalogs.end(), ref) == catalogs.end()) catalogs.push_back(ref);
}

Step RewriteContext::SqlStep(std::string sql) const {
  Step step;
  step.kind = Step::Kind::kSql;
  step.sql = std::move(sql);
  step.databases = databases;
  step.catalogs = catalogs;
  return step;
}

void Unsupported(const std::string& construct) {
  throw TsqlError("No soportado en la base embebida: " + construct);
}

void SyntaxErrorNear(const std::string& text) {
  throw TsqlError("Incorrect syntax near '" + text + "'.", 102);
}

std::string StandInProcedure(std::string_view name) {
  for (std::string_view p : {"P_ProviderId_Serializable", "p_GetIncrementalValue_Serializable",
                             "sp_ZRGetIncrementalValue_Serializable"}) {
    if (IEquals(p, name)) return std::string(p);
  }
  return {};
}

size_t FindWord(const Seq& s, std::string_view word, size_t from) {
  for (size_t i = from; i < s.size(); ++i) {
    if (IsWord(s[i], word)) return i;
  }
  return std::string::npos;
}

Seq Slice(const Seq& s, size_t from, size_t to) {
  to = std::min(to, s.size());
  if (from >= to) return {};
  return Seq(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to));
}

std::vector<Seq> SplitCommas(const Seq& s) {
  std::vector<Seq> parts(1);
  for (const Node& n : s) {
    if (IsOp(n, ",")) {
      parts.emplace_back();
    } else {
      parts.back().push_back(n);
    }
  }
  if (parts.size() == 1 && parts[0].empty()) parts.clear();
  return parts;
}

Seq JoinCommas(const std::vector<Seq>& parts) {
  Seq out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(MakeOp(","));
    out.insert(out.end(), parts[i].begin(), parts[i].end());
  }
  return out;
}

std::string MapCollation(const std::string& name) {
  std::string u = Upper(name);
  if (u.rfind("MG_", 0) == 0 || u == "BINARY" || u == "NOCASE" || u == "RTRIM") return u;
  if (u == "DATABASE_DEFAULT") return "MG_CI_AS";
  if (u.find("_BIN") != std::string::npos) return "MG_BIN";
  bool spanish = u.rfind("MODERN_SPANISH", 0) == 0 || u.rfind("TRADITIONAL_SPANISH", 0) == 0;
  if (u.find("_CI_AI") != std::string::npos) return spanish ? "MG_ES_CI_AI" : "MG_CI_AI";
  if (u.find("_CI_AS") != std::string::npos) return "MG_CI_AS";
  if (u.find("_CS_AS") != std::string::npos) return "MG_CS_AS";
  Unsupported("intercalación " + name);
}

ResolvedName ReadName(const Seq& in, size_t& i, RewriteContext& ctx) {
  std::vector<const Node*> parts{&in[i]};
  size_t j = i + 1;
  while (j + 1 < in.size() && IsOp(in[j], ".")) {
    if (IsOp(in[j + 1], ".")) {
      parts.push_back(nullptr);
      ++j;
    } else if (IsNamePart(in[j + 1]) || IsOp(in[j + 1], "*")) {
      parts.push_back(&in[j + 1]);
      j += 2;
    } else {
      break;
    }
  }
  i = j;
  auto text = [](const Node* p) { return p ? p->tok.text : std::string(); };
  ResolvedName r;
  std::string db, schema;
  size_t first = 0;
  if (parts.size() >= 3 && (!parts[1] || IEquals(text(parts[1]), "dbo") ||
                            IEquals(text(parts[1]), "sys") ||
                            IEquals(text(parts[1]), "information_schema"))) {
    db = text(parts[0]);
    if (parts[1] && !IEquals(text(parts[1]), "dbo")) schema = Lower(text(parts[1]));
    first = 2;
  } else if (parts.size() >= 2 && IEquals(text(parts[0]), "dbo")) {
    first = 1;
  } else if (parts.size() >= 2 && (IEquals(text(parts[0]), "sys") ||
                                   IEquals(text(parts[0]), "information_schema"))) {
    schema = Lower(text(parts[0]));
    first = 1;
  }
  if (first >= parts.size() || !parts[first]) SyntaxErrorNear(text(parts[0]));
  if (IEquals(db, ctx.options.database_name) || IEquals(db, "tempdb")) db.clear();
  r.database = db;
  r.last = text(parts[first]);
  std::string key = schema.empty() ? Lower(r.last) : schema + "." + Lower(r.last);
  bool catalog = !schema.empty() || (parts.size() - first == 1 && key == "sysobjects");
  if (catalog) {
    if (std::find(std::begin(kCatalogViews), std::end(kCatalogViews), key) ==
        std::end(kCatalogViews)) {
      Unsupported("vista de catálogo " + key);
    }
    CatalogRef ref{db, key};
    ctx.AddCatalog(ref);
    r.catalog = true;
    r.nodes = {MakeWord("temp"), MakeOp("."), MakeName(ref.ViewName())};
    for (size_t k = first + 1; k < parts.size(); ++k) {
      r.nodes.push_back(MakeOp("."));
      r.nodes.push_back(NamePart(*parts[k]));
    }
    return r;
  }
  if (!db.empty()) {
    ctx.AddDatabase(db);
    r.nodes = {MakeName(db), MakeOp(".")};
  }
  for (size_t k = first; k < parts.size(); ++k) {
    if (!parts[k]) SyntaxErrorNear("..");
    if (k > first) r.nodes.push_back(MakeOp("."));
    r.nodes.push_back(NamePart(*parts[k]));
  }
  return r;
}

bool HasSelect(const Seq& s) {
  for (const Node& n : s) {
    if (IsWord(n, "SELECT")) return true;
  }
  return false;
}

Seq Rewrite(const Seq& raw, RewriteContext& ctx) {
  Seq restructured;
  if (HasSelect(raw)) restructured = RewriteSelects(raw);
  const Seq& in = HasSelect(raw) ? restructured : raw;
  Seq out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const Node& n = in[i];
    if (n.group) {
      // The old hint form "gva12 (nolock)".
      if (IsHintGroup(n) && !out.empty() && IsNamePart(out.back())) {
        ++i;
        continue;
      }
      out.push_back(MakeGroup(Rewrite(n.kids, ctx)));
      ++i;
      continue;
    }
    const std::string u = n.tok.kind == TokenKind::kWord ? Upper(n.tok.text) : std::string();
    switch (n.tok.kind) {
      case TokenKind::kWord:
        if (n.tok.generated) {
          out.push_back(n);
          ++i;
        } else if (u == "WITH" && i + 1 < in.size() && IsHintGroup(in[i + 1])) {
          i += 2;
        } else if (i + 1 < in.size() && in[i + 1].group && RewriteCall(u, in[i + 1], ctx, out)) {
          i += 2;
        } else if (u == "CURRENT_TIMESTAMP") {
          out.push_back(Call("getdate", {}));
          ++i;
        } else if (u == "COLLATE" && i + 1 < in.size() && IsNamePart(in[i + 1])) {
          out.push_back(n);
          out.push_back(MakeWord(MapCollation(in[i + 1].tok.text)));
          i += 2;
        } else if (u == "APPLY" || u == "PIVOT" || u == "UNPIVOT" || u == "TABLESAMPLE" ||
                   u == "CONTAINS" || u == "FREETEXT") {
          Unsupported(u);
        } else if (u == "FOR" && i + 1 < in.size() &&
                   (IsWord(in[i + 1], "XML") || IsWord(in[i + 1], "JSON") ||
                    IsWord(in[i + 1], "BROWSE"))) {
          Unsupported("FOR " + Upper(in[i + 1].tok.text));
        } else if (IsName(n)) {
          ResolvedName r = ReadName(in, i, ctx);
          out.insert(out.end(), r.nodes.begin(), r.nodes.end());
          if (r.catalog) AliasCatalog(in, i, r, out);
        } else {
          out.push_back(n);
          ++i;
        }
        break;
      case TokenKind::kQuoted: {
        ResolvedName r = ReadName(in, i, ctx);
        out.insert(out.end(), r.nodes.begin(), r.nodes.end());
        if (r.catalog) AliasCatalog(in, i, r, out);
        break;
      }
      case TokenKind::kVariable:
        out.push_back(VariableValue(n));
        ++i;
        break;
      case TokenKind::kOp:
        if (n.tok.text == "!<") {
          out.push_back(MakeOp(">="));
        } else if (n.tok.text == "!>") {
          out.push_back(MakeOp("<="));
        } else if (n.tok.text.size() == 2 && n.tok.text[1] == '=' &&
                   std::string_view("+-*/%&|^").find(n.tok.text[0]) != std::string_view::npos) {
          Unsupported("operador " + n.tok.text);
        } else if (n.tok.text == "^") {
          Unsupported("operador ^");
        } else if (n.tok.text == "::" || n.tok.text == "==") {
          SyntaxErrorNear(n.tok.text);
        } else {
          out.push_back(n);
        }
        ++i;
        break;
      default:
        out.push_back(n);
        ++i;
        break;
    }
  }
  RewriteConcatenation(out);
  RewriteDateArithmetic(out);
  CollateTextLiterals(out);
  return out;
}

}  // namespace mg::tsql

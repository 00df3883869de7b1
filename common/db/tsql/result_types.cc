// Types of the columns of a query's result, as SQL Server gives them, from the T-SQL text and
// the declared types of the tables it reads.
#include "common/db/tsql/result_types.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace mg::tsql {
namespace {

// SQL Server's types, in the order of its data type precedence (a later one wins when two meet).
enum class Base {
  // Unknown makes every combination unknown. Declared writes it as an empty string, so a column
  // with an unrecognized source or function gets no type.
  kUnknown,
  kNull,  // the NULL literal: takes the other side's type
  kBinary,
  kChar,
  kVarchar,
  kNChar,
  kNVarchar,
  kGuid,
  kImage,
  kText,
  kNText,
  kBit,
  kTinyInt,
  kSmallInt,
  kInt,
  kBigInt,
  kSmallMoney,
  kMoney,
  kDecimal,
  kReal,
  kFloat,
  kTime,
  kDate,
  kSmallDateTime,
  kDateTime,
};

// A type as the typer tracks it. Only the fields that apply to base are set.
struct SqlType {
  Base base = Base::kUnknown;
  int precision = 0;  // decimal precision; text length (0: unknown, -1: max)
  // Used only by decimal.
  int scale = 0;
};

// Capped, Literal, SUM and AVG all limit precision to this value.
constexpr int kMaxPrecision = 38;

// This range test and the next one compare enumerator positions. Inserting a value into Base
// shifts what they cover. text, ntext and binary fall outside IsText, so they never get the length
// merging.
bool IsText(Base b) { return b >= Base::kChar && b <= Base::kNVarchar; }
// Money counts as exact here, so Arithmetic applies the decimal formulas to money once AsDecimal
// has widened it.
bool IsExactNumber(Base b) { return b >= Base::kBit && b <= Base::kDecimal; }

// The precision of an integer or money type seen as a decimal.
SqlType AsDecimal(SqlType t) {
  // Examples: int becomes decimal(10,0) and money becomes decimal(19,4). Other bases come back
  // unchanged, so Arithmetic calls this only after checking that both sides are exact numbers.
  switch (t.base) {
    case Base::kBit:
      return {Base::kDecimal, 1, 0};
    case Base::kTinyInt:
      return {Base::kDecimal, 3, 0};
    case Base::kSmallInt:
      return {Base::kDecimal, 5, 0};
    case Base::kInt:
      return {Base::kDecimal, 10, 0};
    case Base::kBigInt:
      return {Base::kDecimal, 19, 0};
    case Base::kSmallMoney:
      return {Base::kDecimal, 10, 4};
    case Base::kMoney:
      return {Base::kDecimal, 19, 4};
    default:
      return t;
  }
}

// A result precision above 38 gives up scale, keeping at least 6 decimals (or all it had when
// fewer).
SqlType Capped(int precision, int scale) {
  // Example: precision 41, scale 10 gives integral 31, and scale becomes max(min(10,6), 38 - 31) =
  // 7, so the result is decimal(38,7). Precision 40, scale 4 keeps all 4 decimals, because max(4,
  // 2) = 4.
  if (precision > kMaxPrecision) {
    int integral = precision - scale;
    scale = std::max(std::min(scale, 6), kMaxPrecision - integral);
    precision = kMaxPrecision;
  }
  return {Base::kDecimal, precision, scale};
}

// The type two values share. decimal(18,4) with decimal(10,2) keeps the wider integral part (14)
// and scale (4), giving decimal(18,4). Two texts take the later base and the longer length, and
// max (-1) wins. Any other pair takes the later enumerator, so int with decimal(10,2) gives
// decimal(10,2) unchanged.
SqlType Higher(SqlType a, SqlType b) {
  if (a.base == Base::kNull)
    return b;
  if (b.base == Base::kNull)
    return a;
  if (a.base == Base::kUnknown || b.base == Base::kUnknown)
    return {};
  if (a.base == Base::kDecimal && b.base == Base::kDecimal) {
    int scale = std::max(a.scale, b.scale);
    int integral = std::max(a.precision - a.scale, b.precision - b.scale);
    return Capped(integral + scale, scale);
  }
  if (IsText(a.base) && IsText(b.base)) {
    SqlType t = a.base >= b.base ? a : b;
    t.precision = (a.precision < 0 || b.precision < 0) ? -1 : std::max(a.precision, b.precision);
    return t;
  }
  return a.base >= b.base ? a : b;
}

// The type of `a op b` for + - * / %.
SqlType Arithmetic(SqlType a, SqlType b, char op) {
  // NULL + NULL is int. A NULL on one side takes the other side's type before the formulas run.
  if (a.base == Base::kNull && b.base == Base::kNull)
    return {Base::kInt};
  if (a.base == Base::kNull)
    a = b;
  if (b.base == Base::kNull)
    b = a;
  if (a.base == Base::kUnknown || b.base == Base::kUnknown)
    return {};
  // Concatenation: varchar(3) + varchar(14) gives varchar(17). If either side's length is unknown
  // or max, the length becomes 0, which Declared writes as 8000.
  if (op == '+' && IsText(a.base) && IsText(b.base)) {
    SqlType t = Higher(a, b);
    t.precision = (a.precision <= 0 || b.precision <= 0) ? 0 : a.precision + b.precision;
    return t;
  }
  // When the result is not decimal, or either side is not an exact number, the higher type is the
  // answer. So int + int stays int, money * int stays money, and float * decimal is float.
  SqlType wide = Higher(a, b);
  if (wide.base != Base::kDecimal || !IsExactNumber(a.base) || !IsExactNumber(b.base))
    return wide;
  SqlType x = AsDecimal(a), y = AsDecimal(b);
  const int p1 = x.precision, s1 = x.scale, p2 = y.precision, s2 = y.scale;
  switch (op) {
    // decimal(18,4) * int is (18 + 10 + 1, 4 + 0) = decimal(29,4), the type of monto * CASE in the
    // treasury statement.
    case '*':
      return Capped(p1 + p2 + 1, s1 + s2);
    // decimal(18,4) / decimal(18,4): scale is max(6, 4 + 18 + 1) = 23 and precision is 14 + 4 + 23
    // = 41. Capped then gives decimal(38,20).
    case '/': {
      int scale = std::max(6, s1 + p2 + 1);
      return Capped(p1 - s1 + s2 + scale, scale);
    }
    // decimal(18,4) % int: scale 4, precision min(14, 10) + 4 = 14, so decimal(14,4).
    case '%': {
      int scale = std::max(s1, s2);
      return Capped(std::min(p1 - s1, p2 - s2) + scale, scale);
    }
    // + and -: decimal(18,4) - decimal(38,4) gives max(14, 34) + 4 + 1 = 39, which Capped brings
    // to decimal(38,4).
    default: {
      int scale = std::max(s1, s2);
      return Capped(std::max(p1 - s1, p2 - s2) + scale + 1, scale);
    }
  }
}

// Reads the arguments of a type's parenthesis: number tokens as ints and MAX as -1. Commas and
// other nodes are skipped, so "(18, 4)" gives {18, 4} and "(max)" gives {-1}.
std::vector<int> Numbers(const Seq& kids) {
  std::vector<int> out;
  for (const Node& n : kids) {
    int v = 0;
    if (n.tok.kind == TokenKind::kNumber &&
        std::from_chars(n.tok.text.data(), n.tok.text.data() + n.tok.text.size(), v).ec ==
            std::errc()) {
      out.push_back(v);
    } else if (IsWord(n, "MAX")) {
      out.push_back(-1);
    }
  }
  return out;
}

// A type named in T-SQL or declared by a table ("decimal(18, 4)", "VARCHAR(30)", "datetime").
SqlType FromName(std::string_view name, const std::vector<int>& args) {
  // Only the first word names the type, so "double precision" is looked up as "double".
  std::string b = Lower(name);
  if (size_t sp = b.find(' '); sp != std::string::npos)
    b = b.substr(0, sp);
  auto arg = [&](size_t k, int fallback) { return k < args.size() ? args[k] : fallback; };
  static const std::map<std::string, Base, std::less<>> kNames = {
      {"bit", Base::kBit},
      {"tinyint", Base::kTinyInt},
      {"smallint", Base::kSmallInt},
      {"int", Base::kInt},
      {"integer", Base::kInt},
      {"bigint", Base::kBigInt},
      {"smallmoney", Base::kSmallMoney},
      {"money", Base::kMoney},
      {"decimal", Base::kDecimal},
      {"numeric", Base::kDecimal},
      {"real", Base::kReal},
      {"float", Base::kFloat},
      {"double", Base::kFloat},
      {"time", Base::kTime},
      {"date", Base::kDate},
      {"smalldatetime", Base::kSmallDateTime},
      {"datetime", Base::kDateTime},
      {"datetime2", Base::kDateTime},
      {"char", Base::kChar},
      {"varchar", Base::kVarchar},
      {"nchar", Base::kNChar},
      {"nvarchar", Base::kNVarchar},
      {"sysname", Base::kNVarchar},
      {"text", Base::kText},
      {"ntext", Base::kNText},
      {"image", Base::kImage},
      {"binary", Base::kBinary},
      {"varbinary", Base::kBinary},
      {"uniqueidentifier", Base::kGuid},
  };
  // An unrecognized name gives the unknown type.
  auto it = kNames.find(b);
  if (it == kNames.end())
    return {};
  SqlType t{it->second};
  // Defaults when no arguments are given: decimal is (18,0), char and varchar are length 1,
  // sysname is always 128. CastTarget overrides the text length to 30 for a bare CAST.
  if (t.base == Base::kDecimal) {
    t.precision = arg(0, 18);
    t.scale = arg(1, 0);
  } else if (IsText(t.base)) {
    t.precision = b == "sysname" ? 128 : arg(0, 1);
  } else if (t.base == Base::kBinary) {
    t.precision = arg(0, 1);
  }
  return t;
}

// Splits a declared type such as "decimal(18, 4)" into its name and arguments before FromName. A
// parenthesis-free declaration such as "datetime" is taken whole.
SqlType FromDeclared(std::string_view declared) {
  size_t open = declared.find('(');
  std::vector<int> args;
  if (open != std::string_view::npos) {
    std::string_view rest = declared.substr(open + 1);
    rest = rest.substr(0, rest.find(')'));
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view a = rest.substr(0, comma);
      while (!a.empty() && a.front() == ' ')
        a.remove_prefix(1);
      int v = 0;
      // Prefix test on the lowered argument, so "MAX" and "max" both give -1.
      if (Lower(a).rfind("max", 0) == 0) {
        args.push_back(-1);
      } else if (std::from_chars(a.data(), a.data() + a.size(), v).ec == std::errc()) {
        args.push_back(v);
      }
      if (comma == std::string_view::npos)
        break;
      rest.remove_prefix(comma + 1);
    }
  }
  std::string_view name = declared.substr(0, open);
  while (!name.empty() && name.back() == ' ')
    name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ')
    name.remove_prefix(1);
  return FromName(name, args);
}

// Turns a type back into T-SQL text. A text length of 0 (unknown) becomes 8000 and -1 becomes max;
// binary is always written without a length.
std::string Declared(const SqlType& t) {
  auto len = [&](const char* name) {
    if (t.precision < 0)
      return std::string(name) + "(max)";
    return std::string(name) + "(" + std::to_string(t.precision > 0 ? t.precision : 8000) + ")";
  };
  switch (t.base) {
    // A column typed only by NULL literals has no declared type.
    case Base::kUnknown:
    case Base::kNull:
      return "";
    case Base::kBinary:
      return "varbinary";
    case Base::kChar:
      return len("char");
    case Base::kVarchar:
      return len("varchar");
    case Base::kNChar:
      return len("nchar");
    case Base::kNVarchar:
      return len("nvarchar");
    case Base::kGuid:
      return "uniqueidentifier";
    case Base::kImage:
      return "image";
    case Base::kText:
      return "text";
    case Base::kNText:
      return "ntext";
    case Base::kBit:
      return "bit";
    case Base::kTinyInt:
      return "tinyint";
    case Base::kSmallInt:
      return "smallint";
    case Base::kInt:
      return "int";
    case Base::kBigInt:
      return "bigint";
    case Base::kSmallMoney:
      return "smallmoney";
    case Base::kMoney:
      return "money";
    case Base::kDecimal:
      return "decimal(" + std::to_string(t.precision) + "," + std::to_string(t.scale) + ")";
    case Base::kReal:
      return "real";
    case Base::kFloat:
      return "float";
    case Base::kTime:
      return "time";
    case Base::kDate:
      return "date";
    case Base::kSmallDateTime:
      return "smalldatetime";
    case Base::kDateTime:
      return "datetime";
  }
  return "";
}

struct Column {
  std::string name;  // lower case; empty for an unnamed expression
  SqlType type;
};

// One table source of a FROM clause with the columns it offers. An unnamed source has an empty
// alias, so only an unqualified * or column name can reach it.
struct Source {
  std::string alias;  // lower case; the table's own name when it has no alias
  std::vector<Column> columns;
};

// Scopes chain through outer so a correlated subquery can resolve the enclosing query's columns.
// ColumnType searches the innermost scope first.
struct Scope {
  std::vector<Source> sources;
  const Scope* outer = nullptr;
};

// Ends both the select list and the reading of the FROM clause.
bool IsClauseEnd(const Node& n) {
  static constexpr std::string_view kWords[] = {"WHERE",  "GROUP",     "HAVING", "ORDER", "UNION",
                                                "EXCEPT", "INTERSECT", "OPTION", "FOR",   "WINDOW"};
  for (auto w : kWords) {
    if (IsWord(n, w))
      return true;
  }
  return false;
}

bool IsSetOperator(const Node& n) {
  return IsWord(n, "UNION") || IsWord(n, "EXCEPT") || IsWord(n, "INTERSECT");
}

// The decimals a value of type `t` keeps as text, or -1 for no exact decimal.
int TextDecimals(const SqlType& t) {
  if (t.base == Base::kDecimal)
    return t.scale;
  if (t.base == Base::kMoney || t.base == Base::kSmallMoney)
    return 2;  // SQL Server writes money with two decimals
  return -1;
}

// Types a query by recursive descent. Query reads the FROM clause into a Scope, then splits the
// select list and types each item through Additive, Multiplicative, Unary and Primary. When marks_
// is set, those same passes also record division and conversion offsets.
class Typer {
 public:
  // `marks`, when given, receives the offsets of the "/" tokens that divide decimals (with the
  // quotient's scale) and of the argument groups of conversions of decimals to text (with the
  // decimals to write).
  Typer(const TranslateOptions& options, SchemaLookup& schema,
        std::map<size_t, int>* marks = nullptr)
      : ctx_(options), schema_(schema), marks_(marks) {}

  std::vector<Column> Query(const Seq& s, const Scope* outer) {
    if (s.empty())
      return {};
    // A query that opens with a parenthesized SELECT, such as "(SELECT ...) UNION ...", is typed
    // from the group and then combined.
    if (s[0].group)
      return CombineSetOperators(Query(s[0].kids, outer), s, 1, outer);
    if (!IsWord(s[0], "SELECT"))
      return {};  // WITH and the like: not typed here
    size_t i = 1;
    if (i < s.size() && (IsWord(s[i], "DISTINCT") || IsWord(s[i], "ALL")))
      ++i;
    // TOP takes two nodes (the word and its count or parenthesis), then an optional PERCENT and
    // WITH TIES.
    if (i < s.size() && IsWord(s[i], "TOP")) {
      i += 2;
      if (i < s.size() && IsWord(s[i], "PERCENT"))
        ++i;
      if (i + 1 < s.size() && IsWord(s[i], "WITH") && IsWord(s[i + 1], "TIES"))
        i += 2;
    }
    size_t list_end = i;
    while (list_end < s.size() && !IsWord(s[list_end], "FROM") && !IsWord(s[list_end], "INTO") &&
           !IsClauseEnd(s[list_end])) {
      ++list_end;
    }
    Scope scope;
    scope.outer = outer;
    size_t k = list_end;
    // The FROM clause is read before the select list so the items can resolve their columns
    // against its sources.
    if (k < s.size() && IsWord(s[k], "FROM"))
      k = ReadFrom(s, k + 1, scope);
    std::vector<Column> out;
    for (const Seq& item : SplitCommas(Slice(s, i, list_end)))
      AddItem(item, scope, out);
    // WHERE, GROUP BY and similar clauses are skipped without typing, up to a set operator.
    while (k < s.size() && !IsSetOperator(s[k]))
      ++k;
    return CombineSetOperators(std::move(out), s, k, outer);
  }

 private:
  // The columns of a UNION take the highest type of each position.
  std::vector<Column> CombineSetOperators(std::vector<Column> cols, const Seq& s, size_t k,
                                          const Scope* outer) {
    // The statement after the operator is typed recursively, so a chain of UNIONs widens position
    // by position. Example: varchar(3) with varchar(10) gives varchar(10). A position the other
    // side lacks becomes unknown.
    while (k < s.size() && !IsSetOperator(s[k]))
      ++k;
    if (k >= s.size())
      return cols;
    ++k;
    if (k < s.size() && IsWord(s[k], "ALL"))
      ++k;
    std::vector<Column> other = Query(Slice(s, k, s.size()), outer);
    for (size_t c = 0; c < cols.size(); ++c)
      cols[c].type = c < other.size() ? Higher(cols[c].type, other[c].type) : SqlType{};
    return cols;
  }

  // LEFT or RIGHT followed by a group is a call such as LEFT(x, 3), not a join. A comma separates
  // sources like a join word.
  static bool IsJoinWord(const Seq& s, size_t i) {
    const Node& n = s[i];
    bool call = i + 1 < s.size() && s[i + 1].group;
    return IsWord(n, "JOIN") || IsWord(n, "INNER") || IsWord(n, "CROSS") || IsWord(n, "OUTER") ||
           IsWord(n, "FULL") || ((IsWord(n, "LEFT") || IsWord(n, "RIGHT")) && !call) ||
           IsOp(n, ",");
  }

  // Reads the table sources after FROM; returns the index of the clause that follows.
  size_t ReadFrom(const Seq& s, size_t i, Scope& scope) {
    // ON conditions are stepped over up to the next join word or clause end, and their contents
    // are never typed.
    while (i < s.size() && !IsClauseEnd(s[i])) {
      if (IsJoinWord(s, i)) {
        ++i;
      } else if (IsWord(s[i], "ON")) {
        ++i;
        while (i < s.size() && !IsClauseEnd(s[i]) && !IsJoinWord(s, i))
          ++i;
      } else if (s[i].group) {
        // A derived table gets its SELECT's columns. It is typed with the enclosing query's outer
        // scope, so it cannot see its sibling sources. Any other parenthesized source gets no
        // columns.
        Source src;
        if (!s[i].kids.empty() && IsWord(s[i].kids[0], "SELECT"))
          src.columns = Query(s[i].kids, scope.outer);
        ++i;
        src.alias = ReadAlias(s, i);
        scope.sources.push_back(std::move(src));
      } else if (IsNamePartNode(s[i])) {
        Source src;
        try {
          // ReadName advances i past the name. A name with a catalog gets no columns. If ReadName
          // throws, the node is skipped and the source keeps whatever alias follows, possibly
          // none.
          ResolvedName name = ReadName(s, i, ctx_);
          if (!name.catalog) {
            for (auto& [col, declared] : schema_.Columns(name.database, name.last))
              src.columns.push_back({Lower(col), FromDeclared(declared)});
          }
          src.alias = Lower(name.last);
        } catch (const TsqlError&) {
          ++i;
        }
        std::string alias = ReadAlias(s, i);
        if (!alias.empty())
          src.alias = alias;
        // Table hints: WITH (NOLOCK) or (NOLOCK).
        if (i + 1 < s.size() && IsWord(s[i], "WITH") && s[i + 1].group)
          i += 2;
        else if (i < s.size() && s[i].group && IsTableHint(s[i]))
          ++i;
        scope.sources.push_back(std::move(src));
      } else {
        ++i;
      }
    }
    return i;
  }

  // Advances i past an optional AS and the alias. A following join word, ON or WITH is not taken
  // as an alias.
  static std::string ReadAlias(const Seq& s, size_t& i) {
    if (i < s.size() && IsWord(s[i], "AS"))
      ++i;
    if (i < s.size() && IsName(s[i]) && !IsJoinWord(s, i) && !IsWord(s[i], "ON") &&
        !IsWord(s[i], "WITH")) {
      return Lower(s[i++].tok.text);
    }
    return {};
  }

  void AddItem(const Seq& item, const Scope& scope, std::vector<Column>& out) {
    if (item.empty())
      return;
    // * and t.*: the columns of every source, or of one.
    if (IsOp(item.back(), "*") && (item.size() == 1 || IsOp(item[item.size() - 2], "."))) {
      // The qualifier is the node before "."; "imp.*" selects only the source aliased imp. A bare
      // * adds every source's columns in FROM order.
      std::string qualifier = item.size() >= 3 ? Lower(item[item.size() - 3].tok.text) : "";
      for (const Source& src : scope.sources) {
        if (qualifier.empty() || src.alias == qualifier)
          out.insert(out.end(), src.columns.begin(), src.columns.end());
      }
      return;
    }
    Column col;
    Seq expr = item;
    const size_t n = item.size();
    // The "name = expr" form, as in "imputacion = IsNull(imp.imputacion,0)". A string may stand in
    // for the name.
    if (n >= 3 && IsOp(item[1], "=") &&
        (IsName(item[0]) || item[0].tok.kind == TokenKind::kString)) {
      col.name = Lower(item[0].tok.text);
      expr = Slice(item, 2, n);
    } else if (n >= 3 && IsWord(item[n - 2], "AS")) {
      col.name = Lower(item[n - 1].tok.text);
      expr = Slice(item, 0, n - 2);
    } else if (n >= 2 && (IsName(item[n - 1]) || item[n - 1].tok.kind == TokenKind::kString) &&
               EndsOperand(item[n - 2])) {
      col.name = Lower(item[n - 1].tok.text);
      expr = Slice(item, 0, n - 1);
    } else if (IsName(item[n - 1]) && (n == 1 || IsOp(item[n - 2], "."))) {
      col.name = Lower(item[n - 1].tok.text);
    }
    col.type = Expression(expr, scope);
    out.push_back(std::move(col));
  }

  // Whether a node can end an operand (so that a name after it is an alias).
  static bool EndsOperand(const Node& n) {
    if (n.group)
      return true;
    switch (n.tok.kind) {
      case TokenKind::kNumber:
      case TokenKind::kString:
      case TokenKind::kQuoted:
      case TokenKind::kVariable:
      case TokenKind::kHex:
        return true;
      case TokenKind::kWord:
        return IsName(n) || IsWord(n, "END") || IsWord(n, "NULL");
      default:
        return false;
    }
  }

  // The whole sequence must be consumed. A comparison such as "a = b" leaves "=" behind, so its
  // type is unknown.
  SqlType Expression(const Seq& s, const Scope& scope) {
    size_t i = 0;
    SqlType t = Additive(s, i, scope);
    return i == s.size() ? t : SqlType{};
  }

  // Operators apply left to right. + and - use the arithmetic rules; the bitwise &, | and ^ just
  // take the higher type.
  SqlType Additive(const Seq& s, size_t& i, const Scope& scope) {
    SqlType t = Multiplicative(s, i, scope);
    while (i < s.size() && (IsOp(s[i], "+") || IsOp(s[i], "-") || IsOp(s[i], "&") ||
                            IsOp(s[i], "|") || IsOp(s[i], "^"))) {
      char op = s[i].tok.text[0];
      ++i;
      SqlType r = Multiplicative(s, i, scope);
      t = op == '+' || op == '-' ? Arithmetic(t, r, op) : Higher(t, r);
    }
    return t;
  }

  SqlType Multiplicative(const Seq& s, size_t& i, const Scope& scope) {
    SqlType t = Unary(s, i, scope);
    while (i < s.size() && (IsOp(s[i], "*") || IsOp(s[i], "/") || IsOp(s[i], "%"))) {
      char op = s[i].tok.text[0];
      const size_t offset = s[i].tok.offset;
      ++i;
      SqlType r = Unary(s, i, scope);
      // The mark is recorded under the "/" token's offset. Int / int is left unmarked.
      // decimal(18,4) / int is marked with the quotient's scale. money / int is money, not
      // decimal, so it is marked with 4.
      SqlType q = Arithmetic(t, r, op);
      // Decimals (or money) divided: never SQLite's integer division of values stored whole.
      const bool both_whole = !IsDecimalBase(t.base) && !IsDecimalBase(r.base);
      if (op == '/' && marks_ && IsExactNumber(t.base) && IsExactNumber(r.base) && !both_whole) {
        (*marks_)[offset] = q.base == Base::kDecimal ? q.scale : 4;
      }
      t = q;
    }
    return t;
  }

  // A leading sign does not change the type. COLLATE and its collation name are skipped after the
  // operand.
  SqlType Unary(const Seq& s, size_t& i, const Scope& scope) {
    if (i < s.size() && (IsOp(s[i], "-") || IsOp(s[i], "+") || IsOp(s[i], "~"))) {
      ++i;
      return Unary(s, i, scope);
    }
    SqlType t = Primary(s, i, scope);
    if (i + 1 < s.size() && IsWord(s[i], "COLLATE"))
      i += 2;
    return t;
  }

  SqlType Primary(const Seq& s, size_t& i, const Scope& scope) {
    if (i >= s.size())
      return {};
    const Node& n = s[i];
    if (n.group) {
      ++i;
      // A scalar subquery takes its first column's type. It gets the current scope as outer, so
      // correlated references resolve.
      if (!n.kids.empty() && IsWord(n.kids[0], "SELECT")) {
        auto cols = Query(n.kids, &scope);
        return cols.empty() ? SqlType{} : cols[0].type;
      }
      return Expression(n.kids, scope);
    }
    switch (n.tok.kind) {
      case TokenKind::kNumber:
        ++i;
        return Literal(n.tok.text);
      case TokenKind::kString:
        ++i;
        // The length is taken from the token's text, with a minimum of 1.
        return {Base::kVarchar, std::max<int>(1, static_cast<int>(n.tok.text.size()))};
      case TokenKind::kVariable: {
        ++i;
        std::string v = Upper(n.tok.text);
        // @@IDENTITY is decimal(38,0). The listed counters are int, and any other variable is
        // unknown.
        if (v == "@@IDENTITY")
          return {Base::kDecimal, 38, 0};
        if (v == "@@ROWCOUNT" || v == "@@TRANCOUNT" || v == "@@ERROR" || v == "@@SPID")
          return {Base::kInt};
        return {};
      }
      default:
        break;
    }
    if (IsWord(n, "NULL")) {
      ++i;
      return {Base::kNull};
    }
    if (IsWord(n, "CASE"))
      return Case(s, i, scope);
    // A word or quoted name followed by a group is a call. The name is upper-cased before Call
    // compares it.
    if ((n.tok.kind == TokenKind::kWord || n.tok.kind == TokenKind::kQuoted) && i + 1 < s.size() &&
        s[i + 1].group) {
      std::string fn = Upper(n.tok.text);
      const Node& args = s[i + 1];
      i += 2;
      SqlType t = Call(fn, args.kids, scope);
      if (marks_ && IsText(t.base) && (fn == "CAST" || fn == "CONVERT"))
        MarkTextConversion(fn, args, scope);
      return t;
    }
    // Collects a dotted name such as a.b.c. ColumnType uses only its last two parts.
    if (IsNamePartNode(n)) {
      std::vector<std::string> parts{Lower(n.tok.text)};
      ++i;
      while (i + 1 < s.size() && IsOp(s[i], ".") && IsNamePartNode(s[i + 1])) {
        parts.push_back(Lower(s[i + 1].tok.text));
        i += 2;
      }
      return ColumnType(parts, scope);
    }
    // Anything else consumes one node and is unknown.
    ++i;
    return {};
  }

  static SqlType Literal(const std::string& text) {
    if (text.find_first_of("eE") != std::string::npos)
      return {Base::kFloat};
    size_t point = text.find('.');
    int digits = 0, decimals = 0;
    for (size_t k = 0; k < text.size(); ++k) {
      if (text[k] >= '0' && text[k] <= '9') {
        ++digits;
        if (point != std::string::npos && k > point)
          ++decimals;
      }
    }
    if (point == std::string::npos) {
      // Whole literals are int while they fit, numeric beyond.
      if (digits < 10 || (digits == 10 && text <= "2147483647"))
        return {Base::kInt};
      return {Base::kDecimal, std::min(digits, kMaxPrecision), 0};
    }
    // Example: "12.25" has 4 digits, 2 of them decimals, so decimal(4,2).
    return {Base::kDecimal, std::max(std::min(digits, kMaxPrecision), 1),
            std::min(decimals, kMaxPrecision)};
  }

  // CASE ... END: the highest type of its results (THEN and ELSE branches).
  SqlType Case(const Seq& s, size_t& i, const Scope& scope) {
    ++i;  // CASE
    SqlType result{Base::kNull};
    int depth = 0;
    bool in_result = false;
    Seq branch;
    auto close_branch = [&] {
      if (in_result)
        result = Higher(result, Expression(branch, scope));
      branch.clear();
    };
    for (; i < s.size(); ++i) {
      const Node& n = s[i];
      if (IsWord(n, "CASE")) {
        ++depth;
      } else if (IsWord(n, "END")) {
        if (depth == 0) {
          close_branch();
          ++i;
          return result;
        }
        --depth;
      } else if (depth == 0 && (IsWord(n, "WHEN") || IsWord(n, "THEN") || IsWord(n, "ELSE"))) {
        close_branch();
        in_result = !IsWord(n, "WHEN");
        continue;
      }
      branch.push_back(n);
    }
    return {};
  }

  SqlType Call(const std::string& fn, const Seq& kids, const Scope& scope) {
    std::vector<Seq> args = SplitCommas(kids);
    auto arg = [&](size_t k) { return k < args.size() ? Expression(args[k], scope) : SqlType{}; };
    // Example: IsNull(imp.imputacion, 0) keeps the sum's decimal(38,4). Only a NULL first argument
    // falls back to the second.
    if (fn == "ISNULL") {
      SqlType first = arg(0);
      return first.base == Base::kNull ? arg(1) : first;
    }
    if (fn == "COALESCE") {
      SqlType t{Base::kNull};
      for (size_t k = 0; k < args.size(); ++k)
        t = Higher(t, arg(k));
      return t;
    }
    // The first argument is the condition, so only the two results are compared.
    if (fn == "IIF")
      return Higher(arg(1), arg(2));
    if (fn == "NULLIF")
      return arg(0);
    if (fn == "COUNT")
      return {Base::kInt};
    if (fn == "COUNT_BIG")
      return {Base::kBigInt};
    // A decimal(18,4) input gives SUM decimal(38,4) and AVG decimal(38,6). bit, tinyint and
    // smallint widen to int, smallmoney to money and real to float; any other input keeps its
    // type.
    if (fn == "SUM" || fn == "AVG") {
      Seq inner = args.empty() ? Seq{} : args[0];
      if (!inner.empty() && (IsWord(inner[0], "DISTINCT") || IsWord(inner[0], "ALL")))
        inner.erase(inner.begin());
      SqlType t = Expression(inner, scope);
      if (t.base == Base::kDecimal)
        return {Base::kDecimal, kMaxPrecision, fn == "AVG" ? std::max(t.scale, 6) : t.scale};
      if (t.base == Base::kBit || t.base == Base::kTinyInt || t.base == Base::kSmallInt)
        return {Base::kInt};
      if (t.base == Base::kSmallMoney)
        return {Base::kMoney};
      if (t.base == Base::kReal)
        return {Base::kFloat};
      return t;
    }
    if (fn == "MIN" || fn == "MAX" || fn == "ABS" || fn == "ROUND" || fn == "FLOOR" ||
        fn == "CEILING") {
      return arg(0);
    }
    if (fn == "CAST")
      return CastTarget(kids);
    // The type is the first argument's first token, with the group after it as its length or
    // precision.
    if (fn == "CONVERT" || fn == "TRY_CONVERT") {
      if (args.empty() || args[0].empty())
        return {};
      const Seq& t = args[0];
      return FromName(t[0].tok.text,
                      t.size() > 1 && t[1].group ? Numbers(t[1].kids) : std::vector<int>{});
    }
    static constexpr std::string_view kInts[] = {"LEN",      "DATALENGTH", "CHARINDEX", "PATINDEX",
                                                 "DATEDIFF", "DATEPART",   "YEAR",      "MONTH",
                                                 "DAY",      "ISNUMERIC",  "ISDATE",    "SIGN"};
    for (auto f : kInts) {
      if (fn == f)
        return {Base::kInt};
    }
    if (fn == "GETDATE" || fn == "DATEADD" || fn == "CURRENT_TIMESTAMP")
      return {Base::kDateTime};
    // The result keeps the first argument's text type with an unknown length (0, written as 8000).
    // A non-text first argument gives varchar.
    static constexpr std::string_view kTexts[] = {
        "UPPER",   "LOWER",     "LTRIM", "RTRIM", "TRIM",   "LEFT",     "RIGHT", "SUBSTRING",
        "REPLACE", "REPLICATE", "STR",   "SPACE", "CONCAT", "DATENAME", "CHAR",  "NCHAR"};
    for (auto f : kTexts) {
      if (fn == f) {
        SqlType t = arg(0);
        return IsText(t.base) ? SqlType{t.base, 0} : SqlType{Base::kVarchar, 0};
      }
    }
    return {};
  }

  // CAST(x AS varchar) and CONVERT(varchar, x): x's decimals when x is a decimal or money.
  void MarkTextConversion(const std::string& fn, const Node& args, const Scope& scope) {
    Seq value;
    if (fn == "CAST") {
      for (size_t k = 0; k < args.kids.size(); ++k) {
        if (IsWord(args.kids[k], "AS"))
          value = Slice(args.kids, 0, k);
      }
    } else {
      std::vector<Seq> parts = SplitCommas(args.kids);
      if (parts.size() >= 2)
        value = parts[1];
    }
    if (value.empty())
      return;
    int decimals = TextDecimals(Expression(value, scope));
    if (decimals >= 0)
      (*marks_)[args.tok.offset] = decimals;
  }

  // The last AS at the top level of the parenthesis gives the target, so an AS nested inside a
  // group does not count.
  SqlType CastTarget(const Seq& kids) {
    size_t as = std::string::npos;
    for (size_t k = 0; k < kids.size(); ++k) {
      if (IsWord(kids[k], "AS"))
        as = k;
    }
    if (as == std::string::npos || as + 1 >= kids.size())
      return {};
    const Node& name = kids[as + 1];
    std::vector<int> args;
    if (as + 2 < kids.size() && kids[as + 2].group)
      args = Numbers(kids[as + 2].kids);
    SqlType t = FromName(name.tok.text, args);
    if (IsText(t.base) && args.empty())
      t.precision = 30;  // CAST(x AS varchar) is varchar(30)
    return t;
  }

  // With a qualifier, only the source with that alias can match. Without one, the first source
  // holding the column wins. Inner scopes are searched before outer ones.
  static SqlType ColumnType(const std::vector<std::string>& parts, const Scope& scope) {
    const std::string& column = parts.back();
    const std::string qualifier = parts.size() >= 2 ? parts[parts.size() - 2] : "";
    for (const Scope* sc = &scope; sc; sc = sc->outer) {
      for (const Source& src : sc->sources) {
        if (!qualifier.empty() && src.alias != qualifier)
          continue;
        for (const Column& c : src.columns) {
          if (c.name == column)
            return c.type;
        }
      }
    }
    return {};
  }

  static bool IsDecimalBase(Base b) {
    return b == Base::kDecimal || b == Base::kMoney || b == Base::kSmallMoney;
  }

  RewriteContext ctx_;
  SchemaLookup& schema_;
  // Null when only result types are wanted; then nothing is marked.
  std::map<size_t, int>* marks_;
};

// Sets decimal_scale on the nodes whose offsets were marked.
void ApplyMarks(Seq& s, const std::map<size_t, int>& marks) {
  // Only "/" operators and groups can take a mark, matched by token offset. Tokens flagged as
  // generated are left unchanged.
  for (Node& n : s) {
    if (n.group || IsOp(n, "/")) {
      if (auto it = marks.find(n.tok.offset); it != marks.end() && !n.tok.generated)
        n.tok.decimal_scale = it->second;
    }
    if (n.group)
      ApplyMarks(n.kids, marks);
  }
}

// Whether a statement holds a division or a conversion (the only nodes marking can touch).
bool HasMarkable(const Seq& s) {
  // A quick check so statements with nothing to mark are never typed.
  for (const Node& n : s) {
    if (IsOp(n, "/") || IsWord(n, "CAST") || IsWord(n, "CONVERT"))
      return true;
    if (n.group && HasMarkable(n.kids))
      return true;
  }
  return false;
}

}  // namespace

// Returns false and leaves marked untouched when nothing was marked. Otherwise marked is a copy of
// stmt with decimal_scale set. The slice keeps the original token offsets, so the marks match
// nodes of the whole statement.
bool MarkDecimalOperations(const Seq& stmt, const TranslateOptions& options, SchemaLookup& schema,
                           Seq& marked) {
  if (stmt.empty() || !HasMarkable(stmt))
    return false;
  // The SELECT of the statement: the statement itself, or the one of INSERT ... SELECT.
  size_t from = 0;
  // For INSERT, typing starts at the first top-level SELECT.
  if (IsWord(stmt[0], "INSERT")) {
    from = FindWord(stmt, "SELECT");
    if (from == std::string::npos)
      return false;
  } else if (!stmt[0].group && !IsWord(stmt[0], "SELECT")) {
    return false;
  }
  std::map<size_t, int> marks;
  Typer typer(options, schema, &marks);
  typer.Query(from ? Slice(stmt, from, stmt.size()) : stmt, nullptr);
  if (marks.empty())
    return false;
  marked = stmt;
  ApplyMarks(marked, marks);
  return true;
}

// Gives one declared type per result column, with an empty string for a column whose type could
// not be found.
std::vector<std::string> ResultTypes(const Seq& query, const TranslateOptions& options,
                                     SchemaLookup& schema) {
  Typer typer(options, schema);
  std::vector<std::string> out;
  for (const auto& c : typer.Query(query, nullptr))
    out.push_back(Declared(c.type));
  return out;
}

}  // namespace mg::tsql

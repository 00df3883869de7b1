// Function calls of T-SQL: CAST/CONVERT to the layer's conversions, IsNull, GETDATE, LEFT/RIGHT,
// DATEADD and its kin, IDENT_CURRENT.
#include <string>

#include "common/db/tsql/translator.h"

namespace mg::tsql {
namespace {

// A type name as written in CAST or CONVERT, with its parenthesised arguments as lower-case text:
// DECIMAL(10, 2) gives name "decimal" and args {"10", "2"}, and NVARCHAR(MAX) gives args {"max"}.
struct TypeSpec {
  std::string name;  // lower case
  std::vector<std::string> args;
};

// Reads the type starting at s[i]. A parenthesised group there, or running off the end, is a
// syntax error. A following PRECISION word is skipped so "double precision" reads as "double", and
// the group after the type supplies the arguments with comma operators dropped.
TypeSpec ReadType(const Seq& s, size_t i) {
  TypeSpec t;
  if (i >= s.size() || s[i].group)
    SyntaxErrorNear(i < s.size() ? NodeText(s[i]) : ")");
  t.name = Lower(s[i].tok.text);
  if (i + 1 < s.size() && IsWord(s[i + 1], "PRECISION"))
    ++i;  // double precision
  if (i + 1 < s.size() && s[i + 1].group) {
    for (const Node& k : s[i + 1].kids) {
      if (!IsOp(k, ","))
        t.args.push_back(Lower(k.tok.text));
    }
  }
  return t;
}

// The i-th type argument as an int, or `fallback` when it was not given. "max" maps to -1, which
// ConvertTo takes as an unbounded varchar. Text that stoi rejects, or that is out of int range, is
// a syntax error at that argument.
int ArgOr(const TypeSpec& t, size_t i, int fallback) {
  if (i >= t.args.size())
    return fallback;
  if (t.args[i] == "max")
    return -1;
  try {
    return std::stoi(t.args[i]);
  } catch (...) {
    SyntaxErrorNear(t.args[i]);
  }
}

// A one-token sequence holding the decimal literal of v, used for the bounds, precision, scale,
// length and style arguments of the generated calls.
Seq Num(int64_t v) { return Seq{MakeNumber(std::to_string(v))}; }

// The conversion of `expr` to a SQL Server type, with TRY_ semantics when `try_mode`.
Node ConvertTo(const TypeSpec& t, Seq expr, bool try_mode, int style) {
  // Under TRY_CAST/TRY_CONVERT each mg_norm_* call gets a trailing 1. The text conversions below
  // build their argument lists without it.
  auto with_try = [&](std::vector<Seq> args) {
    if (try_mode)
      args.push_back(Num(1));
    return args;
  };
  const std::string& n = t.name;
  // Integer targets go through mg_norm_int with the type's inclusive range, e.g. tinyint passes 0
  // and 255.
  if (n == "int" || n == "integer") {
    return Call("mg_norm_int", with_try({expr, Num(-2147483648LL), Num(2147483647LL)}));
  }
  if (n == "smallint")
    return Call("mg_norm_int", with_try({expr, Num(-32768), Num(32767)}));
  if (n == "tinyint")
    return Call("mg_norm_int", with_try({expr, Num(0), Num(255)}));
  if (n == "bigint") {
    return Call("mg_norm_int", with_try({expr, Seq{MakeOp("-"), MakeNumber("9223372036854775807")},
                                         Num(INT64_MAX)}));
  }
  if (n == "bit")
    return Call("mg_norm_bit", with_try({expr}));
  // Precision and scale default to 18 and 0 when omitted, so CAST(x AS decimal) becomes
  // mg_norm_decimal(x, 18, 0). The money types use fixed precisions with 4 decimals.
  if (n == "decimal" || n == "numeric") {
    return Call("mg_norm_decimal", with_try({expr, Num(ArgOr(t, 0, 18)), Num(ArgOr(t, 1, 0))}));
  }
  if (n == "money")
    return Call("mg_norm_decimal", with_try({expr, Num(19), Num(4)}));
  if (n == "smallmoney")
    return Call("mg_norm_decimal", with_try({expr, Num(10), Num(4)}));
  if (n == "float" || n == "real" || n == "double")
    return Call("mg_norm_float", with_try({expr}));
  if (n == "datetime" || n == "datetime2")
    return Call("mg_norm_datetime", with_try({expr}));
  if (n == "smalldatetime")
    return Call("mg_norm_smalldatetime", with_try({expr}));
  if (n == "date")
    return Call("mg_norm_date", with_try({expr}));
  if (n == "varchar" || n == "nvarchar" || n == "char" || n == "nchar") {
    // Length defaults to 30 when omitted. A CONVERT style selects mg_convert_text. Otherwise
    // varchar/nvarchar and any (max) length use mg_cast_varchar, and fixed char/nchar use
    // mg_cast_char, e.g. char(max) becomes mg_cast_varchar(x, -1).
    int len = ArgOr(t, 0, 30);
    if (style >= 0)
      return Call("mg_convert_text", {expr, Num(style), Num(len)});
    return Call(n.find("var") != std::string::npos || len < 0 ? "mg_cast_varchar" : "mg_cast_char",
                {expr, Num(len)});
  }
  if (n == "sysname")
    return Call("mg_cast_varchar", {expr, Num(128)});
  if (n == "uniqueidentifier")
    return Call("mg_cast_varchar", {expr, Num(36)});
  // Text and binary types fall back to SQLite's own CAST(expr AS TEXT) or CAST(expr AS BLOB),
  // wrapped as one group. Any other type name goes to Unsupported.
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

// A decimal converted to text keeps its scale ("10.50"): the typing of the statement marked the
// call's argument group with the decimals to write.
Seq AsDecimalText(Seq expr, const Node& group) {
  // A negative scale means the typing left no mark, and the expression is returned as is.
  if (group.tok.decimal_scale < 0)
    return expr;
  return Seq{Call("mg_dec_text", {std::move(expr), Num(group.tok.decimal_scale)})};
}

// Splits the CAST group at its last top-level AS: the tokens before it form the rewritten
// expression, and the type is read after it. An AS that is missing or comes first leaves no
// expression and is a syntax error. CAST never passes a style, hence -1.
Node RewriteCast(const Node& group, bool try_mode, RewriteContext& ctx) {
  const Seq& k = group.kids;
  size_t as = std::string::npos;
  for (size_t i = 0; i < k.size(); ++i) {
    if (IsWord(k[i], "AS"))
      as = i;
  }
  if (as == std::string::npos || as == 0)
    SyntaxErrorNear("CAST");
  return ConvertTo(ReadType(k, as + 1), AsDecimalText(Rewrite(Slice(k, 0, as), ctx), group),
                   try_mode, -1);
}

Node RewriteConvert(const Node& group, bool try_mode, RewriteContext& ctx) {
  // CONVERT(type, value[, style]). The style must be a single numeric literal, because its value
  // is fixed into the generated call.
  std::vector<Seq> args = SplitCommas(group.kids);
  if (args.size() < 2 || args.size() > 3 || args[0].empty())
    SyntaxErrorNear("CONVERT");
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
  // Only types whose name contains "char" get the style and the decimal-text wrapping; CONVERT to
  // any other type drops the style as -1. A style above 0 skips the wrapping.
  bool text_target = t.name.find("char") != std::string::npos;
  Seq value = Rewrite(args[1], ctx);
  if (text_target && style <= 0)
    value = AsDecimalText(std::move(value), group);
  return ConvertTo(t, std::move(value), try_mode, text_target ? style : -1);
}

// A date part keyword (day, mm...) passed as the first argument of DATEADD and its kin.
Seq DatePartArg(const Seq& arg) {
  // A single bare word or quoted identifier becomes a lower-case string literal, e.g. DATEADD(MM,
  // 1, d) passes 'mm'. Anything else is returned as written, without rewriting.
  if (arg.size() == 1 && !arg[0].group &&
      (arg[0].tok.kind == TokenKind::kWord || arg[0].tok.kind == TokenKind::kQuoted)) {
    return Seq{MakeString(Lower(arg[0].tok.text))};
  }
  return arg;
}

}  // namespace

// Builds the tokens fn(arg, arg, ...), with the argument sequences joined by commas.
Node Call(const std::string& fn, std::vector<Seq> args) {
  Seq out;
  out.push_back(MakeWord(fn));
  out.push_back(MakeGroup(JoinCommas(args)));
  return MakeGroup(out);  // parenthesised so the call binds as one operand
}

// Rewrites a call of `word` with argument group `args`; false when it is not a function the layer
// maps (the caller then keeps it as written).
bool RewriteCall(const std::string& upper, const Node& args, RewriteContext& ctx, Seq& out) {
  // simple renames the function and keeps its arguments, each rewritten, in one group.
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
  } else if (upper == "SUM" || upper == "AVG") {
    simple(upper == "SUM" ? "mg_sum" : "mg_avg");  // exact for decimals
  } else if (upper == "GETDATE" || upper == "SYSDATETIME" || upper == "CURRENT_TIMESTAMP") {
    // These functions take no arguments, so anything inside the parentheses is a syntax error.
    if (!args.kids.empty())
      SyntaxErrorNear(upper);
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
    if (!args.kids.empty())
      SyntaxErrorNear(upper);
    // Emits mg_scope_identity() with an empty argument group.
    out.push_back(MakeWord("mg_scope_identity"));
    out.push_back(MakeGroup({}));
  } else if (upper == "DATEADD" || upper == "DATEDIFF" || upper == "DATEPART") {
    // Only the arguments after the first are rewritten, and the function keeps its name in lower
    // case.
    std::vector<Seq> parts = SplitCommas(args.kids);
    if (!parts.empty())
      parts[0] = DatePartArg(parts[0]);
    for (size_t i = 1; i < parts.size(); ++i)
      parts[i] = Rewrite(parts[i], ctx);
    out.push_back(MakeWord(Lower(upper)));
    out.push_back(MakeGroup(JoinCommas(parts)));
  } else if (upper == "IDENT_CURRENT") {
    // IDENT_CURRENT('t') maps to mg_ident_next when 't' names, case-insensitively, the table the
    // current INSERT targets. Any other argument, including one that is not a single string
    // literal, maps to mg_ident_current.
    bool own = args.kids.size() == 1 && args.kids[0].tok.kind == TokenKind::kString &&
               !ctx.insert_target.empty() && IEquals(args.kids[0].tok.text, ctx.insert_target);
    simple(own ? "mg_ident_next" : "mg_ident_current");
  } else if (upper == "GETUTCDATE" || upper == "FORMAT" || upper == "PATINDEX" ||
             upper == "STUFF" || upper == "CHOOSE" || upper == "STRING_AGG") {
    Unsupported("función " + upper);
  } else {
    // Any other name is left for the caller to keep as written.
    return false;
  }
  return true;
}

}  // namespace mg::tsql

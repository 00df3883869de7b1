// Operators whose T-SQL meaning SQLite does not share: "+" joining text, "+" and "-" on dates,
// and text comparisons outside columns.
#include <string>

#include "common/db/tsql/dates.h"
#include "common/db/tsql/translator.h"

namespace mg::tsql {
namespace {

bool IsNonNumericString(const Node& n) {
  if (n.group || n.tok.kind != TokenKind::kString)
    return false;
  const std::string& v = n.tok.text;
  return v.empty() || v.find_first_not_of("0123456789.+- ") != std::string::npos;
}

bool IsComparison(const Node& n) {
  return IsOp(n, "=") || IsOp(n, "<>") || IsOp(n, "!=") || IsOp(n, "<") || IsOp(n, ">") ||
         IsOp(n, "<=") || IsOp(n, ">=");
}

// Where one operand run ends: commas, comparisons and keywords.
bool IsSegmentBoundary(const Node& n) {
  if (IsOp(n, ",") || IsOp(n, ";") || IsComparison(n))
    return true;
  return !n.group && n.tok.kind == TokenKind::kWord && IsReservedWordAnyCase(n.tok.text);
}

// True when `n` ends an operand, so a following + or - is binary.
bool EndsOperand(const Node& n) {
  if (n.group)
    return true;
  switch (n.tok.kind) {
    case TokenKind::kNumber:
    case TokenKind::kString:
    case TokenKind::kQuoted:
    case TokenKind::kHex:
      return true;
    case TokenKind::kWord:
      return n.tok.generated || !IsReservedWordAnyCase(n.tok.text);
    default:
      return false;
  }
}

bool IsNumberTerm(const Seq& t) {
  if (t.size() == 1)
    return t[0].tok.kind == TokenKind::kNumber && !t[0].group;
  return t.size() == 2 && IsOp(t[0], "-") && t[1].tok.kind == TokenKind::kNumber;
}

// T-SQL joins strings with "+": within an operand run that adds a non-numeric string literal,
// every "+" becomes SQLite's "||".
void RewriteConcatenation(Seq& s, size_t start, size_t end) {
  bool text = false;
  for (size_t k = start; k < end; ++k) {
    if (IsOp(s[k], "+") && ((k > start && IsNonNumericString(s[k - 1])) ||
                            (k + 1 < end && IsNonNumericString(s[k + 1])))) {
      text = true;
    }
  }
  if (!text)
    return;
  for (size_t k = start; k < end; ++k) {
    if (IsOp(s[k], "+"))
      s[k].tok.text = "||";
  }
}

Seq Num(int v) { return Seq{MakeNumber(std::to_string(v))}; }

bool IsIntegerLiteral(const Seq& f) {
  return f.size() == 1 && !f[0].group && f[0].tok.kind == TokenKind::kNumber &&
         f[0].tok.text.find_first_not_of("0123456789") == std::string::npos;
}

// Within one term: a * b runs through mg_mul (exact for decimals), and a "/" marked as a decimal
// division through mg_div with the quotient's scale; any other "/" and "%" stay SQLite's (left to
// right, as the calls nest). Products of two whole literals stay as they are.
size_t RewriteTerm(Seq& s, size_t start, size_t end) {
  std::vector<Seq> factors(1);
  std::vector<Node> ops;
  for (size_t k = start; k < end; ++k) {
    const Node& n = s[k];
    bool binary = (IsOp(n, "*") || IsOp(n, "/") || IsOp(n, "%")) && !factors.back().empty() &&
                  EndsOperand(factors.back().back());
    if (binary) {
      ops.push_back(n);
      factors.emplace_back();
    } else {
      factors.back().push_back(n);
    }
  }
  if (ops.empty())
    return end;
  bool rewrite = false;
  for (size_t k = 0; k < ops.size(); ++k) {
    if (factors[k + 1].empty())
      return end;
    const bool literals = IsIntegerLiteral(factors[k]) && IsIntegerLiteral(factors[k + 1]);
    rewrite = rewrite || (IsOp(ops[k], "*") && !literals) || ops[k].tok.decimal_scale >= 0;
  }
  if (!rewrite)
    return end;
  Seq acc = factors[0];
  for (size_t k = 0; k < ops.size(); ++k) {
    const Node& op = ops[k];
    if (IsOp(op, "*")) {
      acc = Seq{Call("mg_mul", {acc, factors[k + 1]})};
    } else if (op.tok.decimal_scale >= 0) {
      acc = Seq{Call("mg_div", {acc, factors[k + 1], Num(op.tok.decimal_scale)})};
    } else {
      acc.push_back(op);
      acc.insert(acc.end(), factors[k + 1].begin(), factors[k + 1].end());
    }
  }
  s.erase(s.begin() + static_cast<std::ptrdiff_t>(start),
          s.begin() + static_cast<std::ptrdiff_t>(end));
  s.insert(s.begin() + static_cast<std::ptrdiff_t>(start), acc.begin(), acc.end());
  return start + acc.size();
}

// Splits an operand run into terms at the binary + - || and rewrites each term's products.
size_t RewriteProducts(Seq& s, size_t start, size_t end) {
  size_t term = start;
  for (size_t k = start; k <= end; ++k) {
    const bool boundary = k == end || ((IsOp(s[k], "+") || IsOp(s[k], "-") || IsOp(s[k], "||")) &&
                                       k > term && EndsOperand(s[k - 1]));
    if (!boundary)
      continue;
    size_t new_k = RewriteTerm(s, term, k);
    end -= k - new_k;
    k = new_k;
    term = k + 1;
  }
  return end;
}

// Any other a + b and a - b run through mg_add/mg_sub, which decide by the values as SQL Server
// decides by the types: numbers add, text joins text, a date moves by days, numeric text met
// with a number counts as a number. Runs of plain number literals stay as they are.
size_t RewriteArithmetic(Seq& s, size_t start, size_t end) {
  std::vector<Seq> terms(1);
  std::vector<std::string> ops;
  for (size_t k = start; k < end; ++k) {
    const Node& n = s[k];
    bool binary =
        (IsOp(n, "+") || IsOp(n, "-")) && !terms.back().empty() && EndsOperand(terms.back().back());
    if (binary) {
      ops.push_back(n.tok.text);
      terms.emplace_back();
    } else {
      terms.back().push_back(n);
    }
  }
  if (ops.empty() || terms.back().empty())
    return end;
  bool all_numbers = true;
  for (const Seq& t : terms)
    all_numbers = all_numbers && IsNumberTerm(t);
  if (all_numbers)
    return end;
  Seq acc = terms[0];
  for (size_t k = 0; k < ops.size(); ++k) {
    acc = Seq{Call(ops[k] == "+" ? "mg_add" : "mg_sub", {acc, terms[k + 1]})};
  }
  s.erase(s.begin() + static_cast<std::ptrdiff_t>(start),
          s.begin() + static_cast<std::ptrdiff_t>(end));
  s.insert(s.begin() + static_cast<std::ptrdiff_t>(start), acc.begin(), acc.end());
  return start + acc.size();
}

// A text literal compared with an expression that is not a column (IsNull(descripcio, '') <> '')
// would compare as bytes; giving the literal the text collation makes '' equal '   ' and 'p'
// equal 'P' there too. Literals that read as dates or numbers are left alone: they may meet a
// date column, whose own collation must decide.
void CollateTextLiterals(Seq& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const Node& n = s[i];
    if (n.group || n.tok.kind != TokenKind::kString)
      continue;
    bool compared =
        (i > 0 && IsComparison(s[i - 1])) || (i + 1 < s.size() && IsComparison(s[i + 1]));
    bool collated = i + 1 < s.size() && IsWord(s[i + 1], "COLLATE");
    if (!compared || collated || ParseDateValue(n.tok.text))
      continue;
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(i) + 1,
             {MakeWord("COLLATE"), MakeWord("MG_CI_AS")});
    i += 2;
  }
}

}  // namespace

// A group right after these words is no operand: OVER (...), IN (...), VALUES (...).
bool OpensNonOperandGroup(const Node& n) {
  for (const char* w : {"OVER", "IN", "EXISTS", "VALUES", "AS", "KEY", "REFERENCES", "CHECK",
                        "INTO", "FROM", "JOIN", "TABLE", "INDEX", "ANY", "ALL", "SOME", "UNIQUE"}) {
    if (IsWord(n, w))
      return true;
  }
  return false;
}

void RewriteOperators(Seq& s) {
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && !IsSegmentBoundary(s[i]))
      continue;
    RewriteConcatenation(s, start, i);
    const bool operand_run =
        !(start > 0 && start < i && s[start].group && OpensNonOperandGroup(s[start - 1]));
    size_t end = i;
    if (operand_run) {
      end = RewriteProducts(s, start, end);
      end = RewriteArithmetic(s, start, end);
    }
    i = end;
    start = end + 1;
  }
  CollateTextLiterals(s);
}

}  // namespace mg::tsql

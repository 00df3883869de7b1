// The node tree of a statement: parentheses folded into groups, node helpers, and the SQLite
// text of a node sequence.
#include <algorithm>
#include <cctype>

#include "common/db/tsql/catalog.h"
#include "common/db/tsql/lexer.h"
#include "common/db/tsql/session.h"

namespace mg::tsql {
namespace {

// Depth counts the groups that are open. A 201st nested "(" makes Build throw error 191 before it
// recurses again.
constexpr int kMaxDepth = 200;

[[noreturn]] void SyntaxError(std::string_view near) {
  // 102 is the error number passed with every syntax error raised here.
  throw TsqlError("Incorrect syntax near '" + std::string(near) + "'.", 102);
}

// Folds a flat token run into nested groups. Every recursive Build shares one cursor by reference,
// so an inner call leaves it at the ")" that closed its group. t_ is a reference, so the token
// vector must outlive the builder.
class TreeBuilder {
 public:
  TreeBuilder(const std::vector<Token>& t, size_t end) : t_(t), end_(end) {}

  Seq Build(size_t& i, int depth) {
    if (depth > kMaxDepth)
      throw TsqlError("La sentencia anida demasiados paréntesis.", 191);
    Seq out;
    while (i < end_) {
      const Token& tok = t_[i];
      // The cursor is left on the ")" so the caller can step past it. At depth 0 the ")" has no
      // opening "(", as in "select 1)".
      if (tok.kind == TokenKind::kOp && tok.text == ")") {
        if (depth == 0)
          SyntaxError(")");
        return out;
      }
      ++i;
      if (tok.kind == TokenKind::kOp && tok.text == "(") {
        Node g;
        g.tok = tok;
        g.group = true;
        g.kids = Build(i, depth + 1);
        if (i >= end_)
          SyntaxError(t_[end_ - 1].text);
        ++i;  // ")"
        out.push_back(std::move(g));
      } else {
        out.push_back(Node{tok, {}, false});
      }
    }
    // Running out of tokens inside a group means a "(" was never closed. The message names the
    // last token: "select (1" reports near '1'.
    if (depth > 0 && i >= end_)
      SyntaxError(end_ ? t_[end_ - 1].text : "(");
    return out;
  }

 private:
  const std::vector<Token>& t_;
  size_t end_;
};

std::string TokenSql(const Token& t) {
  switch (t.kind) {
    case TokenKind::kQuoted:
      return QuoteId(t.text);
    case TokenKind::kString:
      return QuoteText(t.text);
    case TokenKind::kHex:
      // SQLite's X'..' needs whole bytes, so an odd count of digits gets a leading 0: hex "F1F"
      // renders as X'0F1F', while "1F" renders as X'1F'.
      return "X'" + std::string(t.text.size() % 2 ? "0" : "") + t.text + "'";
    default:
      return t.text;
  }
}

void RenderInto(const Seq& seq, std::string& out) {
  bool call_position = false;  // the previous node is a name or function word
  for (const Node& n : seq) {
    std::string piece = n.group ? "(" : TokenSql(n.tok);
    if (!out.empty()) {
      char last = out.back();
      char first = piece.empty() ? ' ' : piece.front();
      // Trace of "f(a, (b)) + c": f is a name, so its group sticks to it as "f("; a follows "("
      // and stays tight; "," is tight; the group after "," gets a blank because a comma is no call
      // position; ")" is tight; "+" and c get blanks.
      bool tight = last == '(' || last == '.' || first == ')' || first == ',' || first == '.' ||
                   (n.group && call_position);
      if (!tight)
        out.push_back(' ');
    }
    out += piece;
    if (n.group) {
      RenderInto(n.kids, out);
      out.push_back(')');
    }
    // Generated keywords are upper case, generated function names lower case.
    call_position = !n.group &&
                    (!n.tok.generated || std::islower(static_cast<unsigned char>(n.tok.text[0]))) &&
                    (n.tok.kind == TokenKind::kQuoted ||
                     (n.tok.kind == TokenKind::kWord && !IsReservedWordAnyCase(n.tok.text)));
  }
}

}  // namespace

Seq BuildTree(const std::vector<Token>& tokens, size_t begin, size_t end) {
  size_t i = begin;
  // begin only sets the starting cursor; end is an absolute index into tokens, and a ")" or the
  // end stops the top level.
  return TreeBuilder(tokens, end).Build(i, 0);
}

std::string Render(const Seq& seq) {
  std::string out;
  RenderInto(seq, out);
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IEquals(std::string_view a, std::string_view b) {
  // The comparison is byte by byte through tolower, so lengths must match exactly and multibyte
  // letters match only when their bytes are identical.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsWord(const Node& n, std::string_view upper_word) {
  return !n.group && n.tok.kind == TokenKind::kWord && IEquals(n.tok.text, upper_word);
}

bool IsOp(const Node& n, std::string_view op) {
  return !n.group && n.tok.kind == TokenKind::kOp && n.tok.text == op;
}

bool IsName(const Node& n) {
  if (n.group)
    return false;
  if (n.tok.kind == TokenKind::kQuoted)
    return true;
  return n.tok.kind == TokenKind::kWord && !IsReservedWordAnyCase(n.tok.text);
}

Node MakeWord(std::string text) {
  // MakeWord is the only maker that sets generated, which RenderInto reads when it decides whether
  // a following group is a call.
  return Node{Token{TokenKind::kWord, std::move(text), 0, true}, {}, false};
}
Node MakeName(std::string name) {
  return Node{Token{TokenKind::kQuoted, std::move(name), 0}, {}, false};
}
Node MakeString(std::string value) {
  return Node{Token{TokenKind::kString, std::move(value), 0}, {}, false};
}
Node MakeNumber(std::string text) {
  return Node{Token{TokenKind::kNumber, std::move(text), 0}, {}, false};
}
Node MakeOp(std::string op) { return Node{Token{TokenKind::kOp, std::move(op), 0}, {}, false}; }
Node MakeGroup(Seq kids) {
  // A built group has the same shape as one from BuildTree: a "(" token, its kids and group set.
  Node g{Token{TokenKind::kOp, "(", 0}, std::move(kids), true};
  return g;
}

// String tokens come back as their unquoted value, the same as any other token's text.
std::string NodeText(const Node& n) {
  if (n.group)
    return "(";
  switch (n.tok.kind) {
    case TokenKind::kString:
      return n.tok.text;
    default:
      return n.tok.text;
  }
}

}  // namespace mg::tsql

#include "common/db/tsql/lexer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_set>

#include "common/db/tsql/session.h"

namespace mg::tsql {
namespace {

constexpr int kMaxDepth = 200;

bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool IsIdentPart(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '#' || c == '@' || c == '$' || c >= 0x80;
}

std::string Excerpt(std::string_view text, size_t pos) {
  std::string s(text.substr(pos, 20));
  return s;
}

[[noreturn]] void SyntaxError(std::string_view near) {
  throw TsqlError("Incorrect syntax near '" + std::string(near) + "'.", 102);
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  std::vector<Token> Run() {
    while (true) {
      SkipBlanksAndComments();
      if (p_ >= s_.size())
        break;
      Next();
    }
    return std::move(out_);
  }

 private:
  char At(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }

  void SkipBlanksAndComments() {
    while (p_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[p_]);
      if (std::isspace(c)) {
        ++p_;
      } else if (c == '-' && At(p_ + 1) == '-') {
        // A line comment ends at CR or LF, so a lone CR ends it too.
        while (p_ < s_.size() && s_[p_] != '\n' && s_[p_] != '\r')
          ++p_;
      } else if (c == '/' && At(p_ + 1) == '*') {
        SkipBlockComment();
      } else {
        break;
      }
    }
  }

  void SkipBlockComment() {
    int depth = 0;
    size_t start = p_;
    while (p_ < s_.size()) {
      if (s_[p_] == '/' && At(p_ + 1) == '*') {
        ++depth;
        p_ += 2;
      } else if (s_[p_] == '*' && At(p_ + 1) == '/') {
        p_ += 2;
        if (--depth == 0)
          return;
      } else {
        ++p_;
      }
    }
    (void)start;
    throw TsqlError("Missing end comment mark '*/'.", 113);
  }

  void Push(TokenKind kind, std::string text, size_t offset) {
    out_.push_back(Token{kind, std::move(text), offset});
  }

  // GO counts as a batch separator only alone on its line.
  bool IsGoLine(size_t start, size_t end) const {
    for (size_t i = start; i-- > 0;) {
      if (s_[i] == '\n')
        break;
      if (s_[i] != ' ' && s_[i] != '\t' && s_[i] != '\r')
        return false;
    }
    size_t i = end;
    while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\r'))
      ++i;
    if (i < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i]))) {
      while (i < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i])))
        ++i;
      while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\r'))
        ++i;
    }
    return i >= s_.size() || s_[i] == '\n' || (s_[i] == '-' && At(i + 1) == '-');
  }

  void Next() {
    const size_t start = p_;
    const unsigned char c = static_cast<unsigned char>(s_[p_]);
    if ((c == 'N' || c == 'n') && At(p_ + 1) == '\'') {
      ++p_;
      ReadString(start);
    } else if (c == '\'') {
      ReadString(start);
    } else if (c == '[') {
      ReadDelimited(start, ']');
    } else if (c == '"') {
      ReadDelimited(start, '"');
    } else if (c == '0' && (At(p_ + 1) == 'x' || At(p_ + 1) == 'X')) {
      p_ += 2;
      while (p_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[p_])))
        ++p_;
      Push(TokenKind::kHex, std::string(s_.substr(start + 2, p_ - start - 2)), start);
    } else if (std::isdigit(c) ||
               (c == '.' && std::isdigit(static_cast<unsigned char>(At(p_ + 1))))) {
      ReadNumber(start);
    } else if (c == '@') {
      ++p_;
      if (At(p_) == '@')
        ++p_;
      while (p_ < s_.size() && IsIdentPart(static_cast<unsigned char>(s_[p_])))
        ++p_;
      if (p_ - start == 1)
        SyntaxError("@");
      Push(TokenKind::kVariable, std::string(s_.substr(start, p_ - start)), start);
    } else if (IsIdentStart(c)) {
      while (p_ < s_.size() && IsIdentPart(static_cast<unsigned char>(s_[p_])))
        ++p_;
      std::string word(s_.substr(start, p_ - start));
      if (IEquals(word, "GO") && IsGoLine(start, p_)) {
        while (p_ < s_.size() && s_[p_] != '\n')
          ++p_;  // the repeat count, if any, is ignored
        Push(TokenKind::kBatchEnd, "GO", start);
      } else {
        Push(TokenKind::kWord, std::move(word), start);
      }
    } else {
      ReadOperator(start);
    }
  }

  void ReadString(size_t start) {
    ++p_;  // opening quote
    std::string value;
    while (true) {
      if (p_ >= s_.size()) {
        throw TsqlError(
            "Unclosed quotation mark after the character string '" + Excerpt(s_, start) + "'.",
            105);
      }
      char ch = s_[p_++];
      if (ch == '\'') {
        if (At(p_) == '\'') {
          value.push_back('\'');
          ++p_;
          continue;
        }
        break;
      }
      value.push_back(ch);
    }
    Push(TokenKind::kString, std::move(value), start);
  }

  void ReadDelimited(size_t start, char close) {
    ++p_;
    std::string name;
    while (true) {
      if (p_ >= s_.size()) {
        throw TsqlError(
            "Unclosed quotation mark after the character string '" + Excerpt(s_, start) + "'.",
            105);
      }
      char ch = s_[p_++];
      if (ch == close) {
        if (At(p_) == close) {
          name.push_back(close);
          ++p_;
          continue;
        }
        break;
      }
      name.push_back(ch);
    }
    Push(TokenKind::kQuoted, std::move(name), start);
  }

  void ReadNumber(size_t start) {
    auto digits = [&] {
      while (p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_])))
        ++p_;
    };
    digits();
    if (At(p_) == '.') {
      ++p_;
      digits();
    }
    char e = At(p_);
    if (e == 'e' || e == 'E') {
      size_t q = p_ + 1;
      if (At(q) == '+' || At(q) == '-')
        ++q;
      if (std::isdigit(static_cast<unsigned char>(At(q)))) {
        p_ = q;
        digits();
      }
    }
    Push(TokenKind::kNumber, std::string(s_.substr(start, p_ - start)), start);
  }

  void ReadOperator(size_t start) {
    static constexpr std::array<std::string_view, 17> kTwo = {"<>", "!=", "<=", ">=", "!<", "!>",
                                                              "||", "+=", "-=", "*=", "/=", "%=",
                                                              "&=", "|=", "^=", "::", "=="};
    std::string_view two = s_.substr(p_, 2);
    for (auto op : kTwo) {
      if (two == op) {
        p_ += 2;
        Push(TokenKind::kOp, std::string(op), start);
        return;
      }
    }
    static constexpr std::string_view kOne = "(),.;+-*/%=<>&|^~:";
    char ch = s_[p_];
    if (kOne.find(ch) == std::string_view::npos)
      SyntaxError(std::string(1, ch));
    ++p_;
    Push(TokenKind::kOp, std::string(1, ch), start);
  }

  std::string_view s_;
  size_t p_ = 0;
  std::vector<Token> out_;
};

class TreeBuilder {
 public:
  TreeBuilder(const std::vector<Token>& t, size_t end) : t_(t), end_(end) {}

  Seq Build(size_t& i, int depth) {
    if (depth > kMaxDepth)
      throw TsqlError("La sentencia anida demasiados paréntesis.", 191);
    Seq out;
    while (i < end_) {
      const Token& tok = t_[i];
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
    if (depth > 0 && i >= end_)
      SyntaxError(end_ ? t_[end_ - 1].text : "(");
    return out;
  }

 private:
  const std::vector<Token>& t_;
  size_t end_;
};

std::string QuoteIdent(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"')
      out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string QuoteString(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'')
      out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string TokenSql(const Token& t) {
  switch (t.kind) {
    case TokenKind::kQuoted:
      return QuoteIdent(t.text);
    case TokenKind::kString:
      return QuoteString(t.text);
    case TokenKind::kHex:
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

std::vector<Token> Tokenize(std::string_view text) { return Lexer(text).Run(); }

Seq BuildTree(const std::vector<Token>& tokens, size_t begin, size_t end) {
  size_t i = begin;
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

bool IsReservedWord(std::string_view w) {
  static const std::unordered_set<std::string_view> kWords = {"ADD",
                                                              "ALL",
                                                              "ALTER",
                                                              "AND",
                                                              "ANY",
                                                              "AS",
                                                              "ASC",
                                                              "AUTHORIZATION",
                                                              "BACKUP",
                                                              "BEGIN",
                                                              "BETWEEN",
                                                              "BREAK",
                                                              "BROWSE",
                                                              "BULK",
                                                              "BY",
                                                              "CASCADE",
                                                              "CASE",
                                                              "CHECK",
                                                              "CHECKPOINT",
                                                              "CLOSE",
                                                              "CLUSTERED",
                                                              "COALESCE",
                                                              "COLLATE",
                                                              "COLUMN",
                                                              "COMMIT",
                                                              "COMPUTE",
                                                              "CONSTRAINT",
                                                              "CONTAINS",
                                                              "CONTINUE",
                                                              "CONVERT",
                                                              "CREATE",
                                                              "CROSS",
                                                              "CURRENT",
                                                              "CURRENT_DATE",
                                                              "CURRENT_TIME",
                                                              "CURRENT_TIMESTAMP",
                                                              "CURRENT_USER",
                                                              "CURSOR",
                                                              "DATABASE",
                                                              "DBCC",
                                                              "DEALLOCATE",
                                                              "DECLARE",
                                                              "DEFAULT",
                                                              "DELETE",
                                                              "DENY",
                                                              "DESC",
                                                              "DISK",
                                                              "DISTINCT",
                                                              "DISTRIBUTED",
                                                              "DOUBLE",
                                                              "DROP",
                                                              "DUMP",
                                                              "ELSE",
                                                              "END",
                                                              "ERRLVL",
                                                              "ESCAPE",
                                                              "EXCEPT",
                                                              "EXEC",
                                                              "EXECUTE",
                                                              "EXISTS",
                                                              "EXIT",
                                                              "EXTERNAL",
                                                              "FETCH",
                                                              "FILE",
                                                              "FILLFACTOR",
                                                              "FOR",
                                                              "FOREIGN",
                                                              "FREETEXT",
                                                              "FROM",
                                                              "FULL",
                                                              "FUNCTION",
                                                              "GOTO",
                                                              "GRANT",
                                                              "GROUP",
                                                              "HAVING",
                                                              "HOLDLOCK",
                                                              "IDENTITY",
                                                              "IDENTITY_INSERT",
                                                              "IDENTITYCOL",
                                                              "IF",
                                                              "IN",
                                                              "INDEX",
                                                              "INNER",
                                                              "INSERT",
                                                              "INTERSECT",
                                                              "INTO",
                                                              "IS",
                                                              "JOIN",
                                                              "KEY",
                                                              "KILL",
                                                              "LEFT",
                                                              "LIKE",
                                                              "LINENO",
                                                              "LOAD",
                                                              "MERGE",
                                                              "NATIONAL",
                                                              "NOCHECK",
                                                              "NONCLUSTERED",
                                                              "NOT",
                                                              "NULL",
                                                              "NULLIF",
                                                              "OF",
                                                              "OFF",
                                                              "OFFSETS",
                                                              "ON",
                                                              "OPEN",
                                                              "OPENDATASOURCE",
                                                              "OPENQUERY",
                                                              "OPENROWSET",
                                                              "OPENXML",
                                                              "OPTION",
                                                              "OR",
                                                              "ORDER",
                                                              "OUTER",
                                                              "OVER",
                                                              "PERCENT",
                                                              "PIVOT",
                                                              "PLAN",
                                                              "PRECISION",
                                                              "PRIMARY",
                                                              "PRINT",
                                                              "PROC",
                                                              "PROCEDURE",
                                                              "PUBLIC",
                                                              "RAISERROR",
                                                              "READ",
                                                              "READTEXT",
                                                              "RECONFIGURE",
                                                              "REFERENCES",
                                                              "REPLICATION",
                                                              "RESTORE",
                                                              "RESTRICT",
                                                              "RETURN",
                                                              "REVERT",
                                                              "REVOKE",
                                                              "RIGHT",
                                                              "ROLLBACK",
                                                              "ROWCOUNT",
                                                              "ROWGUIDCOL",
                                                              "RULE",
                                                              "SAVE",
                                                              "SCHEMA",
                                                              "SELECT",
                                                              "SESSION_USER",
                                                              "SET",
                                                              "SETUSER",
                                                              "SHUTDOWN",
                                                              "SOME",
                                                              "STATISTICS",
                                                              "SYSTEM_USER",
                                                              "TABLE",
                                                              "TABLESAMPLE",
                                                              "TEXTSIZE",
                                                              "THEN",
                                                              "TO",
                                                              "TOP",
                                                              "TRAN",
                                                              "TRANSACTION",
                                                              "TRIGGER",
                                                              "TRUNCATE",
                                                              "TRY_CONVERT",
                                                              "TSEQUAL",
                                                              "UNION",
                                                              "UNIQUE",
                                                              "UNPIVOT",
                                                              "UPDATE",
                                                              "UPDATETEXT",
                                                              "USE",
                                                              "USER",
                                                              "VALUES",
                                                              "VARYING",
                                                              "VIEW",
                                                              "WAITFOR",
                                                              "WHEN",
                                                              "WHERE",
                                                              "WHILE",
                                                              "WITH",
                                                              "WRITETEXT"};
  return kWords.count(w) > 0;
}

bool IsName(const Node& n) {
  if (n.group)
    return false;
  if (n.tok.kind == TokenKind::kQuoted)
    return true;
  return n.tok.kind == TokenKind::kWord && !IsReservedWordAnyCase(n.tok.text);
}

bool IsReservedWordAnyCase(std::string_view word) {
  char buf[32];
  if (word.size() >= sizeof buf)
    return false;  // no keyword is that long
  for (size_t i = 0; i < word.size(); ++i) {
    buf[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
  }
  return IsReservedWord(std::string_view(buf, word.size()));
}

Node MakeWord(std::string text) {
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
  Node g{Token{TokenKind::kOp, "(", 0}, std::move(kids), true};
  return g;
}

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

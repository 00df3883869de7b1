// The tokenizer of T-SQL text.
#include "common/db/tsql/lexer.h"

#include <array>
#include <cctype>

#include "common/db/tsql/session.h"

namespace mg::tsql {
namespace {

// Letters, '_', '#' (temp-table names) and every byte from 0x80 up start a word, so a UTF-8 name
// is taken byte by byte without being decoded.
bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool IsIdentPart(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '#' || c == '@' || c == '$' || c >= 0x80;
}

// At most the 20 bytes from `pos`, for error messages; substr clamps a shorter tail.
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

  // Alternates skipping blanks and comments with reading one token. Each branch of Next either
  // moves p_ forward or throws, so the loop always ends.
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
  // Returns '\0' past the end, so lookaheads need no bounds checks.
  char At(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }

  // A line comment's CR or LF is left in place and consumed as whitespace on the next pass.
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

  // `offset` is the byte position of the token's first character in the text.
  void Push(TokenKind kind, std::string text, size_t offset) {
    out_.push_back(Token{kind, std::move(text), offset});
  }

  // GO counts as a batch separator only alone on its line.
  bool IsGoLine(size_t start, size_t end) const {
    // Looks back to the previous LF, allowing only spaces, tabs and CR before GO. After it an
    // optional repeat count may follow, then the end, a LF or a line comment: "  GO 2\n" is a
    // separator, "GO;" is not.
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
    // p_ steps over the N so ReadString starts at the quote. The token keeps the N's offset, but
    // its kind is plain kString, so the N prefix is not recorded.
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
      // The rest of the GO line is skipped up to its LF, which the next pass reads as whitespace.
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

  // A doubled quote stands for one quote: 'it''s' gives the value it's. The token holds the value
  // without quotes, and an unclosed literal raises error 105 with an excerpt starting at `start`.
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

  // Only the closing character is doubled: [a]]b] gives a]b.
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

  // An exponent is taken only when digits follow: "1e5" is one number, while "1e" gives the number
  // "1" and then the word "e". "1." and ".5" are numbers too.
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

  // Two-character operators are tried first, so "<>" stays one token. At the last character substr
  // returns a single byte, which matches none of them.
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
    // Any other character, outside strings and names, is error 102 naming it.
    if (kOne.find(ch) == std::string_view::npos)
      SyntaxError(std::string(1, ch));
    ++p_;
    Push(TokenKind::kOp, std::string(1, ch), start);
  }

  // A view of the caller's text: it must outlive the Lexer, but the tokens copy their text and do
  // not refer to it.
  std::string_view s_;
  size_t p_ = 0;
  std::vector<Token> out_;
};

}  // namespace

// Each call builds a fresh Lexer, since Run moves its output out.
std::vector<Token> Tokenize(std::string_view text) { return Lexer(text).Run(); }

}  // namespace mg::tsql

/*
 * Compiles a filter text into a row predicate. The Lexer splits the text into bracketed names,
 * quoted literals, bare words, operators and parentheses. The recursive-descent Parser builds
 * nested closures, with OR binding loosest, then AND, then NOT and parenthesized groups. Each leaf
 * is a Comparison whose literal is folded or converted once at parse time, so evaluating a row
 * only reads its values. Nesting depth and comparison count are capped, and every syntax error
 * raises DataSetError quoting the whole text.
 */
#include "common/dataset_filter.h"

#include <cctype>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/text.h"

namespace mg {

// Lowers ASCII letters and the two-byte UTF-8 Latin-1 capitals, leaving other bytes alone. For
// example "ÑA" (C3 91 41) becomes C3 B1 61, which is "ña".
std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // U+00C0..U+00DE (capital accented letters, Ñ among them) except U+00D7 (multiplication
      // sign): their small forms are 0x20 further on.
      unsigned char n = static_cast<unsigned char>(out[i + 1]);
      if (n >= 0x80 && n <= 0x9E && n != 0x97)
        out[i + 1] = static_cast<char>(n + 0x20);
      // Skips the continuation byte so it is never taken for a lead byte.
      ++i;
    }
  }
  return out;
}

namespace {

// Both arguments already folded. Iterative matcher with one backtracking point per "%", linear
// in practice and never recursive, so a hostile pattern cannot exhaust the stack.
bool LikeFolded(std::string_view text, std::string_view pattern) {
  // "%" matches any run of bytes, including an empty one, and every other pattern byte matches
  // only itself. `star` is the last "%" seen and `mark` is the text position it began absorbing
  // from. Example: "abcd" against "a%d" matches 'a', records the "%", fails 'd' against 'b' and
  // 'c', then matches 'd' at the end.
  size_t t = 0, p = 0;
  size_t star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '%') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch after a "%", lets that "%" absorb one more text byte and retries the pattern
      // from just after it.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  // Trailing "%" signs match the empty remainder.
  while (p < pattern.size() && pattern[p] == '%')
    ++p;
  return p == pattern.size();
}

enum class TokenKind { kName, kQuoted, kWord, kOp, kOpen, kClose, kEnd };

struct Token {
  TokenKind kind;
  std::string text;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Token Next() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
      ++pos_;
    if (pos_ >= text_.size())
      return {TokenKind::kEnd, ""};
    char c = text_[pos_];
    if (c == '(' || c == ')') {
      ++pos_;
      return {c == '(' ? TokenKind::kOpen : TokenKind::kClose, std::string(1, c)};
    }
    // The name is taken verbatim up to the first ']', so it may contain spaces; a ']' cannot
    // appear inside a name.
    if (c == '[') {
      size_t close = text_.find(']', pos_);
      if (close == std::string_view::npos)
        Fail();
      Token t{TokenKind::kName, std::string(text_.substr(pos_ + 1, close - pos_ - 1))};
      pos_ = close + 1;
      return t;
    }
    if (c == '\'')
      return Quoted();
    if (c == '=' || c == '<' || c == '>' || c == '!') {
      std::string op(1, c);
      ++pos_;
      // Recognizes the two-character forms "<=", ">=", "!=", "<>" and "==". ReadOp later rejects
      // "==".
      if (pos_ < text_.size() && (text_[pos_] == '=' || (c == '<' && text_[pos_] == '>'))) {
        op += text_[pos_++];
      }
      if (op == "!")
        Fail();
      return {TokenKind::kOp, op};
    }
    // A bare word runs until whitespace or a punctuation character. It carries names, the keywords
    // and/or/not/like, and unquoted literals such as 12.5.
    size_t start = pos_;
    while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])) &&
           std::string_view("()[]'=<>!").find(text_[pos_]) == std::string_view::npos) {
      ++pos_;
    }
    return {TokenKind::kWord, std::string(text_.substr(start, pos_ - start))};
  }

  [[noreturn]] void Fail() const { throw DataSetError("Filtro inválido: " + std::string(text_)); }

 private:
  Token Quoted() {
    std::string value;
    ++pos_;
    while (true) {
      if (pos_ >= text_.size())
        Fail();
      char c = text_[pos_++];
      if (c == '\'') {
        // A doubled quote stands for one quote, so 'O''Brien' yields O'Brien.
        if (pos_ < text_.size() && text_[pos_] == '\'') {
          value += '\'';
          ++pos_;
          continue;
        }
        return {TokenKind::kQuoted, value};
      }
      value += c;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

enum class Op { kEq, kNe, kLt, kGt, kLe, kGe, kLike };

// One comparison, compiled: the literal converted (or folded) once.
struct Comparison {
  size_t field;
  FieldType type;
  Op op;
  std::string folded;            // folded literal (texts and LIKE)
  std::optional<Variant> value;  // converted literal (other types); nullopt: matches nothing

  // A Null value fails every operator, "<>" included.
  bool operator()(const RowView& row) const {
    const Variant& v = row.Value(field);
    if (v.IsNull())
      return false;
    if (op == Op::kLike) {
      const std::string* t = v.AsTextPtr();
      return LikeFolded(FoldCase(t ? *t : v.ToText()), folded);
    }
    int c;
    // Text fields compare folded bytes, so "10" sorts before "9".
    if (IsTextType(type)) {
      const std::string* t = v.AsTextPtr();
      std::string have = FoldCase(t ? *t : v.ToText());
      c = have.compare(folded);
    } else {
      // A literal that did not convert to the field's type matches nothing, even under "<>".
      if (!value)
        return false;
      c = CompareValues(v, *value);
    }
    switch (op) {
      case Op::kEq:
        return c == 0;
      case Op::kNe:
        return c != 0;
      case Op::kLt:
        return c < 0;
      case Op::kGt:
        return c > 0;
      case Op::kLe:
        return c <= 0;
      case Op::kGe:
        return c >= 0;
      case Op::kLike:
        break;
    }
    return false;
  }
};

class Parser {
 public:
  Parser(const Fields& fields, std::string_view text) : fields_(fields), lexer_(text) { Advance(); }

  DataSet::Filter Parse() {
    DataSet::Filter f = Or();
    if (tok_.kind != TokenKind::kEnd)
      lexer_.Fail();
    return f;
  }

 private:
  void Advance() { tok_ = lexer_.Next(); }
  bool IsKeyword(std::string_view word) const {
    return tok_.kind == TokenKind::kWord && EqualsIgnoreCase(tok_.text, word);
  }

  // Each precedence level is one method, so "a or b and c" parses as "a or (b and c)". Chains
  // group to the left.
  DataSet::Filter Or() {
    DataSet::Filter left = And();
    while (IsKeyword("or")) {
      Advance();
      DataSet::Filter right = And();
      left = [l = std::move(left), r = std::move(right)](const RowView& row) {
        return l(row) || r(row);
      };
    }
    return left;
  }

  DataSet::Filter And() {
    DataSet::Filter left = Unary();
    while (IsKeyword("and")) {
      Advance();
      DataSet::Filter right = Unary();
      left = [l = std::move(left), r = std::move(right)](const RowView& row) {
        return l(row) && r(row);
      };
    }
    return left;
  }

  // The depth counter covers nested NOT and parentheses and bounds the parser's recursion at
  // kMaxDepth.
  DataSet::Filter Unary() {
    if (++depth_ > kMaxDepth)
      lexer_.Fail();
    DataSet::Filter f;
    if (IsKeyword("not")) {
      Advance();
      f = [inner = Unary()](const RowView& row) { return !inner(row); };
    } else if (tok_.kind == TokenKind::kOpen) {
      Advance();
      f = Or();
      if (tok_.kind != TokenKind::kClose)
        lexer_.Fail();
      Advance();
    } else {
      f = CompileComparison();
    }
    --depth_;
    return f;
  }

  DataSet::Filter CompileComparison() {
    if (tok_.kind != TokenKind::kName && tok_.kind != TokenKind::kWord)
      lexer_.Fail();
    // Each comparison nests one more closure; a bounded count keeps evaluation shallow.
    if (++comparisons_ > kMaxComparisons)
      lexer_.Fail();
    Comparison c;
    // Surrounding spaces are trimmed from the name. An unknown name raises DataSetError from
    // IndexOrThrow.
    c.field = fields_.IndexOrThrow(Trim(tok_.text));
    c.type = fields_[c.field].type;
    Advance();
    c.op = ReadOp();
    Advance();
    if (tok_.kind != TokenKind::kQuoted && tok_.kind != TokenKind::kWord)
      lexer_.Fail();
    std::string literal = tok_.text;
    Advance();
    // LIKE patterns and literals for text fields are stored folded. Any other literal is converted
    // once to the field's type.
    if (c.op == Op::kLike || IsTextType(c.type)) {
      c.folded = FoldCase(literal);
    } else {
      c.value = CoerceToField(c.type, Variant(literal));
      // Retries a numeric literal with a decimal comma, so "12,5" is read as "12.5".
      if (!c.value && (IsNumberType(c.type) || IsIntegerType(c.type)))
        c.value = CoerceToField(c.type, Variant(ReplaceAll(literal, ",", ".")));
    }
    return c;
  }

  Op ReadOp() {
    if (IsKeyword("like"))
      return Op::kLike;
    if (tok_.kind != TokenKind::kOp)
      lexer_.Fail();
    const std::string& o = tok_.text;
    if (o == "=")
      return Op::kEq;
    if (o == "<>" || o == "!=")
      return Op::kNe;
    if (o == "<")
      return Op::kLt;
    if (o == ">")
      return Op::kGt;
    if (o == "<=")
      return Op::kLe;
    if (o == ">=")
      return Op::kGe;
    // Any other operator token fails, for example "==".
    lexer_.Fail();
  }

  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxComparisons = 256;
  int comparisons_ = 0;
  const Fields& fields_;
  Lexer lexer_;
  Token tok_{TokenKind::kEnd, ""};
  int depth_ = 0;
};

}  // namespace

// Folds both sides, so the match ignores case the same way filters do.
bool LikeMatches(std::string_view text, std::string_view pattern) {
  return LikeFolded(FoldCase(text), FoldCase(pattern));
}

// Raises DataSetError on malformed text or an unknown field; otherwise returns a predicate bound
// to these field positions.
DataSet::Filter ParseFilterText(const Fields& fields, std::string_view text) {
  return Parser(fields, text).Parse();
}

}  // namespace mg

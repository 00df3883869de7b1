#include "server/sql_guard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace mg {
namespace {

enum class TokenKind { kWord, kLiteral, kSymbol };

struct Token {
  TokenKind kind;
  std::string text;  // words upper-cased; symbols one character; literals left empty
};

bool IsWordStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '@' || c == '#' || u >= 0x80;
}

bool IsWordChar(char c) { return IsWordStart(c) || c == '$'; }

// Length of a Unicode blank (no-break space, the typographic spaces, line and paragraph
// separators, the ideographic space, the byte-order mark...) starting at `s`, or 0. Outside
// literals such a character separates words for some engines while it would join them here, so
// it is refused rather than read one way.
size_t UnicodeBlankLength(std::string_view s) {
  auto at = [&s](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  unsigned b0 = at(0), b1 = at(1), b2 = at(2);
  if (b0 == 0xC2 && (b1 == 0x85 || b1 == 0xA0))
    return 2;
  if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80)
    return 3;
  if (b0 == 0xE2 && b1 == 0x80 &&
      ((b2 >= 0x80 && b2 <= 0x8B) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
    return 3;
  if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F)
    return 3;
  if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80)
    return 3;
  if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF)
    return 3;
  return 0;
}

// Splits SQL into words, literals (strings and quoted identifiers) and one-character symbols,
// dropping blanks and comments. nullopt when a literal or comment is unterminated or a block
// comment opens another one inside it.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view sql) : sql_(sql) {}

  std::optional<std::vector<Token>> Run(std::string* error) {
    std::vector<Token> tokens;
    while (pos_ < sql_.size()) {
      char c = sql_[pos_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (StartsWith("--")) {
        SkipLineComment();
      } else if (StartsWith("/*")) {
        if (!SkipBlockComment(error))
          return std::nullopt;
      } else if (UnicodeBlankLength(sql_.substr(pos_)) > 0) {
        *error = "carácter no permitido";
        return std::nullopt;
      } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
        if (!SkipQuoted(c == '[' ? ']' : c, error))
          return std::nullopt;
        tokens.push_back({TokenKind::kLiteral, {}});
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        if (!SkipNumber(error))
          return std::nullopt;
        tokens.push_back({TokenKind::kLiteral, {}});
      } else if (IsWordStart(c)) {
        tokens.push_back({TokenKind::kWord, ReadWord()});
      } else {
        tokens.push_back({TokenKind::kSymbol, std::string(1, c)});
        ++pos_;
      }
    }
    return tokens;
  }

 private:
  bool StartsWith(std::string_view s) const { return sql_.substr(pos_, s.size()) == s; }

  // A line comment ends at LF or at a lone CR (engines differ; ending early is the safe reading).
  void SkipLineComment() {
    size_t end = sql_.find_first_of("\r\n", pos_);
    pos_ = end == std::string_view::npos ? sql_.size() : end + 1;
  }

  bool SkipBlockComment(std::string* error) {
    size_t inner = pos_ + 2;
    size_t close = sql_.find("*/", inner);
    if (close == std::string_view::npos) {
      *error = "comentario sin cerrar";
      return false;
    }
    // One engine nests block comments and another does not: text that the two would read
    // differently is refused rather than guessed.
    // The closer's star counts too: in "/*/" T-SQL reads an opener first, not a closer.
    if (sql_.substr(inner, close + 1 - inner).find("/*") != std::string_view::npos) {
      *error = "comentario anidado";
      return false;
    }
    pos_ = close + 2;
    return true;
  }

  // A doubled closing character inside stands for itself ('it''s', [a]]b]).
  bool SkipQuoted(char close, std::string* error) {
    for (size_t i = pos_ + 1; i < sql_.size(); ++i) {
      if (sql_[i] != close)
        continue;
      if (i + 1 < sql_.size() && sql_[i + 1] == close) {
        ++i;
        continue;
      }
      pos_ = i + 1;
      return true;
    }
    *error = "texto o identificador sin cerrar";
    return false;
  }

  bool DigitAt(size_t i) const {
    return i < sql_.size() && std::isdigit(static_cast<unsigned char>(sql_[i]));
  }

  // A number ends where its digits end: `0x` and hexadecimal digits, or digits with an optional
  // fraction and exponent. The engine reads whatever follows as a new word (`1delete` is 1 and
  // DELETE, with no blank needed between statements), so a word character glued to a number is
  // refused instead of being read as part of one harmless word.
  bool SkipNumber(std::string* error) {
    if (sql_[pos_] == '0' && pos_ + 1 < sql_.size() &&
        (sql_[pos_ + 1] == 'x' || sql_[pos_ + 1] == 'X')) {
      pos_ += 2;
      while (pos_ < sql_.size() && std::isxdigit(static_cast<unsigned char>(sql_[pos_])))
        ++pos_;
    } else {
      while (DigitAt(pos_))
        ++pos_;
      if (pos_ < sql_.size() && sql_[pos_] == '.') {
        ++pos_;
        while (DigitAt(pos_))
          ++pos_;
      }
      if (pos_ < sql_.size() && (sql_[pos_] == 'e' || sql_[pos_] == 'E')) {
        size_t exponent = pos_ + 1;
        if (exponent < sql_.size() && (sql_[exponent] == '+' || sql_[exponent] == '-'))
          ++exponent;
        if (DigitAt(exponent)) {
          pos_ = exponent;
          while (DigitAt(pos_))
            ++pos_;
        }
      }
    }
    if (pos_ < sql_.size() && IsWordChar(sql_[pos_])) {
      *error = "número pegado a una palabra";
      return false;
    }
    return true;
  }

  std::string ReadWord() {
    size_t start = pos_;
    while (pos_ < sql_.size() && IsWordChar(sql_[pos_]) &&
           UnicodeBlankLength(sql_.substr(pos_)) == 0)
      ++pos_;
    std::string word(sql_.substr(start, pos_ - start));
    for (char& ch : word)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return word;
  }

  std::string_view sql_;
  size_t pos_ = 0;
};

// Words that only a statement other than a plain query (or a query that writes, such as
// SELECT ... INTO) can contain outside literals and comments.
constexpr std::array<std::string_view, 56> kForbiddenWords = {
    "ALTER",      "ANALYZE",  "ATTACH", "BACKUP",    "BEGIN",          "BREAK",       "BULK",
    "CHECKPOINT", "CLOSE",    "COMMIT", "CONTINUE",  "CREATE",         "DBCC",        "DEALLOCATE",
    "DECLARE",    "DELETE",   "DENY",   "DETACH",    "DISABLE",        "DROP",        "ENABLE",
    "EXEC",       "EXECUTE",  "GO",     "GOTO",      "GRANT",          "IF",          "INSERT",
    "INTO",       "KILL",     "MERGE",  "OPEN",      "OPENDATASOURCE", "OPENQUERY",   "OPENROWSET",
    "OPENXML",    "PRAGMA",   "PRINT",  "RAISERROR", "RECEIVE",        "RECONFIGURE", "REINDEX",
    "RELEASE",    "RESTORE",  "RETURN", "REVOKE",    "ROLLBACK",       "SAVE",        "SAVEPOINT",
    "SET",        "SHUTDOWN", "THROW",  "TRUNCATE",  "UPDATE",         "USE",         "VACUUM",
};
constexpr std::array<std::string_view, 6> kMoreForbiddenWords = {
    "WAITFOR", "WHILE", "WRITETEXT", "UPDATETEXT", "TRAN", "TRANSACTION",
};

bool IsForbidden(const std::string& word) {
  auto has = [&](const auto& list) {
    return std::find(list.begin(), list.end(), word) != list.end();
  };
  return has(kForbiddenWords) || has(kMoreForbiddenWords);
}

bool IsWord(const std::vector<Token>& t, size_t i, std::string_view w) {
  return i < t.size() && t[i].kind == TokenKind::kWord && t[i].text == w;
}

bool IsSymbol(const std::vector<Token>& t, size_t i, char c) {
  return i < t.size() && t[i].kind == TokenKind::kSymbol && t[i].text[0] == c;
}

// Index just past the parenthesis that closes the one at `open`; npos when unbalanced.
size_t SkipParens(const std::vector<Token>& t, size_t open) {
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (IsSymbol(t, i, '('))
      ++depth;
    if (IsSymbol(t, i, ')') && --depth == 0)
      return i + 1;
  }
  return std::string_view::npos;
}

// WITH name [(columns)] AS (query) [, ...]: index of the main query's first token, or npos.
size_t SkipCommonTableExpressions(const std::vector<Token>& t) {
  size_t i = 1;
  while (true) {
    if (i >= t.size() || t[i].kind == TokenKind::kSymbol)
      return std::string_view::npos;
    ++i;
    if (IsSymbol(t, i, '('))
      i = SkipParens(t, i);
    if (i == std::string_view::npos || !IsWord(t, i, "AS") || !IsSymbol(t, i + 1, '(')) {
      return std::string_view::npos;
    }
    i = SkipParens(t, i + 1);
    if (i == std::string_view::npos)
      return i;
    if (!IsSymbol(t, i, ','))
      return i;
    ++i;
  }
}

// From the main SELECT on: parentheses balance, and every further SELECT at the outer level
// continues the query through a set operator (a bare second SELECT is a second statement).
std::string CheckQueryShape(const std::vector<Token>& t, size_t start) {
  int depth = 0;
  for (size_t i = start; i < t.size(); ++i) {
    if (IsSymbol(t, i, '('))
      ++depth;
    if (IsSymbol(t, i, ')') && --depth < 0)
      return "paréntesis desbalanceados";
    if (depth == 0 && i > start && IsWord(t, i, "SELECT")) {
      bool joined = IsWord(t, i - 1, "UNION") || IsWord(t, i - 1, "ALL") ||
                    IsWord(t, i - 1, "EXCEPT") || IsWord(t, i - 1, "INTERSECT");
      if (!joined)
        return "más de una sentencia";
    }
  }
  return depth == 0 ? "" : "paréntesis desbalanceados";
}

}  // namespace

SqlVerdict CheckReadOnlySql(std::string_view sql) {
  std::string error;
  auto tokens = Tokenizer(sql).Run(&error);
  if (!tokens)
    return {false, error};
  std::vector<Token>& t = *tokens;
  while (!t.empty() && IsSymbol(t, t.size() - 1, ';'))
    t.pop_back();
  if (t.empty())
    return {false, "sentencia vacía"};
  for (const Token& token : t) {
    if (IsSymbol(t, &token - t.data(), ';'))
      return {false, "más de una sentencia"};
    if (token.kind == TokenKind::kWord && IsForbidden(token.text)) {
      return {false, "palabra no permitida: " + token.text};
    }
  }
  size_t start = 0;
  if (IsWord(t, 0, "WITH"))
    start = SkipCommonTableExpressions(t);
  if (start == std::string_view::npos || !IsWord(t, start, "SELECT")) {
    return {false, "no es una consulta SELECT"};
  }
  std::string shape = CheckQueryShape(t, start);
  if (!shape.empty())
    return {false, shape};
  return {true, {}};
}

}  // namespace mg

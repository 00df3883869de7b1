#include "server/sql_guard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <unordered_set>
#include <vector>

namespace mg {
namespace {

enum class TokenKind { kWord, kLiteral, kIdentifier, kSymbol };

struct Token {
  TokenKind kind;
  // Words and quoted identifiers upper-cased (identifiers without their quotes); symbols one
  // character; string literals and numbers left empty.
  std::string text;
};

bool IsWordStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '@' || c == '#' || u >= 0x80;
}

bool IsWordChar(char c) { return IsWordStart(c) || c == '$'; }

// Keywords are ASCII; other bytes are left as they are.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Decodes the UTF-8 character at `s[i]` into `*cp`; its length, or 0 when the bytes are not the
// shortest form of one character (stray or missing continuation bytes, overlong forms such as
// C0 BB for ';', surrogate halves, values past U+10FFFF).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t* cp) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  size_t len = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size())
    return 0;
  char32_t value = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80)
      return 0;
    value = (value << 6) | (c & 0x3F);
  }
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kShortest[len] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
    return 0;
  *cp = value;
  return len;
}

// Characters that separate words for some engines and join them for others, or that show as
// nothing at all: the C1 controls, the Unicode blanks (no-break, typographic, ideographic spaces,
// line and paragraph separators) and the characters that are ignored when displayed (soft
// hyphen, Mongolian vowel separator, zero-width spaces and joiners, word joiner, direction
// marks, variation selectors, byte-order mark, tags...). Outside literals they are refused rather
// than read one way.
bool IsBlankOrInvisible(char32_t cp) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kRanges[] = {
      {0x80, 0xA0},     {0xAD, 0xAD},       {0x34F, 0x34F},     {0x61C, 0x61C},
      {0x115F, 0x1160}, {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
      {0x2000, 0x200F}, {0x2028, 0x202F},   {0x205F, 0x206F},   {0x3000, 0x3000},
      {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
      {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  for (const Range& r : kRanges) {
    if (cp >= r.first && cp <= r.last)
      return true;
  }
  return false;
}

// Characters that end a line for some reader of the text: a line comment holding one would
// end there for that reader and run on for another.
bool EndsALineSomewhere(char32_t cp) {
  return cp == 0x0B || cp == 0x0C || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

// Checks what holds for the whole text whatever it is read as: valid UTF-8, no NUL (C layers
// would end the text there) and no long ODBC vendor escape (`--(*vendor(...),product(...) ...*)--`
// is code to ODBC drivers and a comment to everyone else, and a driver that does not know
// literals would find it inside one too). Empty when it holds, else why not.
std::string CheckWholeText(std::string_view sql) {
  for (size_t i = 0; i < sql.size();) {
    char32_t cp = 0;
    size_t len = DecodeUtf8(sql, i, &cp);
    if (len == 0)
      return "texto no válido en UTF-8";
    if (cp == 0)
      return "carácter nulo";
    i += len;
  }
  if (sql.find("--(*") != std::string_view::npos)
    return "secuencia de escape ODBC";
  return {};
}

// Splits SQL into words, literals (strings and quoted identifiers) and one-character symbols,
// dropping blanks and comments. nullopt when a literal or comment is unterminated or a block
// comment opens another one inside it, or when the text holds something that some reader on the
// way to the database (the ODBC driver, the engine) could read differently: braces outside
// literals (ODBC escapes, rewritten by the drivers whatever the statement attributes say), a
// line comment whose end is in doubt, control characters, Unicode blanks.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view sql) : sql_(sql) {}

  std::optional<std::vector<Token>> Run(std::string* error) {
    std::vector<Token> tokens;
    tokens.reserve(sql_.size() / 4);
    while (pos_ < sql_.size()) {
      char c = sql_[pos_];
      unsigned char u = static_cast<unsigned char>(c);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else if (u < 0x20 || u == 0x7F) {
        *error = "carácter de control no permitido";
        return std::nullopt;
      } else if (StartsWith("--")) {
        if (!SkipLineComment(error))
          return std::nullopt;
      } else if (StartsWith("/*")) {
        if (!SkipBlockComment(error))
          return std::nullopt;
      } else if (c == '{' || c == '}') {
        *error = "secuencia de escape ODBC";
        return std::nullopt;
      } else if (c == '`') {
        *error = "carácter no permitido";
        return std::nullopt;
      } else if (u >= 0x80 && IsBlankAt(pos_)) {
        *error = "carácter no permitido";
        return std::nullopt;
      } else if (c == '\'') {
        if (!SkipQuoted('\'', error))
          return std::nullopt;
        tokens.push_back({TokenKind::kLiteral, {}});
      } else if (c == '"' || c == '[') {
        size_t open = pos_;
        if (!SkipQuoted(c == '[' ? ']' : c, error))
          return std::nullopt;
        tokens.push_back({TokenKind::kIdentifier, Unquote(open, c == '[' ? ']' : c)});
      } else if (std::isdigit(u)) {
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

  bool IsBlankAt(size_t i) const {
    char32_t cp = 0;
    return DecodeUtf8(sql_, i, &cp) > 0 && IsBlankOrInvisible(cp);
  }

  // A line comment runs to LF. Readers disagree about the other line ends (the engine ends it at
  // a CR, an ODBC driver only at LF; VT, FF, NEL and the Unicode separators end lines for
  // others), so a comment holding one of them, or a CR not followed by LF, is refused: the text
  // after it would be code to one reader and comment to another. Braces are refused inside too,
  // since a driver that does not know comments would rewrite them.
  bool SkipLineComment(std::string* error) {
    size_t end = sql_.find('\n', pos_);
    if (end == std::string_view::npos)
      end = sql_.size();
    for (size_t i = pos_ + 2; i < end;) {
      char32_t cp = 0;
      size_t len = DecodeUtf8(sql_, i, &cp);  // valid: the whole text was checked
      if (cp == '\r' && (i + 1 != end || end == sql_.size())) {
        *error = "fin de línea ambiguo en un comentario";
        return false;
      }
      if (EndsALineSomewhere(cp) || (cp < 0x20 && cp != '\t' && cp != '\r') || cp == 0x7F) {
        *error = "fin de línea ambiguo en un comentario";
        return false;
      }
      if (cp == '{' || cp == '}') {
        *error = "secuencia de escape ODBC";
        return false;
      }
      i += len;
    }
    pos_ = end == sql_.size() ? end : end + 1;
    return true;
  }

  bool SkipBlockComment(std::string* error) {
    size_t inner = pos_ + 2;
    size_t close = sql_.find("*/", inner);
    if (close == std::string_view::npos) {
      *error = "comentario sin cerrar";
      return false;
    }
    std::string_view body = sql_.substr(inner, close + 1 - inner);
    // One engine nests block comments and another does not: text that the two would read
    // differently is refused rather than guessed.
    // The closer's star counts too: in "/*/" T-SQL reads an opener first, not a closer.
    if (body.find("/*") != std::string_view::npos) {
      *error = "comentario anidado";
      return false;
    }
    // "*{}/" becomes a closer once a driver drops the braces.
    if (body.find_first_of("{}") != std::string_view::npos) {
      *error = "secuencia de escape ODBC";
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

  // The name a quoted identifier stands for, upper-cased: from `open` to the closer just read.
  std::string Unquote(size_t open, char close) const {
    std::string name;
    for (size_t i = open + 1; i + 1 < pos_; ++i) {
      name += AsciiUpper(sql_[i]);
      if (sql_[i] == close)
        ++i;
    }
    return name;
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

  // Stops before a blank or invisible character; Run refuses it next.
  std::string ReadWord() {
    size_t start = pos_;
    while (pos_ < sql_.size() && IsWordChar(sql_[pos_]) &&
           !(static_cast<unsigned char>(sql_[pos_]) >= 0x80 && IsBlankAt(pos_)))
      ++pos_;
    std::string word(sql_.substr(start, pos_ - start));
    for (char& ch : word)
      ch = AsciiUpper(ch);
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
constexpr std::array<std::string_view, 12> kMoreForbiddenWords = {
    "WAITFOR",
    "WHILE",
    "WRITETEXT",
    "UPDATETEXT",
    "TRAN",
    "TRANSACTION",
    // ADD [COUNTER] SIGNATURE, ADD SENSITIVITY CLASSIFICATION; impersonation; END and MOVE
    // CONVERSATION; the old names of BACKUP and RESTORE.
    "ADD",
    "SETUSER",
    "CONVERSATION",
    "DUMP",
    "LOAD",
    "READTEXT",
};

// Functions that reach outside the database: other servers, or files by path (a UNC path makes
// the database host authenticate to a host of the caller's choosing). Refused by name whether
// written as a word or as a quoted identifier ([fn_trace_gettable]).
constexpr std::array<std::string_view, 9> kOutsideFunctions = {
    "OPENDATASOURCE",    "OPENQUERY",     "OPENROWSET",        "OPENXML",
    "FN_TRACE_GETTABLE", "FN_DUMP_DBLOG", "FN_GET_AUDIT_FILE", "FN_XE_FILE_TARGET_READ_FILE",
    "DM_OS_FILE_EXISTS",
};

bool IsForbidden(const Token& token) {
  // One hash lookup per word: a query has as many words as columns and conditions.
  static const auto* const kWords = [] {
    auto* words =
        new std::unordered_set<std::string_view>(kForbiddenWords.begin(), kForbiddenWords.end());
    words->insert(kMoreForbiddenWords.begin(), kMoreForbiddenWords.end());
    words->insert(kOutsideFunctions.begin(), kOutsideFunctions.end());
    return words;
  }();
  if (token.kind == TokenKind::kIdentifier) {
    return std::find(kOutsideFunctions.begin(), kOutsideFunctions.end(), token.text) !=
           kOutsideFunctions.end();
  }
  return token.kind == TokenKind::kWord && kWords->count(token.text) > 0;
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
  std::string error = CheckWholeText(sql);
  if (!error.empty())
    return {false, error};
  auto tokens = Tokenizer(sql).Run(&error);
  if (!tokens)
    return {false, error};
  std::vector<Token>& t = *tokens;
  while (!t.empty() && IsSymbol(t, t.size() - 1, ';'))
    t.pop_back();
  if (t.empty())
    return {false, "sentencia vacía"};
  for (size_t i = 0; i < t.size(); ++i) {
    if (IsSymbol(t, i, ';'))
      return {false, "más de una sentencia"};
    if (IsForbidden(t[i]))
      return {false, "palabra no permitida: " + t[i].text};
    // NEXT VALUE FOR advances a sequence; NEXT alone still fetches rows (OFFSET ... FETCH NEXT).
    if (IsWord(t, i, "NEXT") && IsWord(t, i + 1, "VALUE"))
      return {false, "palabra no permitida: NEXT VALUE"};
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

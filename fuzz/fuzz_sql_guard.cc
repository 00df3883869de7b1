// The read-only guard of device-sent SQL. Whatever the text, it answers; two texts it allows,
// joined by a semicolon on a line of its own, are two statements and must be refused (a literal,
// identifier or comment left open by the first text would have been refused already).
//
// An allowed text must read the same to every reader on its way to the database, so it is also
// checked against models of those readers:
// - a reader that ends line comments only at LF (the ODBC driver's comment skipper) must find
//   the same code outside literals and comments as one that ends them at CR too (the engine);
// - ODBC escape processing (braces dropped, `{call` rewritten to `exec`, the long vendor escape
//   unwrapped), applied as a driver that knows neither literals nor comments would, must leave
//   that code unchanged;
// - with the stand-in's T-SQL lexer built in, the text is one statement to that lexer: no
//   statement separator and no writing keyword outside literals and comments.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "server/sql_guard.h"

#if defined(MG_FUZZ_WITH_TSQL)
#include "common/db/tsql/lexer.h"
#include "common/db/tsql/session.h"

namespace {

void CheckOneStatementForTsql(const std::string& sql) {
  std::vector<mg::tsql::Token> tokens;
  try {
    tokens = mg::tsql::Tokenize(sql);
  } catch (const mg::tsql::TsqlError&) {
    return;  // the stand-in refuses the text itself
  }
  while (!tokens.empty() && tokens.back().kind == mg::tsql::TokenKind::kOp &&
         tokens.back().text == ";") {
    tokens.pop_back();
  }
  static constexpr std::array<std::string_view, 12> kWriting = {
      "DELETE", "INSERT", "UPDATE", "DROP",     "EXEC",  "EXECUTE",
      "CREATE", "ALTER",  "INTO",   "TRUNCATE", "MERGE", "GO"};
  for (const mg::tsql::Token& token : tokens) {
    FUZZ_CHECK(token.kind != mg::tsql::TokenKind::kBatchEnd);
    FUZZ_CHECK(!(token.kind == mg::tsql::TokenKind::kOp && token.text == ";"));
    if (token.kind == mg::tsql::TokenKind::kWord) {
      const std::string upper = mg::tsql::Upper(token.text);
      for (std::string_view w : kWriting)
        FUZZ_CHECK(upper != w);
    }
  }
}

}  // namespace
#endif

namespace {

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The code of a text outside literals and comments, as a reader with the usual T-SQL rules sees
// it: every string literal becomes \x01, every quoted identifier \x02, every run of blanks and
// comments one blank;
// a literal, identifier or comment left open ends the result with \x03. `lf_only`: line
// comments end only at LF (else at CR too).
std::string CodeOutsideLiterals(std::string_view s, bool lf_only) {
  std::string code;
  auto blank = [&code] {
    if (code.empty() || code.back() != ' ')
      code += ' ';
  };
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      size_t end = lf_only ? s.find('\n', i) : s.find_first_of("\r\n", i);
      i = end == std::string_view::npos ? s.size() : end;
      blank();
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      if (end == std::string_view::npos)
        return code + '\x03';
      i = end + 2;
      blank();
    } else if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      size_t j = i + 1;
      while (true) {
        j = s.find(close, j);
        if (j == std::string_view::npos)
          return code + '\x03';
        if (j + 1 < s.size() && s[j + 1] == close) {
          j += 2;
          continue;
        }
        break;
      }
      code += c == '\'' ? '\x01' : '\x02';
      i = j + 1;
    } else if (IsAsciiSpace(c)) {
      blank();
      ++i;
    } else {
      code += c;
      ++i;
    }
  }
  return code;
}

bool StartsWithWord(std::string_view s, size_t i, std::string_view word) {
  if (s.size() - i < word.size())
    return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(s[i + k])) != word[k])
      return false;
  }
  return true;
}

// ODBC escape processing as a driver that knows neither literals nor comments would do it: the
// long vendor escape `--(*vendor(...),product(...) x *)--` unwrapped to its body, `{call p}` and
// `{?=call p}` to `exec p`, and every other brace dropped (`{fn x}`, `{d '...'}`, `{}`).
std::string OdbcEscapes(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s.substr(i, 4) == "--(*") {
      size_t end = s.find("*)--", i + 4);
      if (end != std::string_view::npos) {
        std::string_view body = s.substr(i + 4, end - i - 4);
        size_t product = body.find("product(");
        size_t close = product == std::string_view::npos ? product : body.find(')', product);
        out += OdbcEscapes(close == std::string_view::npos ? body : body.substr(close + 1));
        i = end + 4;
        continue;
      }
    }
    const char c = s[i];
    if (c == '{') {
      size_t j = i + 1;
      while (j < s.size() && IsAsciiSpace(s[j]))
        ++j;
      if (j < s.size() && s[j] == '?') {
        size_t k = j + 1;
        while (k < s.size() && IsAsciiSpace(s[k]))
          ++k;
        if (k < s.size() && s[k] == '=') {
          ++k;
          while (k < s.size() && IsAsciiSpace(s[k]))
            ++k;
          if (StartsWithWord(s, k, "call")) {
            out += "exec ? = ";
            i = k + 4;
            continue;
          }
        }
      }
      if (StartsWithWord(s, j, "call")) {
        out += "exec";
        i = j + 4;
        continue;
      }
      ++i;
    } else if (c == '}') {
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// An allowed text reads the same to the engine, to a reader ending line comments only at LF,
// and after the driver's escape processing; it has no NUL for a C layer to cut it at.
void CheckOtherReaders(const std::string& sql) {
  FUZZ_CHECK(sql.find('\0') == std::string::npos);
  const std::string code = CodeOutsideLiterals(sql, false);
  FUZZ_CHECK(code.find('\x03') == std::string::npos);
  FUZZ_CHECK(CodeOutsideLiterals(sql, true) == code);
  const std::string escaped = OdbcEscapes(sql);
  FUZZ_CHECK(CodeOutsideLiterals(escaped, false) == code);
  FUZZ_CHECK(CodeOutsideLiterals(escaped, true) == code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string first = input.ConsumeRandomLengthString(4096);
  const std::string second = input.ConsumeRemainingBytesAsString();

  const mg::SqlVerdict a = mg::CheckReadOnlySql(first);
  FUZZ_CHECK(a.allowed == a.reason.empty());
  const mg::SqlVerdict b = mg::CheckReadOnlySql(second);
  if (a.allowed && b.allowed) {
    FUZZ_CHECK(!mg::CheckReadOnlySql(first + "\n;\n" + second).allowed);
  }
  if (a.allowed)
    CheckOtherReaders(first);
#if defined(MG_FUZZ_WITH_TSQL)
  if (a.allowed)
    CheckOneStatementForTsql(first);
#endif
  return 0;
}

// The read-only guard of device-sent SQL. Whatever the text, it answers; two texts it allows,
// joined by a semicolon on a line of its own, are two statements and must be refused (a literal,
// identifier or comment left open by the first text would have been refused already). With the
// stand-in's T-SQL lexer built in, a text the guard allows must also read as one statement to
// that lexer: no statement separator and no writing keyword outside literals and comments, so
// the two never disagree about where a literal or a comment ends.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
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
#if defined(MG_FUZZ_WITH_TSQL)
  if (a.allowed)
    CheckOneStatementForTsql(first);
#endif
  return 0;
}

/*
 * Checks the literal formatters, the character-counting cutter and the script splitter against
 * fixed inputs with expected outputs.
 */
#include "tools/erpgen/sql_text.h"

#include <gtest/gtest.h>

namespace mg::erpgen {
namespace {

TEST(SqlTextTest, LiteralsAreWrittenLikeTheServerWritesThem) {
  EXPECT_EQ(Quote("O'Higgins"), "'O''Higgins'");
  EXPECT_EQ(Cents(123456), "1234.56");
  // Amounts under one unit keep the leading zero and both decimals.
  EXPECT_EQ(Cents(5), "0.05");
  EXPECT_EQ(Cents(-1050), "-10.50");
  const DateTime date = *DateTime::FromParts({2024, 1, 31, 17, 5, 9, 0});
  EXPECT_EQ(DateLiteral(date), "'20240131'");
  EXPECT_EQ(DateTimeLiteral(date), "'20240131 17:05:09'");
}

TEST(SqlTextTest, CutTextCountsCharactersNotBytes) {
  // "ó" takes two bytes in UTF-8, so these seven characters are eight bytes long.
  EXPECT_EQ(CutText("Córdoba Capital", 7), "Córdoba");
  EXPECT_EQ(CutText("Ñandú", 10), "Ñandú");
  // A limit of zero gives an empty text.
  EXPECT_EQ(CutText("abc", 0), "");
}

TEST(SqlTextTest, SplitScriptEndsStatementsAtLinesWithASemicolon) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> statements;
  };
  const Case cases[] = {
      {"comments and blank lines are skipped",
       "/* header */\n\ncreate table t (\n  a int\n);\n/* next */\ninsert into t values (1);\n",
       {"create table t (\na int\n);", "insert into t values (1);"}},
      {"a last statement without semicolon is kept",
       "select 1;\nselect 2",
       {"select 1;", "select 2"}},
      {"semicolons inside a line do not end it",
       "insert into t values ('a;b')\n  ;\n",
       {"insert into t values ('a;b')\n;"}},
      {"windows line ends", "select 1;\r\nselect 2;\r\n", {"select 1;", "select 2;"}},
      {"a comment over several lines, with a quote and a semicolon, is skipped whole",
       "/* the seller's orders;\n   read by date */\nselect 1;\n/**/\nselect 2;",
       {"select 1;", "select 2;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitScript(c.script), c.statements);
  }
}

}  // namespace
}  // namespace mg::erpgen

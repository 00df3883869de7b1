#include "common/db/tsql/text.h"

#include <gtest/gtest.h>

namespace mg::tsql {
namespace {

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(CompareTextTest, FollowsTheCollationRules) {
  struct Case {
    const char* a;
    const char* b;
    TextCompare mode;
    int expected;
  };
  using enum TextCompare;
  const Case cases[] = {
      {"", "   ", kCiAs, 0},                                       // trailing blanks never count
      {"abc  ", "abc", kCiAs, 0},     {" abc", "abc", kCiAs, -1},  // leading ones do
      {"rec", "REC", kCiAs, 0},       {"Camión", "CAMIÓN", kCiAs, 0},
      {"á", "a", kCiAs, 1},   // accent-sensitive, after the plain letter
      {"á", "b", kCiAs, -1},  // but before the next letter
      {"ñ", "n", kCiAs, 1},           {"ñ", "o", kCiAs, -1},
      {"Camión", "camion", kCiAi, 0}, {"ñandu", "nandu", kCiAi, 0},
      {"ñandu", "nandu", kEsCiAi, 1},  // Spanish: ñ is a letter of its own
      {"ñ", "nz", kEsCiAi, 1},        {"ñ", "o", kEsCiAi, -1},
      {"a", "A", kCsAs, -1},          {"a ", "a", kCsAs, 0},
      {"a", "A", kBinary, 1},         {"b", "a", kBinary, 1},
      {"\xFF", "a", kCiAs, 1},  // malformed UTF-8 compares without harm
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Sign(CompareText(c.a, c.b, c.mode)), c.expected);
    EXPECT_EQ(Sign(CompareText(c.b, c.a, c.mode)), -c.expected);
  }
}

TEST(LikeMatchTest, UsesSqlServerPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool expected;
    int32_t escape = -1;
  };
  const Case cases[] = {
      {"%[^0-9]%", "12a", true},
      {"%[^0-9]%", "0123", false},
      {"[a-c]%", "Bx", true},  // case-insensitive, also in classes
      {"[a-c]%", "dx", false},
      {"[xyz]", "y", true},
      {"a_c", "abc", true},
      {"a_c", "ac", false},
      {"abc", "ABC  ", true},  // trailing blanks of the text may be ignored
      {"abc ", "abc ", true},
      {"abc ", "abc", false},  // those of the pattern count
      {"10!%", "10%", true, '!'},
      {"10!%", "105", false, '!'},
      {"%", "", true},
      {"_", "", false},
      {"camion", "camión", false},  // accent-sensitive
      {"CAMIÓN%", "camión sa", true},
      {"%a%b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},
      {"[", "[", true},  // an unclosed bracket is a plain character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
    EXPECT_EQ(LikeMatch(c.pattern, c.text, c.escape), c.expected);
  }
}

TEST(CaseTest, FoldsLatinLetters) {
  EXPECT_EQ(UpperText("ñandú camión"), "ÑANDÚ CAMIÓN");
  EXPECT_EQ(LowerText("ÑANDÚ GVA14"), "ñandú gva14");
  EXPECT_EQ(CharCount("ñandú"), 5u);
  EXPECT_EQ(FirstChars("ñandú", 2), "ña");
}

}  // namespace
}  // namespace mg::tsql

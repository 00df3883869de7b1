/*
 * Table-driven tests for the text helpers. They check blank trimming, Split and Join as inverses,
 * ReplaceAll's single pass, ASCII-only case folding, SQL quoting, and UTF-8 length and prefix
 * cutting.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

TEST(Text, TrimRemovesBlanksAndControlCharacters) {
  EXPECT_EQ(Trim(" \t\r\n a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(Trim("   "), "");
  // The two bytes of "ñ" are above 32, so they are not blank.
  EXPECT_EQ(Trim("ñ "), "ñ");  // UTF-8 bytes are above the blank and stay
}

TEST(Text, SplitKeepsEmptyPieces) {
  struct Case {
    std::string text, sep;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,,b", ",", {"a", "", "b"}}, {"", ",", {""}},      {"a,", ",", {"a", ""}},
      {"a::b", "::", {"a", "b"}},    {"a b", "", {"a b"}}, {" a , b ", ",", {" a ", " b "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + "|" + c.sep);
    EXPECT_EQ(Split(c.text, c.sep), c.pieces);
    // Join undoes Split for each case, including the empty separator, where the only piece is the
    // whole text.
    EXPECT_EQ(Join(c.pieces, c.sep.empty() ? "" : c.sep), c.text);
  }
}

TEST(Text, ReplaceAllDoesNotRescanReplacements) {
  // Each of the three a's is replaced once; the inserted a's are not scanned again.
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("x--y--", "--", "-"), "x-y-");
  EXPECT_EQ(ReplaceAll("abc", "", "z"), "abc");
}

TEST(Text, CaseInsensitiveHelpersFoldAsciiOnly) {
  EXPECT_TRUE(EqualsIgnoreCase("ServerName", "SERVERNAME"));
  // The two letters share their first byte and differ in a second byte outside ASCII, which
  // folding leaves alone.
  EXPECT_FALSE(EqualsIgnoreCase("Ñ", "ñ"));
  EXPECT_LT(CompareIgnoreCase("abc", "ABD"), 0);
  EXPECT_GT(CompareIgnoreCase("abcd", "ABC"), 0);
  EXPECT_TRUE(StartsWithIgnoreCase("SQLite:/tmp", "sqlite:"));
  // "FROM" starts at byte 9: "select" is 0-5, then a space, "*" at 7 and a space at 8.
  EXPECT_EQ(FindIgnoreCase("select * FROM t", "from"), 9u);
  // Only the ASCII letters change; both bytes of "ñ" stay as they are.
  EXPECT_EQ(UpperAscii("año"), "AñO");
}

TEST(Text, QuotedStrDoublesQuotes) {
  EXPECT_EQ(QuotedStr("O'Hara"), "'O''Hara'");
  EXPECT_EQ(QuotedStr(""), "''");
}

// Column lengths count characters: an accented letter is one character, and a cut never splits
// one (a split would leave text the database refuses).
TEST(Text, Utf8LengthAndPrefixCountCharacters) {
  // "ññññ" is 8 bytes and 4 characters, so a cut at 2 keeps 4 bytes. "€" is 3 bytes, so a cut at 1
  // keeps exactly those 3.
  struct Case {
    const char* text;
    size_t length;
    size_t cut;
    const char* prefix;
  } cases[] = {
      {"", 0, 3, ""},       {"abc", 3, 3, "abc"}, {"abcd", 4, 3, "abc"}, {"añoñ", 4, 3, "año"},
      {"ññññ", 4, 2, "ññ"}, {"€uro", 4, 1, "€"},  {"ab", 2, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Utf8Length(c.text), c.length);
    EXPECT_EQ(Utf8Prefix(c.text, c.cut), c.prefix);
  }
}

}  // namespace
}  // namespace mg

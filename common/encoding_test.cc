/*
 * Checks the Windows-1252 conversions on accented letters, on all 256 byte values and on bad or
 * unmappable UTF-8, and checks IsValidUtf8 on the same cases.
 */
#include "common/encoding.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

TEST(Encoding, SpanishLettersAndEuroRoundTrip) {
  const std::string utf8 = "ñÑáéíóú€";
  const std::string cp1252 = "\xF1\xD1\xE1\xE9\xED\xF3\xFA\x80";
  EXPECT_EQ(Utf8ToCp1252(utf8), cp1252);
  EXPECT_EQ(Cp1252ToUtf8(cp1252), utf8);
}

TEST(Encoding, EveryCodePageByteRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i)
    all += static_cast<char>(i);
  // The round trip from every byte and back also covers the five undefined bytes, which travel as
  // control characters.
  std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
}

// Each case gives the expected Windows-1252 text; "overlong slash" gives two '?', because the lead
// fails the minimum check and the continuation that follows is then read as a lead byte.
TEST(Encoding, UnmappableAndInvalidInputBecomesQuestionMarks) {
  struct Case {
    const char* name;
    std::string utf8, cp1252;
    bool valid_utf8;
  } cases[] = {
      {"cjk",
       "a\xE6\xBC\xA2"
       "b",
       "a?b", true},
      {"emoji", "\xF0\x9F\x98\x80", "?", true},
      {"truncated", "a\xC3", "a?", false},
      {"overlong slash", "\xC0\xAF", "??", false},
      {"surrogate", "\xED\xA0\x80", "???", false},
      {"lone continuation", "\x80z", "?z", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    EXPECT_EQ(IsValidUtf8(c.utf8), c.valid_utf8);
  }
}

}  // namespace
}  // namespace mg

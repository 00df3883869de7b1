/*
 * Checks the base64 codec against known vectors, the 76-character CR LF line layout, a round trip
 * of all 256 byte values, and the refusal of malformed text.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

TEST(Base64, KnownVectorsEncodeAndDecode) {
  struct Case {
    std::string plain, encoded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {std::string("\0\xff\xfe", 3), "AP/+"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(Base64Encode(c.plain), c.encoded);
    EXPECT_EQ(Base64Decode(c.encoded), c.plain);
  }
}

TEST(Base64, SeventySixCharacterLinesEndInCrLfOnlyWhenFull) {
  struct Case {
    size_t bytes;
    std::vector<size_t> lines;  // characters per line
    bool trailing_crlf;
  } cases[] = {
      {0, {}, false},   {3, {4}, false},      {56, {76}, true},
      {57, {76}, true}, {58, {76, 4}, false}, {114, {76, 76}, true},
  };
  // Both 56 and 57 bytes make 19 groups, which is exactly 76 characters, so both end in CR LF. At
  // 58 bytes, 20 groups give 80 characters, so four spill onto a second line with no trailing CR
  // LF. At 114 bytes, 38 groups fill two lines of 76.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string data(c.bytes, 'x');
    std::string text = Base64Encode(data, Base64Lines::kCrLf76);
    std::string expected;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      if (i > 0)
        expected += "\r\n";
      // Each expected line is the matching slice of the unbroken encoding, starting at 76
      // characters per earlier line.
      expected += Base64Encode(data).substr(i * 76, c.lines[i]);
    }
    if (c.trailing_crlf)
      expected += "\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(Base64Decode(text), data);
  }
}

TEST(Base64, EveryByteSurvivesTheLineLayout) {
  std::vector<uint8_t> all;
  for (int i = 0; i < 256; ++i)
    all.push_back(static_cast<uint8_t>(i));
  EXPECT_EQ(Base64DecodeBytes(Base64Encode(all, Base64Lines::kCrLf76)), all);
}

TEST(Base64, MalformedTextIsRefused) {
  // Each text breaks one rule: a length that is not a multiple of four, "=" before the end, three
  // "=", a character outside the alphabet, leading "=", padding in the middle, or non-ASCII bytes.
  for (const char* bad : {"abc", "ab=c", "a===", "ab!d", "=abc", "ab==cd==", "Zg==Zg==", "é123"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Base64Decode(bad), std::nullopt);
  }
  // Blanks, tabs and line breaks are skipped before the length and alphabet checks, wherever they
  // appear.
  EXPECT_EQ(Base64Decode(" Zm9v\r\nYmFy\t"), "foobar");
}

}  // namespace
}  // namespace mg

/*
 * Tests TTea: fixed ciphertexts under the default key, output length rounding, round trips through
 * the byte and text forms, block independence, trimming in DecipherText, and the zero key words of
 * a short key. Hex prints ciphertext so it can be compared with literal hex strings.
 */
#include "server/wire/tea.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mg {
namespace {

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Each byte becomes its high and then its low nibble, as two lowercase digits.
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  return hex;
}

// Known answers from an independent implementation of the device's variant: they pin the key
// word order (little-endian), the block byte order (big-endian) and the modified round.
TEST(TTeaTest, KnownAnswersOfTheDeviceVariant) {
  const struct {
    const char* plain;
    const char* cipher_hex;
  } cases[] = {
      {"ABCDEFGH", "2f25f7895b27542b"},
      {"SELECT 1", "b38ccc4b2ac256d8"},
      {"hola", "0c5f76cc72a2603b"},  // padded with four zero bytes
  };
  const TTea tea;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(Hex(tea.EncipherBytes(c.plain)), c.cipher_hex);
  }
}

TEST(TTeaTest, OutputLengthIsRoundedUpToWholeBlocks) {
  const struct { size_t in, out; } cases[] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}};
  const TTea tea;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string input(c.in, 'x');
    EXPECT_EQ(tea.EncipherBytes(input).size(), c.out);
    // DecipherBytes pads its input the same way, even though the input here is not real
    // ciphertext.
    EXPECT_EQ(tea.DecipherBytes(input).size(), c.out);
    EXPECT_EQ(tea.EncipherText(input).size(), c.out);
  }
}

TEST(TTeaTest, RoundTripsTextsWithoutOuterBlanks) {
  const TTea tea;
  const std::vector<std::string> texts = {
      "x", "SELECT * FROM GVA14", "<server_data>a b</server_data>",
      "\xF1\xD1\xE1\xE9 \x80 precio 12.50", std::string(1000, 'z') + "fin"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(tea.DecipherText(tea.EncipherText(text)), text);
    const std::string padded = tea.DecipherBytes(tea.EncipherBytes(text));
    // DecipherBytes keeps the padding, so the plain text is followed only by zero bytes up to the
    // block boundary.
    EXPECT_EQ(padded.substr(0, text.size()), text);
    EXPECT_EQ(padded.find_first_not_of('\0', text.size()), std::string::npos);
  }
}

TEST(TTeaTest, BlocksAreIndependent) {
  const TTea tea;
  const std::string twice = tea.EncipherBytes("ABCDEFGHABCDEFGH");
  // Equal plain blocks give equal cipher blocks, whether or not another block comes before them.
  EXPECT_EQ(twice.substr(0, 8), twice.substr(8, 8));
  EXPECT_EQ(twice.substr(0, 8), tea.EncipherBytes("ABCDEFGH"));
}

TEST(TTeaTest, DecipherTextTrimsEveryByteUpToBlank) {
  const TTea tea;
  const std::string plain = std::string("\r\n\t  dato\x01 final \x1F\0\0", 18);
  // Only the ends are trimmed: the 0x01 byte and the space inside the text stay.
  EXPECT_EQ(tea.DecipherText(tea.EncipherBytes(plain)), std::string("dato\x01 final"));
  EXPECT_EQ(tea.DecipherText(tea.EncipherBytes("   ")), "");
  EXPECT_EQ(tea.DecipherText(""), "");
}

TEST(TTeaTest, EncipherTextKeepsLowEncipheredBytes) {
  // Find a text whose cipher starts or ends with a byte <= 32: nothing of it may be dropped.
  const TTea tea;
  for (int i = 0; i < 10000; ++i) {
    const std::string text = "clave" + std::to_string(i);
    const std::string cipher = tea.EncipherText(text);
    if (static_cast<unsigned char>(cipher.front()) <= 32 ||
        static_cast<unsigned char>(cipher.back()) <= 32) {
      EXPECT_EQ(cipher.size(), (text.size() + 7) / 8 * 8);
      // DecipherText trims only around the plain text, so a low byte in the cipher costs none of
      // it.
      EXPECT_EQ(tea.DecipherText(cipher), text);
      return;
    }
  }
  FAIL() << "no text with a low enciphered byte found";
}

TEST(TTeaTest, ShortKeyLeavesAllKeyWordsZero) {
  const TTea short_key("8604");
  const TTea zero_key(std::string(16, '\0'));
  EXPECT_EQ(short_key.EncipherBytes("ABCDEFGH"), zero_key.EncipherBytes("ABCDEFGH"));
  // The default TTea uses kTeaKey, whose words are not all zero, so its output differs.
  EXPECT_NE(short_key.EncipherBytes("ABCDEFGH"), TTea().EncipherBytes("ABCDEFGH"));
}

}  // namespace
}  // namespace mg

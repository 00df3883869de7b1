#include "common/scramble.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

// Scrambled forms are stored in config.ini and the parameter row by other installations: they
// must never change.
TEST(Scramble, KnownScrambledForms) {
  struct Case {
    std::string plain, scrambled;
  } cases[] = {
      {"", ""},
      {"sa", "150c"},
      {"Clave123", "2501401d9ce59805"},
      {"contraseña", "05024f1f8bb5d95369f86c"},    // UTF-8 bytes scrambled as they are
      {std::string(8, '\0'), "666d216bf9d4aa36"},  // the key stream itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scrambled);
    EXPECT_EQ(Cifrar(c.plain), c.scrambled);
    EXPECT_EQ(Descifrar(c.scrambled), c.plain);
  }
}

TEST(Scramble, RoundTripsKeepZeroBytesAndLength) {
  std::string all;
  for (int i = 0; i < 256; ++i)
    all += static_cast<char>(i);
  for (const std::string& t : {all, std::string("f"), std::string(300, 'x')}) {
    EXPECT_EQ(Mezclar(t).size(), t.size());
    EXPECT_EQ(Mezclar(Mezclar(t)), t);
    EXPECT_EQ(Descifrar(Cifrar(t)), t);
  }
  // The key byte for 'f' is 0x66: the scrambled byte is zero and must survive.
  EXPECT_EQ(Cifrar("f"), "00");
}

TEST(Scramble, DeHexStopsAtTheFirstBadPair) {
  struct Case {
    std::string hex, bytes;
  } cases[] = {
      {"", ""},
      {"41zz42", "A"},
      {"414", std::string("A\x04", 2)},  // odd final digit read as one digit
      {"4g41", ""},                      // a pair is bad when either digit is
      {"4A4b", "JK"},
      {"41 42", "A"},
      {"41q", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(DeHex(c.hex), c.bytes);
  }
  EXPECT_EQ(AHex(std::string("\x00\xff\x1a", 3)), "00ff1a");
}

}  // namespace
}  // namespace mg

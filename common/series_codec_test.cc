#include "common/series_codec.h"

#include <gtest/gtest.h>

#include <set>

namespace mg {
namespace {

// Texts already stored in series rows must keep decoding to the same numbers.
TEST(SeriesCodec, KnownEncodingsNeverChange) {
  struct Case {
    int64_t number;
    const char* text;
  } cases[] = {{0, "NMOUVYBO"},
               {1, "JIKYKEQK"},
               {2, "QZZCTSFZ"},
               {12345678, "UPFNZOKW"},
               {99999999, "HPHVSNLN"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EncriptarNumero(c.number), c.text);
    EXPECT_EQ(DesencriptarNumero(c.text), c.number);
  }
  // Trim removes the blanks around the text before decoding.
  EXPECT_EQ(DesencriptarNumero("  JIKYKEQK "), 1);  // blank-padded column value
}

TEST(SeriesCodec, RoundTripsAndIsNeverDecimalText) {
  std::set<std::string> seen;
  for (int64_t n = 0; n < 20000; ++n) {
    std::string text = EncriptarNumero(n);
    ASSERT_EQ(text.size(), 8u) << n;
    for (char c : text)
      ASSERT_TRUE(c >= 'A' && c <= 'Z') << text;
    ASSERT_EQ(DesencriptarNumero(text), n) << text;
    seen.insert(text);
  }
  // 20,000 distinct texts for 20,000 numbers: no two numbers share an encoding.
  EXPECT_EQ(seen.size(), 20000u);
  for (int64_t n : {99'999'990LL, 54'321'000LL, 10'000'000LL}) {
    EXPECT_EQ(DesencriptarNumero(EncriptarNumero(n)), n);
  }
}

TEST(SeriesCodec, ForeignTextGivesMinusOne) {
  // "jikykeqk" is refused although its upper-case form decodes to 1. "Ñ" is more than one byte and
  // not a letter A..Z, so it fails the length and letter test.
  for (const char* foreign : {"", "1", "00000001", "12345678", "jikykeqk", "JIKYKEQ", "JIKYKEQKA",
                              "JIKY KEQK", "ABCDEFGH", "AAAAAAAA", "ZZZZZZZZ", "Ñ"}) {
    SCOPED_TRACE(foreign);
    EXPECT_EQ(DesencriptarNumero(foreign), -1);
  }
  // Damaged codes: every one-letter change of the first 300 numbers' texts. The check letters
  // refuse all but a handful (about 1 in 2,088 by construction).
  int accepted = 0, tried = 0;
  for (int64_t n = 0; n < 300; ++n) {
    std::string text = EncriptarNumero(n);
    for (size_t pos = 0; pos < text.size(); ++pos) {
      for (char c = 'A'; c <= 'Z'; ++c) {
        if (c == text[pos])
          continue;
        std::string damaged = text;
        damaged[pos] = c;
        ++tried;
        if (DesencriptarNumero(damaged) != -1)
          ++accepted;
      }
    }
  }
  // tried is 300 numbers * 8 positions * 25 letters = 60,000, so at most 119 may pass. About
  // 60,000 / 2088, roughly 29, are expected.
  EXPECT_LT(accepted * 500, tried) << accepted << " of " << tried;
}

TEST(SeriesCodec, FailuresGiveEmptyText) {
  EXPECT_EQ(EncriptarNumero(-1), "");
  EXPECT_EQ(EncriptarNumero(100'000'000), "");
  StandInSeriesCodec codec;
  EXPECT_THROW(codec.Encripta("12a"), SeriesCodecError);
  // Refused because from_chars into an unsigned number reads no minus sign.
  EXPECT_THROW(codec.Encripta("-5"), SeriesCodecError);
  EXPECT_THROW(codec.Desencripta("12"), SeriesCodecError);
  // Blanks are trimmed and leading zeros are read, so this equals the text for 1.
  EXPECT_EQ(codec.Encripta(" 00000001 "), "JIKYKEQK");
}

// Another component can take the stand-in's place; with none installed every call fails.
TEST(SeriesCodec, InstalledCodecIsUsed) {
  class Reversed : public SeriesNumberCodec {
   public:
    std::string Encripta(std::string_view numero) const override {
      return "X" + std::string(numero.rbegin(), numero.rend());
    }
    int64_t Desencripta(std::string_view texto) const override {
      if (texto.empty() || texto[0] != 'X')
        throw SeriesCodecError("no");
      // The reversed range stops one short of the end, leaving out the leading "X".
      return std::stoll(std::string(texto.rbegin(), texto.rend() - 1));
    }
  };
  auto original = CurrentSeriesCodec();
  SetSeriesCodec(std::make_shared<Reversed>());
  EXPECT_EQ(EncriptarNumero(123), "X321");
  EXPECT_EQ(DesencriptarNumero("X321"), 123);
  EXPECT_EQ(DesencriptarNumero("321"), -1);
  SetSeriesCodec(nullptr);
  EXPECT_EQ(EncriptarNumero(1), "");
  EXPECT_EQ(DesencriptarNumero("JIKYKEQK"), -1);
  // Restores the process-wide codec so that other tests are unaffected.
  SetSeriesCodec(original);
  EXPECT_EQ(DesencriptarNumero("JIKYKEQK"), 1);
}

}  // namespace
}  // namespace mg

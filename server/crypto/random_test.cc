#include "server/crypto/random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace mg {
namespace {

TEST(RandomTest, UniformBelowRejectsTheBiasedTail) {
  struct Case {
    const char* name;
    uint32_t bound;
    std::vector<uint32_t> draws;
    uint32_t expected;
    size_t draws_used;
  } cases[] = {
      // 2^32 mod 3 = 1: only the draw 0 is biased.
      {"small bound", 3, {0, 1}, 1, 2},
      {"power of two never rejects", 8, {0}, 0, 1},
      // 2^32 mod 89999999 = 64967343: draws below it are drawn again.
      {"pairing codes", 89999999, {0, 64967342, 64967343}, 64967343 % 89999999, 3},
      {"pairing codes top", 89999999, {0xFFFFFFFFu}, 0xFFFFFFFFu % 89999999, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t used = 0;
    uint32_t value = UniformBelow(c.bound, [&] { return c.draws.at(used++); });
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(used, c.draws_used);
  }
}

TEST(RandomTest, PairingCodesAreEightDigitsInRange) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    std::string code = RandomDigits();
    ASSERT_EQ(code.size(), 8u) << code;
    long value = std::stol(code);
    ASSERT_GE(value, 10000000);
    ASSERT_LE(value, 99999998);
    seen.insert(code);
  }
  // Two thousand draws from ninety million values: repeats would mean a broken generator.
  EXPECT_GT(seen.size(), 1990u);
}

TEST(RandomTest, RandomBytesHaveTheAskedLength) {
  EXPECT_EQ(RandomBytes(0), "");
  std::string a = RandomBytes(128);
  EXPECT_EQ(a.size(), 128u);
  EXPECT_NE(a, RandomBytes(128));
}

}  // namespace
}  // namespace mg

/*
 * Table-driven tests of VersionInterna and ParseEnvelope, plus LineReader fed whole, byte by byte
 * and endlessly.
 */
#include "server/wire/envelope.h"

#include <gtest/gtest.h>

#include <string>

namespace mg {
namespace {

// The cases show what the rules lead to: pieces after the fourth are ignored, a number too large
// for int reads as 0, and tabs around a piece are trimmed.
TEST(VersionInternaTest, Cases) {
  const struct {
    const char* version;
    std::optional<int> interna;
  } cases[] = {
      {"2.5.1 [40]", 40},
      {"3.1.0 [32]", 32},
      {"3.1.0 [33]", 33},
      {"1.2.3.4", 4},
      {"1.2.3.4.5", 4},
      {"1.2.3 [ 7 ]", 0},  // the blanks become empty pieces: the fourth is ""
      {"2.5.1 [abc]", 0},
      {"2.5.1 [99999999999]", 0},
      {"2.5.1.\t12\t", 12},
      {"2.5.1", std::nullopt},
      {"2.5 [40]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(VersionInterna(c.version), c.interna);
  }
}

TEST(EnvelopeTest, ReadsEveryMember) {
  const auto envelope = ParseEnvelope(
      R"({"comando":"SQL_JSON","usuario":"V01","sistema":"Pedidos \u00d1","version":"2.5.1 [40]",)"
      R"("datos":"SELECT 1","device_id":"abc-123"})"
      "\r");
  ASSERT_TRUE(envelope.has_value());
  EXPECT_EQ(envelope->comando, "SQL_JSON");
  EXPECT_EQ(envelope->usuario, "V01");
  EXPECT_EQ(envelope->sistema, "Pedidos \xC3\x91");  // kept in UTF-8 inside the program
  EXPECT_EQ(envelope->version, "2.5.1 [40]");
  EXPECT_EQ(envelope->version_interna, 40);
  EXPECT_EQ(envelope->datos, "SELECT 1");
  EXPECT_EQ(envelope->device_id, "abc-123");
  EXPECT_TRUE(envelope->has_device_id);
}

TEST(EnvelopeTest, MissingAndNonStringMembers) {
  const auto envelope =
      ParseEnvelope(R"({"comando":"LOGIN","version":"1.0.0.5","usuario":7,"datos":null})");
  ASSERT_TRUE(envelope.has_value());
  EXPECT_EQ(envelope->usuario, "7");
  EXPECT_EQ(envelope->datos, "");
  EXPECT_EQ(envelope->sistema, "");
  EXPECT_EQ(envelope->device_id, "");
  // has_device_id is false because the key is absent, not merely empty.
  EXPECT_FALSE(envelope->has_device_id);
}

TEST(EnvelopeTest, RequestsThatFail) {
  // kMaxRequestLine blanks after a valid object push the line past the limit, so that case fails
  // on the size check alone.
  const std::string padding(kMaxRequestLine, ' ');
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"not JSON", "LOGIN"},
      {"array", R"(["LOGIN"])"},
      {"string", R"("LOGIN")"},
      {"empty", ""},
      {"truncated", R"({"comando":"LOGIN","version":"1.0.0.1")"},
      {"invalid UTF-8", "{\"comando\":\"LOGIN\",\"version\":\"1.0.0.1\",\"usuario\":\"\xF1\"}"},
      {"no version", R"({"comando":"LOGIN"})"},
      {"three pieces", R"({"comando":"LOGIN","version":"2.5.1"})"},
      {"over-long line", R"({"comando":"LOGIN","version":"1.0.0.1"})" + padding},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseEnvelope(c.line), std::nullopt);
  }
  // Blanks pad a valid object to exactly the limit: still accepted.
  const std::string object = R"({"comando":"LOGIN","version":"1.0.0.1"})";
  // The size check rejects only lines longer than the limit, so a line of exactly kMaxRequestLine
  // bytes parses.
  EXPECT_TRUE(ParseEnvelope(object + std::string(kMaxRequestLine - object.size(), ' ')));
}

TEST(LineReaderTest, SplitsLinesAndEnforcesTheLimit) {
  LineReader reader(8);
  const std::string stream = "ab\r\n12345678\n123456789\n";
  std::string_view rest = stream;
  // The first Feed uses only "ab\r\n" (4 bytes) and stops once done, leaving the rest in rest.
  rest.remove_prefix(reader.Feed(rest));
  ASSERT_TRUE(reader.done());
  EXPECT_EQ(reader.TakeLine(), "ab");
  // "12345678\n" is exactly 8 bytes before the LF, which the limit of 8 still allows.
  for (char c : rest.substr(0, 9)) {  // byte by byte
    reader.Feed(std::string_view(&c, 1));
  }
  ASSERT_TRUE(reader.done());
  EXPECT_EQ(reader.TakeLine(), "12345678");
  rest.remove_prefix(9);
  // "123456789" is 9 bytes, one past the limit, so the reader fails at the LF.
  reader.Feed(rest);
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.Feed("x\n"), 0u);
}

TEST(LineReaderTest, EndlessLineFailsWithoutBufferingIt) {
  LineReader reader;
  const std::string chunk(4096, 'x');
  size_t used = 0;
  for (int i = 0; i < 100 && !reader.failed(); ++i) {
    used += reader.Feed(chunk);
  }
  EXPECT_TRUE(reader.failed());
  // The reader buffers 16385 bytes (limit plus one), and the next byte fails it within that chunk.
  // That gives 16386 used, after which the loop stops feeding.
  EXPECT_LE(used, kMaxRequestLine + 2);
}

}  // namespace
}  // namespace mg

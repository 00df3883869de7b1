/*
 * Tests the two JSON text builders by comparing their output with exact expected text.
 * AppendJsonString is checked case by case, and every expected JSON is parsed back with nlohmann
 * to show it decodes to the input. JsonWriter is checked on one nested document that covers every
 * value kind, and then on reuse after Take().
 */
#include "common/tables/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace mg {
namespace {

TEST(JsonStringTest, Escapes) {
  const struct {
    const char* name;
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", "abc", R"("abc")"},
      {"empty", "", R"("")"},
      {"quote and slash", "a\"b/c", R"("a\"b\/c")"},
      {"backslash", "C:\\tmp", R"("C:\\tmp")"},
      {"named controls", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"other controls", std::string("\0\x01\x1F\x0B", 4), R"("\u0000\u0001\u001F\u000B")"},
      {"DEL kept", "\x7F", "\"\x7F\""},
      {"UTF-8 kept",
       "\xC3\xB1"
       "and \xE2\x82\xAC",
       "\"\xC3\xB1"
       "and \xE2\x82\xAC\""},
      {"blob line end", "QUJD\r\n", R"("QUJD\r\n")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer starts non-empty so the check proves the function appends rather than overwrites.
    std::string out = "x";
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, "x" + c.json);
    // Round trip: a standard JSON parser must turn the expected text back into the original bytes,
    // so the escapes are valid and not just matching.
    EXPECT_EQ(nlohmann::json::parse(c.json).get<std::string>(), c.text);
  }
}

TEST(JsonWriterTest, CompactNestedTextWithCommas) {
  JsonWriter w;
  w.BeginObject()
      .Member("comando", "PEDIDO_OK")
      .Key("n")
      .Int(-12)
      .Key("ok")
      .Bool(true)
      .Key("nada")
      .Null()
      .Key("lista")
      .BeginArray()
      .String("a/b")
      .BeginObject()
      .Member("x", "1")
      .EndObject()
      .BeginArray()
      .EndArray()
      .Raw(R"({"y":"2"})")
      .EndArray()
      .Key("vacio")
      .BeginObject()
      .EndObject()
      .EndObject();
  EXPECT_EQ(w.text(), R"({"comando":"PEDIDO_OK","n":-12,"ok":true,"nada":null,)"
                      R"("lista":["a\/b",{"x":"1"},[],{"y":"2"}],"vacio":{}})");
  // Take() moves the text out and leaves the writer empty, so the next document starts with no
  // stray comma.
  const std::string taken = w.Take();
  EXPECT_EQ(taken.front(), '{');
  EXPECT_EQ(w.text(), "");
  // The comma state also resets, so a second document written on the same writer gets its commas
  // right from the start.
  w.BeginArray().Int(1).Int(2).EndArray();
  EXPECT_EQ(w.text(), "[1,2]");
}

}  // namespace
}  // namespace mg

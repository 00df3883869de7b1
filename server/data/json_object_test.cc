/*
 * Checks JsonObject through its compact text. The cases cover members keeping the place of their
 * first Set, AddIfMissing adding only new names, arrays nesting objects, the string escapes, and
 * how Text and Number convert members that are strings, numbers, arrays or absent.
 */
#include "server/data/json_object.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

TEST(JsonObjectTest, MembersKeepTheirPlaceAndDefaultsOnlyFillWhatIsMissing) {
  JsonObject obj;
  obj.Set("comando", "X").Set("deposito", "02").Set("talonarios", JsonValue::Array());
  EXPECT_FALSE(obj.AddIfMissing("deposito", JsonValue::String("01")));
  EXPECT_TRUE(obj.AddIfMissing("lista_precio", JsonValue::Number(4)));
  obj.Set("comando", "Y");  // replaced where it stands

  JsonObject item;
  item.Set("comprob", "REC").Set("talonario", 40).Set("proximo", 12);
  // Find returns a pointer into the stored member, so this push fills the array that already sits
  // third.
  obj.Find("talonarios")->items.push_back(item);

  EXPECT_EQ(obj.ToJson(),
            R"({"comando":"Y","deposito":"02","talonarios":[{"comprob":"REC","talonario":40,)"
            R"("proximo":12}],"lista_precio":4})");
}

TEST(JsonObjectTest, StringsUseTheWireEscapes) {
  JsonObject obj;
  obj.Set("typ", "a/b \"c\"\r\n\x01 ñ").Set("vacío", "").Set("n", -7);
  EXPECT_EQ(obj.ToJson(), "{\"typ\":\"a\\/b \\\"c\\\"\\r\\n\\u0001 ñ\",\"vacío\":\"\",\"n\":-7}");
  EXPECT_EQ(JsonObject().ToJson(), "{}");
}

TEST(JsonObjectTest, ReadingMembersAsTextAndNumber) {
  JsonObject obj;
  obj.Set("s", " 12 ").Set("n", 3).Set("t", "1,2").Set("a", JsonValue::Array());
  EXPECT_EQ(obj.Text("s"), " 12 ");
  EXPECT_EQ(obj.Text("n"), "3");
  EXPECT_EQ(obj.Text("a"), "");
  EXPECT_EQ(obj.Text("missing"), "");
  EXPECT_EQ(obj.Number("s"), 12);
  EXPECT_EQ(obj.Number("n"), 3);
  EXPECT_EQ(obj.Number("t", -1), -1);
  EXPECT_EQ(obj.Number("a", -1), -1);
  EXPECT_EQ(obj.Number("missing", -1), -1);
}

}  // namespace
}  // namespace mg

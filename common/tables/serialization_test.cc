/*
 * Tests the table-text functions against exact expected output. The type tests tie each FieldType
 * to its JSON header name, its XML code and the type that code reads back as. The text tests cover
 * number and base64 texts, the JSON column header and JSON rows, including NULL handling. A final
 * test parses RecordsetToXml output with pugixml to check the schema attributes, replaced column
 * names, row values and NULL omission.
 */
#include "common/tables/serialization.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

#include "common/tables/test_tables.h"

namespace mg {
namespace {

using testing_tables::Field;
using testing_tables::When;

// read_back shows which types survive an XML round trip: any type that shares code "7" comes back
// as a plain string.
TEST(ColumnKindTest, EveryFieldTypeHasItsHeaderNameCodeAndReadBack) {
  const struct {
    FieldType type;
    const char* json;
    const char* code;
    FieldType read_back;
  } cases[] = {
      {FieldType::kString, "string", "7", FieldType::kString},
      {FieldType::kFixedChar, "string", "7", FieldType::kString},
      {FieldType::kSmallInt, "int", "10", FieldType::kSmallInt},
      {FieldType::kInteger, "int", "2", FieldType::kInteger},
      {FieldType::kWord, "int", "1", FieldType::kWord},
      {FieldType::kLargeInt, "int", "7", FieldType::kString},
      {FieldType::kBoolean, "boolean", "0", FieldType::kBoolean},
      {FieldType::kFloat, "double", "9", FieldType::kFloat},
      {FieldType::kCurrency, "double", "9", FieldType::kFloat},
      {FieldType::kBcd, "double", "9", FieldType::kFloat},
      {FieldType::kDate, "datetime", "4", FieldType::kDate},
      {FieldType::kTime, "string", "5", FieldType::kTime},
      {FieldType::kDateTime, "datetime", "6", FieldType::kDateTime},
      {FieldType::kBlob, "blob", "7", FieldType::kString},
      {FieldType::kAutoInc, "string", "7", FieldType::kString},
      {FieldType::kMemo, "string", "7", FieldType::kString},
      {FieldType::kGuid, "string", "7", FieldType::kString},
      {FieldType::kOther, "string", "7", FieldType::kString},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.type));
    EXPECT_EQ(JsonDataType(c.type), c.json);
    EXPECT_EQ(XmlTypeCode(c.type), c.code);
    // Writing a type's code and reading it back must give the expected type.
    EXPECT_EQ(XmlTypeToField(XmlTypeCode(c.type)), c.read_back);
  }
}

// Type words are matched in any case with spaces stripped; unknown codes and words fall back to
// string.
TEST(ColumnKindTest, TypeWordsReadInAnyCase) {
  const struct {
    const char* text;
    FieldType type;
  } cases[] = {
      {"VARCHAR", FieldType::kString},    {"Integer", FieldType::kInteger},
      {"bool", FieldType::kBoolean},      {"WORD", FieldType::kWord},
      {"date", FieldType::kDate},         {"Time", FieldType::kTime},
      {"DateTime", FieldType::kDateTime}, {"REAL", FieldType::kFloat},
      {"SmallInt", FieldType::kSmallInt}, {" 2 ", FieldType::kInteger},
      {"3", FieldType::kString},          {"8", FieldType::kString},
      {"float", FieldType::kString},      {"", FieldType::kString},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(XmlTypeToField(c.text), c.type);
  }
}

// Decimal::FromRaw holds four decimal places, as 125000 becoming 12.5 shows.
TEST(NumberTextTest, Cases) {
  const struct {
    Variant value;
    const char* text;
  } cases[] = {
      {12.5, "12.5"},
      {3.0, "3"},
      {-0.25, "-0.25"},
      {0.000001, "1E-6"},
      {-0.0000012, "-1.2E-6"},
      {1.5e20, "1.5E20"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {0.1 + 0.2, "0.3"},
      {Decimal::FromRaw(125000), "12.5"},
      {Decimal::FromRaw(-2500), "-0.25"},
      {Decimal::FromRaw(123456789012345678), "12345678901234.6"},  // 18 digits cut to 15
      {int64_t{42}, "42"},
      {Variant("7.50"), "7.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberText(c.value), c.text);
  }
}

// 57 bytes encode to exactly 76 characters, one full line, so CR LF still follows and the total is
// 78.
TEST(BlobTextTest, FiftySevenBytesFillOneLine) {
  const Bytes bytes(57, 0xAB);
  const std::string text = BlobText(Variant(bytes));
  ASSERT_EQ(text.size(), 78u);
  EXPECT_EQ(text.substr(76), "\r\n");
  EXPECT_EQ(text.find_first_of("\r\n"), 76u);
  EXPECT_EQ(BlobText(Variant(Bytes{})), "");
  // With 58 bytes the first line also breaks after character 76, and the remainder goes on a
  // second line.
  EXPECT_EQ(BlobText(Variant(Bytes(58, 1))).substr(76, 2), "\r\n");
}

// The '/' in "Razon/Social" checks that the header goes through the JSON escaping; an integer
// field declared without a size reports Size "0".
TEST(ColumnHeaderJsonTest, WholeText) {
  DataSet data(
      Fields({Field("Codigo", FieldType::kInteger), Field("Razon/Social", FieldType::kString, 60),
              Field("Precio", FieldType::kBcd, 4)}));
  data.AppendRow({Variant(int64_t{1}), Variant("a"), Variant()});
  data.AppendRow({Variant(int64_t{2}), Variant("b"), Variant()});
  EXPECT_EQ(ColumnHeaderJson(data, 1000),
            R"({"RecordCount":"2","Rows4Page":"1000","Columns":[)"
            R"({"DisplayName":"Codigo","FieldNo":"1","DataType":"int","Size":"0"},)"
            R"({"DisplayName":"Razon\/Social","FieldNo":"2","DataType":"string","Size":"60"},)"
            R"({"DisplayName":"Precio","FieldNo":"3","DataType":"double","Size":"4"}]})");
  // With no fields the Columns array is empty but the object is still complete.
  EXPECT_EQ(ColumnHeaderJson(Fields(), 0, 0),
            R"({"RecordCount":"0","Rows4Page":"0","Columns":[]})");
}

// Each case builds a one-column dataset, so the expected text is the value under key "1".
TEST(RowJsonTest, ValueTextsAndNulls) {
  const struct {
    const char* name;
    FieldType type;
    Variant value;
    std::string json;  // the value as it appears in the row
  } cases[] = {
      {"integer", FieldType::kInteger, int64_t{42}, R"("42")"},
      {"negative big integer", FieldType::kLargeInt, int64_t{-9000000000}, R"("-9000000000")"},
      {"text", FieldType::kString, "abc", R"("abc")"},
      {"quote and slash", FieldType::kString, "a\"b/c", R"("a\"b\/c")"},
      {"UTF-8 text", FieldType::kString,
       "\xC3\xB1"
       "and\xC3\xBA",
       "\"\xC3\xB1"
       "and\xC3\xBA\""},
      {"true", FieldType::kBoolean, true, R"("1")"},
      {"false", FieldType::kBoolean, false, R"("0")"},
      {"float", FieldType::kFloat, 12.5, R"("12.5")"},
      {"decimal", FieldType::kBcd, Decimal::FromRaw(-2500), R"("-0.25")"},
      {"date", FieldType::kDate, When(2024, 3, 5), R"("2024-03-05 00:00:00")"},
      {"date and time", FieldType::kDateTime, When(2024, 3, 5, 14, 7, 9),
       R"("2024-03-05 14:07:09")"},
      {"time", FieldType::kTime, DateTime::FromMs(((8 * 60 + 30) * 60 + 5) * 1000),
       R"("08:30:05")"},
      {"auto-increment", FieldType::kAutoInc, int64_t{7}, R"("7")"},
      {"blob", FieldType::kBlob, Bytes{'A', 'B', 'C'}, R"("QUJD")"},
      {"empty blob", FieldType::kBlob, Bytes{}, R"("")"},
      {"NULL integer", FieldType::kInteger, Variant(), R"("0")"},
      {"NULL boolean", FieldType::kBoolean, Variant(), R"("0")"},
      {"NULL number", FieldType::kCurrency, Variant(), R"("0")"},
      {"NULL date", FieldType::kDate, Variant(), R"("1899-12-30 00:00:00")"},
      {"NULL date and time", FieldType::kDateTime, Variant(), R"("1899-12-30 00:00:00")"},
      {"NULL time", FieldType::kTime, Variant(), R"("")"},
      {"NULL text", FieldType::kString, Variant(), R"("")"},
      {"NULL blob", FieldType::kBlob, Variant(), R"("")"},
      {"NULL auto-increment", FieldType::kAutoInc, Variant(), R"("")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataSet data(Fields({Field("x", c.type)}));
    data.AppendRow({c.value});
    data.First();
    // The dataset itself is passed as the current row.
    EXPECT_EQ(RowJson(data), "{\"1\":" + c.json + "}");
  }
}

TEST(RowJsonTest, ColumnsInOrderKeyedByFieldNo) {
  DataSet data(Fields({Field("id", FieldType::kInteger), Field("name", FieldType::kString, 10),
                       Field("blob", FieldType::kBlob)}));
  // 57 zero bytes give 76 'A' characters plus a CR LF that must be escaped as \r\n inside the JSON
  // string.
  data.AppendRow({Variant(int64_t{42}), Variant("abc"), Variant(Bytes(57, 0))});
  data.First();
  const std::string blob(76, 'A');
  EXPECT_EQ(RowJson(data), R"({"1":"42","2":"abc","3":")" + blob + R"(\r\n"})");
  // The writer appends: a caller's buffer keeps what it held.
  std::string out = "[";
  RowJsonWriter(data.fields()).Append(data, out);
  EXPECT_EQ(out, "[" + RowJson(data));
}

TEST(RecordsetToXmlTest, SchemaAndRows) {
  DataSet data(
      Fields({Field("cod", FieldType::kInteger), Field("razon social", FieldType::kString, 40),
              Field("activo", FieldType::kBoolean), Field("alta", FieldType::kDateTime),
              Field("precio", FieldType::kBcd, 2)}));
  // The first row carries a UTF-8 "ñ", an ampersand and single quotes, to test both the code-page
  // conversion and attribute escaping.
  data.AppendRow({Variant(int64_t{1}),
                  Variant("Pe\xC3\xB1"
                          "a & 'Hijos'"),
                  Variant(true), Variant(When(2024, 1, 15, 10, 30, 0)),
                  Variant(Decimal::FromRaw(125000))});
  // The second row is NULL in every column except the key and a false boolean.
  data.AppendRow({Variant(int64_t{2}), Variant(), Variant(false), Variant(), Variant()});
  const std::string xml = RecordsetToXml(data);
  // RecordsetToXml on a DataSet leaves it after its last row.
  EXPECT_TRUE(data.Eof());
  EXPECT_NE(xml.find("Pe\xF1"
                     "a"),
            std::string::npos);  // Windows-1252 on the wire

  pugi::xml_document doc;
  // The bytes are loaded as Latin-1, so pugixml returns UTF-8 again and the value checks below
  // compare against UTF-8 text.
  ASSERT_TRUE(doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_latin1));
  const pugi::xml_node root = doc.child("xml");
  EXPECT_STREQ(root.attribute("xmlns:s").value(), "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
  EXPECT_STREQ(root.attribute("xmlns:dt").value(), "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
  EXPECT_STREQ(root.attribute("xmlns:rs").value(), "urn:schemas-microsoft-com:rowset");
  EXPECT_STREQ(root.attribute("xmlns:z").value(), "#RowsetSchema");
  const pugi::xml_node schema = root.child("s:Schema");
  EXPECT_STREQ(schema.attribute("id").value(), "RowsetSchema");
  const pugi::xml_node element = schema.child("s:ElementType");
  EXPECT_STREQ(element.attribute("name").value(), "row");

  std::vector<std::string> names;
  for (const pugi::xml_node& a : element.children("s:AttributeType")) {
    names.push_back(a.attribute("name").value());
    // rs:number must equal the attribute's 1-based position in the schema.
    EXPECT_EQ(a.attribute("rs:number").as_int(), static_cast<int>(names.size()));
  }
  // A name XML cannot carry is replaced and kept in rs:name.
  EXPECT_EQ(names, (std::vector<std::string>{"cod", "c1", "activo", "alta", "precio"}));
  EXPECT_STREQ(
      element.find_child_by_attribute("s:AttributeType", "name", "c1").attribute("rs:name").value(),
      "razon social");
  EXPECT_STREQ(element.find_child_by_attribute("s:AttributeType", "name", "alta")
                   .child("s:datatype")
                   .attribute("dt:type")
                   .value(),
               "dateTime");
  EXPECT_TRUE(element.child("s:extends"));

  std::vector<pugi::xml_node> rows;
  for (const pugi::xml_node& r : root.child("rs:data").children("z:row")) {
    rows.push_back(r);
  }
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_STREQ(rows[0].attribute("c1").value(),
               "Pe\xC3\xB1"
               "a & 'Hijos'");
  EXPECT_STREQ(rows[0].attribute("activo").value(), "1");
  EXPECT_STREQ(rows[0].attribute("alta").value(), "2024-01-15T10:30:00");
  EXPECT_STREQ(rows[0].attribute("precio").value(), "12.5");
  // NULL columns have no attribute at all, rather than an empty value.
  EXPECT_FALSE(rows[1].attribute("c1"));  // NULL: no attribute
  EXPECT_FALSE(rows[1].attribute("alta"));
  // false is written as "0", not left out like a NULL.
  EXPECT_STREQ(rows[1].attribute("activo").value(), "0");

  // A default dataset has no columns, so the result is empty text.
  DataSet no_columns;
  EXPECT_EQ(RecordsetToXml(no_columns), "");
}

}  // namespace
}  // namespace mg

/*
 * Tests the XML table writer and reader: tables written with DataSetToXml are read back with
 * XmlToDataSet, and hand-built device texts check the value forms accepted, the counts honoured
 * and the operator messages for tables that fail. The fixture installs a CapturedMessages sink
 * before each test and clears it afterwards, so failures can be checked by their exact text.
 * DeviceTable writes tables as devices send them, with CRLF and indentation, and puts values in
 * unescaped so a test can place raw Windows-1252 bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/log_sink.h"
#include "common/tables/serialization.h"
#include "common/tables/test_tables.h"

namespace mg {
namespace {

using testing_tables::Field;
using testing_tables::When;

// Collects the operator messages raised while a test runs.
class CapturedMessages : public MessageSink {
 public:
  // The lock keeps pushes from concurrent ShowMessage calls from interleaving.
  void ShowMessage(MessageKind, const std::string& text) override {
    std::lock_guard lock(mu_);
    texts_.push_back(text);
  }
  // Returns a copy, so a test can compare the message count before and after a call.
  std::vector<std::string> texts() {
    std::lock_guard lock(mu_);
    return texts_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> texts_;
};

class XmlTableTest : public ::testing::Test {
 protected:
  // Clearing the sink in TearDown keeps later messages from landing in a finished test's capture.
  void SetUp() override { SetMessageSink(messages_); }
  void TearDown() override { SetMessageSink(nullptr); }

  std::shared_ptr<CapturedMessages> messages_ = std::make_shared<CapturedMessages>();
};

// A table as a device writes it: `cols` are (title, type) and rows hold the value texts.
std::string DeviceTable(int colcount, int rowcount,
                        const std::vector<std::pair<std::string, std::string>>& cols,
                        const std::vector<std::vector<std::string>>& rows) {
  std::string xml = "  <?xml version=\"1.0\"?>\r\n<server_data>\r\n  <header><param><colcount>" +
                    std::to_string(colcount) + "</colcount><rowcount>" + std::to_string(rowcount) +
                    "</rowcount></param></header>\r\n  <defcol>";
  for (const auto& [title, type] : cols) {
    xml += "<col><title>" + title + "</title><type>" + type + "</type></col>";
  }
  xml += "</defcol>\r\n  <data_row>";
  for (const auto& row : rows) {
    xml += "\r\n    <row>";
    for (const std::string& value : row) {
      xml += "<col><value>" + value + "</value></col>";
    }
    xml += "</row>";
  }
  return xml + "</data_row>\r\n</server_data>\r\n";
}

TEST_F(XmlTableTest, RoundTripKeepsEveryKindOfValue) {
  DataSet data(
      Fields({Field("id", FieldType::kInteger), Field("nombre", FieldType::kString, 40),
              Field("activo", FieldType::kBoolean), Field("precio", FieldType::kFloat),
              Field("importe", FieldType::kBcd, 4), Field("fecha", FieldType::kDate),
              Field("alta", FieldType::kDateTime), Field("hora", FieldType::kTime),
              Field("cantidad", FieldType::kSmallInt), Field("unidades", FieldType::kWord)}));
  // 17:45:30 as milliseconds from the start of the day.
  const DateTime hour = DateTime::FromMs(((17 * 60 + 45) * 60 + 30) * 1000LL);
  // The text mixes a UTF-8 ñ, markup characters, quotes and CRLF to exercise escaping and the CR
  // character reference.
  data.AppendRow({Variant(int64_t{-7}),
                  Variant("Pe\xC3\xB1"
                          "a <&> \"x\"\r\nfin"),
                  Variant(true), Variant(12.3456), Variant(Decimal::FromRaw(-12345)),
                  Variant(When(2024, 2, 29)), Variant(When(2023, 12, 31, 23, 59, 58)),
                  Variant(hour), Variant(int64_t{-300}), Variant(int64_t{65535})});
  // An all-NULL row checks the empty or "0" text written for NULL.
  data.AppendRow({Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(),
                  Variant(), Variant(), Variant()});
  const std::string xml = DataSetToXml(data);
  // Writing walks the cursor to the end.
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"?>", 0), 0u);
  // The UTF-8 ñ must appear as the single Windows-1252 byte 0xF1.
  EXPECT_NE(xml.find("Pe\xF1"
                     "a"),
            std::string::npos);  // Windows-1252 bytes

  std::optional<DataSet> back = XmlToDataSet(xml);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->fields().size(), 10u);
  ASSERT_EQ(back->RecordCount(), 2u);
  EXPECT_EQ(back->RecNo(), 1u);
  // The kBcd raw value -12345 reads back as -1.2345, four decimal places.
  const std::vector<Variant> first = {int64_t{-7},
                                      "Pe\xC3\xB1"
                                      "a <&> \"x\"\r\nfin",
                                      true,
                                      12.3456,
                                      -1.2345,
                                      When(2024, 2, 29),
                                      When(2023, 12, 31, 23, 59, 58),
                                      hour,
                                      int64_t{-300},
                                      int64_t{65535}};
  for (size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(back->fields()[i].name);
    EXPECT_EQ(back->fields()[i].name, data.fields()[i].name);
    EXPECT_EQ(back->Value(i), first[i]);
  }
  back->Next();
  for (size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(back->fields()[i].name);
    // NULL is written as empty text, and as 0 for numbers; text reads back as empty text.
    const FieldType type = back->fields()[i].type;
    const Variant expected = type == FieldType::kFloat    ? Variant(0.0)
                             : type == FieldType::kString ? Variant("")
                                                          : Variant();
    EXPECT_EQ(back->Value(i), expected);
  }
  EXPECT_TRUE(messages_->texts().empty());
}

TEST_F(XmlTableTest, DeviceTableWithExtraColumns) {
  const std::string xml =
      DeviceTable(3, 2, {{"ID_PEDIDO", "integer"}, {"COD_ARTICU", "VARCHAR"}, {"CANTIDAD", "Real"}},
                  {{"1",
                    "A\xF1"
                    "o",
                    "5.678949"},
                   {"2", "B", "2,5"}});
  // One extra text column and two extra float columns follow the three read ones.
  std::optional<DataSet> data =
      XmlToDataSet(xml, {"OBS"}, {"IMPORTE_SIN_IMPUESTOS", "IMPORTE_CON_IMPUESTOS"});
  ASSERT_TRUE(data.has_value());
  ASSERT_EQ(data->fields().size(), 6u);
  EXPECT_EQ(data->fields()[1].type, FieldType::kString);
  // String columns read from XML get size 255; the extra OBS column at index 3 is also text.
  EXPECT_EQ(data->fields()[1].size, 255);
  EXPECT_EQ(data->fields()[3].type, FieldType::kString);
  EXPECT_EQ(data->fields()[4].type, FieldType::kFloat);
  // The Windows-1252 byte in the input comes back as UTF-8.
  EXPECT_EQ(data->Value("COD_ARTICU"), Variant("A\xC3\xB1"
                                               "o"));
  // 5.678949 rounds to four decimals.
  EXPECT_EQ(data->Value("CANTIDAD"), Variant(5.6789));
  // Extra columns stay NULL on every row.
  for (; !data->Eof(); data->Next()) {
    for (const char* extra : {"OBS", "IMPORTE_SIN_IMPUESTOS", "IMPORTE_CON_IMPUESTOS"}) {
      SCOPED_TRACE(extra);
      EXPECT_TRUE(data->Value(extra).IsNull());
    }
  }
  data->Last();
  // The comma in "2,5" reads as a decimal point.
  EXPECT_EQ(data->Value("CANTIDAD"), Variant(2.5));
}

TEST_F(XmlTableTest, NumberValuesKeepFourDecimals) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"5.678949", 5.6789},   {"5,678949", 5.6789},
      {"0.12345", 0.1234},    {"0.12355", 0.1236},
      {"-2.00005", -2.0},     {" 7 ", 7.0},
      {"1.5E3", 1500.0},      {"1E-5", 0.0},
      {"1.23456E-2", 0.0123}, {"", 0.0},
      {"abc", 0.0},           {"1.2.3", 0.0},
      {"inf", 0.0},           {"+3.5", 3.5},
  };
  // Ties follow the written digits: "0.12345" goes to even 0.1234, "0.12355" to 0.1236, "-2.00005"
  // to -2.0; "1E-5" scales to 0.1 and rounds to zero; unreadable texts give 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadXmlNumber(c.text), c.value);
  }
}

// Every case must fail with exactly one operator message that starts with "Error: " plus the
// listed text. 2147483648 is one above the largest signed 32-bit integer; "A" and "a" differ only
// in case, and that case only checks that some error is shown.
TEST_F(XmlTableTest, TablesThatDoNotRead) {
  const auto two_cols = std::vector<std::pair<std::string, std::string>>{{"A", "2"}, {"B", "7"}};
  const struct {
    const char* name;
    std::string xml;
    std::string message;  // what the operator reads after "Error: " (a leading part of it)
  } cases[] = {
      {"rowcount 3 with two rows", DeviceTable(2, 3, two_cols, {{"1", "x"}, {"2", "y"}}),
       "La tabla XML anuncia 3 filas y trae 2"},
      {"colcount 3 with two columns", DeviceTable(3, 0, two_cols, {}),
       "La tabla XML anuncia 3 columnas y trae 2"},
      {"a row short of values", DeviceTable(2, 1, two_cols, {{"1"}}),
       "La tabla XML anuncia 2 valores en una fila y trae 1"},
      {"integer that is not", DeviceTable(2, 1, two_cols, {{"uno", "x"}}),
       "'uno' no es un valor entero v\xC3\xA1lido"},
      {"integer out of range", DeviceTable(2, 1, two_cols, {{"2147483648", "x"}}),
       "'2147483648' no es un valor entero"},
      {"boolean that is not", DeviceTable(1, 1, {{"B", "0"}}, {{"quizas"}}),
       "'quizas' no es un valor l\xC3\xB3gico v\xC3\xA1lido"},
      {"date that is not", DeviceTable(1, 1, {{"F", "4"}}, {{"31/02/2024"}}),
       "'31/02/2024' no es una fecha v\xC3\xA1lida"},
      {"duplicate title", DeviceTable(2, 0, {{"A", "2"}, {"a", "7"}}, {}), ""},
      {"control character in a title",
       DeviceTable(2, 0,
                   {{"a\x01"
                     "b",
                     "2"},
                    {"a\x02"
                     "b",
                     "7"}},
                   {}),
       "Nombre de columna con caracteres de control"},
      {"not XML", "<server_data><header>", "El texto no es un XML v\xC3\xA1lido (posici\xC3\xB3n "},
      {"no parts", "<server_data/>", "La tabla XML anuncia 3 partes y trae 0"},
      {"empty", "", "El texto no es un XML v\xC3\xA1lido"},
      {"value element missing",
       "<server_data><header><colcount>1</colcount><rowcount>1</rowcount></header>"
       "<defcol><col><title>A</title><type>7</type></col></defcol>"
       "<data_row><row><col><valor>x</valor></col></row></data_row></server_data>",
       "Falta el elemento value en la fila 1"},
  };
  // XmlToDataSet is called once per case, so the message count must rise by exactly one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = messages_->texts().size();
    EXPECT_EQ(XmlToDataSet(c.xml), std::nullopt);
    const std::vector<std::string> texts = messages_->texts();
    ASSERT_EQ(texts.size(), before + 1);
    // rfind at position 0 tests that the message begins with the expected text.
    EXPECT_EQ(texts.back().rfind("Error: " + c.message, 0), 0u) << texts.back();
  }
}

// Checks the forms devices send: "True" and "f" as booleans, dates as dd/mm/yyyy or yyyy-mm-dd,
// datetimes with either date form, a time alone, an integer with spaces, and blanks.
TEST_F(XmlTableTest, DeviceValueForms) {
  const std::string xml = DeviceTable(
      5, 2,
      {{"activo", "bool"}, {"fecha", "date"}, {"alta", "datetime"}, {"hora", "time"}, {"n", "2"}},
      {{"True", "05/03/2024", "05/03/2024 14:07:09", "14:07", " 12 "},
       {"f", "2024-03-05", "20240305 08:00:00", "", ""}});
  std::optional<DataSet> data = XmlToDataSet(xml);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->Value("activo"), Variant(true));
  EXPECT_EQ(data->Value("fecha"), Variant(When(2024, 3, 5)));
  EXPECT_EQ(data->Value("alta"), Variant(When(2024, 3, 5, 14, 7, 9)));
  EXPECT_EQ(data->Value("hora"), Variant(DateTime::FromMs((14 * 60 + 7) * 60 * 1000LL)));
  EXPECT_EQ(data->Value("n"), Variant(int64_t{12}));
  data->Next();
  EXPECT_EQ(data->Value("activo"), Variant(false));
  EXPECT_EQ(data->Value("fecha"), Variant(When(2024, 3, 5)));
  EXPECT_EQ(data->Value("alta"), Variant(When(2024, 3, 5, 8, 0, 0)));
  // Blank time and integer texts read as NULL.
  EXPECT_TRUE(data->Value("hora").IsNull());
  EXPECT_TRUE(data->Value("n").IsNull());
}

// colcount 1 and rowcount 1 limit the reading, so the second column and second row are not read.
TEST_F(XmlTableTest, ExtraRowsAndColumnsBeyondTheCountsAreIgnored) {
  const std::string xml = DeviceTable(1, 1, {{"A", "7"}, {"B", "7"}}, {{"x", "y"}, {"z", "w"}});
  std::optional<DataSet> data = XmlToDataSet(xml);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->fields().size(), 1u);
  EXPECT_EQ(data->RecordCount(), 1u);
  EXPECT_EQ(data->Value("A"), Variant("x"));
}

}  // namespace
}  // namespace mg

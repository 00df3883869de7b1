#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dataset.h"

namespace mg {

// The table texts exchanged with devices: the JSON column header and JSON rows of the
// synchronisation answers, the XML table (answers of SQL_QUERY, every uploaded document part,
// posting log files) and the recordset XML of SQL_XML_TEMP.
//
// Text values inside the program are UTF-8. JSON texts stay UTF-8; the XML texts are
// Windows-1252 on the wire and in files, so DataSetToXml and RecordsetToXml return Windows-1252
// bytes and XmlToDataSet reads them. All functions are thread-safe on distinct datasets.

// The kind of a column, which decides its value texts.
enum class ColumnKind {
  kText,
  kInteger,
  kBoolean,
  kNumber,
  kDate,
  kTime,
  kDateTime,
  kBlob,
  kOther
};

ColumnKind KindOf(FieldType type);
// The JSON header's DataType: "string", "int", "boolean", "double", "datetime" or "blob".
std::string_view JsonDataType(FieldType type);
// The XML table's type code: "0" boolean, "1" word, "2" integer, "4" date, "5" time,
// "6" date and time, "7" text (also big integers, blobs and any other type), "9" numbers,
// "10" small integer.
std::string_view XmlTypeCode(FieldType type);
// The field type an XML type text reads back as: codes or their word forms ("bool", "word",
// "integer", "date", "time", "datetime", "varchar", "real", "smallint"), any case; anything else
// is text (size 255).
FieldType XmlTypeToField(std::string_view type);

// The number text of a value: up to 15 significant digits, "." as the point, scientific form
// below 0.00001 or from 15 digits before the point (mg::FloatToText). Decimals use their
// shortest exact text while it fits 15 significant digits.
std::string NumberText(const Variant& value);

// Base64 of a blob in 76-character lines, each ended by CR LF (also the last one when it is
// full). An empty blob gives empty text.
std::string BlobText(const Variant& value);

// The JSON column header: RecordCount, Rows4Page (both as strings), and Columns with
// DisplayName, FieldNo (1-based), DataType and Size, every value a string.
std::string ColumnHeaderJson(const Fields& fields, size_t record_count, int rows_per_page);
// Same, with the record count of the dataset. Does not move the dataset.
std::string ColumnHeaderJson(const DataSet& data, int rows_per_page);

// Writes JSON rows: {"1":"..","2":".."} with every value as a JSON string, NULLs as "0" for
// integers, booleans and numbers, "1899-12-30 00:00:00" for dates and empty text otherwise.
// The column plan is worked out once from the fields, so writing a row touches no column
// definition and allocates nothing beyond the growth of the caller's buffer (blob values aside).
// Copies what it needs from the fields; immutable after construction, thread-safe.
class RowJsonWriter {
 public:
  explicit RowJsonWriter(const Fields& fields);
  // Appends the JSON row of `row` (same columns as the fields given) to `out`.
  void Append(const RowView& row, std::string& out) const;

 private:
  struct Column {
    ColumnKind kind;
    std::string key;  // "\"3\":"
  };
  std::vector<Column> columns_;
};

// The JSON row of the current row (convenience for one row; loops use RowJsonWriter).
std::string RowJson(const RowView& row);

// The XML table of every row of `data`, walked from its first row; the dataset is left after
// its last row. Windows-1252 text with the declaration <?xml version="1.0"?>. Values are
// trimmed; integers in decimal, booleans "True"/"False", numbers as NumberText, dates
// "dd/mm/yyyy", times "HH:nn:ss", dates with time "dd/mm/yyyy HH:nn:ss", blobs their bytes;
// NULL gives empty text, and "0" for numbers. Empty text when building fails.
std::string DataSetToXml(DataSet& data);
// Same over a forward cursor (the row count is taken from the rows written).
std::string RowsToXml(RowCursor& rows);

// Reads an XML table (Windows-1252 text) into a new dataset: the announced columns with the
// types of XmlTypeToField, then `extra_text` columns (size 255) and `extra_float` columns, empty
// in every row; every announced row with the announced number of values. Number columns keep
// four decimals (ties to even); integers read in decimal; booleans "True"/"False" (also "1",
// "0", "-1", any case); dates and times in the forms DataSetToXml writes (and the ISO and
// YYYYMMDD forms); an empty value of a non-text column is NULL. The dataset is positioned on
// its first row. On failure (bad XML, fewer elements than announced, a value that does not
// convert) shows the operator "Error: " + message through the message sink and returns nullopt.
std::optional<DataSet> XmlToDataSet(std::string_view xml,
                                    const std::vector<std::string>& extra_text = {},
                                    const std::vector<std::string>& extra_float = {});

// As XmlToDataSet without the extra columns, showing nothing: on failure returns nullopt and sets
// `error` to the message (uploads report it in their own words).
std::optional<DataSet> TryXmlToDataSet(std::string_view xml, std::string* error);

// Reads a number value of an XML table: "." or "," as the point, kept to four decimals with
// ties to even on the written digits; the scientific form is accepted; a text that does not
// convert gives 0.
double ReadXmlNumber(std::string_view text);

// The rows of `data` in the XML persistence format of an ADO recordset (the `xml` root with the
// rowset schema and the z:row rows, NULLs left out), walked from the first row and left after
// the last. Windows-1252 text. Empty text when the dataset has no columns.
std::string RecordsetToXml(DataSet& data);
// Same over a forward cursor.
std::string RecordsetToXml(RowCursor& rows);

}  // namespace mg

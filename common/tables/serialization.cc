/*
 * Turns dataset columns and rows into the texts sent to devices: fixed-width date, time and
 * integer texts, type names and codes, number and base64 blob texts, the JSON column header and
 * JSON rows. KindOf maps each FieldType to a ColumnKind, and JsonDataType, the JSON row writer and
 * the recordset XML's value texts all switch on that kind, so a new FieldType needs a case there.
 * RowJsonWriter works out each column's kind and key once in its constructor. Append then walks a
 * row's values in column order and appends to the caller's buffer. RowJson builds a new writer for
 * each call.
 */
#include "common/tables/serialization.h"

#include <charconv>

#include "common/base64.h"
#include "common/tables/json_text.h"
#include "common/tables/value_text.h"

namespace mg {

namespace wire_internal {

namespace {

// Writes `value` as exactly `width` digits, filling from the right and padding with zeros: value 7
// and width 2 give "07". It returns the position just after the digits so calls can chain.
char* Digits(char* p, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return p + width;
}

}  // namespace

void AppendIsoDateTime(std::string& out, const DateTime& value) {
  const DateParts p = value.Parts();
  // "yyyy-mm-dd HH:nn:ss" is exactly 19 characters, so no terminator is written or needed.
  char buf[19];
  char* at = Digits(buf, p.year, 4);
  *at++ = '-';
  at = Digits(at, p.month, 2);
  *at++ = '-';
  at = Digits(at, p.day, 2);
  *at++ = ' ';
  at = Digits(at, p.hour, 2);
  *at++ = ':';
  at = Digits(at, p.minute, 2);
  *at++ = ':';
  Digits(at, p.second, 2);
  out.append(buf, sizeof buf);
}

void AppendLocalDate(std::string& out, const DateTime& value) {
  const DateParts p = value.Parts();
  // "dd/mm/yyyy" fills all 10 bytes.
  char buf[10];
  char* at = Digits(buf, p.day, 2);
  *at++ = '/';
  at = Digits(at, p.month, 2);
  *at++ = '/';
  Digits(at, p.year, 4);
  out.append(buf, sizeof buf);
}

void AppendLocalTime(std::string& out, const DateTime& value) {
  const DateParts p = value.Parts();
  // "HH:nn:ss" fills all 8 bytes.
  char buf[8];
  char* at = Digits(buf, p.hour, 2);
  *at++ = ':';
  at = Digits(at, p.minute, 2);
  *at++ = ':';
  Digits(at, p.second, 2);
  out.append(buf, sizeof buf);
}

void AppendInteger(std::string& out, const Variant& value) {
  const int64_t* exact = value.AsIntPtr();
  // Uses a stored integer directly and converts other values through ToInt; per the tests, NULL
  // gives "0".
  const int64_t number = exact != nullptr ? *exact : value.ToInt();
  // 24 bytes hold any int64 text; the longest, the minimum value, needs 20 characters with its
  // sign.
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, number);
  out.append(buf, result.ptr);
}

DateTime DateTimeOf(const Variant& value) {
  const DateTime* exact = value.AsDateTimePtr();
  return exact != nullptr ? *exact : value.ToDateTime();
}

}  // namespace wire_internal

using namespace wire_internal;

ColumnKind KindOf(FieldType type) {
  switch (type) {
    case FieldType::kString:
    case FieldType::kFixedChar:
      return ColumnKind::kText;
    case FieldType::kSmallInt:
    case FieldType::kInteger:
    case FieldType::kWord:
    case FieldType::kLargeInt:
      return ColumnKind::kInteger;
    case FieldType::kBoolean:
      return ColumnKind::kBoolean;
    case FieldType::kFloat:
    case FieldType::kCurrency:
    case FieldType::kBcd:
      return ColumnKind::kNumber;
    case FieldType::kDate:
      return ColumnKind::kDate;
    case FieldType::kTime:
      return ColumnKind::kTime;
    case FieldType::kDateTime:
      return ColumnKind::kDateTime;
    case FieldType::kBlob:
      return ColumnKind::kBlob;
    case FieldType::kAutoInc:
    case FieldType::kMemo:
    case FieldType::kGuid:
    case FieldType::kOther:
      return ColumnKind::kOther;
  }
  // Reached only by values outside the enumeration, since every named type returns inside the
  // switch.
  return ColumnKind::kOther;
}

std::string_view JsonDataType(FieldType type) {
  switch (KindOf(type)) {
    case ColumnKind::kInteger:
      return "int";
    case ColumnKind::kBoolean:
      return "boolean";
    case ColumnKind::kNumber:
      return "double";
    case ColumnKind::kDate:
    case ColumnKind::kDateTime:
      return "datetime";
    case ColumnKind::kBlob:
      return "blob";
    case ColumnKind::kText:
    case ColumnKind::kTime:
    case ColumnKind::kOther:
      return "string";
  }
  return "string";
}

std::string_view XmlTypeCode(FieldType type) {
  switch (type) {
    case FieldType::kSmallInt:
      return "10";
    case FieldType::kInteger:
      return "2";
    case FieldType::kWord:
      return "1";
    case FieldType::kBoolean:
      return "0";
    case FieldType::kFloat:
    case FieldType::kCurrency:
    case FieldType::kBcd:
      return "9";
    case FieldType::kDate:
      return "4";
    case FieldType::kTime:
      return "5";
    case FieldType::kDateTime:
      return "6";
    // Large integers, blobs, auto-increment, memo, GUID and strings all share code "7", so they
    // read back as text.
    default:
      return "7";
  }
}

FieldType XmlTypeToField(std::string_view type) {
  std::string t;
  for (char c : type) {
    // Bytes up to and including space are dropped anywhere in the text, and ASCII letters are
    // lowercased: " 2 " becomes "2" and "DateTime" becomes "datetime".
    if (static_cast<unsigned char>(c) > ' ') {
      t += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  const struct {
    const char* code;
    const char* word;
    FieldType type;
  } kTypes[] = {
      {"0", "bool", FieldType::kBoolean},       {"1", "word", FieldType::kWord},
      {"2", "integer", FieldType::kInteger},    {"4", "date", FieldType::kDate},
      {"5", "time", FieldType::kTime},          {"6", "datetime", FieldType::kDateTime},
      {"7", "varchar", FieldType::kString},     {"9", "real", FieldType::kFloat},
      {"10", "smallint", FieldType::kSmallInt},
  };
  for (const auto& k : kTypes) {
    if (t == k.code || t == k.word) {
      return k.type;
    }
  }
  // Unknown codes such as "3" or "8", words such as "float", and empty text all read as a string
  // column.
  return FieldType::kString;
}

std::string NumberText(const Variant& value) {
  if (const Decimal* d = value.AsDecimalPtr()) {
    std::string text = d->ToString();
    size_t significant = 0;
    bool leading = true;
    // Counts digits from the first non-zero digit on, ignoring sign and point. For raw
    // 123456789012345678, the text 12345678901234.5678 has 18 significant digits, so it goes
    // through double and becomes "12345678901234.6".
    for (char c : text) {
      if (c >= '1' && c <= '9') {
        leading = false;
      }
      if (c >= '0' && c <= '9' && !leading) {
        ++significant;
      }
    }
    return significant <= 15 ? text : FloatToText(d->ToDouble());
  }
  if (const int64_t* i = value.AsIntPtr()) {
    return FloatToText(static_cast<double>(*i));
  }
  return FloatToText(value.ToFloat());
}

std::string BlobText(const Variant& value) {
  if (const Bytes* bytes = value.AsBlobPtr()) {
    // 76-character lines ended by CR LF; 57 bytes fill exactly one line.
    return Base64Encode(*bytes, Base64Lines::kCrLf76);
  }
  return Base64Encode(value.ToText(), Base64Lines::kCrLf76);
}

std::string ColumnHeaderJson(const Fields& fields, size_t record_count, int rows_per_page) {
  JsonWriter w;
  // Both counts are sent as JSON strings, like every other header value.
  w.BeginObject()
      .Member("RecordCount", std::to_string(record_count))
      .Member("Rows4Page", std::to_string(rows_per_page))
      .Key("Columns")
      .BeginArray();
  for (size_t i = 0; i < fields.size(); ++i) {
    w.BeginObject()
        .Member("DisplayName", fields[i].name)
        .Member("FieldNo", std::to_string(i + 1))
        .Member("DataType", JsonDataType(fields[i].type))
        .Member("Size", std::to_string(fields[i].size))
        .EndObject();
  }
  w.EndArray().EndObject();
  return w.Take();
}

std::string ColumnHeaderJson(const DataSet& data, int rows_per_page) {
  return ColumnHeaderJson(data.fields(), data.RecordCount(), rows_per_page);
}

RowJsonWriter::RowJsonWriter(const Fields& fields) {
  columns_.reserve(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    // The key of each column is precomputed as its 1-based number with quotes and colon, for
    // example "\"3\":", so Append only copies it.
    columns_.push_back({KindOf(fields[i].type), "\"" + std::to_string(i + 1) + "\":"});
  }
}

namespace {

void AppendJsonValue(std::string& out, ColumnKind kind, const Variant& value) {
  switch (kind) {
    case ColumnKind::kText:
    case ColumnKind::kOther:
      // Stored text is escaped in place without copying; other values are first converted with
      // ToText.
      if (const std::string* text = value.AsTextPtr()) {
        AppendJsonString(out, *text);
      } else {
        AppendJsonString(out, value.ToText());
      }
      return;
    case ColumnKind::kBlob:
      // The CR LF of the base64 lines go out as \r\n.
      AppendJsonString(out, value.IsNull() ? std::string() : BlobText(value));
      return;
    default:
      break;
  }
  // The remaining value texts are plain ASCII with nothing to escape.
  out += '"';
  switch (kind) {
    case ColumnKind::kInteger:
      AppendInteger(out, value);
      break;
    case ColumnKind::kBoolean:
      // A NULL boolean writes '0', as the tests expect.
      out += value.ToBool() ? '1' : '0';
      break;
    case ColumnKind::kNumber:
      // A NULL number writes "0" instead of going through NumberText.
      out += value.IsNull() ? std::string("0") : NumberText(value);
      break;
    case ColumnKind::kDate:
    case ColumnKind::kDateTime:
      // Date-only columns also get the time part; the tests show a NULL date gives "1899-12-30
      // 00:00:00".
      AppendIsoDateTime(out, DateTimeOf(value));
      break;
    case ColumnKind::kTime:
      // A NULL time gives an empty string, unlike dates, which always get a text.
      if (!value.IsNull()) {
        AppendLocalTime(out, DateTimeOf(value));
      }
      break;
    default:
      break;
  }
  out += '"';
}

}  // namespace

void RowJsonWriter::Append(const RowView& row, std::string& out) const {
  out += '{';
  for (size_t i = 0; i < columns_.size(); ++i) {
    // A comma goes before every column except the first, so the object never ends with a trailing
    // comma.
    if (i > 0) {
      out += ',';
    }
    out += columns_[i].key;
    AppendJsonValue(out, columns_[i].kind, row.Value(i));
  }
  out += '}';
}

std::string RowJson(const RowView& row) {
  std::string out;
  // A new writer is planned from the fields on every call; loops over many rows should keep one
  // RowJsonWriter.
  RowJsonWriter(row.fields()).Append(row, out);
  return out;
}

}  // namespace mg

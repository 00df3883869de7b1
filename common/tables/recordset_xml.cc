// RecordsetToXml: rows in the XML persistence format of an ADO recordset, as the devices' older
// table download (SQL_XML_TEMP) expects it.
#include <set>

#include "common/encoding.h"
#include "common/tables/serialization.h"
#include "common/tables/value_text.h"

namespace mg {

using namespace wire_internal;

namespace {

// The maxLength written for columns with no fixed bound: strings with size 0 or less, blobs, and
// every type that falls back to the long string description.
constexpr const char* kLongLength = "2147483647";

// The s:datatype attributes of a column, as the format describes each database type.
std::string DataTypeAttributes(const FieldDef& def) {
  // The field size serves as maxLength for strings and as rs:scale for BCD; for example, a kString
  // of size 40 gives dt:maxLength='40', and a kFixedChar of that size also adds
  // rs:fixedlength='true'.
  const std::string size = std::to_string(def.size);
  switch (def.type) {
    case FieldType::kString:
    case FieldType::kFixedChar:
      // A size of zero or less counts as unbounded, so the column is described as a long string.
      if (def.size <= 0) {
        return std::string("dt:type='string' rs:dbtype='str' dt:maxLength='") + kLongLength +
               "' rs:long='true'";
      }
      return "dt:type='string' rs:dbtype='str' dt:maxLength='" + size + "'" +
             (def.type == FieldType::kFixedChar ? " rs:fixedlength='true'" : "");
    case FieldType::kSmallInt:
      return "dt:type='i2' dt:maxLength='2' rs:precision='5' rs:fixedlength='true'";
    case FieldType::kWord:
      return "dt:type='ui2' dt:maxLength='2' rs:precision='5' rs:fixedlength='true'";
    case FieldType::kInteger:
    case FieldType::kAutoInc:
      return "dt:type='int' dt:maxLength='4' rs:precision='10' rs:fixedlength='true'";
    case FieldType::kLargeInt:
      return "dt:type='i8' dt:maxLength='8' rs:precision='19' rs:fixedlength='true'";
    case FieldType::kBoolean:
      return "dt:type='boolean' dt:maxLength='2' rs:fixedlength='true'";
    case FieldType::kFloat:
      return "dt:type='float' dt:maxLength='8' rs:precision='15' rs:fixedlength='true'";
    case FieldType::kCurrency:
      return "dt:type='i8' rs:dbtype='currency' dt:maxLength='8' rs:precision='19' "
             "rs:fixedlength='true'";
    case FieldType::kBcd:
      return "dt:type='number' rs:dbtype='numeric' dt:maxLength='19' rs:scale='" + size +
             "' rs:precision='18' rs:fixedlength='true'";
    case FieldType::kDate:
      return "dt:type='date' dt:maxLength='6' rs:fixedlength='true'";
    case FieldType::kTime:
      return "dt:type='time' dt:maxLength='6' rs:fixedlength='true'";
    case FieldType::kDateTime:
      return "dt:type='dateTime' rs:dbtype='timestamp' dt:maxLength='16' rs:scale='3' "
             "rs:precision='23' rs:fixedlength='true'";
    case FieldType::kBlob:
      return std::string("dt:type='bin.hex' dt:maxLength='") + kLongLength + "' rs:long='true'";
    case FieldType::kGuid:
      return "dt:type='uuid' dt:maxLength='16' rs:fixedlength='true'";
    // Memo and kOther leave the switch and take the long string description below, which also
    // covers any value outside the enumeration.
    case FieldType::kMemo:
    case FieldType::kOther:
      break;
  }
  return std::string("dt:type='string' rs:dbtype='str' dt:maxLength='") + kLongLength +
         "' rs:long='true'";
}

bool IsNameStart(unsigned char c) {
  // Any byte from 0x80 up counts as a name character, so UTF-8 column names pass without being
  // decoded.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsXmlName(std::string_view name) {
  // The first character must be a letter, '_' or a high byte; digits, '-' and '.' are allowed only
  // after it. ':' is never accepted, so a name cannot read as a namespace prefix. "razon social"
  // fails on the space.
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name.front()))) {
    return false;
  }
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (!IsNameStart(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

// Attribute names of the columns: the column name when it is a usable XML name, else "c" and
// the position (the real name then goes in rs:name), never twice the same.
std::vector<std::string> AttributeNames(const Fields& fields) {
  std::vector<std::string> names;
  std::set<std::string> used;
  for (size_t i = 0; i < fields.size(); ++i) {
    // A valid name that an earlier column already took also falls back to the positional name.
    std::string name = IsXmlName(fields[i].name) && !used.count(fields[i].name)
                           ? fields[i].name
                           : "c" + std::to_string(i);
    // The positional name itself can clash with an earlier real column: columns "c1" and "x y"
    // give "c1" and then "c1_".
    while (used.count(name)) {
      name += '_';
    }
    used.insert(name);
    names.push_back(std::move(name));
  }
  return names;
}

// Builds the unescaped attribute text of a non-NULL value from its column kind; the caller escapes
// it.
std::string ValueText(FieldType type, const Variant& value) {
  std::string text;
  switch (KindOf(type)) {
    case ColumnKind::kInteger:
      AppendInteger(text, value);
      break;
    case ColumnKind::kBoolean:
      // Booleans are written as 1 or 0, never omitted, since only NULL drops the attribute.
      text = value.ToBool() ? "1" : "0";
      break;
    case ColumnKind::kNumber:
      text = NumberText(value);
      break;
    case ColumnKind::kDate:
      text = DateTimeOf(value).Format("yyyy-mm-dd");
      break;
    case ColumnKind::kTime:
      AppendLocalTime(text, DateTimeOf(value));
      break;
    case ColumnKind::kDateTime: {
      const DateTime when = DateTimeOf(value);
      // Milliseconds appear only when non-zero: 10:30:00.000 gives "2024-01-15T10:30:00", and
      // 10:30:00.250 gives "...T10:30:00.250".
      text = when.Format(when.ms() % 1000 != 0 ? "yyyy-mm-ddTHH:nn:ss.zzz" : "yyyy-mm-ddTHH:nn:ss");
      break;
    }
    case ColumnKind::kBlob: {
      // Lowercase hex, two characters per byte with the high nibble first; byte 0xAB gives "ab".
      static constexpr char kHex[] = "0123456789abcdef";
      const Bytes* bytes = value.AsBlobPtr();
      // A value that is not a blob is hex-encoded from the bytes of its text.
      const std::string raw =
          bytes != nullptr ? std::string(bytes->begin(), bytes->end()) : value.ToText();
      for (unsigned char c : raw) {
        text += kHex[c >> 4];
        text += kHex[c & 0xF];
      }
      break;
    }
    case ColumnKind::kText:
    case ColumnKind::kOther:
      text = value.ToText();
      break;
  }
  return text;
}

// `names` must run parallel to `fields`, one attribute name per column, as AttributeNames builds
// it.
void AppendSchema(std::string& xml, const Fields& fields, const std::vector<std::string>& names) {
  xml +=
      "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
      "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
      "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
      "\txmlns:z='#RowsetSchema'>\n"
      "<s:Schema id='RowsetSchema'>\n"
      "\t<s:ElementType name='row' content='eltOnly'>\n";
  for (size_t i = 0; i < fields.size(); ++i) {
    xml += "\t\t<s:AttributeType name='";
    AppendXmlEscaped(xml, names[i], true);
    xml += "'";
    // rs:name is written only when the attribute name differs from the column name, so readers can
    // recover the real name.
    if (names[i] != fields[i].name) {
      xml += " rs:name='";
      AppendXmlEscaped(xml, fields[i].name, true);
      xml += "'";
    }
    xml +=
        " rs:number='" + std::to_string(i + 1) + "' rs:nullable='true' rs:writeunknown='true'>\n";
    xml += "\t\t\t<s:datatype " + DataTypeAttributes(fields[i]) + "/>\n";
    xml += "\t\t</s:AttributeType>\n";
  }
  xml +=
      "\t\t<s:extends type='rs:rowbase'/>\n"
      "\t</s:ElementType>\n"
      "</s:Schema>\n";
}

}  // namespace

std::string RecordsetToXml(RowCursor& rows) {
  const Fields& fields = rows.fields();
  // With no columns there is no schema to write, so the result is empty text rather than an empty
  // rowset.
  if (fields.empty()) {
    return {};
  }
  const std::vector<std::string> names = AttributeNames(fields);
  std::string xml;
  AppendSchema(xml, fields, names);
  xml += "<rs:data>\n";
  // The loop reads from wherever the cursor stands until Eof; only the DataSet overload rewinds
  // first.
  for (; !rows.Eof(); rows.Next()) {
    xml += "\t<z:row";
    for (size_t i = 0; i < fields.size(); ++i) {
      const Variant& value = rows.Value(i);
      if (value.IsNull()) {
        continue;  // a missing attribute is how the format writes NULL
      }
      xml += ' ';
      xml += names[i];
      xml += "='";
      // The attribute uses the positional name from `names`, matching the schema, rather than the
      // raw column name.
      AppendXmlEscaped(xml, ValueText(fields[i].type, value), true);
      xml += '\'';
    }
    xml += "/>\n";
  }
  xml += "</rs:data>\n</xml>\n";
  // The document is built in UTF-8 and converted once at the end; the test expects "ñ" as the
  // single byte F1.
  return Utf8ToCp1252(xml);
}

std::string RecordsetToXml(DataSet& data) {
  // The dataset is rewound so every row is written; afterwards it stands at Eof.
  data.First();
  return RecordsetToXml(static_cast<RowCursor&>(data));
}

}  // namespace mg

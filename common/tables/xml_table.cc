// The XML table: writer (DataSetToXml, RowsToXml) and reader (XmlToDataSet).
#include <charconv>
#include <cmath>
#include <limits>
#include <pugixml.hpp>
#include <stdexcept>

#include "common/encoding.h"
#include "common/log_sink.h"
#include "common/tables/serialization.h"
#include "common/tables/value_text.h"
#include "common/text.h"

namespace mg {

using namespace wire_internal;

namespace wire_internal {

// Works byte by byte, so the bytes of UTF-8 multibyte sequences, all at or above 0x80, pass
// through unchanged; only ASCII markup characters and control characters are rewritten.
void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Quotes need escaping only inside a quoted attribute; in element content they are written
      // as they are.
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\'':
        out += attribute ? "&apos;" : "'";
        break;
      // CR always goes as a reference because XML parsers turn a literal CR or CRLF into LF, so a
      // written "\r\n" would read back as "\n"; the round-trip test depends on this.
      case '\r':
        out += "&#13;";
        break;
      // Parsers turn a literal TAB or LF inside an attribute value into a space, so there they go
      // as references; element content keeps them literally.
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      // Any other byte below 0x20 is dropped; DEL and all bytes from 0x80 up are kept.
      default:
        if (c >= 0x20) {
          out += ch;
        }
    }
  }
}

}  // namespace wire_internal

namespace {

// Raised while reading an XML table; its text is what the operator sees after "Error: ".
class XmlTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// NULL numbers are written as "0" so they read back as 0.0; other NULLs become empty text, which
// the reader turns into NULL, or into empty text for strings. Because the result is trimmed,
// leading and trailing spaces of text values are lost.
std::string XmlValueText(ColumnKind kind, const Variant& value) {
  if (value.IsNull()) {
    return kind == ColumnKind::kNumber ? "0" : "";
  }
  std::string text;
  switch (kind) {
    case ColumnKind::kInteger:
      AppendInteger(text, value);
      break;
    case ColumnKind::kBoolean:
      text = value.ToBool() ? "True" : "False";
      break;
    case ColumnKind::kNumber:
      text = NumberText(value);
      break;
    case ColumnKind::kDate:
      AppendLocalDate(text, DateTimeOf(value));
      break;
    case ColumnKind::kTime:
      AppendLocalTime(text, DateTimeOf(value));
      break;
    // Date, one space, then time, giving "dd/mm/yyyy HH:nn:ss", a form that ReadDateTime parses
    // back.
    case ColumnKind::kDateTime:
      AppendLocalDate(text, DateTimeOf(value));
      text += ' ';
      AppendLocalTime(text, DateTimeOf(value));
      break;
    case ColumnKind::kBlob: {
      // A blob's text form is its bytes, which the Windows-1252 text carries one per character.
      const Bytes* bytes = value.AsBlobPtr();
      // Converting to UTF-8 here lets the final Utf8ToCp1252 in BuildXmlTable write each byte back
      // as itself. A blob variant without bytes goes as its plain text.
      text = bytes != nullptr ? Cp1252ToUtf8(std::string_view(
                                    reinterpret_cast<const char*>(bytes->data()), bytes->size()))
                              : value.ToText();
      break;
    }
    case ColumnKind::kText:
    case ColumnKind::kOther:
      text = value.ToText();
      break;
  }
  return Trim(text);
}

// Writes <name>text</name>, with the text escaped as element content.
void AppendElement(std::string& out, const char* name, std::string_view text) {
  out += '<';
  out += name;
  out += '>';
  AppendXmlEscaped(out, text, false);
  out += "</";
  out += name;
  out += '>';
}

}  // namespace

// Rows go into a separate buffer first because the header must carry rowcount, which is known only
// after the cursor reaches Eof; the cursor is left there. The declaration names no encoding, and
// the whole document is converted to Windows-1252 at the end.
std::string wire_internal::BuildXmlTable(RowCursor& rows) {
  const Fields& fields = rows.fields();
  std::vector<ColumnKind> kinds;
  for (const FieldDef& def : fields.defs()) {
    kinds.push_back(KindOf(def.type));
  }
  std::string data;
  size_t count = 0;
  // count rises together with Next, so after the loop it equals the number of rows written.
  for (; !rows.Eof(); rows.Next(), ++count) {
    data += "<row>";
    for (size_t i = 0; i < kinds.size(); ++i) {
      data += "<col>";
      AppendElement(data, "value", XmlValueText(kinds[i], rows.Value(i)));
      data += "</col>";
    }
    data += "</row>\n";
  }
  std::string xml = "<?xml version=\"1.0\"?>\n<server_data><header><param>";
  AppendElement(xml, "colcount", std::to_string(fields.size()));
  AppendElement(xml, "rowcount", std::to_string(count));
  xml += "</param></header>\n<defcol>";
  for (const FieldDef& def : fields.defs()) {
    xml += "<col>";
    // Titles are trimmed; the type goes as the code from XmlTypeCode, which the reader maps back
    // with XmlTypeToField.
    AppendElement(xml, "title", Trim(def.name));
    AppendElement(xml, "type", XmlTypeCode(def.type));
    xml += "</col>";
  }
  xml += "</defcol>\n<data_row>\n";
  xml += data;
  xml += "</data_row></server_data>\n";
  return Utf8ToCp1252(xml);
}

// Any exception from the cursor or from conversion yields an empty string. A table that succeeds
// always contains the declaration and header, so an empty result marks failure.
std::string RowsToXml(RowCursor& rows) {
  try {
    return BuildXmlTable(rows);
  } catch (const std::exception&) {
    return {};
  }
}

// Rewinds first so the whole table is written whatever the cursor's position was; the data set is
// left at Eof.
std::string DataSetToXml(DataSet& data) {
  data.First();
  return RowsToXml(data);
}

// Reads a number rounded to four decimals, with unreadable text giving 0. Commas become points, so
// "2,5" reads as 2.5.
double ReadXmlNumber(std::string_view raw) {
  std::string text = Trim(raw);
  for (char& c : text) {
    if (c == ',') {
      c = '.';
    }
  }
  // Plain decimal texts round exactly on their written digits, so a written tie such as
  // 0.12345 goes to the even neighbour as intended rather than as its binary neighbour falls.
  if (const std::optional<Decimal> exact = Decimal::Parse(text)) {
    return exact->ToDouble();
  }
  // Fallback for exponent forms and other texts that Decimal::Parse rejects. std::from_chars does
  // not accept a leading '+', so it is stripped first ("+3.5" reads 3.5).
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Trailing characters ("1.2.3"), non-numbers ("abc") and infinities or NaN ("inf") all give 0.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
    return 0;
  }
  // Example: "1.23456E-2" parses as 0.0123456, scales to 123.456, rounds to 123 and returns
  // 0.0123; "1E-5" scales to 0.1 and rounds to 0.
  const double scaled = value * 10000;
  if (std::fabs(scaled) >= 9007199254740992.0) {  // 2^53: no digits left below the fourth place
    return value;
  }
  // In the default rounding mode nearbyint sends ties to the even neighbour, as the decimal path
  // does.
  return std::nearbyint(scaled) / 10000;
}

namespace {

// find_node searches all descendants depth-first, so <colcount> may sit in <param> or directly in
// <header>. A missing node, text that is not all digits, or a negative count gives 0, which then
// asks for no columns or rows.
int64_t ReadCount(const pugi::xml_node& under, const char* name) {
  const pugi::xml_node node = under.find_node(
      [name](const pugi::xml_node& n) { return std::string_view(n.name()) == name; });
  const std::string text = Trim(node.text().get());
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
    return 0;
  }
  return value;
}

// The first `count` element children of `node`, or an error naming what is missing.
std::vector<pugi::xml_node> Children(const pugi::xml_node& node, int64_t count, const char* what) {
  std::vector<pugi::xml_node> children;
  // Only element children count, so whitespace text between elements, such as CRLF from devices,
  // is skipped. The loop stops once count are found, so further children are ignored.
  for (pugi::xml_node child = node.first_child();
       child && static_cast<int64_t>(children.size()) < count; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) {
      children.push_back(child);
    }
  }
  if (static_cast<int64_t>(children.size()) < count) {
    // Shown to the operator; for example rowcount 3 with two <row> elements gives "La tabla XML
    // anuncia 3 filas y trae 2".
    throw XmlTableError("La tabla XML anuncia " + std::to_string(count) + " " + what + " y trae " +
                        std::to_string(children.size()));
  }
  return children;
}

std::string ValueError(std::string_view text, const char* what) {
  return "'" + std::string(text) + "' no es " + what;
}

// Range depends on the column type: kSmallInt -32768..32767, kWord 0..65535, kInteger the signed
// 32-bit range; any other type only has to fit int64_t.
Variant ReadInteger(const std::string& text, FieldType type) {
  int64_t value = 0;
  const std::string trimmed = Trim(text);
  std::string_view digits = trimmed;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
  }
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  const bool in_range = type == FieldType::kSmallInt ? value >= -32768 && value <= 32767
                        : type == FieldType::kWord   ? value >= 0 && value <= 65535
                        : type == FieldType::kInteger
                            ? value >= std::numeric_limits<int32_t>::min() &&
                                  value <= std::numeric_limits<int32_t>::max()
                            : true;
  // Rejects a bare "+" (empty digits), trailing characters such as "12a", int64 overflow and
  // values outside the type's range. When parsing fails, value stays 0, so in_range alone cannot
  // decide.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || !in_range) {
    throw XmlTableError(ValueError(text, "un valor entero válido"));
  }
  return Variant(value);
}

// Case-insensitive: "1", "-1" or any non-empty prefix of "true" ("t", "tru") give true; "0" or any
// prefix of "false" ("f") give false; anything else is an error.
Variant ReadBoolean(const std::string& text) {
  const std::string lower = LowerAscii(Trim(text));
  if (lower == "1" || lower == "-1" ||
      (!lower.empty() && std::string_view("true").starts_with(lower))) {
    return Variant(true);
  }
  if (lower == "0" || (!lower.empty() && std::string_view("false").starts_with(lower))) {
    return Variant(false);
  }
  throw XmlTableError(ValueError(text, "un valor lógico válido"));
}

Variant ReadDateTime(const std::string& text, FieldType type) {
  const std::string trimmed = Trim(text);
  std::optional<DateTime> value = DateTime::Parse(trimmed);
  // A time alone such as "14:07" does not parse by itself, so a date is put in front of it; only
  // the time of day is kept below.
  if (!value && type == FieldType::kTime) {
    value = DateTime::Parse("18991230 " + trimmed);  // a time of day alone
  }
  if (!value) {
    throw XmlTableError(
        ValueError(text, type == FieldType::kTime ? "una hora válida" : "una fecha válida"));
  }
  // Date columns drop the time part; datetime columns keep the whole value.
  if (type == FieldType::kDate) {
    return Variant(value->DateOnly());
  }
  if (type == FieldType::kTime) {
    // Keeps only the milliseconds since the start of the parsed day.
    return Variant(DateTime::FromMs(value->ms() - value->DateOnly().ms()));
  }
  return Variant(*value);
}

// Strings keep their text untrimmed, and empty text stays an empty string, never NULL. Floats go
// through ReadXmlNumber, so blank reads 0.0. Every other type reads blank as NULL, and the default
// branch reads any remaining type as an integer.
Variant ReadValue(const std::string& text, FieldType type) {
  if (type == FieldType::kString) {
    return Variant(text);
  }
  if (type == FieldType::kFloat) {
    return Variant(ReadXmlNumber(text));
  }
  if (Trim(text).empty()) {
    return Variant();
  }
  switch (type) {
    case FieldType::kBoolean:
      return ReadBoolean(text);
    case FieldType::kDate:
    case FieldType::kTime:
    case FieldType::kDateTime:
      return ReadDateTime(text, type);
    default:
      return ReadInteger(text, type);
  }
}

// The header, defcol and data_row parts are taken by position, as the first three element children
// of the root, whatever their names. The text is trimmed and converted from Windows-1252 to UTF-8
// to match the writer, and pugixml is told UTF-8 because the declaration names no encoding.
DataSet ReadXmlTable(std::string_view xml, const std::vector<std::string>& extra_text,
                     const std::vector<std::string>& extra_float) {
  const std::string utf8 = Cp1252ToUtf8(Trim(xml));
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    throw XmlTableError("El texto no es un XML válido (posición " + std::to_string(parsed.offset) +
                        ")");
  }
  const std::vector<pugi::xml_node> parts = Children(doc.document_element(), 3, "partes");
  const int64_t column_count = ReadCount(parts[0], "colcount");
  const int64_t row_count = ReadCount(parts[0], "rowcount");

  Fields fields;
  // Only the first colcount <col> elements are read; the type text is mapped by XmlTypeToField.
  for (const pugi::xml_node& col : Children(parts[1], column_count, "columnas")) {
    const FieldType type = XmlTypeToField(col.child("type").text().get());
    std::string title = Trim(col.child("title").text().get());
    // A column title is a name: a control character in it could not be written back into the
    // table text (posting logs are reopened from it), so such a table is refused when read.
    for (char c : title) {
      if (static_cast<unsigned char>(c) < 32)
        throw XmlTableError("Nombre de columna con caracteres de control");
    }
    // Every string column read gets size 255, whatever width it was written with.
    fields.Add({std::move(title), type, type == FieldType::kString ? 255 : 0, ""});
  }
  // Extra columns are appended after the read ones, so positions of read columns still match value
  // positions. The XML never fills them.
  for (const std::string& name : extra_text) {
    fields.Add({name, FieldType::kString, 255, ""});
  }
  for (const std::string& name : extra_float) {
    fields.Add({name, FieldType::kFloat, 0, ""});
  }

  DataSet data(fields);
  for (const pugi::xml_node& row : Children(parts[2], row_count, "filas")) {
    // Sized for all fields, so the extra columns keep default (NULL) values.
    std::vector<Variant> values(fields.size());
    const std::vector<pugi::xml_node> cols = Children(row, column_count, "valores en una fila");
    for (size_t i = 0; i < cols.size(); ++i) {
      const pugi::xml_node value = cols[i].child("value");
      if (!value) {
        // The row number is 1-based, counted from the rows stored so far.
        throw XmlTableError("Falta el elemento value en la fila " +
                            std::to_string(data.StoredRowCount() + 1));
      }
      values[i] = ReadValue(value.text().get(), fields[i].type);
    }
    data.AppendRow(std::move(values));
  }
  // Leaves the cursor on the first row, so callers start reading at RecNo 1.
  data.First();
  return data;
}

}  // namespace

// On any failure the operator sees "Error: " followed by the message, and nullopt is returned;
// each failed call raises exactly one message.
std::optional<DataSet> XmlToDataSet(std::string_view xml,
                                    const std::vector<std::string>& extra_text,
                                    const std::vector<std::string>& extra_float) {
  try {
    return ReadXmlTable(xml, extra_text, extra_float);
  } catch (const std::exception& e) {
    ShowMessage(MessageKind::kError, std::string("Error: ") + e.what());
    return std::nullopt;
  }
}

// Reads without extra columns and shows no message. The error text goes to *error only when a
// pointer is given.
std::optional<DataSet> TryXmlToDataSet(std::string_view xml, std::string* error) {
  try {
    return ReadXmlTable(xml, {}, {});
  } catch (const std::exception& e) {
    if (error)
      *error = e.what();
    return std::nullopt;
  }
}

}  // namespace mg

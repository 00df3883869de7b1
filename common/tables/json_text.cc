/*
 * Writes JSON text. AppendJsonString quotes and escapes one string. JsonWriter builds a document
 * through chained calls, keeping a stack with one flag per open object or array that tells whether
 * it already holds a value, so commas fall between members. Key marks that the next value follows
 * its colon directly. Calls must nest properly: each End pops the flag its Begin pushed.
 */
#include "common/tables/json_text.h"

namespace mg {

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  // The start of the current run of unchanged bytes, which is copied in one append rather than
  // byte by byte.
  size_t plain_from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char* escape = nullptr;
    switch (c) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      // "\/" is a valid JSON escape, so "/" is written that way too.
      case '/':
        escape = "\\/";
        break;
      case '\b':
        escape = "\\b";
        break;
      case '\t':
        escape = "\\t";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\f':
        escape = "\\f";
        break;
      case '\r':
        escape = "\\r";
        break;
      default:
        // Printable bytes, including bytes of 0x80 and above such as UTF-8 sequences, pass
        // unchanged; other control bytes fall through with no short escape.
        if (c >= 0x20) {
          continue;
        }
    }
    // The unchanged run before the byte being escaped is flushed first.
    out.append(text.data() + plain_from, i - plain_from);
    plain_from = i + 1;
    if (escape != nullptr) {
      out += escape;
    } else {
      const char unicode[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(unicode, sizeof unicode);
    }
  }
  out.append(text.data() + plain_from, text.size() - plain_from);
  out += '"';
}

void JsonWriter::BeforeValue() {
  // The value right after a key takes no comma, because the key already did.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // A value at the top level has no enclosing container, so no comma is added.
  if (!has_value_.empty()) {
    if (has_value_.back()) {
      text_ += ',';
    }
    // Key also passes through here, so inside an object the comma lands before each key after the
    // first.
    has_value_.back() = true;
  }
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  text_ += '{';
  has_value_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  text_ += '}';
  has_value_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  text_ += '[';
  has_value_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  text_ += ']';
  has_value_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  BeforeValue();
  AppendJsonString(text_, key);
  text_ += ':';
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
  BeforeValue();
  AppendJsonString(text_, value);
  return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  text_ += json;
  return *this;
}

// Clear also empties the stack and the key flag, so the writer can start a fresh document.
std::string JsonWriter::Take() {
  std::string text = std::move(text_);
  Clear();
  return text;
}

void JsonWriter::Clear() {
  text_.clear();
  has_value_.clear();
  after_key_ = false;
}

}  // namespace mg

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

// Appends `text` as a quoted JSON string with the wire's escapes: \" \\ \/ \b \t \n \f \r, every
// other byte below 32 as \u00XX with upper-case hex, and every other byte (UTF-8 included) as it
// is. Never allocates beyond the growth of `out`.
void AppendJsonString(std::string& out, std::string_view text);

// A compact JSON writer (no blanks or line breaks between tokens) that places the commas itself.
// Every answer the server writes goes through it or AppendJsonString. The text is built in a
// buffer the writer owns; Clear() keeps its capacity for the next text. Misuse (a value where a
// key is due, unbalanced ends) is a programming error and is not checked at run time.
// Not thread-safe.
//
//   JsonWriter w;
//   w.BeginObject().Member("comando", "FIND_SERVER_OK").Member("port", "7070").EndObject();
//   w.text() == R"({"comando":"FIND_SERVER_OK","port":"7070"})"
class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The key of the next member of the open object.
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view value);
  JsonWriter& Int(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // A value that is already JSON text (a nested answer built elsewhere), copied unchanged.
  JsonWriter& Raw(std::string_view json);
  // Key and string value in one call.
  JsonWriter& Member(std::string_view key, std::string_view value) {
    return Key(key).String(value);
  }

  const std::string& text() const { return text_; }
  std::string Take();
  void Clear();

 private:
  void BeforeValue();

  std::string text_;
  // One entry per open object or array: whether it already holds a value.
  std::vector<bool> has_value_;
  bool after_key_ = false;
};

}  // namespace mg

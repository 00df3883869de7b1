#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

class JsonObject;

// One member value of the server data object: a JSON string, a JSON number (always a whole
// number here) or an array of objects.
struct JsonValue {
  enum class Kind { kString, kNumber, kArray };

  static JsonValue String(std::string text);
  static JsonValue Number(int64_t number);
  static JsonValue Array();

  Kind kind = Kind::kString;
  std::string text;               // kString
  int64_t number = 0;             // kNumber
  std::vector<JsonObject> items;  // kArray

  bool operator==(const JsonValue& other) const;
};

// A JSON object whose members keep the order in which they were added. Built member by member,
// with AddIfMissing for defaults that only fill what an earlier step left out; written compactly
// with the wire's JSON rules (common/tables/json_text.h). Lookups are linear: the objects built
// here hold a few dozen members. Not thread-safe; a value type.
class JsonObject {
 public:
  struct Member {
    std::string name;
    JsonValue value;
    bool operator==(const Member& other) const = default;
  };

  // Appends a member, or replaces the value of the member of that name in its place.
  JsonObject& Set(std::string_view name, JsonValue value);
  JsonObject& Set(std::string_view name, std::string text) {
    return Set(name, JsonValue::String(std::move(text)));
  }
  JsonObject& Set(std::string_view name, const char* text) {
    return Set(name, JsonValue::String(text));
  }
  JsonObject& Set(std::string_view name, int64_t number) {
    return Set(name, JsonValue::Number(number));
  }
  JsonObject& Set(std::string_view name, int number) {
    return Set(name, JsonValue::Number(number));
  }
  // Appends the member only when no member of that name exists. Returns whether it was added.
  bool AddIfMissing(std::string_view name, JsonValue value);

  // The member's value; nullptr when there is no such member.
  const JsonValue* Find(std::string_view name) const;
  JsonValue* Find(std::string_view name);
  bool Has(std::string_view name) const { return Find(name) != nullptr; }

  // The member as text: a string as it is, a number in decimal; empty when absent or an array.
  std::string Text(std::string_view name) const;
  // The member as a whole number: a number as it is, a string read as a decimal integer (after
  // trimming); `fallback` when absent, an array or a string that is no integer.
  int64_t Number(std::string_view name, int64_t fallback = 0) const;

  const std::vector<Member>& members() const { return members_; }
  size_t size() const { return members_.size(); }

  // The compact JSON text: {"a":"x","b":1,"c":[{...}]}.
  std::string ToJson() const;
  // Appends the compact JSON text to `out`.
  void AppendJson(std::string& out) const;

  bool operator==(const JsonObject& other) const = default;

 private:
  std::vector<Member> members_;
};

// Reads a decimal integer (optional sign, digits only, blanks around ignored); nullopt otherwise.
std::optional<int64_t> ParseWholeNumber(std::string_view text);

}  // namespace mg

/*
 * Holds and writes the small JSON objects the server builds. JsonValue is a tagged value whose
 * kind decides which of text, number or items counts. JsonObject keeps its members in a vector in
 * insertion order. Set and AddIfMissing both go through the linear Find, so a name appears at most
 * once when it is added only through them. AppendJson writes the members in vector order and
 * recurses through AppendValue into array items, leaving string escaping to AppendJsonString. Text
 * and Number read a member back, converting between string and number through ParseWholeNumber.
 */
#include "server/data/json_object.h"

#include <charconv>

#include "common/tables/json_text.h"
#include "common/text.h"

namespace mg {

JsonValue JsonValue::String(std::string text) {
  JsonValue v;
  v.kind = Kind::kString;
  v.text = std::move(text);
  return v;
}

JsonValue JsonValue::Number(int64_t number) {
  JsonValue v;
  v.kind = Kind::kNumber;
  v.number = number;
  return v;
}

JsonValue JsonValue::Array() {
  JsonValue v;
  v.kind = Kind::kArray;
  return v;
}

// Only the field that matches the kind is compared, so two strings with different leftover number
// fields are still equal.
bool JsonValue::operator==(const JsonValue& other) const {
  if (kind != other.kind)
    return false;
  switch (kind) {
    case Kind::kString:
      return text == other.text;
    case Kind::kNumber:
      return number == other.number;
    case Kind::kArray:
      return items == other.items;
  }
  // Reached only for a kind outside the three enumerators.
  return false;
}

// Replacing through Find keeps the member's original position, and only a new name goes to the
// end, so the first Set of a name fixes where it is written.
JsonObject& JsonObject::Set(std::string_view name, JsonValue value) {
  if (JsonValue* existing = Find(name)) {
    *existing = std::move(value);
  } else {
    members_.push_back(Member{std::string(name), std::move(value)});
  }
  return *this;
}

// Unlike Set, this leaves an existing member untouched, both its value and its place.
bool JsonObject::AddIfMissing(std::string_view name, JsonValue value) {
  if (Has(name))
    return false;
  members_.push_back(Member{std::string(name), std::move(value)});
  return true;
}

const JsonValue* JsonObject::Find(std::string_view name) const {
  for (const Member& m : members_) {
    if (m.name == name)
      return &m.value;
  }
  return nullptr;
}

JsonValue* JsonObject::Find(std::string_view name) {
  for (Member& m : members_) {
    if (m.name == name)
      return &m.value;
  }
  return nullptr;
}

std::string JsonObject::Text(std::string_view name) const {
  const JsonValue* v = Find(name);
  if (v == nullptr)
    return {};
  // A string comes back untrimmed; a number is written by std::to_string, so -7 gives "-7".
  if (v->kind == JsonValue::Kind::kString)
    return v->text;
  if (v->kind == JsonValue::Kind::kNumber)
    return std::to_string(v->number);
  return {};
}

int64_t JsonObject::Number(std::string_view name, int64_t fallback) const {
  const JsonValue* v = Find(name);
  if (v == nullptr)
    return fallback;
  if (v->kind == JsonValue::Kind::kNumber)
    return v->number;
  if (v->kind == JsonValue::Kind::kString)
    return ParseWholeNumber(v->text).value_or(fallback);
  return fallback;
}

namespace {

// Writes one value: strings with the wire escaping, numbers in decimal, arrays as comma-separated
// objects with no spaces.
void AppendValue(std::string& out, const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::kString:
      AppendJsonString(out, v.text);
      break;
    case JsonValue::Kind::kNumber:
      out += std::to_string(v.number);
      break;
    case JsonValue::Kind::kArray: {
      out += '[';
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0)
          out += ',';
        // Each array item is a JsonObject, so nesting recurses through AppendJson into the same
        // buffer.
        v.items[i].AppendJson(out);
      }
      out += ']';
      break;
    }
  }
}

}  // namespace

// An object with no members writes "{}"; appending into `out` lets nested objects share one
// string.
void JsonObject::AppendJson(std::string& out) const {
  out += '{';
  for (size_t i = 0; i < members_.size(); ++i) {
    if (i > 0)
      out += ',';
    AppendJsonString(out, members_[i].name);
    out += ':';
    AppendValue(out, members_[i].value);
  }
  out += '}';
}

std::string JsonObject::ToJson() const {
  std::string out;
  AppendJson(out);
  return out;
}

// Trims the text, drops one leading '+' and lets std::from_chars parse the rest, which still takes
// a leading '-'.
std::optional<int64_t> ParseWholeNumber(std::string_view text) {
  std::string trimmed = Trim(text);
  std::string_view digits = trimmed;
  if (!digits.empty() && digits.front() == '+')
    digits.remove_prefix(1);
  // Blank text or a lone "+" gives nullopt.
  if (digits.empty())
    return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Text from_chars cannot start on, a value outside int64_t (errc::result_out_of_range) and
  // trailing characters all give nullopt: "+42" gives 42, "42 kg" gives nullopt.
  if (ec != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return value;
}

}  // namespace mg

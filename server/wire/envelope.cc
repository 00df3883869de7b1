/*
 * Turns a device's one-line JSON request into an Envelope, and cuts lines out of arriving bytes.
 * ParseEnvelope checks the size, parses with exceptions off, and copies each member through
 * MemberText. It fails the request unless VersionInterna finds a fourth version piece. LineReader
 * is a small state machine: Feed collects bytes until LF, and TakeLine hands out the line and
 * returns the reader to reading.
 */
#include "server/wire/envelope.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

namespace mg {

namespace {

// Strips every byte at or below space (blanks, tabs, CR and other control bytes) from both ends.
std::string_view TrimControl(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') {
    s.remove_prefix(1);
  }
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') {
    s.remove_suffix(1);
  }
  return s;
}

// A decimal integer with an optional sign; anything else (or out of range) reads as 0.
int DecimalOrZero(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // s.empty() also catches "+" alone. Examples: "-7" gives -7, "12a" gives 0, and "99999999999"
  // overflows int and gives 0.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) {
    return 0;
  }
  return value;
}

// Numbers and booleans come back as their JSON text (7 gives "7", true gives "true"); null,
// objects and arrays give empty text. present is true whenever the key exists, even when its value
// is null.
std::string MemberText(const nlohmann::json& object, const char* name, bool* present = nullptr) {
  const auto it = object.find(name);
  if (present != nullptr) {
    *present = it != object.end();
  }
  if (it == object.end() || it->is_null()) {
    return {};
  }
  if (it->is_string()) {
    return it->get<std::string>();
  }
  if (it->is_primitive()) {
    return it->dump();
  }
  return {};
}

}  // namespace

std::optional<int> VersionInterna(std::string_view version) {
  std::string dotted;
  dotted.reserve(version.size());
  for (char c : version) {
    if (c == '[' || c == ']') {
      continue;
    }
    dotted += c == ' ' ? '.' : c;
  }
  std::vector<std::string_view> pieces;
  std::string_view rest = dotted;
  for (;;) {
    const size_t dot = rest.find('.');
    pieces.push_back(TrimControl(rest.substr(0, dot)));
    if (dot == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(dot + 1);
  }
  if (dotted.empty() || pieces.size() < 4) {
    return std::nullopt;
  }
  return DecimalOrZero(pieces[3]);
}

std::optional<Envelope> ParseEnvelope(std::string_view line) {
  if (line.size() > kMaxRequestLine) {
    return std::nullopt;
  }
  const nlohmann::json object = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) {
    return std::nullopt;
  }
  Envelope envelope;
  envelope.comando = MemberText(object, "comando");
  envelope.usuario = MemberText(object, "usuario");
  envelope.sistema = MemberText(object, "sistema");
  envelope.version = MemberText(object, "version");
  envelope.datos = MemberText(object, "datos");
  envelope.device_id = MemberText(object, "device_id", &envelope.has_device_id);
  const std::optional<int> interna = VersionInterna(envelope.version);
  if (!interna) {
    return std::nullopt;
  }
  envelope.version_interna = *interna;
  return envelope;
}

size_t LineReader::Feed(std::string_view data) {
  size_t used = 0;
  while (used < data.size() && state_ == State::kReading) {
    const char c = data[used++];
    if (c == '\n') {
      if (!line_.empty() && line_.back() == '\r') {
        line_.pop_back();
      }
      // The limit is checked once the CR is removed. With max_line 8, "12345678\r\n" leaves 8
      // bytes and is done, while a 9-byte line fails.
      state_ = line_.size() > max_line_ ? State::kFailed : State::kDone;
    } else if (line_.size() > max_line_) {
      state_ = State::kFailed;
      line_.clear();
    } else {
      line_ += c;
    }
  }
  return used;
}

std::string LineReader::TakeLine() {
  std::string line = std::move(line_);
  line_.clear();
  state_ = State::kReading;
  return line;
}

}  // namespace mg

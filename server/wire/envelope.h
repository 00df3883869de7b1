#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mg {

// Longest request line accepted (bytes before the LF).
inline constexpr size_t kMaxRequestLine = 16384;

// The request envelope: the JSON object a device sends as one line naming a command. Every member
// is text in UTF-8 (the program's internal encoding); a member the device left out is empty.
struct Envelope {
  std::string comando;      // command name, compared case-sensitively
  std::string usuario;      // seller code of the device's user
  std::string sistema;      // the device application's name; logged only
  std::string version;      // application version, e.g. "2.5.1 [40]"
  std::string datos;        // the command's argument (SQL, endpoint path, or older devices' id)
  std::string device_id;    // key of the registered devices table
  int version_interna = 0;  // the fourth number of `version` (see VersionInterna)

  // Whether the device sent a `device_id` member at all (activity marks need it).
  bool has_device_id = false;
};

// The internal version: every "[" and "]" removed, every blank turned into ".", split on "."
// with pieces trimmed, and the fourth piece read as a decimal integer ("2.5.1 [40]" gives 40).
// A fourth piece that is not a number reads as 0; fewer than four pieces give nullopt.
std::optional<int> VersionInterna(std::string_view version);

// Parses one request line (the LF already removed; a trailing CR is tolerated). Members are read
// as JSON strings; a number or boolean member reads as its JSON text, null as empty text. Returns
// nullopt when the line is longer than kMaxRequestLine, is not a JSON object (invalid UTF-8
// included), or its `version` has fewer than four pieces: the request then fails without answer.
// Thread-safe.
std::optional<Envelope> ParseEnvelope(std::string_view line);

// Incremental reader of request lines, free of any socket: bytes are fed as they arrive and a
// line is complete at LF. A line longer than `max_line` bytes fails without buffering the rest.
// Not thread-safe; one per connection.
class LineReader {
 public:
  enum class State { kReading, kDone, kFailed };

  explicit LineReader(size_t max_line = kMaxRequestLine) : max_line_(max_line) {}

  // Consumes bytes up to and including the LF and returns how many it used; nothing once done or
  // failed. The line excludes the LF and a CR right before it.
  size_t Feed(std::string_view data);

  State state() const { return state_; }
  bool done() const { return state_ == State::kDone; }
  bool failed() const { return state_ == State::kFailed; }
  // The line once done; the reader then starts over.
  std::string TakeLine();

 private:
  size_t max_line_;
  State state_ = State::kReading;
  std::string line_;
};

}  // namespace mg

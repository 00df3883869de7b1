#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

// Line layout of encoded base64 text.
enum class Base64Lines {
  // One unbroken line (encrypted texts, registration keys).
  kNone,
  // Lines of 76 characters separated by CR LF; a CR LF also follows the last line when it holds
  // exactly 76 characters (the blob text of the table formats and ArchivoEnTexto).
  kCrLf76,
};

// Encodes bytes as base64 with the "+" and "/" alphabet and "=" padding. Empty input gives empty
// text. Pure function, thread-safe.
std::string Base64Encode(std::string_view data, Base64Lines lines = Base64Lines::kNone);
std::string Base64Encode(const std::vector<uint8_t>& data, Base64Lines lines = Base64Lines::kNone);

// Decodes base64 text. CR, LF, blanks and tabs anywhere are skipped (so both line layouts read
// back); the remaining characters must be of the alphabet, a multiple of four, with "=" only as the
// last one or two. Anything else gives nullopt. Empty text gives an empty result. Thread-safe.
std::optional<std::string> Base64Decode(std::string_view text);
std::optional<std::vector<uint8_t>> Base64DecodeBytes(std::string_view text);

}  // namespace mg

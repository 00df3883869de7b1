/*
 * Encodes bytes to standard base64 with '=' padding, optionally wrapped into 76-character CRLF
 * lines, and decodes it back into a string or a byte vector. Decoding first strips CR, LF, space
 * and tab, then validates length and characters against a reverse table built at compile time,
 * returning nullopt on malformed input.
 */
#include "common/base64.h"

#include <array>

namespace mg {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Wrapped output has at most 76 characters per line before its CR LF.
constexpr size_t kLineLength = 76;

// Value of each alphabet character; -1 for the rest.
constexpr std::array<int8_t, 256> MakeReverse() {
  // Every byte starts invalid; only the 64 alphabet characters get their index, so '=' maps to -1.
  std::array<int8_t, 256> table{};
  for (auto& v : table)
    v = -1;
  for (int i = 0; i < 64; ++i)
    table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kReverse = MakeReverse();

std::string EncodeRaw(const uint8_t* data, size_t size) {
  std::string out;
  // Four characters per started group of three bytes: 4 bytes reserve 8.
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Packs three bytes into 24 bits, read out below as four 6-bit alphabet indices.
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte gives two characters plus "==": 0x4D gives indices 19 and 16, "TQ==". Two
  // leftover bytes give three characters plus "=".
  size_t rest = size - i;
  if (rest > 0) {
    uint32_t v = uint32_t{data[i]} << 16;
    if (rest == 2)
      v |= uint32_t{data[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string BreakLines(const std::string& flat) {
  std::string out;
  // Room for a CR LF after every full 76-character line.
  out.reserve(flat.size() + flat.size() / kLineLength * 2 + 2);
  // 152 characters give two lines each ending CR LF; 160 give the same plus 8 unterminated
  // characters.
  for (size_t pos = 0; pos < flat.size(); pos += kLineLength) {
    out.append(flat, pos, kLineLength);
    // A full line always ends in CR LF, the last one included; a shorter last line does not.
    if (flat.size() - pos >= kLineLength)
      out += "\r\n";
  }
  return out;
}

std::string Encode(const uint8_t* data, size_t size, Base64Lines lines) {
  std::string flat = EncodeRaw(data, size);
  return lines == Base64Lines::kCrLf76 ? BreakLines(flat) : flat;
}

template <typename Out>
std::optional<Out> Decode(std::string_view text) {
  // Whitespace and line breaks are removed first, so wrapped output decodes the same as flat
  // output.
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
      clean += c;
  }
  // The check runs after stripping; empty text passes and decodes to an empty result.
  if (clean.size() % 4 != 0)
    return std::nullopt;
  size_t pad = 0;
  // At most two trailing '=' count as padding; a third one is decoded like any character and fails
  // as invalid.
  while (pad < 2 && pad < clean.size() && clean[clean.size() - 1 - pad] == '=')
    ++pad;
  Out out;
  out.reserve(clean.size() / 4 * 3);
  uint32_t acc = 0;
  // A '=' or any non-alphabet character before the padding makes kReverse give -1 and fails the
  // whole decode.
  for (size_t i = 0; i < clean.size() - pad; ++i) {
    int8_t v = kReverse[static_cast<uint8_t>(clean[i])];
    if (v < 0)
      return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    // Each complete group of four characters yields three bytes and clears the accumulator.
    if (i % 4 == 3) {
      out.push_back(static_cast<typename Out::value_type>((acc >> 16) & 0xFF));
      out.push_back(static_cast<typename Out::value_type>((acc >> 8) & 0xFF));
      out.push_back(static_cast<typename Out::value_type>(acc & 0xFF));
      acc = 0;
    }
  }
  // With one pad, three characters leave 18 bits whose top 16 are two bytes. With two pads, 12
  // bits hold one byte: "TQ" gives 19·64+16 = 1232, and 1232 >> 4 = 0x4D.
  if (pad == 1) {
    out.push_back(static_cast<typename Out::value_type>((acc >> 10) & 0xFF));
    out.push_back(static_cast<typename Out::value_type>((acc >> 2) & 0xFF));
  } else if (pad == 2) {
    out.push_back(static_cast<typename Out::value_type>((acc >> 4) & 0xFF));
  }
  return out;
}

}  // namespace

std::string Base64Encode(std::string_view data, Base64Lines lines) {
  return Encode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), lines);
}

std::string Base64Encode(const std::vector<uint8_t>& data, Base64Lines lines) {
  return Encode(data.data(), data.size(), lines);
}

std::optional<std::string> Base64Decode(std::string_view text) { return Decode<std::string>(text); }

std::optional<std::vector<uint8_t>> Base64DecodeBytes(std::string_view text) {
  return Decode<std::vector<uint8_t>>(text);
}

}  // namespace mg

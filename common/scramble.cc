/*
 * Scrambles short texts by exclusive-or with the byte stream of a 32-bit linear congruential
 * generator, and converts between bytes and hexadecimal text. The stream restarts from the seed at
 * each call and exclusive-or is its own inverse, so the same Mezclar both scrambles and
 * unscrambles. Cifrar and Descifrar only chain it with AHex or DeHex.
 */
#include "common/scramble.h"

#include <cstdint>

namespace mg {
namespace {

constexpr uint32_t kSeed = 0x03B6E14D;
// A decimal number (it holds the digit 8): not the octal reading of its leading zero.
constexpr uint32_t kMultiplier = 17843644;

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Mezclar(std::string_view text) {
  std::string out(text);
  uint32_t s = kSeed;
  for (char& c : out) {
    // The state advances before each byte, so even the first byte uses the state after one step.
    s = s * kMultiplier + 1;  // modulo 2^32 by unsigned wrap-around
    // Only the top 8 bits of the state form the key byte; the lower bits of an LCG cycle with
    // short periods.
    c = static_cast<char>(static_cast<uint8_t>(c) ^ static_cast<uint8_t>(s >> 24));
  }
  return out;
}

std::string AHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string DeHex(std::string_view hex) {
  std::string out;
  out.reserve(hex.size() / 2 + 1);
  // Each step takes one pair; a character that is not hexadecimal ends the result with the bytes
  // decoded so far.
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]);
    if (hi < 0)
      break;
    if (i + 1 == hex.size()) {
      out += static_cast<char>(hi);  // odd final character: a one-digit number
      break;
    }
    int lo = HexDigit(hex[i + 1]);
    if (lo < 0)
      break;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string Cifrar(std::string_view text) { return AHex(Mezclar(text)); }

std::string Descifrar(std::string_view scrambled) { return Mezclar(DeHex(scrambled)); }

}  // namespace mg

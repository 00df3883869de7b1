#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mg {

// The key the device application shares for the payload cipher.
inline constexpr std::string_view kTeaKey = "8604175293860417";

// The payload cipher of the cipher frames: a 64-bit block cipher of the TEA family with its own
// round function (the device implements exactly this variant, so it must not be "corrected" to
// the published TEA). Blocks are independent: no chaining, no initialisation vector, no integrity
// check. Bytes travel in std::string; texts are the ANSI (Windows-1252) bytes the device sends:
// a deciphered XML table goes to XmlToDataSet as it is, any other deciphered text (SQL, error
// reports) becomes UTF-8 with Cp1252ToUtf8, and a text to encipher is first made Windows-1252
// with Utf8ToCp1252 (common/encoding.h).
//
// A TTea is immutable after construction: every operation is const and thread-safe.
class TTea {
 public:
  // Key bytes: the first 16 form four little-endian words k0..k3; a key shorter than 16 bytes
  // leaves all four words 0 (the device does the same).
  explicit TTea(std::string_view key = kTeaKey);

  // Enciphers `bytes`, zero-padded to a multiple of 8. Empty input gives empty output.
  std::string EncipherBytes(std::string_view bytes) const;
  // Deciphers `bytes`, zero-padded to a multiple of 8 (the output keeps the padding).
  std::string DecipherBytes(std::string_view bytes) const;
  // Deciphers a cipher frame payload and trims every leading and trailing byte of value 32 or
  // less (the zero padding and any blank or control character of the plain text).
  std::string DecipherText(std::string_view payload) const;
  // Enciphers the bytes of `text` and keeps every enciphered byte, whatever its value.
  std::string EncipherText(std::string_view text) const { return EncipherBytes(text); }

 private:
  enum class Direction { kEncipher, kDecipher };
  std::string Process(std::string_view bytes, Direction direction) const;
  void EncipherBlock(uint32_t& left, uint32_t& right) const;
  void DecipherBlock(uint32_t& left, uint32_t& right) const;

  static constexpr uint32_t kDelta = 0x9E3779B9u;
  static constexpr int kRounds = 32;
  static constexpr uint32_t kDecipherSum = 0xC6EF3720u;  // kDelta * kRounds, modulo 2^32

  std::array<uint32_t, 4> key_{};
};

}  // namespace mg

/*
 * Converts text between UTF-8 and Windows-1252, and checks that UTF-8 is well formed. DecodeOne is
 * the shared decoder: Utf8ToCp1252 walks the input with it and maps each code point through
 * ToCp1252, while IsValidUtf8 walks the same way and stops at the first failure. The reverse
 * direction needs no decoding: each byte is its own code point, except 0x80..0x9F, which take the
 * kHigh entry; AppendUtf8 then encodes it. ToCp1252 searches the same kHigh table, so the two
 * directions undo each other for every byte.
 */
#include "common/encoding.h"

#include <cstdint>

namespace mg {
namespace {

// Code points of bytes 0x80..0x9F; the undefined ones keep their own value.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

// Decodes one UTF-8 character at `pos`. Returns the number of bytes it takes, or 0 when the
// sequence is invalid (overlong, surrogate, out of range, truncated).
size_t DecodeOne(std::string_view s, size_t pos, char32_t& cp) {
  uint8_t b = static_cast<uint8_t>(s[pos]);
  size_t len;
  char32_t min;
  if (b < 0x80) {
    cp = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    // A two-byte lead keeps its low five bits: for C3 B1 the lead gives 0x03 and the continuation
    // adds 0x31, so cp = 0x03 << 6 | 0x31 = 0xF1.
    len = 2, cp = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, cp = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, cp = b & 0x07, min = 0x10000;
  } else {
    // Continuation bytes 0x80..0xBF and leads 0xF8..0xFF cannot start a character.
    return 0;
  }
  if (pos + len > s.size())
    return 0;
  for (size_t i = 1; i < len; ++i) {
    uint8_t c = static_cast<uint8_t>(s[pos + i]);
    if ((c & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // min rejects overlong forms: C0 AF decodes to 0x2F, which is below 0x80, so the sequence fails.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

char ToCp1252(char32_t cp) {
  // These ranges have the same value in both encodings; only the other code points need the kHigh
  // search, where index i stands for byte 0x80 + i.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
    return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == cp)
      return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = 0;
    size_t len = DecodeOne(utf8, pos, cp);
    // A bad sequence costs one '?' and one byte, and the following bytes are retried as leads, so
    // ED A0 80 gives three '?'.
    if (len == 0) {
      out += '?';
      ++pos;
      continue;
    }
    out += ToCp1252(cp);
    pos += len;
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size() + cp1252.size() / 4);
  for (char c : cp1252) {
    uint8_t b = static_cast<uint8_t>(c);
    // Bytes 0x80..0x9F are expanded through kHigh; every other byte becomes the code point of its
    // own value.
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char32_t{b});
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    size_t len = DecodeOne(text, pos, cp);
    if (len == 0)
      return false;
    pos += len;
  }
  return true;
}

}  // namespace mg

#pragma once

#include <string>
#include <string_view>

namespace mg {

// Text inside the program is UTF-8. The wire and file formats kept in the system's ANSI code page
// (XML tables, cipher payloads, posting logs, XML recordsets) are Windows-1252 and are converted at
// that boundary with these two functions, nowhere else. Both are pure and thread-safe.

// UTF-8 to Windows-1252. A character the code page cannot hold becomes '?', and so does every
// byte of an invalid UTF-8 sequence. U+0081, U+008D, U+008F, U+0090 and U+009D map back to the
// five bytes the code page leaves undefined, so Cp1252ToUtf8 followed by this returns the input.
std::string Utf8ToCp1252(std::string_view utf8);

// Windows-1252 to UTF-8. Every byte maps to one character; the five undefined bytes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the control characters of the same value. Never fails.
std::string Cp1252ToUtf8(std::string_view cp1252);

// Appends the UTF-8 bytes of one code point (at most U+10FFFF; callers map surrogates first).
void AppendUtf8(std::string& out, char32_t code_point);

// True when the text is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace mg

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mg {

// Small text helpers over UTF-8 / byte strings. Pure functions, thread-safe. Case folding here is
// ASCII only: letters such as "ñ" compare as they are.

// Removes every character up to and including the blank (control characters, tabs, CR, LF,
// spaces) from both ends / the start / the end.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// ASCII upper / lower case; other bytes unchanged.
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);

// ASCII case-insensitive equality and three-way comparison (<0, 0, >0 by byte order of the
// lower-cased texts).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// The letters (ASCII) that begin `text` after its leading blanks: "select" of " select 1".
std::string_view LeadingWord(std::string_view text);
int CompareIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
// Position of the first case-insensitive occurrence of `needle` at or after `from`, or npos.
size_t FindIgnoreCase(std::string_view text, std::string_view needle, size_t from = 0);

// Every occurrence of `from` replaced by `to`, scanning left to right without re-scanning the
// replacement. An empty `from` returns the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The pieces between separators, untrimmed, empty pieces kept: Split("a,,b", ",") is {"a", "",
// "b"}, Split("", ",") is {""}. An empty separator gives the whole text as the only piece.
std::vector<std::string> Split(std::string_view text, std::string_view separator);

// Pieces joined by the separator.
std::string Join(const std::vector<std::string>& pieces, std::string_view separator);

// Length in characters of a UTF-8 text (bytes that start a character; a stray continuation
// byte of invalid text counts with the character before it).
size_t Utf8Length(std::string_view text);
// The first `max_chars` characters of a UTF-8 text, never cutting inside a character; the whole
// text when it is not longer.
std::string Utf8Prefix(std::string_view text, size_t max_chars);

// The text between single quotes with every single quote inside doubled: O'Hara -> 'O''Hara'.
// This is how every text value is written into an SQL statement.
std::string QuotedStr(std::string_view text);

}  // namespace mg

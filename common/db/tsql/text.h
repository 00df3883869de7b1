#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mg::tsql {

// Text rules of the ERP's SQL Server collations, on UTF-8 text. Pure functions, thread-safe.

// How a collation compares.
enum class TextCompare {
  kCiAs,    // case-insensitive, accent-sensitive (the ERP's usual collation)
  kCiAi,    // case- and accent-insensitive (ñ folds to n)
  kEsCiAi,  // Spanish case- and accent-insensitive: ñ stays a letter of its own
  kCsAs,    // case- and accent-sensitive
  kBinary,  // byte order
};

// Three-way comparison under `mode`, ignoring trailing blanks (so '' equals '   ') as SQL Server's
// = and <> do. Letters order by their base letter first (a < á < b), then by accent, then (only
// for kCsAs) by case. Invalid UTF-8 bytes compare as single characters.
int CompareText(std::string_view a, std::string_view b, TextCompare mode);

// LIKE with SQL Server's rules: % any run, _ one character, [abc], [a-f], [^...] classes, an
// optional escape character, case-insensitive and accent-sensitive; trailing blanks of `text` may
// be ignored. Bounded work: never recurses on the input.
bool LikeMatch(std::string_view pattern, std::string_view text, int32_t escape = -1);

// Upper and lower case of UTF-8 text (ASCII and the Latin letters of the ERP's code page).
std::string UpperText(std::string_view text);
std::string LowerText(std::string_view text);

// Number of characters (code points) of UTF-8 text.
size_t CharCount(std::string_view text);
// The first `n` characters of UTF-8 text.
std::string_view FirstChars(std::string_view text, size_t n);

// Decodes one UTF-8 code point at `i` and advances `i`; a malformed byte decodes as itself.
int32_t DecodeUtf8(std::string_view s, size_t& i);
void AppendUtf8(std::string& out, int32_t cp);

}  // namespace mg::tsql

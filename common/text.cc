/*
 * Byte-oriented text helpers: trimming, ASCII case mapping and case-insensitive comparison,
 * literal replace, split and join, SQL quoting, and UTF-8 character counting and cutting. Each
 * function takes string_views and returns a new string, a view or a position, and no state is
 * shared. EqualsIgnoreCase, StartsWithIgnoreCase and FindIgnoreCase all reduce to
 * CompareIgnoreCase, so they fold case the same way. The UTF-8 functions tell character starts
 * apart from continuation bytes, and they never validate the text.
 */
#include "common/text.h"

namespace mg {
namespace {

// The cast keeps UTF-8 bytes (0x80 and up) from turning negative, so they are never blank, while
// every byte from 0 to 32 is blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Only A-Z and a-z move, so a multi-byte letter such as "ñ" passes through byte for byte.
char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// TrimLeft runs first; an all-blank text is already empty when TrimRight sees it.
std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::string TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && IsBlank(text[n - 1]))
    --n;
  return std::string(text.substr(0, n));
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = UpperChar(c);
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = LowerChar(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Different lengths are unequal without looking at the bytes.
  return a.size() == b.size() && CompareIgnoreCase(a, b) == 0;
}

// Bytes are compared as unsigned after lower-casing. When one text is a prefix of the other, the
// shorter one sorts first: "abc" against "ABCD" gives -1.
int CompareIgnoreCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(LowerChar(a[i]));
    auto cb = static_cast<unsigned char>(LowerChar(b[i]));
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// If `from` is past the end, the loop does not run and the result is npos. An empty needle matches
// at `from` itself whenever `from` is within the text.
size_t FindIgnoreCase(std::string_view text, std::string_view needle, size_t from) {
  if (needle.size() > text.size())
    return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (EqualsIgnoreCase(text.substr(i, needle.size()), needle))
      return i;
  }
  return std::string_view::npos;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty())
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // Each search starts just past the previous match, so text that was inserted is never searched
  // again: "aaa" with a -> aa gives six a's.
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out.append(to);
  }
  // Everything after the last match, or the whole text when there was none.
  out.append(text, pos);
  return out;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  if (separator.empty())
    return {std::string(text)};
  size_t pos = 0;
  for (size_t hit; (hit = text.find(separator, pos)) != std::string_view::npos;
       pos = hit + separator.size()) {
    pieces.emplace_back(text.substr(pos, hit - pos));
  }
  // The tail is always added, which is why "a," gives {"a", ""} and "" gives {""}.
  pieces.emplace_back(text.substr(pos));
  return pieces;
}

std::string Join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0)
      out.append(separator);
    out.append(pieces[i]);
  }
  return out;
}

std::string QuotedStr(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    out += c;
    if (c == '\'')
      out += '\'';
  }
  out += '\'';
  return out;
}

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

size_t Utf8Length(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i)
    n += (i == 0 || !IsContinuationByte(text[i])) ? 1 : 0;
  return n;
}

std::string Utf8Prefix(std::string_view text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 0 || !IsContinuationByte(text[i])) {
      // The cut happens at the start of character number max_chars + 1. For "añoñ" with 3, the
      // bytes are a, ñ(2 bytes), o, ñ, so the cut falls at byte 4 and gives "año". A max_chars of
      // 0 gives "".
      if (chars == max_chars)
        return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

std::string_view LeadingWord(std::string_view text) {
  size_t i = 0;
  // Only std::isspace characters are skipped here, unlike Trim. The word then ends at the first
  // byte std::isalpha rejects, such as a digit or underscore. The result is a view into the
  // caller's text.
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  size_t j = i;
  while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j])))
    ++j;
  return text.substr(i, j - i);
}

}  // namespace mg

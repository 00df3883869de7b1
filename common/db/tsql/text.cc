/*
 * Implements SQL Server-style text rules over UTF-8: collation comparison, LIKE matching, case
 * mapping and character counting. Each public function walks the bytes with DecodeUtf8, which
 * never fails and turns a malformed byte into a character of its own. Comparison folds each code
 * point with ToLowerCp and the kLatin1 table into a base letter, an accent class and a case flag.
 * It decides on the first base difference and only then on the accent and case differences it
 * remembered. LIKE lower-cases pattern and text, parses the pattern into items once and matches
 * them iteratively with a single backtrack point.
 */
#include "common/db/tsql/text.h"

#include <algorithm>
#include <vector>

namespace mg::tsql {
namespace {

// A character split into the levels the collations compare.
struct Folded {
  int32_t base;    // primary: base letter, lower case
  int32_t accent;  // secondary: 0 for none
  int32_t upper;   // tertiary: 1 when upper case
};

// Latin-1 letters with diacritics: base letter and accent class. Index = code point - 0xC0.
// Accent classes: 1 grave, 2 acute, 3 circumflex, 4 tilde, 5 diaeresis, 6 ring, 7 cedilla,
// 8 stroke; 0 for letters of their own (Æ, Ð, Þ, ß).
struct LatinLetter {
  char base;
  char accent;
};
// Fold reads only entries 0x20-0x3F, because it indexes with the lowered code point. An entry
// whose base is 0 leaves the lowered code point itself as the base, so æ (E6) sorts by its code
// point after every ASCII letter.
constexpr LatinLetter kLatin1[64] = {
    {'a', 1}, {'a', 2}, {'a', 3}, {'a', 4}, {'a', 5}, {'a', 6}, {0, 0},   {'c', 7},  // C0-C7
    {'e', 1}, {'e', 2}, {'e', 3}, {'e', 5}, {'i', 1}, {'i', 2}, {'i', 3}, {'i', 5},  // C8-CF
    {0, 0},   {'n', 4}, {'o', 1}, {'o', 2}, {'o', 3}, {'o', 4}, {'o', 5}, {0, 0},    // D0-D7
    {'o', 8}, {'u', 1}, {'u', 2}, {'u', 3}, {'u', 5}, {'y', 2}, {0, 0},   {0, 0},    // D8-DF
    {'a', 1}, {'a', 2}, {'a', 3}, {'a', 4}, {'a', 5}, {'a', 6}, {0, 0},   {'c', 7},  // E0-E7
    {'e', 1}, {'e', 2}, {'e', 3}, {'e', 5}, {'i', 1}, {'i', 2}, {'i', 3}, {'i', 5},  // E8-EF
    {0, 0},   {'n', 4}, {'o', 1}, {'o', 2}, {'o', 3}, {'o', 4}, {'o', 5}, {0, 0},    // F0-F7
    {'o', 8}, {'u', 1}, {'u', 2}, {'u', 3}, {'u', 5}, {'y', 2}, {0, 0},   {'y', 5},  // F8-FF
};

// Maps ASCII, Latin-1 and Latin Extended-A upper-case letters to lower case and returns anything
// else unchanged. Latin-1 upper case is C0-DE without the multiplication sign D7, each 32 below
// its lower form: É (C9) becomes E9.
int32_t ToLowerCp(int32_t cp) {
  if (cp >= 'A' && cp <= 'Z')
    return cp + 32;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
    return cp + 32;
  // Example: 0x100 is even and outside the odd runs, so it lowers to 0x101; 0x139 lies in an odd
  // run and lowers to 0x13A.
  if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149 &&
      cp != 0x17F) {
    // Latin Extended-A pairs: even upper, odd lower, except the 0x139-0x148 and 0x179-0x17E runs.
    bool odd_upper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    if (odd_upper ? (cp % 2 == 1) : (cp % 2 == 0))
      return cp + 1;
  }
  if (cp == 0x178)
    return 0xFF;
  return cp;
}

// Covers the same ranges as ToLowerCp in the other direction. ÿ (FF) maps to 0x178 because its
// upper-case form lies outside Latin-1.
int32_t ToUpperCp(int32_t cp) {
  if (cp >= 'a' && cp <= 'z')
    return cp - 32;
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)
    return cp - 32;
  if (cp == 0xFF)
    return 0x178;
  if (cp >= 0x100 && cp <= 0x17F && cp != 0x131 && cp != 0x138 && cp != 0x149 && cp != 0x17F) {
    bool odd_upper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    if (odd_upper ? (cp % 2 == 0) : (cp % 2 == 1)) {
      int32_t up = cp - 1;
      // The neighbour is accepted only when lowering it gives back cp, so this function never
      // produces a letter that ToLowerCp would not map back. For example, 0x101 becomes 0x100
      // because ToLowerCp(0x100) is 0x101.
      if (ToLowerCp(up) == cp)
        return up;
    }
  }
  return cp;
}

// upper is 1 exactly when ToLowerCp changed cp. Example: Á (C1) lowers to E1 with upper 1, and
// kLatin1[0x21] is {'a', 2}, so it folds to base 'a', accent 2.
Folded Fold(int32_t cp, TextCompare mode) {
  int32_t lower = ToLowerCp(cp);
  Folded f{lower, 0, lower != cp ? 1 : 0};
  if (lower >= 0xE0 && lower <= 0xFF) {
    const LatinLetter& l = kLatin1[lower - 0xC0];
    if (l.base) {
      f.base = l.base;
      f.accent = l.accent;
    }
  }
  // In Spanish ñ is a letter of its own, sorting between n and o.
  if (mode == TextCompare::kEsCiAi && lower == 0xF1)
    f = Folded{0x10000 + 'n', 0, f.upper};
  return f;
}

// Sort key of the primary level: ñ under Spanish rules sits just after n.
int64_t PrimaryKey(int32_t base) {
  // Doubling leaves an odd slot after each base. n (110) keys 220, Spanish ñ 221 and o (111) 222,
  // so ñ lands strictly between n and o.
  if (base == 0x10000 + 'n')
    return static_cast<int64_t>('n') * 2 + 1;
  return static_cast<int64_t>(base) * 2;
}

// Drops only ASCII spaces; a trailing tab still counts.
std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ')
    s.remove_suffix(1);
  return s;
}

int Sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Returns at the first base-letter difference. Otherwise the first accent difference and the first
// case difference are kept in second and third, and are used only when both strings end together.
// Under kCiAs, ñ against n shares base 'n' with accents 4 and 0, which gives 1.
int CompareLevels(std::string_view a, std::string_view b, TextCompare mode) {
  // Level 1: base letters.
  int second = 0;
  int third = 0;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    Folded fa = Fold(DecodeUtf8(a, i), mode);
    Folded fb = Fold(DecodeUtf8(b, j), mode);
    if (fa.base != fb.base)
      return Sign(PrimaryKey(fa.base) - PrimaryKey(fb.base));
    if (!second && fa.accent != fb.accent)
      second = Sign(fa.accent - fb.accent);
    if (!third && fa.upper != fb.upper)
      third = Sign(fa.upper - fb.upper);  // lower first
  }
  // Reached only when every compared position agreed on its base, so the longer string sorts after
  // regardless of accents: "ab" > "á".
  if (i < a.size())
    return 1;
  if (j < b.size())
    return -1;
  if (mode == TextCompare::kCiAi || mode == TextCompare::kEsCiAi)
    return 0;
  if (second)
    return second;
  // Case decides only in kCsAs and only when no accent differed; kCiAs ignores it.
  if (mode == TextCompare::kCsAs)
    return third;
  return 0;
}

// One element of a LIKE pattern.
struct PatternItem {
  enum Kind { kChar, kOne, kAny, kClass } kind = kChar;
  int32_t ch = 0;  // folded for kChar
  bool negated = false;
  std::vector<std::pair<int32_t, int32_t>> ranges;  // folded bounds for kClass
};

int32_t LikeFold(int32_t cp) { return ToLowerCp(cp); }

// Parses the pattern into items in one pass. An escape followed by a character makes that
// character a literal, even %, _ or [; an escape at the very end is read like any other character.
// Runs of % collapse into one kAny. '[' opens a class only when a ']' follows somewhere later, so
// "[" alone is literal, and a '^' right after it negates the class.
std::vector<PatternItem> ParsePattern(std::string_view p, int32_t escape) {
  std::vector<PatternItem> items;
  size_t i = 0;
  while (i < p.size()) {
    int32_t cp = DecodeUtf8(p, i);
    PatternItem item;
    if (escape >= 0 && cp == escape && i < p.size()) {
      item.ch = LikeFold(DecodeUtf8(p, i));
    } else if (cp == '%') {
      item.kind = PatternItem::kAny;
      if (!items.empty() && items.back().kind == PatternItem::kAny)
        continue;
    } else if (cp == '_') {
      item.kind = PatternItem::kOne;
    } else if (cp == '[' && p.find(']', i) != std::string_view::npos) {
      item.kind = PatternItem::kClass;
      if (p[i] == '^') {
        item.negated = true;
        ++i;
      }
      size_t close = p.find(']', i);
      if (close == std::string_view::npos)
        close = p.size();
      std::string_view body = p.substr(i, close - i);
      // Resumes after the ']'. Class bounds are lower-cased like the text, so [A-C] matches 'b'.
      i = std::min(close + 1, p.size());
      size_t k = 0;
      while (k < body.size()) {
        int32_t lo = LikeFold(DecodeUtf8(body, k));
        int32_t hi = lo;
        // A '-' forms a range only when a character follows it; in [a-] the '-' is a member of its
        // own.
        if (k + 1 < body.size() && body[k] == '-') {
          ++k;
          hi = LikeFold(DecodeUtf8(body, k));
        }
        item.ranges.emplace_back(lo, hi);
      }
    } else {
      item.ch = LikeFold(cp);
    }
    items.push_back(std::move(item));
  }
  return items;
}

// c must already be folded by LikeFold. kAny never matches here because MatchItems handles it
// before calling.
bool ItemMatches(const PatternItem& item, int32_t c) {
  switch (item.kind) {
    case PatternItem::kChar:
      return item.ch == c;
    case PatternItem::kOne:
      return true;
    case PatternItem::kClass: {
      bool in = false;
      for (auto [lo, hi] : item.ranges) {
        if (c >= lo && c <= hi)
          in = true;
      }
      return in != item.negated;
    }
    case PatternItem::kAny:
      return false;
  }
  return false;
}

// Greedy matching with one backtrack point per % (linear in practice, never recursive).
bool MatchItems(const std::vector<PatternItem>& items, const std::vector<int32_t>& text) {
  // star_p remembers the last % and star_t the text position it currently covers up to. On a
  // mismatch, matching restarts just after that % with the % swallowing one more text character.
  size_t p = 0, t = 0;
  size_t star_p = std::string::npos, star_t = 0;
  while (t < text.size()) {
    if (p < items.size() && items[p].kind == PatternItem::kAny) {
      star_p = p++;
      star_t = t;
    } else if (p < items.size() && ItemMatches(items[p], text[t])) {
      ++p;
      ++t;
    } else if (star_p != std::string::npos) {
      p = star_p + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  // Once the text is consumed, the pattern matches only if nothing but % items remain; this is why
  // "%" matches "" and "_" does not.
  while (p < items.size() && items[p].kind == PatternItem::kAny)
    ++p;
  return p == items.size();
}

}  // namespace

// Requires i < s.size(). The lead byte sets the length: below 80 one byte, 110xxxxx two, 1110xxxx
// three, 11110xxx four. In these cases the lead byte itself is returned and i moves one byte, so
// callers always progress: a continuation or unknown lead byte, a sequence cut off by the end of
// s, or a bad continuation byte. Example: C3 B1 gives (0xC3 & 0x1F) << 6 | 0x31 = 0xF1.
int32_t DecodeUtf8(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len <= 1 || i + len > s.size()) {
    ++i;
    return c;
  }
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  int32_t cp = c & (0x3F >> (len - 1));
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return c;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += len;
  return cp;
}

void AppendUtf8(std::string& out, int32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int CompareText(std::string_view a, std::string_view b, TextCompare mode) {
  a = TrimTrailingBlanks(a);
  b = TrimTrailingBlanks(b);
  // Compares bytes after trimming, so "a" sorts after "A".
  if (mode == TextCompare::kBinary)
    return Sign(a.compare(b));
  return CompareLevels(a, b, mode);
}

// Matches first against the whole folded text. Only when that fails and the text ends in spaces
// does it retry without them, so "abc" matches "ABC  ", while blanks in the pattern must still be
// present in the text.
bool LikeMatch(std::string_view pattern, std::string_view text, int32_t escape) {
  std::vector<PatternItem> items = ParsePattern(pattern, escape);
  std::vector<int32_t> chars;
  chars.reserve(text.size());
  for (size_t i = 0; i < text.size();)
    chars.push_back(LikeFold(DecodeUtf8(text, i)));
  if (MatchItems(items, chars))
    return true;
  size_t n = chars.size();
  while (n > 0 && chars[n - 1] == ' ')
    --n;
  if (n == chars.size())
    return false;
  chars.resize(n);
  return MatchItems(items, chars);
}

std::string UpperText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();)
    AppendUtf8(out, ToUpperCp(DecodeUtf8(text, i)));
  return out;
}

std::string LowerText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();)
    AppendUtf8(out, ToLowerCp(DecodeUtf8(text, i)));
  return out;
}

// Counts DecodeUtf8 steps, so each malformed byte counts as one character.
size_t CharCount(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n)
    DecodeUtf8(text, i);
  return n;
}

// Stops after n characters or at the end of text, whichever comes first. The result never ends
// inside a well-formed sequence, and an n beyond the length returns the whole text.
std::string_view FirstChars(std::string_view text, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < text.size(); ++k)
    DecodeUtf8(text, i);
  return text.substr(0, i);
}

}  // namespace mg::tsql

/*
 * Reads and writes the text forms in which date values are stored and compared. Cursor walks a
 * string byte by byte for ParseDateText, which recognises the date layouts and builds a DateTime
 * from the parts it reads. ParseDateValue first decides whether a text is a plain number and, if
 * so, hands it to DateFromDayNumber instead. FormatCanonical writes the single stored layout, and
 * CompareDateTexts orders any two values by parsing both, falling back to byte order when neither
 * is a date.
 */
#include "common/db/tsql/dates.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace mg::tsql {
namespace {

class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool AtEnd() const { return i_ >= s_.size(); }
  // Returning '\0' past the end lets Eat and Digits stop there without a separate bounds check.
  char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool Eat(char c) {
    if (Peek() != c)
      return false;
    ++i_;
    return true;
  }
  // Reads 1..max digits; returns the count read (0 when none).
  int Digits(int max, int& value) {
    // Reads at most `max` digits: on "2024-03", Digits(8) returns 4 with value 2024 and leaves the
    // cursor on '-'.
    int n = 0;
    value = 0;
    while (n < max && std::isdigit(static_cast<unsigned char>(Peek()))) {
      value = value * 10 + (s_[i_++] - '0');
      ++n;
    }
    return n;
  }
  size_t pos() const { return i_; }
  void set_pos(size_t p) { i_ = p; }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

// "HH:nn[:ss[.fff]]" into parts; false when malformed.
bool ParseTime(Cursor& c, DateParts& parts) {
  // The hour may have one or two digits; minutes and seconds below must have exactly two.
  int v = 0;
  if (!c.Digits(2, v))
    return false;
  parts.hour = v;
  if (!c.Eat(':') || c.Digits(2, v) != 2)
    return false;
  parts.minute = v;
  if (c.Eat(':')) {
    if (c.Digits(2, v) != 2)
      return false;
    parts.second = v;
    if (c.Eat('.') || c.Eat(',')) {
      int frac = 0;
      int n = c.Digits(3, frac);
      if (n == 0)
        return false;
      // Scales the fraction to milliseconds: '.5' gives 500, '.05' gives 50, and '.123456' gives
      // 123, with the rest skipped by the next read.
      while (n < 3) {
        frac *= 10;
        ++n;
      }
      parts.millisecond = frac;
      int ignored = 0;
      c.Digits(9, ignored);  // digits beyond milliseconds
    }
  }
  return true;
}

bool ParseOptionalTime(Cursor& c, DateParts& parts) {
  if (c.AtEnd())
    return true;
  if (!c.Eat(' ') && !c.Eat('T'))
    return false;
  // Extra blanks between date and time are allowed; AtEnd below rejects anything left after the
  // time.
  while (c.Eat(' ')) {
  }
  return ParseTime(c, parts) && c.AtEnd();
}

bool IsSep(char c) { return c == '-' || c == '/' || c == '.'; }

std::optional<DateTime> Build(const DateParts& p) {
  if (p.year < 1 || p.year > 9999)
    return std::nullopt;
  return DateTime::FromParts(p);
}

}  // namespace

std::optional<DateTime> ParseDateText(std::string_view text) {
  text = Trim(text);
  Cursor c(text);
  DateParts parts;
  parts.hour = parts.minute = parts.second = parts.millisecond = 0;
  int a = 0;
  // Up to eight leading digits choose the layout; eight mean YYYYMMDD, so '20240315 10:30' is
  // 2024-03-15 10:30.
  int na = c.Digits(8, a);
  if (na == 8) {  // YYYYMMDD
    parts.year = a / 10000;
    parts.month = a / 100 % 100;
    parts.day = a % 100;
    if (!ParseOptionalTime(c, parts))
      return std::nullopt;
    return Build(parts);
  }
  // Three leading digits, or five to seven, fit no layout.
  if (na == 0 || na == 3 || na > 4)
    return std::nullopt;
  char sep = c.Peek();
  // One or two digits followed by ':' mean a time alone; the cursor rewinds so ParseTime rereads
  // them as the hour.
  if (sep == ':' && na <= 2) {  // a time alone
    c.set_pos(0);
    parts.year = 1900;
    parts.month = 1;
    parts.day = 1;
    if (!ParseTime(c, parts) || !c.AtEnd())
      return std::nullopt;
    return Build(parts);
  }
  if (!IsSep(sep))
    return std::nullopt;
  c.Eat(sep);
  int b = 0, d = 0;
  // The second separator must match the first, so '2024-03/15' is rejected.
  if (!c.Digits(2, b) || !c.Eat(sep))
    return std::nullopt;
  int nd = c.Digits(4, d);
  // A four-digit first field means year-month-day with a one- or two-digit day; otherwise the
  // order is day-month-year with a four-digit year, as in '15/03/2024'.
  if (na == 4) {  // YYYY-MM-DD
    if (nd == 0 || nd > 2)
      return std::nullopt;
    parts.year = a;
    parts.month = b;
    parts.day = d;
  } else {  // dd/mm/yyyy
    if (nd != 4)
      return std::nullopt;
    parts.year = d;
    parts.month = b;
    parts.day = a;
  }
  if (!ParseOptionalTime(c, parts))
    return std::nullopt;
  return Build(parts);
}

std::optional<DateTime> DateFromDayNumber(double days) {
  if (!std::isfinite(days))
    return std::nullopt;
  // Day 0 of SQL Server is 1900-01-01, two days after the ERP's serial day zero.
  constexpr double kMin = -53690;   // 1753-01-01
  constexpr double kMax = 2958464;  // 10000-01-01
  if (days < kMin || days >= kMax)
    return std::nullopt;
  // The +2 moves from SQL Server's day zero to DateTime's own; e.g. 1.5 becomes 1900-01-02 12:00.
  // llround keeps the nearest millisecond.
  int64_t ms = std::llround((days + 2) * static_cast<double>(DateTime::kMsPerDay));
  return DateTime::FromMs(ms);
}

std::optional<DateTime> ParseDateValue(std::string_view text) {
  std::string_view t = Trim(text);
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+'))
    ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(t[i]))) {
      ++digits;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // A number is an optional sign, digits and at most one point, with nothing after; eight unsigned
  // digits without a point go to the date parser. So '45000' and '-1.5' are day numbers,
  // '20240315' is a date, and '2024-03-15' stops at '-' and is parsed as text.
  bool number =
      i == t.size() && digits > 0 && !(digits == 8 && !point && t[0] != '-' && t[0] != '+');
  if (!number)
    return ParseDateText(t);
  return DateFromDayNumber(std::strtod(std::string(t).c_str(), nullptr));
}

std::string FormatCanonical(DateTime value) {
  DateParts p = value.Parts();
  char buf[32];
  // Zero-padded fixed-width fields give every stored date the same layout, e.g. '20240315
  // 10:30:00'.
  int n = std::snprintf(buf, sizeof buf, "%04d%02d%02d %02d:%02d:%02d", p.year, p.month, p.day,
                        p.hour, p.minute, p.second);
  if (p.millisecond)
    n += std::snprintf(buf + n, sizeof buf - n, ".%03d", p.millisecond);
  return std::string(buf, static_cast<size_t>(n));
}

int CompareDateTexts(std::string_view a, std::string_view b) {
  auto da = ParseDateValue(a);
  auto db = ParseDateValue(b);
  // Parsed values compare by time, so '20240101' and '2024-01-01' are equal though their bytes
  // differ; a text such as 'abc' sorts after every date.
  if (da && db)
    return *da < *db ? -1 : (*db < *da ? 1 : 0);
  if (da)
    return -1;
  if (db)
    return 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace mg::tsql

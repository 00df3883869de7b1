/*
 * Converts civil dates and times to and from DateTime, held as milliseconds counted from
 * 1899-12-30, and parses and formats date texts. FromParts checks each part, turns the date into
 * days with DaysFromCivil and shifts them by the epoch offset; Parts reverses this, using floor
 * division so a moment before the epoch splits into an earlier day plus a non-negative time of
 * day. Parse accepts three date layouts, each optionally followed by a time. CurrentClock hands
 * out the clock installed by SetClockForTesting, or else a SystemClock that reads local time.
 */
#include "common/datetime.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace mg {
namespace {

// Days since 1970-01-01 of a civil date (H. Hinnant's algorithm).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so February's leap day falls at the end of a counted year; 1970-01-01
  // gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  // Inverse of DaysFromCivil: takes days since 1970-01-01 and fills year, month and day.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// 1899-12-30 relative to 1970-01-01. A compile-time constant, so dates built while other files'
// globals are initialised (before this file's dynamic initialisation) are right too.
constexpr int64_t kEpochOffsetDays = DaysFromCivil(1899, 12, 30);
static_assert(kEpochOffsetDays == -25569);

// Rounds toward negative infinity: FloorDiv(-1, kMsPerDay) is -1 where plain division gives 0, so
// one millisecond before 1899-12-30 falls on the day before.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

// Needs exactly `count` digits with no sign, and leaves `out` unchanged when it fails.
bool ReadDigits(std::string_view s, size_t pos, size_t count, int& out) {
  if (pos + count > s.size())
    return false;
  int v = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// Reads "HH:nn[:ss[.zzz]]" starting at pos; the rest of the text must be empty.
bool ReadTime(std::string_view s, size_t pos, DateParts& p) {
  // Hours and minutes are required, seconds are optional, and a fraction of 1 to 3 digits after
  // '.' or ',' is scaled to milliseconds: ".5" gives 500. Any other trailing text fails.
  if (!ReadDigits(s, pos, 2, p.hour) || pos + 2 >= s.size() || s[pos + 2] != ':' ||
      !ReadDigits(s, pos + 3, 2, p.minute)) {
    return false;
  }
  pos += 5;
  if (pos == s.size())
    return true;
  if (s[pos] != ':' || !ReadDigits(s, pos + 1, 2, p.second))
    return false;
  pos += 3;
  if (pos == s.size())
    return true;
  if (s[pos] != '.' && s[pos] != ',')
    return false;
  size_t digits = s.size() - pos - 1;
  if (digits < 1 || digits > 3 || !ReadDigits(s, pos + 1, digits, p.millisecond))
    return false;
  for (size_t i = digits; i < 3; ++i)
    p.millisecond *= 10;
  return true;
}

// nullptr means the system clock is used.
std::atomic<const Clock*> g_clock{nullptr};

}  // namespace

// 1900 is not a leap year, 2000 is.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gives 0 for a month outside 1..12, so a day check against it always fails.
  if (month < 1 || month > 12)
    return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<DateTime> DateTime::FromParts(const DateParts& p) {
  // Accepts years 1 to 9999 and seconds up to 59, with no leap second.
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
      p.minute > 59 || p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999) {
    return std::nullopt;
  }
  int64_t days = DaysFromCivil(p.year, p.month, p.day) - kEpochOffsetDays;
  int64_t ms = ((p.hour * 60 + p.minute) * 60 + p.second) * 1000LL + p.millisecond;
  return FromMs(days * kMsPerDay + ms);
}

DateTime DateTime::FromSerial(double days) {
  if (!std::isfinite(days))
    return DateTime();
  // A fraction of a day rounds to the nearest millisecond: 1.5 days gives 129,600,000 ms.
  return FromMs(static_cast<int64_t>(std::llround(days * kMsPerDay)));
}

// Takes yyyymmdd, yyyy-mm-dd or dd/mm/yyyy, after trimming spaces only. "2024-01-31" fails the
// first layout at the '-' in position 4, and "05/01/2024" fails both earlier layouts at the '/'. A
// time must follow a single blank, or a 'T' in the dashed layout.
std::optional<DateTime> DateTime::Parse(std::string_view s) {
  while (!s.empty() && s.front() == ' ')
    s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ')
    s.remove_suffix(1);
  DateParts p;
  // Zeroed so a text with only a date gives midnight.
  p.hour = p.minute = p.second = p.millisecond = 0;
  size_t time_pos = std::string_view::npos;
  if (s.size() >= 8 && ReadDigits(s, 0, 4, p.year) && ReadDigits(s, 4, 2, p.month) &&
      ReadDigits(s, 6, 2, p.day)) {
    if (s.size() > 8) {
      if (s[8] != ' ')
        return std::nullopt;
      time_pos = 9;
    }
  } else if (s.size() >= 10 && ReadDigits(s, 0, 4, p.year) && s[4] == '-' &&
             ReadDigits(s, 5, 2, p.month) && s[7] == '-' && ReadDigits(s, 8, 2, p.day)) {
    if (s.size() > 10) {
      if (s[10] != ' ' && s[10] != 'T')
        return std::nullopt;
      time_pos = 11;
    }
  } else if (s.size() >= 10 && ReadDigits(s, 0, 2, p.day) && s[2] == '/' &&
             ReadDigits(s, 3, 2, p.month) && s[5] == '/' && ReadDigits(s, 6, 4, p.year)) {
    if (s.size() > 10) {
      if (s[10] != ' ')
        return std::nullopt;
      time_pos = 11;
    }
  } else {
    return std::nullopt;
  }
  if (time_pos != std::string_view::npos && !ReadTime(s, time_pos, p))
    return std::nullopt;
  return FromParts(p);
}

DateParts DateTime::Parts() const {
  DateParts p;
  // Because of FloorDiv, `rest` is never negative; adding the offset turns the day count back into
  // days since 1970 for CivilFromDays.
  int64_t days = FloorDiv(ms_, kMsPerDay);
  int64_t rest = ms_ - days * kMsPerDay;
  CivilFromDays(days + kEpochOffsetDays, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  p.second = static_cast<int>(rest % 60);
  rest /= 60;
  p.minute = static_cast<int>(rest % 60);
  p.hour = static_cast<int>(rest / 60);
  return p;
}

// Floors to midnight, also for moments before 1899-12-30.
DateTime DateTime::DateOnly() const { return FromMs(FloorDiv(ms_, kMsPerDay) * kMsPerDay); }

int DateTime::DayOfWeek() const {
  // 1899-12-30 was a Saturday.
  int64_t days = FloorDiv(ms_, kMsPerDay);
  // Day 0 (a Saturday) gives (0 + 7 + 6) % 7 = 6, returned as 7, so 1 is Sunday; the added 7 keeps
  // negative day counts in range.
  int64_t dow = ((days % 7) + 7 + 6) % 7;  // 0 = Sunday
  return static_cast<int>(dow) + 1;
}

// Longer tokens are tried first, so "yyyy" wins over "yy"; "mm" and "MM" both mean month and "nn"
// means minutes. Other characters are copied, so "dd/mm/yyyy HH:nn" gives "31/01/2024 10:20".
std::string DateTime::Format(std::string_view pat) const {
  DateParts p = Parts();
  std::string out;
  char buf[16];
  auto put = [&](int v, int width) {
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    out += buf;
  };
  for (size_t i = 0; i < pat.size();) {
    std::string_view rest = pat.substr(i);
    if (rest.starts_with("yyyy")) {
      put(p.year, 4), i += 4;
    } else if (rest.starts_with("yy")) {
      put(p.year % 100, 2), i += 2;
    } else if (rest.starts_with("mm") || rest.starts_with("MM")) {
      put(p.month, 2), i += 2;
    } else if (rest.starts_with("dd")) {
      put(p.day, 2), i += 2;
    } else if (rest.starts_with("HH") || rest.starts_with("hh")) {
      put(p.hour, 2), i += 2;
    } else if (rest.starts_with("nn")) {
      put(p.minute, 2), i += 2;
    } else if (rest.starts_with("ss")) {
      put(p.second, 2), i += 2;
    } else if (rest.starts_with("zzz")) {
      put(p.millisecond, 3), i += 3;
    } else {
      out += pat[i++];
    }
  }
  return out;
}

DateTime SystemClock::Now() const {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The milliseconds come from the same time point as the seconds, so the two parts agree.
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  auto d = DateTime::FromParts(
      {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms});
  // If the local date is outside what FromParts accepts, a default DateTime is returned.
  return d.value_or(DateTime());
}

const Clock& CurrentClock() {
  static const SystemClock system_clock;
  // Read on each call, so a clock set later takes effect at once.
  const Clock* c = g_clock.load();
  return c ? *c : system_clock;
}

// Stores the bare pointer, so the clock must outlive its use; nullptr restores the system clock.
void SetClockForTesting(const Clock* clock) { g_clock = clock; }

}  // namespace mg

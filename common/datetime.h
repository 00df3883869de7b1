#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mg {

// Broken-down calendar time (proleptic Gregorian, local time as the ERP stores it).
struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// A date and time of day, held as whole milliseconds since 1899-12-30 00:00:00, the ERP's day
// zero (day serial numbers such as the ERP's FECHA_ADI1 columns count days from it). Exact, so
// dates compare and round-trip without float drift. Plain value, thread-safe to copy.
class DateTime {
 public:
  static constexpr int64_t kMsPerDay = 86'400'000;

  constexpr DateTime() = default;
  static constexpr DateTime FromMs(int64_t ms) {
    DateTime d;
    d.ms_ = ms;
    return d;
  }
  // nullopt when a part is out of range (month 13, 31 April, hour 24...).
  static std::optional<DateTime> FromParts(const DateParts& parts);
  static std::optional<DateTime> FromDate(int year, int month, int day) {
    return FromParts({year, month, day, 0, 0, 0, 0});
  }
  // Day serial number with the time as fraction (the ERP's and the old platform's float form).
  static DateTime FromSerial(double days);
  // Parses "YYYYMMDD", "YYYYMMDD HH:nn[:ss]", "YYYY-MM-DD[ HH:nn[:ss[.zzz]]]" (also with "T"),
  // and "dd/mm/yyyy[ HH:nn[:ss]]". Anything else gives nullopt.
  static std::optional<DateTime> Parse(std::string_view text);

  constexpr int64_t ms() const { return ms_; }
  double ToSerial() const { return static_cast<double>(ms_) / kMsPerDay; }
  DateParts Parts() const;
  // The date at midnight (time of day dropped).
  DateTime DateOnly() const;
  int DayOfWeek() const;  // 1 = Sunday ... 7 = Saturday

  // Formats with the tokens yyyy, yy, mm, dd, HH (also hh), nn, ss, zzz (case as written);
  // any other character is copied. "mm" right after "HH:"/"hh:" is still the month: use "nn"
  // for minutes, as the system always does.
  std::string Format(std::string_view pattern) const;

  DateTime AddDays(int64_t days) const { return FromMs(ms_ + days * kMsPerDay); }
  constexpr auto operator<=>(const DateTime&) const = default;

 private:
  int64_t ms_ = 0;
};

// Days in a month of a year (28..31); 0 for an invalid month.
int DaysInMonth(int year, int month);
bool IsLeapYear(int year);

// Source of the current local time; tests replace it to move time (registration expiry, dates).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() const = 0;
};

// The machine's local time.
class SystemClock : public Clock {
 public:
  DateTime Now() const override;
};

// The process-wide clock (SystemClock unless a test installs another). Thread-safe to read.
const Clock& CurrentClock();
// Installs a clock for the process (tests); nullptr restores the system clock. Not thread-safe
// against concurrent Now(): call it before starting threads.
void SetClockForTesting(const Clock* clock);
inline DateTime Now() { return CurrentClock().Now(); }

}  // namespace mg

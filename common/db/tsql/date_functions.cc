// Date functions of T-SQL over the layer's date texts: GETDATE, DATEADD, DATEDIFF, DATEPART,
// YEAR, MONTH, DAY and ISDATE.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "common/datetime.h"
#include "common/db/tsql/dates.h"
#include "common/db/tsql/functions.h"
#include "common/db/tsql/text.h"

namespace mg::tsql {
namespace {

// Numbers are read as day numbers and text as any date value; any other type sets the error on
// ctx, so callers simply return when nullopt comes back.
std::optional<DateTime> DateArg(sqlite3_context* ctx, sqlite3_value* v) {
  std::optional<DateTime> d;
  int type = sqlite3_value_type(v);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    d = DateFromDayNumber(sqlite3_value_double(v));
  } else if (type == SQLITE_TEXT) {
    d = ParseDateValue(TextOf(v));
  }
  if (!d) {
    sqlite3_result_error(
        ctx, "Conversion failed when converting date and/or time from character string.", -1);
  }
  return d;
}

// Registered as non-deterministic below because each call reads the clock; the result uses the
// canonical stored layout.
void GetDate(sqlite3_context* ctx, int, sqlite3_value**) {
  ResultText(ctx, FormatCanonical(mg::Now()));
}

enum class Part {
  kYear,
  kQuarter,
  kMonth,
  kDayOfYear,
  kDay,
  kWeek,
  kWeekday,
  kHour,
  kMinute,
  kSecond,
  kMillisecond,
  kInvalid
};

Part PartOf(sqlite3_value* v) {
  // The name is lower-cased first, so 'YEAR' and 'Yy' match, but it must equal an entry exactly,
  // with no blanks around it.
  std::string p = LowerText(TextOf(v));
  struct Name {
    const char* name;
    Part part;
  };
  static const Name kNames[] = {{"year", Part::kYear},       {"yy", Part::kYear},
                                {"yyyy", Part::kYear},       {"quarter", Part::kQuarter},
                                {"qq", Part::kQuarter},      {"q", Part::kQuarter},
                                {"month", Part::kMonth},     {"mm", Part::kMonth},
                                {"m", Part::kMonth},         {"dayofyear", Part::kDayOfYear},
                                {"dy", Part::kDayOfYear},    {"y", Part::kDayOfYear},
                                {"day", Part::kDay},         {"dd", Part::kDay},
                                {"d", Part::kDay},           {"week", Part::kWeek},
                                {"wk", Part::kWeek},         {"ww", Part::kWeek},
                                {"weekday", Part::kWeekday}, {"dw", Part::kWeekday},
                                {"w", Part::kWeekday},       {"hour", Part::kHour},
                                {"hh", Part::kHour},         {"minute", Part::kMinute},
                                {"mi", Part::kMinute},       {"n", Part::kMinute},
                                {"second", Part::kSecond},   {"ss", Part::kSecond},
                                {"s", Part::kSecond},        {"millisecond", Part::kMillisecond},
                                {"ms", Part::kMillisecond}};
  for (const auto& n : kNames) {
    if (p == n.name)
      return n.part;
  }
  return Part::kInvalid;
}

int64_t DayNumber(DateTime d) {
  int64_t ms = d.ms();
  // Floor division by whole days: ms -1 gives day -1, not 0, so a time just before day zero
  // belongs to the previous day.
  return ms >= 0 ? ms / DateTime::kMsPerDay
                 : -((-ms + DateTime::kMsPerDay - 1) / DateTime::kMsPerDay);
}

DateTime AddMonths(DateTime d, int64_t months) {
  DateParts p = d.Parts();
  // Counting months from year 0 lets one division give both year and month: 2024-01-31 plus 1
  // month gives 2024*12+1, so 2024, month 2, and the day clamps from 31 to 29.
  int64_t total = static_cast<int64_t>(p.year) * 12 + (p.month - 1) + months;
  p.year = static_cast<int>(total / 12);
  p.month = static_cast<int>(total % 12) + 1;
  p.day = std::min(p.day, DaysInMonth(p.year, p.month));
  auto r = DateTime::FromParts(p);
  // If the built date is rejected, the input date comes back unchanged.
  return r ? *r : d;
}

void DateAdd(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv))
    return sqlite3_result_null(ctx);
  Part part = PartOf(argv[0]);
  // The count is truncated toward zero, so 1.9 adds 1 and -1.9 subtracts 1.
  int64_t n = static_cast<int64_t>(std::trunc(sqlite3_value_double(argv[1])));
  auto d = DateArg(ctx, argv[2]);
  if (!d)
    return;
  DateTime r = *d;
  constexpr int64_t kHourMs = 3'600'000;
  switch (part) {
    case Part::kYear:
      r = AddMonths(r, n * 12);
      break;
    case Part::kQuarter:
      r = AddMonths(r, n * 3);
      break;
    case Part::kMonth:
      r = AddMonths(r, n);
      break;
    // dayofyear and weekday add whole days, the same as day.
    case Part::kDayOfYear:
    case Part::kDay:
    case Part::kWeekday:
      r = r.AddDays(n);
      break;
    case Part::kWeek:
      r = r.AddDays(n * 7);
      break;
    case Part::kHour:
      r = DateTime::FromMs(r.ms() + n * kHourMs);
      break;
    case Part::kMinute:
      r = DateTime::FromMs(r.ms() + n * 60'000);
      break;
    case Part::kSecond:
      r = DateTime::FromMs(r.ms() + n * 1000);
      break;
    case Part::kMillisecond:
      r = DateTime::FromMs(r.ms() + n);
      break;
    case Part::kInvalid:
      return sqlite3_result_error(ctx, "Invalid parameter 1 specified for dateadd.", -1);
  }
  // The year is checked after the addition, so a result outside 1753..9999 is reported as an
  // overflow instead of returned.
  int year = r.Parts().year;
  if (year < 1753 || year > 9999) {
    return sqlite3_result_error(ctx, "Adding a value to a 'datetime' column caused an overflow.",
                                -1);
  }
  ResultText(ctx, FormatCanonical(r));
}

// Week number counting weeks that start on Sunday, week 1 holding 1 January.
int64_t WeekIndex(DateTime d) {
  // Adding 6 before dividing makes each week begin on a Sunday: day 0 is in week 0 and day 1
  // starts week 1.
  return (DayNumber(d) + 6) / 7;
}  // day 0 (1899-12-30) is a Saturday

void DateDiff(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv))
    return sqlite3_result_null(ctx);
  Part part = PartOf(argv[0]);
  auto a = DateArg(ctx, argv[1]);
  if (!a)
    return;
  auto b = DateArg(ctx, argv[2]);
  if (!b)
    return;
  // Each part counts boundaries crossed, not time elapsed: 2024-01-31 to 2024-02-01 is 1 month,
  // and 23:59 to 00:01 the next day is 1 day.
  DateParts pa = a->Parts(), pb = b->Parts();
  int64_t r = 0;
  switch (part) {
    case Part::kYear:
      r = pb.year - pa.year;
      break;
    case Part::kQuarter:
      r = (pb.year * 4 + (pb.month - 1) / 3) - (pa.year * 4 + (pa.month - 1) / 3);
      break;
    case Part::kMonth:
      r = (pb.year * 12 + pb.month) - (pa.year * 12 + pa.month);
      break;
    case Part::kDayOfYear:
    case Part::kDay:
    case Part::kWeekday:
      r = DayNumber(*b) - DayNumber(*a);
      break;
    case Part::kWeek:
      r = WeekIndex(*b) - WeekIndex(*a);
      break;
    case Part::kHour:
      r = b->ms() / 3'600'000 - a->ms() / 3'600'000;
      break;
    case Part::kMinute:
      r = b->ms() / 60'000 - a->ms() / 60'000;
      break;
    case Part::kSecond:
      r = b->ms() / 1000 - a->ms() / 1000;
      break;
    case Part::kMillisecond:
      r = b->ms() - a->ms();
      break;
    case Part::kInvalid:
      return sqlite3_result_error(ctx, "Invalid parameter 1 specified for datediff.", -1);
  }
  sqlite3_result_int64(ctx, r);
}

int64_t DatePartOf(Part part, DateTime d) {
  DateParts p = d.Parts();
  switch (part) {
    case Part::kYear:
      return p.year;
    case Part::kQuarter:
      return (p.month - 1) / 3 + 1;
    case Part::kMonth:
      return p.month;
    case Part::kDayOfYear:
      // Days since 1 January of the same year, plus one, so 2024-02-01 gives 32.
      return DayNumber(d) - DayNumber(*DateTime::FromDate(p.year, 1, 1)) + 1;
    case Part::kDay:
      return p.day;
    case Part::kWeek:
      // 1 January's week is week 1 and each Sunday starts a new one, so in a year starting on a
      // Saturday, 2 January is already in week 2.
      return WeekIndex(d) - WeekIndex(*DateTime::FromDate(p.year, 1, 1)) + 1;
    case Part::kWeekday:
      return d.DayOfWeek();
    case Part::kHour:
      return p.hour;
    case Part::kMinute:
      return p.minute;
    case Part::kSecond:
      return p.second;
    case Part::kMillisecond:
      return p.millisecond;
    case Part::kInvalid:
      // Callers never pass kInvalid: DatePart rejects it first and DatePartFn is built only with
      // real parts.
      return 0;
  }
  return 0;
}

void DatePart(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv))
    return sqlite3_result_null(ctx);
  Part part = PartOf(argv[0]);
  if (part == Part::kInvalid) {
    return sqlite3_result_error(ctx, "Invalid parameter 1 specified for datepart.", -1);
  }
  // DateArg has already set the error when it returns nullopt, so nothing more is set here.
  if (auto d = DateArg(ctx, argv[1]))
    sqlite3_result_int64(ctx, DatePartOf(part, *d));
}

template <Part kPart>
void DatePartFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  if (auto d = DateArg(ctx, argv[0]))
    sqlite3_result_int64(ctx, DatePartOf(kPart, *d));
}

void IsDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Numbers give 0 without reaching the parser; only text can count as a date.
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT)
    return sqlite3_result_int(ctx, 0);
  // ParseDateText rather than ParseDateValue, so numeric text such as '45000' is not a date here,
  // and years before 1753 also give 0.
  auto d = ParseDateText(TextOf(argv[0]));
  sqlite3_result_int(ctx, d && d->Parts().year >= 1753);
}

}  // namespace

void RegisterDateFunctions(sqlite3* db) {
  struct Registration {
    const char* name;
    int args;
    bool deterministic;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  static const Registration kFunctions[] = {
      {"getdate", 0, false, GetDate},
      {"dateadd", 3, true, DateAdd},
      {"datediff", 3, true, DateDiff},
      {"datepart", 2, true, DatePart},
      {"year", 1, true, DatePartFn<Part::kYear>},
      {"month", 1, true, DatePartFn<Part::kMonth>},
      {"day", 1, true, DatePartFn<Part::kDay>},
      {"isdate", 1, true, IsDate},
  };
  for (const auto& r : kFunctions) {
    // Only getdate is registered without SQLITE_DETERMINISTIC, so SQLite calls it afresh each time
    // instead of treating equal calls as giving equal results.
    sqlite3_create_function_v2(db, r.name, r.args,
                               SQLITE_UTF8 | (r.deterministic ? SQLITE_DETERMINISTIC : 0), nullptr,
                               r.fn, nullptr, nullptr, nullptr);
  }
}

}  // namespace mg::tsql

// Conversions with SQL Server's results: the functions CAST/CONVERT are translated to, and the
// normalisers the table triggers apply to every written value (bit 0/1, rounded decimals,
// canonical dates, checked lengths).
#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/db/tsql/dates.h"
#include "common/db/tsql/functions.h"
#include "common/db/tsql/text.h"

namespace mg::tsql {
namespace {

// Strips every byte std::isspace accepts, so tabs and line breaks around a value are ignored as
// well as blanks; the cast keeps bytes above 127 from reaching isspace as negative values.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

// True when the optional last argument asks for TRY_CAST behaviour (NULL instead of an error).
bool TryMode(int argc, sqlite3_value** argv, int fixed) {
  // `fixed` is the index just past the required arguments; mg_norm_int called with four arguments
  // reads argv[3], while its three-argument form has no flag and always reports errors.
  return argc > fixed && sqlite3_value_int(argv[fixed]) != 0;
}

// Every failed conversion goes through here, so the same input gives NULL in try mode and an SQL
// error otherwise; the -1 length makes SQLite read the message up to its terminator.
void Fail(sqlite3_context* ctx, bool try_mode, const std::string& message) {
  if (try_mode) {
    sqlite3_result_null(ctx);
  } else {
    sqlite3_result_error(ctx, message.c_str(), -1);
  }
}

std::string ConversionFailed(const std::string& value, const char* type) {
  return "Conversion failed when converting the varchar value '" + value + "' to data type " +
         type + ".";
}

// Plain decimal number text: blanks, sign, digits, optional point and exponent.
bool ParseNumberText(std::string_view text, double& out, bool allow_exponent) {
  // At least one digit is needed across the integer and fraction parts, so '5.', '.5' and '-0.25'
  // pass while '.', '-' and '1e' fail; any byte left after the number rejects the whole text, and
  // the value is converted only once the shape is known good.
  text = TrimBlanks(text);
  if (text.empty())
    return false;
  size_t i = 0;
  if (text[i] == '+' || text[i] == '-')
    ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
    ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
      ++i, ++digits;
  }
  if (!digits)
    return false;
  if (allow_exponent && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      ++i;
    size_t exp_digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
      ++i, ++exp_digits;
    if (!exp_digits)
      return false;
  }
  if (i != text.size())
    return false;
  // The copy gives strtod a terminated string, which a string_view need not have.
  out = std::strtod(std::string(text).c_str(), nullptr);
  return true;
}

void NormInt(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  // lo and hi are the inclusive bounds of the target integer type, supplied by the caller; every
  // case ends at the range check after the switch, and floats are also checked before their cast
  // to int64_t.
  const int64_t lo = sqlite3_value_int64(argv[1]);
  const int64_t hi = sqlite3_value_int64(argv[2]);
  const bool try_mode = TryMode(argc, argv, 3);
  int64_t result = 0;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      sqlite3_result_null(ctx);
      return;
    case SQLITE_INTEGER:
      result = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT: {
      // Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2; the negated test also rejects
      // NaN, for which both comparisons are false.
      double d = std::trunc(sqlite3_value_double(v));
      if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi))) {
        return Fail(ctx, try_mode,
                    "Arithmetic overflow error converting expression to data type int.");
      }
      result = static_cast<int64_t>(d);
      break;
    }
    case SQLITE_TEXT: {
      std::string text = TextOf(v);
      std::string_view t = TrimBlanks(text);
      if (t.empty())
        break;  // '' converts to 0
      // Only an optional sign followed by digits passes, so '1.5' and '1e3' fail; `ok` starts
      // false for a lone '+' or '-', which has no digits.
      size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
      bool ok = i < t.size();
      for (size_t k = i; k < t.size(); ++k)
        ok = ok && std::isdigit(static_cast<unsigned char>(t[k]));
      if (!ok)
        return Fail(ctx, try_mode, ConversionFailed(text, "int"));
      // errno is cleared first because strtoll sets it only on overflow; a 20-digit text reports
      // an overflow rather than a conversion failure.
      errno = 0;
      long long parsed = std::strtoll(std::string(t).c_str(), nullptr, 10);
      if (errno == ERANGE) {
        return Fail(ctx, try_mode,
                    "Arithmetic overflow error converting expression to data type int.");
      }
      result = parsed;
      break;
    }
    default:
      return Fail(ctx, try_mode, "Operand type clash: varbinary is incompatible with int");
  }
  // With lo 0 and hi 255, text '300' fails here, giving NULL in try mode.
  if (result < lo || result > hi) {
    return Fail(ctx, try_mode, "Arithmetic overflow error converting expression to data type int.");
  }
  sqlite3_result_int64(ctx, result);
}

void NormBit(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  const bool try_mode = TryMode(argc, argv, 1);
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
      // Any nonzero number becomes 1: 5, -1 and 0.25 all store 1, and only zero stores 0.
      return sqlite3_result_int(ctx, sqlite3_value_int64(v) != 0);
    case SQLITE_FLOAT:
      return sqlite3_result_int(ctx, sqlite3_value_double(v) != 0);
    case SQLITE_TEXT: {
      std::string text = TextOf(v);
      std::string_view t = TrimBlanks(text);
      // 'true' or 'FALSE' in any case are taken as words before trying a number; numeric text
      // without an exponent follows, so ' 0.0 ' gives 0, '2' gives 1, and '1e0' or 'yes' fail.
      if (CompareText(t, "TRUE", TextCompare::kCiAs) == 0)
        return sqlite3_result_int(ctx, 1);
      if (CompareText(t, "FALSE", TextCompare::kCiAs) == 0)
        return sqlite3_result_int(ctx, 0);
      double d = 0;
      if (ParseNumberText(t, d, false))
        return sqlite3_result_int(ctx, d != 0);
      return Fail(ctx, try_mode, ConversionFailed(text, "bit"));
    }
    default:
      return Fail(ctx, try_mode, "Operand type clash: varbinary is incompatible with bit");
  }
}

// Rounds decimal number text half away from zero at `scale` decimals. Returns false when the
// integer part needs more than `int_digits` digits.
bool RoundDecimal(std::string_view text, int scale, int int_digits, std::string& out) {
  // Expects text already checked as a plain decimal without exponent; the sign is noted and
  // removed so the digits are rounded as a magnitude.
  text = TrimBlanks(text);
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+'))
    text.remove_prefix(1);
  const size_t point = text.find('.');
  std::string_view int_part = text.substr(0, point);
  std::string_view frac =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const size_t places = static_cast<size_t>(scale);
  // Only the first dropped digit decides, and on the magnitude: '0.125' at scale 2 rounds to
  // '0.13' and '-0.125' to '-0.13'.
  const bool round_up = frac.size() > places && frac[places] >= '5';
  std::string digits;
  digits.reserve(int_part.size() + places + 2);
  digits.push_back('0');  // room for a carry
  digits.append(int_part);
  digits.append(frac.substr(0, std::min(frac.size(), places)));
  // Pads a short fraction with zeros: '1.5' at scale 3 gives digits '01500'.
  digits.append(places - std::min(frac.size(), places), '0');
  // Trailing nines become zeros and the carry moves left: '9.995' at scale 2 gives digits '0999',
  // which turns into '1000', the leading slot absorbing the carry.
  if (round_up) {
    size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9')
      digits[--k] = '0';
    if (k > 0)
      ++digits[k - 1];
  }
  // int_len spans the carry slot and the integer digits, and `first` skips leading zeros, so
  // '007.5' counts one integer digit; for '1000' at scale 2, int_len is 2, first is 0 and two
  // integer digits are checked against int_digits.
  const size_t int_len = digits.size() - places;
  const size_t first = digits.find_first_not_of('0');
  const size_t int_significant =
      first == std::string::npos || first >= int_len ? 0 : int_len - first;
  if (int_significant > static_cast<size_t>(int_digits))
    return false;
  out.clear();
  // A value rounded to all zeros has no `first`, so '-0.001' at scale 2 comes out as '0.00'
  // without a minus sign.
  if (negative && first != std::string::npos)
    out.push_back('-');
  if (int_significant == 0) {
    out.push_back('0');
  } else {
    out.append(digits, first, int_significant);
  }
  if (places > 0) {
    out.push_back('.');
    out.append(digits, int_len, places);
  }
  return true;
}

// Shortest text that reads back as the same double.
std::string DoubleText(double d) {
  // 400 bytes hold even the %.20f form of the largest double: 309 integer digits, the point and 20
  // decimals.
  char buf[400];
  // Tries 15, 16 and 17 significant digits and keeps the first that reads back exactly, so 0.1
  // stops at 15 as '0.1'; if none matches earlier, the 17-digit form is left in the buffer.
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, d);
    if (std::strtod(buf, nullptr) == d)
      break;
  }
  // Expand exponent forms into plain digits for the rounding.
  if (std::string_view(buf).find_first_of("eE") != std::string_view::npos) {
    // Values such as 1e-07 would otherwise reach RoundDecimal in exponent form, which it cannot
    // read; %.20f writes them as plain digits, rounded at 20 decimals.
    std::snprintf(buf, sizeof buf, "%.20f", d);
  }
  return buf;
}

void ResultNumberText(sqlite3_context* ctx, const std::string& text, int scale) {
  double d = std::strtod(text.c_str(), nullptr);
  // Integer results come out when the scale is zero, or when the value has no fraction and lies
  // below 9e15 in magnitude, under 2^53 where doubles still hold every integer; so '12.00' stores
  // 12 and '12.50' stores 12.5.
  if (scale == 0 || (std::trunc(d) == d && std::fabs(d) < 9e15)) {
    return sqlite3_result_int64(ctx, static_cast<int64_t>(d));
  }
  sqlite3_result_double(ctx, d);
}

void NormDecimal(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  // precision minus scale is the count of integer digits allowed: with precision 5 and scale 2
  // that is 3, so 999.995 overflows after rounding up to 1000.00.
  const int precision = sqlite3_value_int(argv[1]);
  const int scale = sqlite3_value_int(argv[2]);
  const bool try_mode = TryMode(argc, argv, 3);
  std::string text;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
      text = std::to_string(sqlite3_value_int64(v));
      break;
    case SQLITE_FLOAT: {
      double d = sqlite3_value_double(v);
      if (!std::isfinite(d))
        return Fail(ctx, try_mode,
                    "Arithmetic overflow error converting float to data type numeric.");
      text = DoubleText(d);
      break;
    }
    case SQLITE_TEXT: {
      text = TextOf(v);
      double ignored = 0;
      // Plain decimal text is rounded straight from its digits, keeping precision a double would
      // lose; only exponent text such as '1.5e3' goes through a double and is rewritten in plain
      // form.
      if (!ParseNumberText(text, ignored, false)) {
        if (ParseNumberText(text, ignored, true)) {
          text = DoubleText(ignored);
        } else {
          return Fail(ctx, try_mode, "Error converting data type varchar to numeric.");
        }
      }
      break;
    }
    default:
      return Fail(ctx, try_mode, "Error converting data type varbinary to numeric.");
  }
  std::string rounded;
  if (!RoundDecimal(text, scale, precision - scale, rounded)) {
    return Fail(ctx, try_mode,
                "Arithmetic overflow error converting numeric to data type numeric.");
  }
  ResultNumberText(ctx, rounded, scale);
}

void NormFloat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  const bool try_mode = TryMode(argc, argv, 1);
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      // Integers are written as doubles, so 3 is stored as 3.0.
      return sqlite3_result_double(ctx, sqlite3_value_double(v));
    case SQLITE_TEXT: {
      double d = 0;
      if (!ParseNumberText(TextOf(v), d, true)) {
        return Fail(ctx, try_mode, "Error converting data type varchar to float.");
      }
      return sqlite3_result_double(ctx, d);
    }
    default:
      return Fail(ctx, try_mode, "Error converting data type varbinary to float.");
  }
}

enum class DateKind { kDateTime, kDate, kSmallDateTime };

template <DateKind kKind>
void NormDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  const bool try_mode = TryMode(argc, argv, 1);
  std::optional<DateTime> d;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      // Numbers are day numbers counted from 1900-01-01, the fraction giving the time of day.
      d = DateFromDayNumber(sqlite3_value_double(v));
      if (!d)
        return Fail(ctx, try_mode,
                    "Arithmetic overflow error converting expression to data type datetime.");
      break;
    case SQLITE_TEXT:
      d = ParseDateValue(TextOf(v));
      if (!d)
        return Fail(ctx, try_mode,
                    "Conversion failed when converting date and/or time from character string.");
      break;
    default:
      return Fail(ctx, try_mode, "Operand type clash: varbinary is incompatible with datetime");
  }
  DateTime value = *d;
  // The year is read before the kind-specific change; only the datetime kind tests it, for the
  // 1753 lower bound, since years above 9999 are already refused by DateFromDayNumber and the text
  // parser.
  int year = value.Parts().year;
  if (kKind == DateKind::kDate) {
    value = value.DateOnly();
  } else if (kKind == DateKind::kSmallDateTime) {
    constexpr int64_t kMinute = 60'000;
    int64_t ms = value.ms();
    // floor is the start of the value's minute; adding kMinute before the second modulo keeps the
    // remainder non-negative for times before day zero, where C++ % yields a negative result.
    int64_t floor = ms - ((ms % kMinute) + kMinute) % kMinute;
    // A remainder of 29.999 s or more moves to the next minute: 10:00:29.998 stays 10:00, while
    // 10:00:29.999 becomes 10:01.
    value = DateTime::FromMs(ms - floor >= 29'999 ? floor + kMinute : floor);
    auto lo = DateTime::FromDate(1900, 1, 1);
    auto hi = DateTime::FromParts({2079, 6, 6, 23, 59, 0, 0});
    // Rounding happens first, so a value that rounds past 2079-06-06 23:59 fails here.
    if (value < *lo || value > *hi) {
      return Fail(ctx, try_mode,
                  "The conversion of a varchar data type to a smalldatetime data type resulted in "
                  "an out-of-range value.");
    }
  } else if (year < 1753) {
    return Fail(ctx, try_mode,
                "The conversion of a varchar data type to a datetime data type resulted in an "
                "out-of-range value.");
  }
  // The canonical text is what gets stored, so every written date reads back in one layout
  // whatever form came in.
  std::string text = FormatCanonical(value);
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Text written into a char/varchar column of `n` characters: longer text fails unless only
// blanks are cut; char columns are padded.
template <bool kPad, bool kStrict>
void NormText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  // n is the column length in characters; a negative n passes the value through unchanged, as do
  // NULL and blob values.
  const int64_t n = sqlite3_value_int64(argv[1]);
  int type = sqlite3_value_type(v);
  if (type == SQLITE_NULL || type == SQLITE_BLOB || n < 0)
    return sqlite3_result_value(ctx, v);
  std::string text = TextOf(v);
  size_t count = CharCount(text);
  // CharCount and FirstChars work in characters, so `kept` is the byte prefix holding the first n
  // characters and `cut` is every byte after it.
  if (count > static_cast<size_t>(n)) {
    std::string_view kept = FirstChars(text, static_cast<size_t>(n));
    std::string_view cut = std::string_view(text).substr(kept.size());
    // Only spaces may be dropped silently: with n 3, 'ab   ' becomes 'ab ' while 'abcd' fails in
    // the strict forms and is cut to 'abc' by the cast forms; a tab in the cut part counts as
    // data.
    if (kStrict && cut.find_first_not_of(' ') != std::string_view::npos) {
      std::string msg = "String or binary data would be truncated";
      // The four-argument forms pass table and column names for the message; the two-argument
      // forms give the short one.
      if (argc >= 4) {
        msg += " in table 'dbo." + TextOf(argv[2]) + "', column '" + TextOf(argv[3]) +
               "'. Truncated value: '" + std::string(kept) + "'";
      }
      return sqlite3_result_error(ctx, (msg + ".").c_str(), -1);
    }
    text.resize(kept.size());
    count = static_cast<size_t>(n);
  }
  // Only the char forms pad: 'ab' with n 4 becomes 'ab  ', counted in characters.
  if (kPad && count < static_cast<size_t>(n))
    text.append(static_cast<size_t>(n) - count, ' ');
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// CONVERT(varchar, value, style) of a date value.
void ConvertText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  const int style = sqlite3_value_int(argv[1]);
  const int64_t n = sqlite3_value_int64(argv[2]);
  if (sqlite3_value_type(v) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  std::string text = TextOf(v);
  // Only TEXT values that parse as dates are reformatted, including numeric text such as '45000'
  // read as a day number; integer and float values and non-date text keep their own text, so an
  // unsupported style raises an error only for dates.
  if (auto d = ParseDateValue(text); d && sqlite3_value_type(v) == SQLITE_TEXT) {
    const char* pattern = nullptr;
    switch (style) {
      case 3:
        pattern = "dd/mm/yy";
        break;
      case 103:
        pattern = "dd/mm/yyyy";
        break;
      case 12:
        pattern = "yymmdd";
        break;
      case 112:
        pattern = "yyyymmdd";
        break;
      case 23:
        pattern = "yyyy-mm-dd";
        break;
      case 20:
      case 120:
        pattern = "yyyy-mm-dd HH:nn:ss";
        break;
      case 21:
      case 121:
        pattern = "yyyy-mm-dd HH:nn:ss.zzz";
        break;
      case 126:
        pattern = "yyyy-mm-ddTHH:nn:ss.zzz";
        break;
      case 8:
      case 108:
        pattern = "HH:nn:ss";
        break;
      case 104:
        pattern = "dd.mm.yyyy";
        break;
      case 105:
        pattern = "dd-mm-yyyy";
        break;
      case 101:
        pattern = "mm/dd/yyyy";
        break;
      case 102:
        pattern = "yyyy.mm.dd";
        break;
      default:
        return sqlite3_result_error(
            ctx, "No soportado en la base embebida: estilo de CONVERT de fecha", -1);
    }
    text = d->Format(pattern);
  }
  // A negative n keeps the full text; otherwise it is cut to n characters, so style 120 with n 10
  // keeps only the 'yyyy-mm-dd' part.
  if (n >= 0)
    text = std::string(FirstChars(text, static_cast<size_t>(n)));
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// One row of the registration table: SQL name, argument count and callback.
struct Registration {
  const char* name;
  int args;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

}  // namespace

void RegisterConversions(sqlite3* db) {
  // Most names appear twice with different argument counts, and SQLite picks the entry by the
  // number of arguments a call passes; the extra argument is the try flag, or for the text
  // normalisers the table and column names used in the message.
  static const Registration kFunctions[] = {
      {"mg_norm_int", 3, NormInt},
      {"mg_norm_int", 4, NormInt},
      {"mg_norm_bit", 1, NormBit},
      {"mg_norm_bit", 2, NormBit},
      {"mg_norm_decimal", 3, NormDecimal},
      {"mg_norm_decimal", 4, NormDecimal},
      {"mg_norm_float", 1, NormFloat},
      {"mg_norm_float", 2, NormFloat},
      {"mg_norm_datetime", 1, NormDate<DateKind::kDateTime>},
      {"mg_norm_datetime", 2, NormDate<DateKind::kDateTime>},
      {"mg_norm_date", 1, NormDate<DateKind::kDate>},
      {"mg_norm_date", 2, NormDate<DateKind::kDate>},
      {"mg_norm_smalldatetime", 1, NormDate<DateKind::kSmallDateTime>},
      {"mg_norm_smalldatetime", 2, NormDate<DateKind::kSmallDateTime>},
      {"mg_norm_varchar", 2, NormText<false, true>},
      {"mg_norm_varchar", 4, NormText<false, true>},
      {"mg_norm_char", 2, NormText<true, true>},
      {"mg_norm_char", 4, NormText<true, true>},
      {"mg_cast_varchar", 2, NormText<false, false>},
      {"mg_cast_char", 2, NormText<true, false>},
      {"mg_convert_text", 3, ConvertText},
  };
  for (const auto& r : kFunctions) {
    // SQLITE_DETERMINISTIC is the flag SQLite requires before a function can be used in index
    // expressions or generated columns.
    sqlite3_create_function_v2(db, r.name, r.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               r.fn, nullptr, nullptr, nullptr);
  }
}

}  // namespace mg::tsql

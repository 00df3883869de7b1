/*
 * Converts a Variant between its kinds without raising, and renders doubles in the system's number
 * text. Each To* reader switches on kind() and reads the held value through the matching As*Ptr
 * accessor. It returns the caller's fallback for Null, for blobs and for texts that do not parse.
 * Before std::from_chars sees a text, blanks and tabs are trimmed and a leading '+' is dropped;
 * from_chars then takes only '.' as the point and rejects any trailing character. ToText hands
 * floats to FloatToText.
 */
#include "common/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mg {
namespace {

// Only spaces and tabs are trimmed, so a text ending in a line break does not parse as a number.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Parses the whole text or nothing: std::from_chars does not accept a leading '+', hence its
// removal, and any leftover character, as in "12abc", gives nullopt rather than a partial value.
std::optional<double> ParseFloat(std::string_view s) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+')
    s.remove_prefix(1);
  if (s.empty())
    return std::nullopt;
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size())
    return std::nullopt;
  return v;
}

}  // namespace

// %.15g keeps at most 15 significant digits, which is why 0.1 + 0.2 comes out as "0.3"; the text
// is then reshaped into mantissa + "E" + exponent, or into plain digits.
std::string FloatToText(double value) {
  // NaN and infinities have no number text and become "0"; zero, -0.0 included, is "0" as well.
  if (!std::isfinite(value))
    return "0";
  if (value == 0)
    return "0";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  // Re-shape into the system form: no '+' in the exponent, no leading zeros in it, upper-case E.
  std::string s(buf);
  size_t e = s.find_first_of("eE");
  std::string mant = e == std::string::npos ? s : s.substr(0, e);
  // Trailing zeros are stripped only when the mantissa has a point, so "100" keeps its zeros.
  if (mant.find('.') != std::string::npos) {
    while (!mant.empty() && mant.back() == '0')
      mant.pop_back();
    if (!mant.empty() && mant.back() == '.')
      mant.pop_back();
  }
  // Below 0.00001 (and 0.00001 itself, which the devices receive as 1E-5) the text is scientific,
  // as it is from 15 digits before the point.
  double mag = std::fabs(value);
  // The bound sits just above 1e-5, so the double nearest 1e-5 falls below it and is written
  // "1E-5", while 2e-5 lies above it and stays plain.
  bool scientific = mag < 1.00000000000001e-5 || mag >= 1e15;
  if (!scientific) {
    // Example: 2e-5 prints "2e-05" under %.15g but is not scientific, so it is reprinted as
    // "0.000020000000000" and trimmed to "0.00002".
    if (e == std::string::npos)
      return mant;
    // %g chose an exponent although the system writes plain digits: use fixed form.
    std::snprintf(buf, sizeof buf, "%.*f", 15, value);
    std::string f(buf);
    if (f.find('.') != std::string::npos) {
      while (f.back() == '0')
        f.pop_back();
      if (f.back() == '.')
        f.pop_back();
    }
    return f;
  }
  int exp = 0;
  if (e != std::string::npos) {
    // atoi reads the exponent's sign and drops its leading zeros: "1.23456789012346e+15" gives 15,
    // hence "1.23456789012346E15", and "-2.5e-07" gives "-2.5E-7".
    exp = std::atoi(s.c_str() + e + 1);
  } else {
    // %g printed plain digits for a value the system writes in scientific form.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    std::string t(buf);
    size_t te = t.find('e');
    mant = t.substr(0, te);
    while (mant.back() == '0')
      mant.pop_back();
    if (mant.back() == '.')
      mant.pop_back();
    exp = std::atoi(t.c_str() + te + 1);
  }
  return mant + "E" + std::to_string(exp);
}

int64_t Variant::ToInt(int64_t fallback) const {
  switch (kind()) {
    case Kind::kBool:
      return *AsBoolPtr() ? -1 : 0;
    case Kind::kInt:
      return *AsIntPtr();
    case Kind::kFloat: {
      double d = *AsFloatPtr();
      if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
        return fallback;
      return static_cast<int64_t>(std::nearbyint(d));
    }
    case Kind::kDecimal:
      return AsDecimalPtr()->Redondear(0).Trunc();
    case Kind::kDateTime:
      // A date becomes whole days: its milliseconds divided by kMsPerDay, truncated toward zero.
      return AsDateTimePtr()->ms() / DateTime::kMsPerDay;
    case Kind::kText: {
      std::string_view s = Trim(*AsTextPtr());
      if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
      int64_t v = 0;
      // The exact integer form is tried first; only when it fails does Decimal::Parse take the
      // trimmed text, so "2.5" reaches Redondear(0).Trunc().
      auto res = std::from_chars(s.data(), s.data() + s.size(), v);
      if (!s.empty() && res.ec == std::errc() && res.ptr == s.data() + s.size())
        return v;
      if (auto d = Decimal::Parse(s))
        return d->Redondear(0).Trunc();
      return fallback;
    }
    default:
      return fallback;
  }
}

double Variant::ToFloat(double fallback) const {
  switch (kind()) {
    case Kind::kBool:
      return *AsBoolPtr() ? -1 : 0;
    case Kind::kInt:
      return static_cast<double>(*AsIntPtr());
    case Kind::kFloat:
      return *AsFloatPtr();
    case Kind::kDecimal:
      return AsDecimalPtr()->ToDouble();
    case Kind::kDateTime:
      return AsDateTimePtr()->ToSerial();
    case Kind::kText:
      return ParseFloat(*AsTextPtr()).value_or(fallback);
    default:
      return fallback;
  }
}

Decimal Variant::ToDecimal(Decimal fallback) const {
  switch (kind()) {
    case Kind::kBool:
      return Decimal::FromInt(*AsBoolPtr() ? -1 : 0);
    case Kind::kInt:
      // A DecimalError from FromInt is turned into the fallback, so this reader never raises
      // either.
      try {
        return Decimal::FromInt(*AsIntPtr());
      } catch (const DecimalError&) {
        return fallback;
      }
    case Kind::kFloat:
      return Decimal::FromDouble(*AsFloatPtr()).value_or(fallback);
    case Kind::kDecimal:
      return *AsDecimalPtr();
    case Kind::kText: {
      // Decimal::Parse goes first so that "12.5" stays an exact decimal; ParseFloat then picks up
      // forms it rejects, such as exponents.
      if (auto d = Decimal::Parse(*AsTextPtr()))
        return *d;
      if (auto f = ParseFloat(*AsTextPtr()))
        return Decimal::FromDouble(*f).value_or(fallback);
      return fallback;
    }
    default:
      return fallback;
  }
}

bool Variant::ToBool(bool fallback) const {
  switch (kind()) {
    case Kind::kBool:
      return *AsBoolPtr();
    case Kind::kInt:
      return *AsIntPtr() != 0;
    case Kind::kFloat:
      return *AsFloatPtr() != 0;
    case Kind::kDecimal:
      return !AsDecimalPtr()->IsZero();
    case Kind::kText: {
      std::string_view s = Trim(*AsTextPtr());
      if (s.empty())
        return fallback;
      // strncasecmp compares only s.size() bytes, so the length check is what keeps a prefix such
      // as "t" from matching "true".
      if (strncasecmp(s.data(), "true", s.size()) == 0 && s.size() == 4)
        return true;
      if (strncasecmp(s.data(), "false", s.size()) == 0 && s.size() == 5)
        return false;
      // Any text other than these letters and words falls through to a number: "-1" is true and
      // "0" is false.
      if (s == "S" || s == "s" || s == "Y" || s == "y")
        return true;
      if (s == "N" || s == "n")
        return false;
      if (auto f = ParseFloat(s))
        return *f != 0;
      return fallback;
    }
    default:
      return fallback;
  }
}

DateTime Variant::ToDateTime(DateTime fallback) const {
  switch (kind()) {
    case Kind::kDateTime:
      return *AsDateTimePtr();
    case Kind::kInt:
      // Integers count whole days; floats and decimals go through DateTime::FromSerial.
      return DateTime::FromMs(*AsIntPtr() * DateTime::kMsPerDay);
    case Kind::kFloat:
      return DateTime::FromSerial(*AsFloatPtr());
    case Kind::kDecimal:
      return DateTime::FromSerial(AsDecimalPtr()->ToDouble());
    case Kind::kText:
      return DateTime::Parse(*AsTextPtr()).value_or(fallback);
    default:
      return fallback;
  }
}

std::string Variant::ToText() const {
  switch (kind()) {
    case Kind::kNull:
      return "";
    case Kind::kBool:
      return *AsBoolPtr() ? "True" : "False";
    case Kind::kInt:
      return std::to_string(*AsIntPtr());
    case Kind::kFloat:
      return FloatToText(*AsFloatPtr());
    case Kind::kDecimal:
      return AsDecimalPtr()->ToString();
    case Kind::kDateTime:
      return AsDateTimePtr()->Format("yyyy-mm-dd HH:nn:ss");
    case Kind::kText:
      return *AsTextPtr();
    case Kind::kBlob:
      // Blob bytes are copied as they are, with no UTF-8 check.
      return std::string(AsBlobPtr()->begin(), AsBlobPtr()->end());
  }
  return "";
}

}  // namespace mg

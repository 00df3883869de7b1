#include "common/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace mg {
namespace {

// Narrows a 128-bit result to int64 or raises, which keeps every stored raw value inside int64's
// range.
int64_t Checked(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min()) {
    throw DecimalError("Desborde en operación decimal");
  }
  return static_cast<int64_t>(v);
}

// Callers keep n at most 30 (Parse) or 18 (Redondear, whose places never go below -14), so 10^n
// stays under __int128's limit of about 1.7e38.
__int128 Pow10(int n) {
  __int128 p = 1;
  for (int i = 0; i < n; ++i)
    p *= 10;
  return p;
}

}  // namespace

// Worked example: -25/10 gives q = -2 and r = -5. twice = 10 equals the divisor and q is even, so
// the result stays -2. For 35/10, q = 3 is odd, so it becomes 4. The divisor is made positive
// first so that comparing twice with it is valid.
int64_t RoundHalfEvenDiv(__int128 numerator, __int128 divisor) {
  if (divisor == 0)
    throw DecimalError("División por cero");
  if (divisor < 0) {
    divisor = -divisor;
    numerator = -numerator;
  }
  __int128 q = numerator / divisor;  // truncates toward zero
  __int128 r = numerator % divisor;
  if (r != 0) {
    __int128 twice = (r < 0 ? -r : r) * 2;
    bool away = twice > divisor || (twice == divisor && (q % 2 != 0));
    if (away)
      q += (numerator < 0) ? -1 : 1;
  }
  return Checked(q);
}

Decimal Decimal::FromInt(int64_t units) {
  return FromRaw(Checked(static_cast<__int128>(units) * kScale));
}

// Only spaces and tabs are trimmed. A sign is allowed only first, and a single point may appear
// anywhere among the digits.
std::optional<Decimal> Decimal::Parse(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t'))
    ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
    --e;
  text = text.substr(b, e - b);
  if (text.empty())
    return std::nullopt;
  bool negative = false;
  size_t i = 0;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  __int128 mantissa = 0;
  int frac_digits = 0;
  bool seen_point = false, seen_digit = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      if (seen_point)
        return std::nullopt;
      seen_point = true;
      continue;
    }
    if (c < '0' || c > '9')
      return std::nullopt;
    seen_digit = true;
    // Digits stop being accepted once the mantissa exceeds 2^100, so the multiplication by 10 and
    // the later scaling can never overflow __int128.
    if (mantissa > (static_cast<__int128>(1) << 100))
      return std::nullopt;
    mantissa = mantissa * 10 + (c - '0');
    if (seen_point)
      ++frac_digits;
  }
  if (!seen_digit)
    return std::nullopt;
  if (negative)
    mantissa = -mantissa;
  try {
    // "12.5" gives mantissa 125 with one decimal, times 10^3 = raw 125000. "0.00015" gives 15 with
    // five decimals, divided by 10 = 1.5, a tie that rounds to even 2, so raw 2 = 0.0002.
    if (frac_digits <= kPlaces) {
      return FromRaw(Checked(mantissa * Pow10(kPlaces - frac_digits)));
    }
    if (frac_digits - kPlaces > 30)
      return std::nullopt;
    return FromRaw(RoundHalfEvenDiv(mantissa, Pow10(frac_digits - kPlaces)));
  } catch (const DecimalError&) {
    return std::nullopt;
  }
}

std::optional<Decimal> Decimal::FromDouble(double value) {
  if (!std::isfinite(value))
    return std::nullopt;
  // Below 9.2e14, the magnitude times 10^4 stays under INT64_MAX (about 9.22e18), so the scaled
  // value fits.
  if (std::fabs(value) >= 9.2e14)
    return std::nullopt;
  // The shortest round-trip text of the double is the decimal the source meant; rounding that
  // text (not the binary value) keeps 0.125 -> 0.125 and 1.00005 -> 1.0000 (tie to even).
  char buf[64];
  // to_chars with fixed format and no precision writes the shortest text that reads back as the
  // same double, and that text is then parsed as a decimal.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc())
    return std::nullopt;
  return Parse(std::string_view(buf, res.ptr - buf));
}

double Decimal::ToDouble() const {
  // Via text so that the double is the nearest one to the decimal value.
  double out = 0;
  // ToString uses only digits, '-' and '.', which from_chars reads as the double nearest that
  // decimal.
  std::string s = ToString();
  std::from_chars(s.data(), s.data() + s.size(), out);
  return out;
}

std::string Decimal::ToString() const {
  // The value is negated in 128 bits, so INT64_MIN has a positive form too.
  __int128 v = raw_;
  bool negative = v < 0;
  if (negative)
    v = -v;
  int64_t whole = static_cast<int64_t>(v / kScale);
  int64_t frac = static_cast<int64_t>(v % kScale);
  std::string out = negative ? "-" : "";
  out += std::to_string(whole);
  if (frac != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(frac));
    std::string f(digits);
    // The fraction is padded to four digits and its trailing zeros are dropped: raw 125000 gives
    // frac 5000, then "5000", then "5", for "12.5".
    while (!f.empty() && f.back() == '0')
      f.pop_back();
    out += "." + f;
  }
  return out;
}

std::string Decimal::ToFixed(int places) const {
  if (places < 0)
    places = 0;
  if (places > kPlaces)
    places = kPlaces;
  Decimal r = Redondear(places);
  __int128 v = r.raw_;
  bool negative = v < 0;
  if (negative)
    v = -v;
  int64_t whole = static_cast<int64_t>(v / kScale);
  int64_t frac = static_cast<int64_t>(v % kScale);
  // The sign is left out when rounding gives zero, so -0.001 at two places prints "0.00".
  std::string out = negative && v != 0 ? "-" : "";
  out += std::to_string(whole);
  if (places > 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(frac));
    out += ".";
    // Only the first `places` digits of the four-digit fraction are kept, and these are exact
    // because the value was already rounded: 2.34 gives "3400", of which 2 digits make "34".
    out.append(digits, places);
  }
  return out;
}

Decimal Decimal::Redondear(int places) const {
  if (places >= kPlaces)
    return *this;
  if (places < -14)
    places = -14;
  // unit is one step at the target place. For 155 at -1, unit is 10^5: raw 1550000 / 10^5 = 15.5,
  // a tie that rounds to 16, times unit = 160.
  __int128 unit = Pow10(kPlaces - places);
  return FromRaw(Checked(static_cast<__int128>(RoundHalfEvenDiv(raw_, unit)) * unit));
}

Decimal Decimal::operator-() const { return FromRaw(Checked(-static_cast<__int128>(raw_))); }

Decimal Decimal::operator+(Decimal other) const {
  return FromRaw(Checked(static_cast<__int128>(raw_) + other.raw_));
}

Decimal Decimal::operator-(Decimal other) const {
  return FromRaw(Checked(static_cast<__int128>(raw_) - other.raw_));
}

Decimal Decimal::operator*(Decimal other) const {
  // The raw product carries eight decimals, and dividing by kScale rounds it back to four. 0.0001
  // * 0.5 gives 1 * 5000 / 10000 = 0.5, a tie that rounds to even 0.
  return FromRaw(RoundHalfEvenDiv(static_cast<__int128>(raw_) * other.raw_, kScale));
}

Decimal Decimal::operator/(Decimal other) const {
  if (other.raw_ == 0)
    throw DecimalError("División por cero");
  // The dividend is scaled by kScale first so the quotient keeps four decimals: 2 / 3 gives 20000
  // * 10000 / 30000 = 6666.67, which rounds to 6667, or 0.6667.
  return FromRaw(RoundHalfEvenDiv(static_cast<__int128>(raw_) * kScale, other.raw_));
}

}  // namespace mg

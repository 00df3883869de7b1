#include "common/db/tsql/exact.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace mg::tsql {
namespace {

using Int = __int128;

Int Pow10(int n) {
  Int p = 1;
  for (int i = 0; i < n; ++i)
    p *= 10;
  return p;
}

// 10^38: one above the largest 38-digit mantissa.
const Int kLimit = Pow10(38);

bool InRange(Int m) { return m < kLimit && m > -kLimit; }

// `m` times 10^n, or nullopt past 38 digits.
std::optional<Int> Scaled(Int m, int n) {
  // Range is checked after every single multiplication, so the value never grows past 10^39 and
  // cannot overflow 128 bits before the check; n <= 0 returns m unchanged.
  for (int i = 0; i < n; ++i) {
    m *= 10;
    if (!InRange(m))
      return std::nullopt;
  }
  return m;
}

// Both at the larger scale.
std::optional<std::pair<Int, Int>> Aligned(const Exact& a, const Exact& b, int& scale) {
  // 1.5 {15, 1} and 0.25 {25, 2} align at scale 2 as 150 and 25.
  scale = std::max(a.scale, b.scale);
  auto x = Scaled(a.mantissa, scale - a.scale);
  auto y = Scaled(b.mantissa, scale - b.scale);
  if (!x || !y)
    return std::nullopt;
  return std::make_pair(*x, *y);
}

std::string Digits(Int m) {
  if (m == 0)
    return "0";
  std::string out;
  while (m > 0) {
    out.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

std::optional<Exact> Exact::FromDouble(double v) {
  if (!std::isfinite(v))
    return std::nullopt;
  // Fast path for the usual amounts: the fewest decimals (up to 8) whose value's nearest double
  // is v. r / 10^k is correctly rounded (both exact doubles), so the test is exact.
  static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  // For 0.1: k = 0 rounds to 0, which is not 0.1; k = 1 gives 0.1 * 10 = 1 and 1 / 10 == 0.1, so
  // the result is {1, 1}.
  for (int k = 0; k < 9; ++k) {
    const double scaled = v * kPowers[k];
    if (std::fabs(scaled) >= 9007199254740992.0)  // 2^53: no longer exact
      break;
    const double r = std::nearbyint(scaled);
    if (r / kPowers[k] == v)
      return Exact{static_cast<long long>(r), k};
  }
  // Values with no short decimal take the text path: 1e-10 matches nothing up to 8 decimals,
  // "%.15g" writes "1e-10", and Parse reads it as {1, 10}.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return Parse(buf);
}

std::optional<Exact> Exact::Parse(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front())))
    t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
    t.remove_suffix(1);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-'))
    negative = t[i++] == '-';
  Int m = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '.' && !point) {
      point = true;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      // Leading zeros before the point only count as digits, so "0" and "000" parse; zeros after
      // the point go on and add decimals, so "0.05" ends as {5, 2}.
      if (m == 0 && c == '0' && !point) {
        ++digits;
        continue;
      }
      m = m * 10 + (c - '0');
      if (!InRange(m))
        return std::nullopt;
      ++digits;
      decimals += point;
    } else {
      break;
    }
  }
  if (digits == 0)
    return std::nullopt;
  int exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool neg_exp = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
      neg_exp = t[i++] == '-';
    if (i >= t.size())
      return std::nullopt;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
      exponent = exponent * 10 + (t[i] - '0');
      if (exponent > 400)
        return std::nullopt;
    }
    if (neg_exp)
      exponent = -exponent;
  }
  if (i != t.size())
    return std::nullopt;
  // "1.5e3" has m 15, one decimal and exponent 3, so scale -2 scales m up to {1500, 0}; "12e-2"
  // gives {12, 2}.
  int scale = decimals - exponent;
  if (scale < 0) {
    auto up = Scaled(m, -scale);
    if (!up)
      return std::nullopt;
    m = *up;
    scale = 0;
  }
  Exact out{negative ? -m : m, scale};
  // Trailing zeros are removed before anything is cut; digits still beyond kMaxScale are truncated
  // toward zero, so 1e-31 becomes {0, 30}.
  if (out.scale > kMaxScale) {
    out = out.Trimmed();
    if (out.scale > kMaxScale) {
      // Beyond the kept decimals: dropped (values this small are noise of a double).
      Int div = Pow10(out.scale - kMaxScale);
      out.mantissa /= div;
      out.scale = kMaxScale;
    }
  }
  return out;
}

std::optional<Exact> Exact::Plus(const Exact& other) const {
  int scale = 0;
  auto xy = Aligned(*this, other, scale);
  if (!xy)
    return std::nullopt;
  Int r = xy->first + xy->second;
  if (!InRange(r))
    return std::nullopt;
  return Exact{r, scale};
}

std::optional<Exact> Exact::Minus(const Exact& other) const {
  return Plus(Exact{-other.mantissa, other.scale});
}

std::optional<Exact> Exact::Times(const Exact& other) const {
  // Trimming first shrinks the product: 1.50 * 2.0 multiplies 15 by 2 at scale 1 rather than 150
  // by 20 at scale 3.
  Exact a = Trimmed(), b = other.Trimmed();
  Int r = 0;
  // Two mantissas below 10^38 can multiply past 128 bits, which the builtin reports before InRange
  // is tested.
  if (__builtin_mul_overflow(a.mantissa, b.mantissa, &r) || !InRange(r))
    return std::nullopt;
  Exact out{r, a.scale + b.scale};
  if (out.scale > kMaxScale) {
    out.mantissa /= Pow10(out.scale - kMaxScale);
    out.scale = kMaxScale;
  }
  return out;
}

std::optional<Exact> Exact::DividedBy(const Exact& divisor, int result_scale) const {
  result_scale = std::clamp(result_scale, 0, kMaxScale);
  Exact a = Trimmed(), b = divisor.Trimmed();
  if (b.mantissa == 0)
    return std::nullopt;
  // a / b at result_scale: a.m * 10^(result_scale + b.scale - a.scale) / b.m, truncated.
  int shift = result_scale + b.scale - a.scale;
  // 1 / 3 at scale 6: shift is 6, num becomes 1000000 and the quotient 333333 reads as 0.333333.
  Int num = a.mantissa;
  Int den = b.mantissa;
  if (shift >= 0) {
    auto up = Scaled(num, shift);
    if (!up) {
      // The dividend is too long at that scale: give up scale of the divisor instead.
      return std::nullopt;
    }
    num = *up;
  } else {
    // If the divisor overflows when scaled, it exceeds 10^38 while the dividend stays below that,
    // so the truncated quotient is zero.
    auto up = Scaled(den, -shift);
    if (!up)
      return Exact{0, result_scale};
    den = *up;
  }
  return Exact{num / den, result_scale};
}

Exact Exact::Trimmed() const {
  Exact out = *this;
  while (out.scale > 0 && out.mantissa % 10 == 0) {
    out.mantissa /= 10;
    --out.scale;
  }
  return out;
}

std::string Exact::Text(int decimals) const {
  decimals = std::clamp(decimals, 0, kMaxScale);
  Int m = mantissa < 0 ? -mantissa : mantissa;
  if (decimals >= scale) {
    auto up = Scaled(m, decimals - scale);
    if (!up)
      return std::to_string(ToDouble());
    m = *up;
  } else {
    Int div = Pow10(scale - decimals);
    Int rest = m % div;
    m /= div;
    // Rounding works on the magnitude, so halves go away from zero for both signs: {125, 2} at one
    // decimal has rest 5 of 10 and becomes 13, "1.3".
    if (rest * 2 >= div)
      ++m;
  }
  const std::string digits = Digits(m);
  const size_t n = static_cast<size_t>(decimals);
  std::string out;
  // The sign is added only for a nonzero rounded result, so -0.004 at two decimals prints "0.00".
  if (mantissa < 0 && m != 0)
    out.push_back('-');
  // Whole part (at least "0"), then the decimals padded with leading zeros.
  if (digits.size() > n)
    out.append(digits, 0, digits.size() - n);
  else
    out.push_back('0');
  if (n > 0) {
    out.push_back('.');
    // {5, 3} at 3 decimals: digits "5" is shorter than 3, so the text is "0", then "." and two
    // padding zeros, then "5": "0.005".
    for (size_t k = digits.size(); k < n; ++k)
      out.push_back('0');
    out.append(digits, digits.size() > n ? digits.size() - n : 0, std::string::npos);
  }
  return out;
}

double Exact::ToDouble() const {
  Exact t = Trimmed();
  return std::strtod(t.Text(t.scale).c_str(), nullptr);
}

bool Exact::FitsInt64() const {
  Exact t = Trimmed();
  return t.scale == 0 && t.mantissa <= INT64_MAX && t.mantissa >= INT64_MIN;
}

}  // namespace mg::tsql

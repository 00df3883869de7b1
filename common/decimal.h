#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mg {

// Raised when a Decimal operation would not fit in 64 bits, or on division by zero.
class DecimalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fixed-point amount with four decimal places, held as a 64-bit integer times 10000.
//
// Every amount, price, quantity and percentage the system computes is a Decimal: addition and
// subtraction are exact, products and quotients are computed through 128-bit intermediates and
// rounded to the nearest unit of the fourth decimal with ties to even (the ERP's rounding).
// Overflow raises DecimalError; nothing here ever passes through a binary float.
// Values are plain and thread-safe to copy.
class Decimal {
 public:
  static constexpr int64_t kScale = 10000;
  static constexpr int kPlaces = 4;

  constexpr Decimal() = default;
  // Whole number (12 -> 12.0000). Raises DecimalError when out of range.
  static Decimal FromInt(int64_t units);
  // Raw scaled value (125000 -> 12.5).
  static constexpr Decimal FromRaw(int64_t raw) {
    Decimal d;
    d.raw_ = raw;
    return d;
  }
  // Nearest Decimal to a binary float, rounded at the fourth decimal with ties to even on the
  // shortest decimal text of the double (so 0.1 reads as 0.1 and 2.00005 as 2.0000). Used only at
  // boundaries where a float arrives (database drivers, device numbers); NaN and infinities give
  // nullopt, as does a magnitude out of range.
  static std::optional<Decimal> FromDouble(double value);
  // Parses "[-+]digits[.digits]" with "." as the point; more than four decimals are rounded with
  // ties to even. Blanks around the number are allowed; anything else gives nullopt.
  static std::optional<Decimal> Parse(std::string_view text);

  constexpr int64_t raw() const { return raw_; }
  double ToDouble() const;
  // Whole part truncated toward zero.
  int64_t Trunc() const { return raw_ / kScale; }
  // Shortest text: "12.5", "3", "-0.25", "0". Never uses exponents.
  std::string ToString() const;
  // Text with exactly `places` decimals (0..4), rounding with ties to even: ToFixed(2) of 2.345 is
  // "2.34".
  std::string ToFixed(int places) const;

  // Rounded to `places` decimals (0..4) with ties to even. Places above 4 return the value itself;
  // negative places round to tens, hundreds...
  Decimal Redondear(int places) const;

  Decimal operator-() const;
  Decimal operator+(Decimal other) const;
  Decimal operator-(Decimal other) const;
  Decimal operator*(Decimal other) const;
  // Raises DecimalError on division by zero.
  Decimal operator/(Decimal other) const;
  Decimal& operator+=(Decimal other) { return *this = *this + other; }
  Decimal& operator-=(Decimal other) { return *this = *this - other; }
  Decimal& operator*=(Decimal other) { return *this = *this * other; }
  Decimal& operator/=(Decimal other) { return *this = *this / other; }

  constexpr auto operator<=>(const Decimal&) const = default;
  constexpr bool IsZero() const { return raw_ == 0; }

 private:
  int64_t raw_ = 0;
};

// Divides a 128-bit value by a positive divisor, rounding to nearest with ties to even.
// Raises DecimalError when the quotient does not fit in 64 bits. The one rounding rule of the
// system lives here.
int64_t RoundHalfEvenDiv(__int128 numerator, __int128 divisor);

}  // namespace mg

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mg::tsql {

// An exact decimal number: mantissa times 10^-scale, held in 128 bits (38 digits), as SQL
// Server's decimal and money arithmetic computes. The stand-in stores decimals in SQLite's
// numbers (64-bit integers and doubles); every operation on them goes through this type so that
// sums, differences, products and quotients of amounts come out exact instead of carrying a
// double's binary error.
struct Exact {
  __int128 mantissa = 0;
  int scale = 0;  // 0..kMaxScale

  static constexpr int kMaxScale = 30;

  static Exact FromInt(long long v) { return Exact{v, 0}; }
  // The decimal a stored double stands for: its value to 15 significant digits (every decimal of
  // up to 15 digits written into the database reads back as itself). nullopt for inf and NaN.
  static std::optional<Exact> FromDouble(double v);
  // Plain number text: optional blanks and sign, digits with an optional point, an optional
  // exponent. nullopt when the text is no number or does not fit.
  static std::optional<Exact> Parse(std::string_view text);

  // nullopt on overflow of the 38 digits.
  std::optional<Exact> Plus(const Exact& other) const;
  std::optional<Exact> Minus(const Exact& other) const;
  std::optional<Exact> Times(const Exact& other) const;
  // The quotient truncated to `result_scale` decimals, as SQL Server's decimal division gives it;
  // nullopt on overflow. The divisor must not be zero.
  std::optional<Exact> DividedBy(const Exact& divisor, int result_scale) const;

  bool IsZero() const { return mantissa == 0; }
  // Without trailing zero decimals.
  Exact Trimmed() const;
  // With exactly `decimals` decimals, rounded half away from zero when some are dropped.
  std::string Text(int decimals) const;
  // The double nearest to the value.
  double ToDouble() const;
  // Whether the value is whole and fits 64 bits (then stored as an integer).
  bool FitsInt64() const;
};

}  // namespace mg::tsql

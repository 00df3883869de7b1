#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/datetime.h"
#include "common/decimal.h"

namespace mg {

// Raw bytes of a blob column.
using Bytes = std::vector<uint8_t>;

// A loosely typed value: what a database column, a TCampo or a payload field holds.
//
// Kinds: Null, boolean, integer (64-bit), float (double: only where the ERP or a device gives a
// float, never for computed money), Decimal (currency and decimal columns), DateTime, text (UTF-8)
// and blob. Conversions never raise: they return the stated fallback.
class Variant {
 public:
  enum class Kind { kNull, kBool, kInt, kFloat, kDecimal, kDateTime, kText, kBlob };

  Variant() = default;
  Variant(std::nullptr_t) {}
  Variant(bool v) : v_(v) {}
  Variant(int v) : v_(static_cast<int64_t>(v)) {}
  Variant(int64_t v) : v_(v) {}
  Variant(double v) : v_(v) {}
  Variant(Decimal v) : v_(v) {}
  Variant(DateTime v) : v_(v) {}
  Variant(std::string v) : v_(std::move(v)) {}
  Variant(const char* v) : v_(std::string(v)) {}
  Variant(Bytes v) : v_(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNull() const { return kind() == Kind::kNull; }

  // Exact accessors: nullptr when the kind differs.
  const bool* AsBoolPtr() const { return std::get_if<bool>(&v_); }
  const int64_t* AsIntPtr() const { return std::get_if<int64_t>(&v_); }
  const double* AsFloatPtr() const { return std::get_if<double>(&v_); }
  const Decimal* AsDecimalPtr() const { return std::get_if<Decimal>(&v_); }
  const DateTime* AsDateTimePtr() const { return std::get_if<DateTime>(&v_); }
  const std::string* AsTextPtr() const { return std::get_if<std::string>(&v_); }
  const Bytes* AsBlobPtr() const { return std::get_if<Bytes>(&v_); }

  // Converting readers. Text is parsed with "." as the decimal point (blanks trimmed); a text that
  // does not convert, Null or a blob give the fallback.
  int64_t ToInt(int64_t fallback = 0) const;  // floats and decimals round half to even
  double ToFloat(double fallback = 0) const;
  Decimal ToDecimal(Decimal fallback = {}) const;
  bool ToBool(bool fallback = false) const;  // numbers: non-zero; text: "1"/"True"/"S"...
  DateTime ToDateTime(DateTime fallback = {}) const;
  // Text form: integers in decimal, decimals and floats as shortest text with "." (up to 15
  // significant digits for floats), booleans "True"/"False", dates "yyyy-mm-dd HH:nn:ss"
  // (always with the time), blob bytes as they are, Null empty.
  std::string ToText() const;

  bool operator==(const Variant& other) const = default;

 private:
  std::variant<std::monostate, bool, int64_t, double, Decimal, DateTime, std::string, Bytes> v_;
};

// Shortest general text of a double with up to 15 significant digits and "." as the point:
// 12.5, 3, -0.25, 1E-5, 1.5E20 (the system's number text for floats).
std::string FloatToText(double value);

}  // namespace mg

// Value conversion and ordering of the DataSet's fields (declared in dataset.h).
#include <charconv>
#include <cmath>

#include "common/dataset.h"
#include "common/text.h"

namespace mg {
namespace {

// Strips only spaces and tabs; other whitespace such as a line break is kept and makes the parsers
// below refuse the text.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

std::optional<int64_t> ParseInt(std::string_view s) {
  s = TrimBlanks(s);
  // from_chars does not take a leading '+', so it is removed first. The whole text must be used:
  // "12.5" stops at '.', and an out-of-range value sets an error, both giving nullopt.
  if (!s.empty() && s.front() == '+')
    s.remove_prefix(1);
  int64_t v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size())
    return std::nullopt;
  return v;
}

std::optional<double> ParseDouble(std::string_view s) {
  s = TrimBlanks(s);
  // "5,6" stops at the comma and is refused; the comma is not a decimal point here.
  if (!s.empty() && s.front() == '+')
    s.remove_prefix(1);
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size())
    return std::nullopt;
  return v;
}

std::optional<Variant> ToInteger(FieldType type, const Variant& v) {
  std::optional<int64_t> n;
  switch (v.kind()) {
    case Variant::Kind::kInt:
      n = *v.AsIntPtr();
      break;
    case Variant::Kind::kBool:
    case Variant::Kind::kDecimal:
      n = v.ToInt();
      break;
    case Variant::Kind::kFloat:
      // Only finite floats below about 9.2e18 in size are converted, keeping the value inside
      // int64 before ToInt.
      if (std::isfinite(*v.AsFloatPtr()) && std::fabs(*v.AsFloatPtr()) < 9.2e18)
        n = v.ToInt();
      break;
    case Variant::Kind::kText:
      n = ParseInt(*v.AsTextPtr());
      break;
    default:
      break;
  }
  if (!n)
    return std::nullopt;
  // kLargeInt keeps the full int64 range; the other integer types narrow it, so 40000 is refused
  // for kSmallInt and -1 for kWord.
  int64_t lo = INT64_MIN, hi = INT64_MAX;
  if (type == FieldType::kSmallInt)
    lo = -32768, hi = 32767;
  if (type == FieldType::kWord)
    lo = 0, hi = 65535;
  if (type == FieldType::kInteger || type == FieldType::kAutoInc)
    lo = INT32_MIN, hi = INT32_MAX;
  if (*n < lo || *n > hi)
    return std::nullopt;
  return Variant(*n);
}

std::optional<Variant> ToBoolean(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::kBool:
      return v;
    case Variant::Kind::kInt:
    case Variant::Kind::kFloat:
    case Variant::Kind::kDecimal:
      return Variant(v.ToBool());
    case Variant::Kind::kText: {
      // Text accepts "true" or "false" in any case and "1", "-1" or "0"; anything else is refused.
      std::string_view s = TrimBlanks(*v.AsTextPtr());
      if (EqualsIgnoreCase(s, "true") || s == "1" || s == "-1")
        return Variant(true);
      if (EqualsIgnoreCase(s, "false") || s == "0")
        return Variant(false);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<Variant> ToDateKind(FieldType type, const Variant& v) {
  std::optional<DateTime> d;
  switch (v.kind()) {
    case Variant::Kind::kDateTime:
      d = *v.AsDateTimePtr();
      break;
    case Variant::Kind::kInt:
    case Variant::Kind::kFloat:
    case Variant::Kind::kDecimal:
      d = v.ToDateTime();
      break;
    case Variant::Kind::kText:
      d = DateTime::Parse(TrimBlanks(*v.AsTextPtr()));
      break;
    default:
      break;
  }
  if (!d)
    return std::nullopt;
  // A date keeps midnight of its day; a time keeps only the milliseconds since that midnight.
  if (type == FieldType::kDate)
    return Variant(d->DateOnly());
  if (type == FieldType::kTime)
    return Variant(DateTime::FromMs(d->ms() - d->DateOnly().ms()));
  return Variant(*d);
}

std::optional<Variant> ToNumber(FieldType type, const Variant& v) {
  // Float fields hold doubles; currency and BCD fields hold Decimal values.
  if (type == FieldType::kFloat) {
    switch (v.kind()) {
      case Variant::Kind::kFloat:
        return v;
      case Variant::Kind::kInt:
      case Variant::Kind::kBool:
      case Variant::Kind::kDecimal:
        return Variant(v.ToFloat());
      case Variant::Kind::kText:
        if (auto d = ParseDouble(*v.AsTextPtr()))
          return Variant(*d);
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }
  switch (v.kind()) {
    case Variant::Kind::kDecimal:
      return v;
    case Variant::Kind::kInt:
      // An integer outside what Decimal can hold raises DecimalError, turned into a refusal.
      try {
        return Variant(Decimal::FromInt(*v.AsIntPtr()));
      } catch (const DecimalError&) {
        return std::nullopt;
      }
    case Variant::Kind::kBool:
      return Variant(v.ToDecimal());
    case Variant::Kind::kFloat:
      if (auto d = Decimal::FromDouble(*v.AsFloatPtr()))
        return Variant(*d);
      return std::nullopt;
    case Variant::Kind::kText: {
      // An exact decimal parse is tried first, so "0.1" stays exact; the double parse only handles
      // texts it refuses, and its result must still convert to a Decimal.
      if (auto d = Decimal::Parse(*v.AsTextPtr()))
        return Variant(*d);
      if (auto f = ParseDouble(*v.AsTextPtr())) {
        if (auto d = Decimal::FromDouble(*f))
          return Variant(*d);
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Rank of a kind in the cross-kind order of CompareValues.
int KindRank(Variant::Kind k) {
  // Values of different ranks are ordered by rank alone: Null, then booleans and numbers together,
  // dates, texts, blobs. An unlisted kind ranks 5.
  switch (k) {
    case Variant::Kind::kNull:
      return 0;
    case Variant::Kind::kBool:
    case Variant::Kind::kInt:
    case Variant::Kind::kFloat:
    case Variant::Kind::kDecimal:
      return 1;
    case Variant::Kind::kDateTime:
      return 2;
    case Variant::Kind::kText:
      return 3;
    case Variant::Kind::kBlob:
      return 4;
  }
  return 5;
}

template <typename T>
int Cmp(const T& a, const T& b) {
  // Needs only operator<, and returns -1, 0 or 1.
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareNumbers(const Variant& a, const Variant& b) {
  using K = Variant::Kind;
  auto exact = [](const Variant& v) { return v.kind() != K::kFloat; };
  // Exact values compare as 128-bit counts of 1/10000, so int64 values times Decimal::kScale
  // cannot overflow. If either side is a float, both are compared as doubles.
  if (exact(a) && exact(b)) {
    // Scaled to 1/10000 in 128 bits: integers, booleans and decimals compare without loss.
    auto scaled = [](const Variant& v) -> __int128 {
      if (auto d = v.AsDecimalPtr())
        return d->raw();
      return static_cast<__int128>(v.ToInt()) * Decimal::kScale;
    };
    return Cmp(scaled(a), scaled(b));
  }
  return Cmp(a.ToFloat(), b.ToFloat());
}

}  // namespace

std::string_view FieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::kString:
      return "string";
    case FieldType::kFixedChar:
      return "fixedchar";
    case FieldType::kSmallInt:
      return "smallint";
    case FieldType::kInteger:
      return "integer";
    case FieldType::kWord:
      return "word";
    case FieldType::kLargeInt:
      return "largeint";
    case FieldType::kAutoInc:
      return "autoinc";
    case FieldType::kBoolean:
      return "boolean";
    case FieldType::kFloat:
      return "float";
    case FieldType::kCurrency:
      return "currency";
    case FieldType::kBcd:
      return "bcd";
    case FieldType::kDate:
      return "date";
    case FieldType::kTime:
      return "time";
    case FieldType::kDateTime:
      return "datetime";
    case FieldType::kBlob:
      return "blob";
    case FieldType::kMemo:
      return "memo";
    case FieldType::kGuid:
      return "guid";
    case FieldType::kOther:
      return "other";
  }
  // Reached only for a value outside the listed enumerators.
  return "other";
}

bool IsIntegerType(FieldType t) {
  return t == FieldType::kSmallInt || t == FieldType::kInteger || t == FieldType::kWord ||
         t == FieldType::kLargeInt || t == FieldType::kAutoInc;
}

bool IsNumberType(FieldType t) {
  return t == FieldType::kFloat || t == FieldType::kCurrency || t == FieldType::kBcd;
}

bool IsTextType(FieldType t) {
  // GUID and other fields count as text, so CoerceToField stores their values as text.
  return t == FieldType::kString || t == FieldType::kFixedChar || t == FieldType::kMemo ||
         t == FieldType::kGuid || t == FieldType::kOther;
}

std::optional<Variant> CoerceToField(FieldType type, const Variant& value) {
  // Null passes unchanged for every field type; otherwise a nullopt result means the value is
  // refused.
  if (value.IsNull())
    return value;
  if (IsIntegerType(type))
    return ToInteger(type, value);
  if (IsNumberType(type))
    return ToNumber(type, value);
  switch (type) {
    case FieldType::kBoolean:
      return ToBoolean(value);
    case FieldType::kDate:
    case FieldType::kTime:
    case FieldType::kDateTime:
      return ToDateKind(type, value);
    case FieldType::kBlob:
      if (value.kind() == Variant::Kind::kBlob)
        return value;
      // Text becomes a blob of its bytes; any other non-blob kind is refused.
      if (auto t = value.AsTextPtr())
        return Variant(Bytes(t->begin(), t->end()));
      return std::nullopt;
    default:
      if (value.kind() == Variant::Kind::kText)
        return value;
      // Any other field type keeps text as it is and turns other kinds into their text, so 12
      // becomes "12".
      return Variant(value.ToText());
  }
}

int CompareValues(const Variant& a, const Variant& b) {
  // With different ranks only the ranks count, so any number sorts before any text.
  int ra = KindRank(a.kind()), rb = KindRank(b.kind());
  if (ra != rb)
    return Cmp(ra, rb);
  switch (ra) {
    case 1:
      return CompareNumbers(a, b);
    case 2:
      return Cmp(*a.AsDateTimePtr(), *b.AsDateTimePtr());
    case 3: {
      // std::string::compare works byte by byte, so capitals come before lower case and bytes
      // above 0x7F after both.
      int c = a.AsTextPtr()->compare(*b.AsTextPtr());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case 4:
      return Cmp(*a.AsBlobPtr(), *b.AsBlobPtr());
    default:
      return 0;
  }
}

// Splits on ';', trims blanks and drops empty parts: " SALDO ;nombre" gives {"SALDO", "nombre"},
// and ";;" gives no names.
std::vector<std::string> SplitFieldNames(std::string_view names) {
  std::vector<std::string> out;
  while (!names.empty()) {
    size_t p = names.find(';');
    std::string_view part = TrimBlanks(names.substr(0, p));
    if (!part.empty())
      out.emplace_back(part);
    if (p == std::string_view::npos)
      break;
    names.remove_prefix(p + 1);
  }
  return out;
}

}  // namespace mg

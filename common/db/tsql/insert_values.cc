#include "common/db/tsql/insert_values.h"

#include <cctype>
#include <limits>

namespace mg::tsql {
namespace {

bool IsWordToken(const Token& t, std::string_view upper) {
  if (t.kind != TokenKind::kWord || t.text.size() != upper.size())
    return false;
  for (size_t i = 0; i < upper.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(t.text[i])) != upper[i])
      return false;
  }
  return true;
}

bool IsOpToken(const Token& t, std::string_view op) {
  return t.kind == TokenKind::kOp && t.text == op;
}

bool IsNameToken(const Token& t) {
  return t.kind == TokenKind::kQuoted ||
         (t.kind == TokenKind::kWord && !IsReservedWordAnyCase(t.text));
}

// A dotted name from `i`; false when there is none. A #table is not a shape: its columns live
// in another schema and come and go with the connection.
bool SkipName(const std::vector<Token>& t, size_t& i) {
  if (i >= t.size() || !IsNameToken(t[i]) || t[i].text.empty() || t[i].text[0] == '#')
    return false;
  ++i;
  while (i + 1 < t.size() && IsOpToken(t[i], ".") && IsNameToken(t[i + 1]))
    i += 2;
  return true;
}

// The value of a number literal as SQLite reads it: digits that fit 64 bits are an integer,
// anything else (a point, an exponent) a real. Digits beyond 18 are not taken (SQLite would read
// the largest as reals, and the edge is not worth matching).
std::optional<BoundValue> NumberValue(const std::string& text, bool negative) {
  BoundValue v;
  bool digits_only = !text.empty();
  for (char c : text)
    digits_only = digits_only && std::isdigit(static_cast<unsigned char>(c));
  if (digits_only && text.size() > 18)
    return std::nullopt;
  if (digits_only) {
    v.kind = BoundValue::Kind::kInteger;
    v.integer = std::stoll(text);
    if (negative)
      v.integer = -v.integer;
    return v;
  }
  // A real only in the form SQLite's own reader takes: digits with an optional point, at least
  // one digit, and an optional exponent with digits.
  size_t i = 0, mantissa = 0;
  auto digits = [&] {
    size_t n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
      ++n;
    return n;
  };
  mantissa += digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0)
    return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      ++i;
    if (digits() == 0)
      return std::nullopt;
  }
  if (i != text.size())
    return std::nullopt;
  v.kind = BoundValue::Kind::kReal;
  v.text = (negative ? "-" : "") + text;
  return v;
}

void AddToKey(std::string& key, const Token& t) {
  key += static_cast<char>('a' + static_cast<int>(t.kind));
  key += t.text;
  key += '\x1f';
}

}  // namespace

std::optional<InsertShape> ShapeOfInsert(const std::vector<Token>& t) {
  size_t i = 0;
  if (t.empty() || !IsWordToken(t[0], "INSERT"))
    return std::nullopt;
  ++i;
  if (i < t.size() && IsWordToken(t[i], "INTO"))
    ++i;
  if (!SkipName(t, i))
    return std::nullopt;
  if (i < t.size() && IsOpToken(t[i], "(")) {
    ++i;
    while (true) {
      if (i >= t.size() || !IsNameToken(t[i]))
        return std::nullopt;
      ++i;
      if (i < t.size() && IsOpToken(t[i], ",")) {
        ++i;
        continue;
      }
      if (i < t.size() && IsOpToken(t[i], ")")) {
        ++i;
        break;
      }
      return std::nullopt;
    }
  }
  if (i + 1 >= t.size() || !IsWordToken(t[i], "VALUES") || !IsOpToken(t[i + 1], "("))
    return std::nullopt;
  const size_t values_at = i + 2;

  InsertShape shape;
  shape.tokens.assign(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(values_at));
  i = values_at;
  while (true) {
    // One value: a literal (a number with its sign), or NULL or a call without arguments
    // (getdate()), kept as they are.
    std::optional<BoundValue> value;
    if (i < t.size() && t[i].kind == TokenKind::kString) {
      if (t[i].text.find('\0') != std::string::npos ||
          t[i].text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
      value = BoundValue{BoundValue::Kind::kText, t[i].text, 0};
      ++i;
    } else if (i < t.size() && t[i].kind == TokenKind::kNumber) {
      value = NumberValue(t[i].text, false);
      if (!value)
        return std::nullopt;
      ++i;
    } else if (i + 1 < t.size() && IsOpToken(t[i], "-") && t[i + 1].kind == TokenKind::kNumber) {
      value = NumberValue(t[i + 1].text, true);
      if (!value)
        return std::nullopt;
      i += 2;
    } else if (i < t.size() && t[i].kind == TokenKind::kWord) {
      shape.tokens.push_back(t[i++]);
      if (i + 1 < t.size() && IsOpToken(t[i], "(") && IsOpToken(t[i + 1], ")")) {
        shape.tokens.push_back(t[i++]);
        shape.tokens.push_back(t[i++]);
      }
    } else {
      return std::nullopt;
    }
    if (value) {
      const std::string number = std::to_string(shape.values.size() + 1);
      Token p;
      p.kind = TokenKind::kParameter;
      p.offset = t[i - 1].offset;
      p.generated = true;
      p.text =
          value->kind == BoundValue::Kind::kReal ? "CAST(?" + number + " AS REAL)" : "?" + number;
      shape.tokens.push_back(std::move(p));
      shape.values.push_back(std::move(*value));
    }
    if (i < t.size() && IsOpToken(t[i], ",")) {
      shape.tokens.push_back(t[i++]);
      continue;
    }
    if (i < t.size() && IsOpToken(t[i], ")")) {
      shape.tokens.push_back(t[i++]);
      break;
    }
    return std::nullopt;
  }
  while (i < t.size() && IsOpToken(t[i], ";"))
    ++i;
  if (i != t.size())
    return std::nullopt;
  for (const Token& token : shape.tokens) {
    if (token.kind == TokenKind::kParameter) {
      // Only the kind of the value: a real's conversion is part of the statement.
      shape.key += token.text.front() == 'C' ? "\x1eR" : "\x1eV";
    } else {
      AddToKey(shape.key, token);
    }
  }
  return shape;
}

}  // namespace mg::tsql

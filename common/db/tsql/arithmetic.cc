// "+" and "-" with SQL Server's results, decided by the values at run time (the translator does
// not know the column types): numbers add, text joins text, a date moves by days, and numeric
// text met with a number counts as a number.
#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/db/tsql/dates.h"
#include "common/db/tsql/functions.h"

namespace mg::tsql {
namespace {

struct Operand {
  enum class Kind { kNull, kInteger, kReal, kDate, kText, kBlob } kind = Kind::kNull;
  int64_t i = 0;
  double r = 0;
  DateTime date;
  std::string text;
  bool text_storage = false;
};

// A plain number written as text ("00000012", " -1.5 ").
bool NumberText(std::string_view t, Operand& o) {
  while (!t.empty() && t.front() == ' ')
    t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ')
    t.remove_suffix(1);
  size_t k = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  size_t digits = 0, points = 0;
  for (size_t j = k; j < t.size(); ++j) {
    if (std::isdigit(static_cast<unsigned char>(t[j]))) {
      ++digits;
    } else if (t[j] == '.') {
      ++points;
    } else {
      return false;
    }
  }
  if (!digits || points > 1)
    return false;
  std::string s(t);
  if (points == 0 && digits <= 18) {
    o.kind = Operand::Kind::kInteger;
    o.i = std::strtoll(s.c_str(), nullptr, 10);
  } else {
    o.kind = Operand::Kind::kReal;
    o.r = std::strtod(s.c_str(), nullptr);
  }
  return true;
}

Operand Read(sqlite3_value* v) {
  Operand o;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      o.kind = Operand::Kind::kInteger;
      o.i = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT:
      o.kind = Operand::Kind::kReal;
      o.r = sqlite3_value_double(v);
      break;
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      o.text.assign(p, static_cast<size_t>(sqlite3_value_bytes(v)));
      o.text_storage = true;
      if (NumberText(o.text, o))
        break;
      if (auto d = ParseDateText(o.text)) {
        o.kind = Operand::Kind::kDate;
        o.date = *d;
      } else {
        o.kind = Operand::Kind::kText;
      }
      break;
    }
    case SQLITE_BLOB:
      o.kind = Operand::Kind::kBlob;
      break;
    default:
      break;
  }
  return o;
}

bool IsNumber(const Operand& o) {
  return o.kind == Operand::Kind::kInteger || o.kind == Operand::Kind::kReal;
}
double AsDouble(const Operand& o) {
  return o.kind == Operand::Kind::kInteger ? static_cast<double>(o.i) : o.r;
}

void ResultDate(sqlite3_context* ctx, DateTime d) {
  int year = d.Parts().year;
  if (year < 1753 || year > 9999) {
    return sqlite3_result_error(
        ctx, "Arithmetic overflow error converting expression to data type datetime.", -1);
  }
  std::string t = FormatCanonical(d);
  sqlite3_result_text(ctx, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

DateTime AddDays(DateTime d, double days) {
  return DateTime::FromMs(d.ms() + std::llround(days * static_cast<double>(DateTime::kMsPerDay)));
}

void ResultNumber(sqlite3_context* ctx, const Operand& a, const Operand& b, bool subtract) {
  if (a.kind == Operand::Kind::kInteger && b.kind == Operand::Kind::kInteger) {
    int64_t r = 0;
    bool overflow =
        subtract ? __builtin_sub_overflow(a.i, b.i, &r) : __builtin_add_overflow(a.i, b.i, &r);
    if (overflow) {
      return sqlite3_result_error(
          ctx, "Arithmetic overflow error converting expression to data type bigint.", -1);
    }
    return sqlite3_result_int64(ctx, r);
  }
  sqlite3_result_double(ctx, subtract ? AsDouble(a) - AsDouble(b) : AsDouble(a) + AsDouble(b));
}

void ConversionError(sqlite3_context* ctx, const Operand& text) {
  std::string msg =
      "Conversion failed when converting the varchar value '" + text.text + "' to data type int.";
  sqlite3_result_error(ctx, msg.c_str(), -1);
}

void Add(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Operand a = Read(argv[0]), b = Read(argv[1]);
  using K = Operand::Kind;
  if (a.kind == K::kNull || b.kind == K::kNull)
    return sqlite3_result_null(ctx);
  if (a.kind == K::kBlob || b.kind == K::kBlob) {
    return sqlite3_result_error(
        ctx, "Operand type clash: varbinary is incompatible with the add operator", -1);
  }
  if (a.text_storage && b.text_storage) {  // varchar + varchar joins
    std::string t = a.text + b.text;
    return sqlite3_result_text(ctx, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
  if (IsNumber(a) && IsNumber(b))
    return ResultNumber(ctx, a, b, false);
  if (a.kind == K::kDate && IsNumber(b))
    return ResultDate(ctx, AddDays(a.date, AsDouble(b)));
  if (b.kind == K::kDate && IsNumber(a))
    return ResultDate(ctx, AddDays(b.date, AsDouble(a)));
  ConversionError(ctx, a.kind == K::kText || a.kind == K::kDate ? a : b);
}

void Subtract(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Operand a = Read(argv[0]), b = Read(argv[1]);
  using K = Operand::Kind;
  if (a.kind == K::kNull || b.kind == K::kNull)
    return sqlite3_result_null(ctx);
  if (IsNumber(a) && IsNumber(b))
    return ResultNumber(ctx, a, b, true);
  if (a.kind == K::kDate && IsNumber(b))
    return ResultDate(ctx, AddDays(a.date, -AsDouble(b)));
  if (a.kind == K::kDate && b.kind == K::kDate) {
    // SQL Server gives the difference as a date counted from 1900-01-01.
    double days = static_cast<double>(a.date.ms() - b.date.ms()) / DateTime::kMsPerDay;
    if (auto d = DateFromDayNumber(days))
      return ResultDate(ctx, *d);
    return sqlite3_result_error(
        ctx, "Arithmetic overflow error converting expression to data type datetime.", -1);
  }
  if (a.kind == K::kText || a.kind == K::kBlob || a.kind == K::kDate)
    return ConversionError(ctx, a);
  ConversionError(ctx, b);
}

}  // namespace

void RegisterArithmetic(sqlite3* db) {
  sqlite3_create_function_v2(db, "mg_add", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Add,
                             nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "mg_sub", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Subtract,
                             nullptr, nullptr, nullptr);
}

}  // namespace mg::tsql

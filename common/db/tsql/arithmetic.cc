// "+", "-", "*", decimal "/", SUM and AVG with SQL Server's results, decided by the values at run
// time (the translator does not know every column's type): numbers add, text joins text, a date
// moves by days, and numeric text met with a number counts as a number. Numbers that are not
// both integers compute as exact decimals (exact.h), never with a double's binary error.
#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/db/tsql/dates.h"
#include "common/db/tsql/exact.h"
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

std::optional<Exact> ExactOf(const Operand& o) {
  if (o.kind == Operand::Kind::kInteger)
    return Exact::FromInt(o.i);
  if (o.text_storage)
    return Exact::Parse(o.text);
  return Exact::FromDouble(o.r);
}

enum class Op { kPlus, kMinus, kTimes };

// a op b of two numbers, one of them no integer: exact, given back as the nearest double. Past
// 38 digits the doubles are used.
void ResultExact(sqlite3_context* ctx, const Operand& a, const Operand& b, Op op) {
  auto x = ExactOf(a), y = ExactOf(b);
  std::optional<Exact> r;
  if (x && y)
    r = op == Op::kPlus ? x->Plus(*y) : op == Op::kMinus ? x->Minus(*y) : x->Times(*y);
  if (r)
    return sqlite3_result_double(ctx, r->ToDouble());
  const double p = AsDouble(a), q = AsDouble(b);
  sqlite3_result_double(ctx, op == Op::kPlus ? p + q : op == Op::kMinus ? p - q : p * q);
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
  ResultExact(ctx, a, b, subtract ? Op::kMinus : Op::kPlus);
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

// Operands of * and /: numbers, or text that reads as a number (as SQL Server converts it).
bool NumberOperands(sqlite3_context* ctx, Operand& a, Operand& b, const char* op) {
  using K = Operand::Kind;
  for (Operand* o : {&a, &b}) {
    if (IsNumber(*o))
      continue;
    std::string msg = o->kind == K::kText || o->kind == K::kDate
                          ? "Conversion failed when converting the varchar value '" + o->text +
                                "' to data type int."
                          : std::string("Operand type clash: the ") + op + " operator";
    sqlite3_result_error(ctx, msg.c_str(), -1);
    return false;
  }
  return true;
}

void Multiply(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Operand a = Read(argv[0]), b = Read(argv[1]);
  if (a.kind == Operand::Kind::kNull || b.kind == Operand::Kind::kNull)
    return sqlite3_result_null(ctx);
  if (!NumberOperands(ctx, a, b, "multiply"))
    return;
  if (a.kind == Operand::Kind::kInteger && b.kind == Operand::Kind::kInteger) {
    int64_t r = 0;
    if (!__builtin_mul_overflow(a.i, b.i, &r))
      return sqlite3_result_int64(ctx, r);
  }
  ResultExact(ctx, a, b, Op::kTimes);
}

// mg_div(a, b, scale): the quotient of decimals, truncated to `scale` decimals as SQL Server's
// decimal division gives it (the translation passes the scale of the quotient's type). Never
// integer division, even when both values are stored whole.
void Divide(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Operand a = Read(argv[0]), b = Read(argv[1]);
  if (a.kind == Operand::Kind::kNull || b.kind == Operand::Kind::kNull)
    return sqlite3_result_null(ctx);
  if (!NumberOperands(ctx, a, b, "divide"))
    return;
  auto x = ExactOf(a), y = ExactOf(b);
  if ((y && y->IsZero()) || (!y && AsDouble(b) == 0))
    return sqlite3_result_error(ctx, "Divide by zero error encountered.", -1);
  if (x && y) {
    if (auto q = x->DividedBy(*y, sqlite3_value_int(argv[2])))
      return sqlite3_result_double(ctx, q->ToDouble());
  }
  sqlite3_result_double(ctx, AsDouble(a) / AsDouble(b));
}

// mg_dec_text(x, decimals): a decimal as text with exactly its scale's decimals ("10.50"), as
// SQL Server converts a decimal or money to varchar. Text that is no number passes unchanged.
void DecimalText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Operand a = Read(argv[0]);
  if (a.kind == Operand::Kind::kNull)
    return sqlite3_result_null(ctx);
  if (!IsNumber(a)) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  auto x = ExactOf(a);
  if (!x) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  std::string t = x->Text(sqlite3_value_int(argv[1]));
  sqlite3_result_text(ctx, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// SUM and AVG, exact: an integer sum while every value is an integer, an exact decimal sum
// otherwise (doubles as a fallback past 38 digits). Also usable as window functions.
struct Accumulator {
  Exact sum;
  double fallback = 0;
  int64_t count = 0;
  bool decimal = false;  // some value was no integer
  bool overflow = false;
};

// The aggregate's state in SQLite's zeroed context memory (all zero is the empty state), aligned
// for the 128-bit sum, which SQLite's 8-byte alignment does not guarantee.
Accumulator* State(sqlite3_context* ctx, bool create) {
  constexpr size_t kBytes = sizeof(Accumulator) + alignof(Accumulator);
  void* p = sqlite3_aggregate_context(ctx, create ? static_cast<int>(kBytes) : 0);
  if (!p)
    return nullptr;
  size_t space = kBytes;
  return static_cast<Accumulator*>(std::align(alignof(Accumulator), sizeof(Accumulator), p, space));
}

void Accumulate(sqlite3_context* ctx, sqlite3_value* v, int sign) {
  Accumulator* acc = State(ctx, true);
  if (!acc)
    return sqlite3_result_error_nomem(ctx);
  Operand o = Read(v);
  if (o.kind == Operand::Kind::kNull)
    return;
  std::optional<Exact> x;
  if (IsNumber(o)) {
    x = ExactOf(o);
    acc->decimal = acc->decimal || o.kind != Operand::Kind::kInteger;
    acc->fallback += sign * AsDouble(o);
  } else {
    x = Exact{};  // text that is no number counts 0, as SQLite's sum counts it
    acc->decimal = true;
  }
  acc->count += sign;
  if (!x) {
    acc->overflow = true;
    return;
  }
  auto r = sign > 0 ? acc->sum.Plus(*x) : acc->sum.Minus(*x);
  if (r)
    acc->sum = *r;
  else
    acc->overflow = true;
}

void SumStep(sqlite3_context* ctx, int, sqlite3_value** argv) { Accumulate(ctx, argv[0], 1); }
void SumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) { Accumulate(ctx, argv[0], -1); }

template <bool kAverage>
void SumValue(sqlite3_context* ctx) {
  Accumulator* acc = State(ctx, false);
  if (!acc || acc->count == 0)
    return sqlite3_result_null(ctx);
  if (acc->overflow) {
    return sqlite3_result_double(
        ctx, kAverage ? acc->fallback / static_cast<double>(acc->count) : acc->fallback);
  }
  if (kAverage) {
    auto q = acc->sum.DividedBy(Exact::FromInt(acc->count), 15);
    return sqlite3_result_double(
        ctx, q ? q->ToDouble() : acc->fallback / static_cast<double>(acc->count));
  }
  if (!acc->decimal && acc->sum.FitsInt64())
    return sqlite3_result_int64(ctx, static_cast<int64_t>(acc->sum.Trimmed().mantissa));
  sqlite3_result_double(ctx, acc->sum.ToDouble());
}

}  // namespace

void RegisterArithmetic(sqlite3* db) {
  sqlite3_create_function_v2(db, "mg_add", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Add,
                             nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "mg_sub", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Subtract,
                             nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "mg_mul", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Multiply,
                             nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "mg_div", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Divide,
                             nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "mg_dec_text", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             DecimalText, nullptr, nullptr, nullptr);
  sqlite3_create_window_function(db, "mg_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 SumStep, SumValue<false>, SumValue<false>, SumInverse, nullptr);
  sqlite3_create_window_function(db, "mg_avg", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 SumStep, SumValue<true>, SumValue<true>, SumInverse, nullptr);
}

}  // namespace mg::tsql

/*
 * Helpers that turn Variants into numbers, round and cut doubles and Decimals, split texts into
 * trimmed lists and SQL-quoted lists, write dates for SQL, step dates by months, look up fiscal
 * condition texts, expand hex into bits, and read a file as base64. They rely on the text helpers
 * and on the Variant, DateTime and Decimal methods, and they map failed conversions to a fixed
 * value (0, empty, a fallback date or nullopt) instead of raising.
 */
#include "common/utils.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/base64.h"
#include "common/text.h"

namespace mg {
namespace {

double PowerOfTen(int d) { return std::pow(10.0, d); }

// NaN is used as the fallback value, so a failed conversion shows up as NaN and becomes nullopt.
// An empty text is rejected before any Variant is built.
std::optional<double> ParseDouble(const std::string& text) {
  if (text.empty())
    return std::nullopt;
  Variant v(text);
  double sentinel = std::nan("");
  double r = v.ToFloat(sentinel);
  if (std::isnan(r))
    return std::nullopt;
  return r;
}

}  // namespace

int64_t AEntero(const Variant& value) {
  // A date becomes its serial day number rounded to nearest, with ties to even; noon of day 45000
  // gives 45000.
  if (const DateTime* d = value.AsDateTimePtr()) {
    return static_cast<int64_t>(std::nearbyint(d->ToSerial()));
  }
  // A non-finite float is caught here before ToInt sees it; every other kind uses ToInt with 0 as
  // the fallback.
  if (const double* f = value.AsFloatPtr(); f != nullptr && !std::isfinite(*f))
    return 0;
  return value.ToInt(0);
}

double ANumero(const Variant& value) {
  double r = value.ToFloat(0);
  // ToFloat may yield infinity or NaN; both become 0.
  return std::isfinite(r) ? r : 0;
}

double Redondear(int d, double x) {
  // A negative d gives a scale below 1, which rounds to tens: with d = -1, 25 * 0.1 = 2.5, which
  // rounds to 2 and gives 20.
  double scale = PowerOfTen(d);
  // nearbyint rounds ties to even in the default rounding mode.
  return std::nearbyint(x * scale) / scale;
}

Decimal Redondear(int d, Decimal x) { return x.Redondear(d); }

double TruncarDecimales(int d, double x) {
  if (!std::isfinite(x))
    return x;
  if (d < 0)
    d = 0;
  // Cutting on the text avoids the binary error that scaling by 10^d would add.
  std::string text = FloatToText(x);
  size_t e = text.find('E');
  if (e != std::string::npos) {
    // Large numbers have no decimals to cut; tiny ones are cut on their plain digits.
    if (text[e + 1] != '-')
      return x;
    char buf[64];
    // Thirty fixed decimals spell a tiny value out in plain digits: 1.5e-7 becomes "0.000000150…",
    // and 7 decimals keep "0.0000001".
    std::snprintf(buf, sizeof buf, "%.30f", x);
    text = buf;
  }
  size_t point = text.find('.');
  if (point == std::string::npos)
    return x;
  // The text keeps d characters after the point: "3.14159" with d = 2 becomes "3.14". With d = 0
  // it becomes "3.", and the next step drops the point.
  text.resize(std::min(text.size(), point + 1 + static_cast<size_t>(d)));
  if (text.back() == '.')
    text.pop_back();
  // If the cut text does not read back, x is returned unchanged.
  double r = ParseDouble(text).value_or(x);
  // -0.9 cut at d = 0 reads back as -0.0, and r == 0 turns it into plain 0.
  return r == 0 ? 0.0 : r;  // no negative zero
}

Decimal TruncarDecimales(int d, Decimal x) {
  if (d >= Decimal::kPlaces)
    return x;
  if (d < 0)
    d = 0;
  int64_t unit = 1;
  // unit is 10^(kPlaces - d), the raw value of one step at the last kept decimal.
  for (int i = d; i < Decimal::kPlaces; ++i)
    unit *= 10;
  // Integer division truncates toward zero. With four places, -2.9 has raw value -29000; dividing
  // by 10000 gives -2, and multiplying back gives -2.0.
  return Decimal::FromRaw(x.raw() / unit * unit);
}

std::string MascaraDecimales(int d) {
  if (d < 1)
    return "0";
  return "0." + std::string(static_cast<size_t>(d), '0');
}

// Only exactly 1 chooses a; 0, 2 or -1 all choose b.
Variant Elegir(int condicion, const Variant& a, const Variant& b) { return condicion == 1 ? a : b; }

std::vector<std::string> Dividir(std::string_view texto, std::string_view separador) {
  if (separador.empty())
    return {Trim(texto)};
  std::vector<std::string> pieces;
  std::string rest(texto);
  for (size_t pos; (pos = rest.find(separador)) != std::string::npos;) {
    pieces.push_back(Trim(std::string_view(rest).substr(0, pos)));
    // The rest is trimmed after each cut, so every piece and the tail start free of blanks.
    rest = Trim(std::string_view(rest).substr(pos + separador.size()));
  }
  rest = Trim(rest);
  // An empty tail is dropped unless it would be the only piece. "a," gives {"a"}, while "" or " ,
  // " give {""}.
  if (!rest.empty() || pieces.empty())
    pieces.push_back(rest);
  return pieces;
}

void DividirLista(std::vector<std::string>& lista, std::string_view separador,
                  std::string_view texto) {
  if (texto.empty())
    return;
  lista.clear();
  if (separador.empty()) {
    lista.push_back(Trim(texto));
    return;
  }
  // Adding one separator at the end makes every piece end at a separator, so a trailing separator
  // yields a final empty piece: "a," becomes "a,," and gives {"a", ""}.
  std::string rest = std::string(texto) + std::string(separador);
  size_t start = 0;
  while (start < rest.size()) {
    size_t pos = rest.find(separador, start);
    lista.push_back(Trim(std::string_view(rest).substr(start, pos - start)));
    start = pos + separador.size();
  }
}

std::string ListaEntreComillas(std::string_view texto, std::string_view separador) {
  std::vector<std::string> quoted;
  for (const auto& piece : Dividir(texto, separador))
    quoted.push_back(QuotedStr(Trim(piece)));
  return Join(quoted, separador);
}

std::string FechaSQLCorta(const Variant& fecha) {
  static const std::string kFallback = "'19900101'";
  // The order matters: null, then texts parsed as dates, then blobs and booleans, which are never
  // dates. Next come non-finite floats, and last the year range of whatever ToDateTime produced.
  if (fecha.IsNull())
    return kFallback;
  if (const std::string* text = fecha.AsTextPtr()) {
    auto parsed = DateTime::Parse(*text);
    if (!parsed)
      return kFallback;
    return "'" + parsed->Format("yyyymmdd") + "'";
  }
  if (fecha.AsBlobPtr() != nullptr || fecha.AsBoolPtr() != nullptr)
    return kFallback;
  if (const double* f = fecha.AsFloatPtr(); f != nullptr && !std::isfinite(*f))
    return kFallback;
  DateTime d = fecha.ToDateTime();
  DateParts p = d.Parts();
  if (p.year < 1 || p.year > 9999)
    return kFallback;
  return "'" + d.Format("yyyymmdd") + "'";
}

DateTime SumarMeses(int meses, int modo, int dia, DateTime fecha) {
  DateParts p = fecha.Parts();
  int64_t month = static_cast<int64_t>(p.month) + meses;
  int64_t year = p.year;
  // Whole years out of the month count, both ways (the floor division keeps 1..12).
  int64_t years = (month - 1 >= 0) ? (month - 1) / 12 : -((12 - month) / 12);
  // Example: January plus -13 gives month -12, so years = -((12 + 12) / 12) = -2 and month = -12 +
  // 24 = 12, which is December two years back.
  year += years;
  month -= years * 12;
  int last = DaysInMonth(static_cast<int>(year), static_cast<int>(month));
  int day;
  // The day is picked only after the target month is known, so a clamp uses that month's real
  // length, such as 29 in February 2024.
  switch (modo) {
    case 0:
      day = last;
      break;
    case 1:
      day = 1;
      break;
    case 2:
      day = dia < 1 ? 1 : std::min(dia, last);
      break;
    default:
      day = std::min(p.day, last);
  }
  auto result = DateTime::FromDate(static_cast<int>(year), static_cast<int>(month), day);
  // If the date cannot be built (for example, the year is out of range), the original date is
  // returned without its time of day.
  return result ? *result : fecha.DateOnly();
}

std::string CondicionFiscalTexto(std::string_view iva_l, std::string_view iva_d, int modo) {
  struct Condicion {
    const char* codigo;
    const char* descripcion;
  };
  static constexpr std::string_view kLetters = "SNIEMC";
  static constexpr Condicion kTable[] = {
      {"CF", "Consumidor Final"},
      {"EX", "Exento"},
      {"IN", "INR"},
      {"EX", "Exento en las ventas"},
      {"RS", "Responsable Monotributo"},
      {"CA", "Sujeto No Categorizado"},
  };
  static constexpr Condicion kInscripto = {"RI", "Responsable Inscripto"};
  if (iva_l.empty())
    return "";
  // iva_l is looked up as a substring of kLetters, and its position indexes kTable, so the two
  // must stay in the same order. Lowercase letters are not found.
  size_t pos = kLetters.find(iva_l);
  if (pos == std::string_view::npos)
    return "";
  // Only "S" has a second case: IVA_D "S" turns Consumidor Final into Responsable Inscripto. "N"
  // and "E" share the code EX but have different descriptions.
  const Condicion& c = pos == 0 && iva_d == "S" ? kInscripto : kTable[pos];
  return modo == 1 ? c.codigo : c.descripcion;
}

std::optional<std::string> HexABinario(std::string_view hex) {
  std::string out;
  out.reserve(hex.size() * 4);
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    for (int bit = 3; bit >= 0; --bit)
      out += (v >> bit) & 1 ? '1' : '0';
  }
  return out;
}

std::string ArchivoEnTexto(const std::string& file_name) {
  try {
    // Binary mode keeps CR LF bytes as they are, so the base64 matches the file exactly.
    std::ifstream in(file_name, std::ios::binary);
    if (!in)
      return "";
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() marks a read that failed partway, which is told apart from normal end of file.
    if (in.bad())
      return "";
    return Base64Encode(data, Base64Lines::kCrLf76);
  } catch (const std::exception&) {
    return "";  // a folder or a failing device: no text
  }
}

}  // namespace mg

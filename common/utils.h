#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "common/decimal.h"
#include "common/variant.h"

namespace mg {

// General helpers shared by both programs. None of them raises and none keeps state; all are
// thread-safe. The program's decimal separator is "." whatever the machine's locale: numbers in
// texts, files and statements are always written and read with a point.

// The value as a whole number: integers as they are, floats, decimals and number texts rounded
// to nearest with ties to even, booleans -1/0, dates their day number. Null, blobs and texts that
// are not numbers give 0.
int64_t AEntero(const Variant& value);
// The value as a float; 0 when it does not convert (or is not finite).
double ANumero(const Variant& value);

// x × 10^d rounded to the nearest whole number with ties to even, divided by 10^d, computed in
// binary floating point (2.5 -> 2, 3.5 -> 4 with d = 0). For amounts use the Decimal form, which
// is exact.
double Redondear(int d, double x);
// The Decimal rounded to d decimals with ties to even (d above 4 leaves it unchanged).
Decimal Redondear(int d, Decimal x);

// x cut (not rounded) after d decimals: the number text of x is cut d characters after its
// decimal point and read back; a number with no decimals is returned unchanged (3.14159 -> 3.14,
// 3 -> 3). d below 0 counts as 0.
double TruncarDecimales(int d, double x);
// The Decimal cut toward zero after d decimals (0..4).
Decimal TruncarDecimales(int d, Decimal x);

// A number display mask: "0" when d < 1, else "0." followed by d zeros.
std::string MascaraDecimales(int d);

// `a` when the condition equals 1, else `b`.
Variant Elegir(int condicion, const Variant& a, const Variant& b);

// The text split at every separator, each piece trimmed. Never empty: an empty text gives one
// empty piece; a trailing separator adds no piece; two separators in a row give an empty piece.
// An empty separator gives the trimmed text as the only piece.
std::vector<std::string> Dividir(std::string_view texto, std::string_view separador);

// Replaces `lista` with the trimmed pieces of `texto` between separators; a trailing separator
// gives a last empty piece. An empty `texto` leaves `lista` untouched. An empty separator gives
// the trimmed text as the only piece.
void DividirLista(std::vector<std::string>& lista, std::string_view separador,
                  std::string_view texto);

// The pieces of Dividir, each between single quotes (quotes inside doubled, as in SQL), joined
// by the separator: "A01, B02" with "," gives "'A01','B02'".
std::string ListaEntreComillas(std::string_view texto, std::string_view separador);

// The date as "'YYYYMMDD'" (with the quotes) for an SQL statement; '19900101' when the value is
// not a date (Null, a text that is no date, a year outside 1..9999).
std::string FechaSQLCorta(const Variant& fecha);

// Month arithmetic: `meses` added to the month of `fecha` (negative values go back), then the day
// chosen by `modo`: 0 the last day of that month, 1 the first, 2 `dia` (1 when it is below 1, the
// last day when the month is shorter); any other mode keeps the day of `fecha`, clamped to the
// month's length. The time of day is dropped.
DateTime SumarMeses(int meses, int modo, int dia, DateTime fecha);

// The fiscal condition of an ERP customer from its IVA_L and IVA_D letters: the code ("CF",
// "RI", "EX", "IN", "RS", "CA") in mode 1, the description in any other mode. Empty for a letter
// outside "SNIEMC" or an empty one.
std::string CondicionFiscalTexto(std::string_view iva_l, std::string_view iva_d, int modo);

// Each hexadecimal digit as its four binary digits, in order ("A1" -> "10100001"); nullopt when a
// character is not a hexadecimal digit.
std::optional<std::string> HexABinario(std::string_view hex);

// The whole file as base64 in lines of 76 characters separated by CR LF (the blob text layout);
// empty when the file is missing, unreadable or empty.
std::string ArchivoEnTexto(const std::string& file_name);

}  // namespace mg

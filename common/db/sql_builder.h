#pragma once

#include <string>
#include <string_view>

#include "common/db/campos.h"
#include "common/text.h"  // QuotedStr
#include "common/variant.h"

namespace mg {

// SQL text pieces built by concatenation, as every statement of the system is.

// The date-time literal 'YYYYMMDD HH:nn:ss' (24-hour clock), for example '20240131 17:05:00'.
// A value that is no date (Null, a text that does not parse, a year outside 1..9999) gives
// '19900101 00:00:00'.
std::string FechaSQL(DateTime fecha);
std::string FechaSQL(const Variant& fecha);

// A number with "." as the decimal point whatever the locale: the general float text (up to 15
// significant digits, exponent form only for very small or very large magnitudes: 1E-5, 1.5E20).
// The Decimal overload writes the exact amount ("12.5", "-0.25", "3").
std::string NumeroSQL(double numero);
std::string NumeroSQL(Decimal numero);

// The rendering of a TCampo value in a statement: Null -> NULL, integers -> digits, boolean ->
// -1 or 0, float and decimal -> NumeroSQL, date -> FechaSQL, anything else -> its text, quoted.
std::string ValorSQL(const Variant& valor);

// Which builder spelling: the connection class's or the module-level one. They differ in how
// keys are written ("k = v" or "[k] = v"), in the count statement of ActualizarTabla and in its
// error separator.
enum class BuilderStyle { kConexion, kModulo };

// "insert into T (  [a],  [b] ) VALUES (  1,  'x' ) ;" — a Null value is "  NULL ", an
// expression (TCampos::AgregarExpresion) its SQL as it stands, any text a quoted literal.
std::string SentenciaInsertar(const TCampos& campos, std::string_view tabla);

// "update T set  [a] = 1, [b]= NULL  where  k = 2 and j = 'x' ;" (module style: "[k] = 2").
// A Null key value is written ''; an expression value is written as its SQL.
std::string SentenciaModificar(const TCampos& campos, const TCampos& claves, std::string_view tabla,
                               BuilderStyle estilo);

// The count of ActualizarTabla: "select count(*) as TT from T where  [k] = 1 and [j] = 'x'"
// (module style "select count(*) from ..."). Integer, float, decimal and date keys are rendered
// as values; every other key (text, boolean, Null) as quoted text.
std::string SentenciaContar(const TCampos& claves, std::string_view tabla, BuilderStyle estilo);

}  // namespace mg

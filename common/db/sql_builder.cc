/*
 * Renders values as SQL literals and builds INSERT, UPDATE and COUNT statements by concatenation.
 * FechaSQL and NumeroSQL render dates and numbers, and ValorSQL picks one of them by the Variant's
 * kind, quoting anything else. The three builders bracket the column names and join them with
 * those renderings.
 */
#include "common/db/sql_builder.h"

namespace mg {

std::string FechaSQL(DateTime fecha) {
  DateParts p = fecha.Parts();
  // Years outside 1..9999 give the fixed fallback literal, the same one the Variant overload uses
  // for non-dates.
  if (p.year < 1 || p.year > 9999)
    return "'19900101 00:00:00'";
  return "'" + fecha.Format("yyyymmdd HH:nn:ss") + "'";
}

std::string FechaSQL(const Variant& fecha) {
  // d stays empty for a Null, for a text DateTime::Parse rejects and for kinds not listed here, so
  // those give the fallback. Numeric kinds are converted with ToDateTime.
  std::optional<DateTime> d;
  if (const auto* dt = fecha.AsDateTimePtr()) {
    d = *dt;
  } else if (const auto* t = fecha.AsTextPtr()) {
    d = DateTime::Parse(*t);
  } else if (fecha.AsIntPtr() || fecha.AsFloatPtr() || fecha.AsDecimalPtr()) {
    d = fecha.ToDateTime();
  }
  return d ? FechaSQL(*d) : "'19900101 00:00:00'";
}

std::string NumeroSQL(double numero) {
  std::string s = FloatToText(numero);
  // Every comma becomes a point, so a locale that writes "1,5" still yields "1.5".
  for (auto& c : s) {
    if (c == ',')
      c = '.';
  }
  return s;
}

std::string NumeroSQL(Decimal numero) { return numero.ToString(); }

std::string ValorSQL(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::kNull:
      return "NULL";
    case Variant::Kind::kInt:
      return std::to_string(*v.AsIntPtr());
    case Variant::Kind::kBool:
      return *v.AsBoolPtr() ? "-1" : "0";
    case Variant::Kind::kFloat:
      return NumeroSQL(*v.AsFloatPtr());
    case Variant::Kind::kDecimal:
      return NumeroSQL(*v.AsDecimalPtr());
    case Variant::Kind::kDateTime:
      return FechaSQL(*v.AsDateTimePtr());
    default:
      // Text and every kind not listed above go through QuotedStr, which doubles embedded quotes
      // ("O'Neil" -> 'O''Neil').
      return QuotedStr(v.ToText());
  }
}

std::string SentenciaInsertar(const TCampos& campos, std::string_view tabla) {
  std::string names, values;
  for (size_t i = 0; i < campos.Count(); ++i) {
    const TCampo& c = campos[i];
    // The comma operator appends a separator to both lists at once.
    if (i)
      names += ", ", values += ", ";
    names += " [" + c.Name + "]";
    if (c.Expresion) {
      // An expression's text is spliced in unquoted, as SQL.
      values += " " + c.Value.ToText();  // SQL written by the program itself
    } else if (c.Value.IsNull()) {
      // The spacing "  NULL " is part of the exact text the tests expect.
      values += "  NULL ";
    } else {
      values += " " + ValorSQL(c.Value);
    }
  }
  return "insert into " + std::string(tabla) + " ( " + names + " ) VALUES ( " + values + " ) ;";
}

std::string SentenciaModificar(const TCampos& campos, const TCampos& claves, std::string_view tabla,
                               BuilderStyle estilo) {
  std::string s = "update " + std::string(tabla) + " set ";
  for (size_t i = 0; i < campos.Count(); ++i) {
    const TCampo& c = campos[i];
    if (i)
      s += ",";
    s += " [" + c.Name + "]";
    if (c.Expresion) {
      s += " = " + c.Value.ToText();
    } else {
      // A Null is written "= NULL " with no leading blank, unlike the " = " of other values,
      // giving "[b]= NULL".
      s += c.Value.IsNull() ? "= NULL " : " = " + ValorSQL(c.Value);
    }
  }
  s += " where ";
  for (size_t i = 0; i < claves.Count(); ++i) {
    const TCampo& k = claves[i];
    if (i)
      s += " and";
    s += estilo == BuilderStyle::kModulo ? " [" + k.Name + "]" : " " + k.Name;
    // A Null key becomes '', not IS NULL, so it matches only rows holding empty text.
    s += " = " + (k.Value.IsNull() ? std::string("''") : ValorSQL(k.Value));
  }
  return s + " ;";
}

std::string SentenciaContar(const TCampos& claves, std::string_view tabla, BuilderStyle estilo) {
  std::string s =
      estilo == BuilderStyle::kModulo ? "select count(*) from " : "select count(*) as TT from ";
  s += std::string(tabla) + " where ";
  for (size_t i = 0; i < claves.Count(); ++i) {
    const TCampo& k = claves[i];
    if (i)
      s += " and";
    s += " [" + k.Name + "] = ";
    // Booleans fall to the default branch and are compared as their text, for example 'True'.
    switch (k.Value.kind()) {
      case Variant::Kind::kInt:
      case Variant::Kind::kFloat:
      case Variant::Kind::kDecimal:
      case Variant::Kind::kDateTime:
        s += ValorSQL(k.Value);
        break;
      default:
        s += QuotedStr(k.Value.ToText());
    }
  }
  // Unlike the other builders, the count has no trailing " ;".
  return s;
}

}  // namespace mg

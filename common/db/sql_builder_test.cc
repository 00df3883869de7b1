/*
 * Pins the exact SQL text, spacing included, that the literal renderers and statement builders
 * produce, plus the name lookup of TCampos. Literals are checked in a table of cases by Variant
 * kind, and then the date and number fallbacks. Whole statements built from one field list are
 * compared character for character in both builder styles.
 */
#include "common/db/sql_builder.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

// FromParts is dereferenced unchecked, so this helper takes only valid dates.
DateTime Fecha(int y, int m, int d, int hh = 0, int nn = 0, int ss = 0) {
  return *DateTime::FromParts({y, m, d, hh, nn, ss, 0});
}

// Cases include text starting with "@@", which ValorSQL quotes like any other text.
TEST(SqlLiteralTest, RendersValuesByKind) {
  const struct {
    const char* name;
    Variant value;
    const char* sql;
  } cases[] = {
      {"null", Variant(), "NULL"},
      {"integer", Variant(-42), "-42"},
      {"true is -1", Variant(true), "-1"},
      {"false is 0", Variant(false), "0"},
      {"float uses a point", Variant(12.5), "12.5"},
      {"small float in exponent form", Variant(0.000001), "1E-6"},
      {"decimal exact", Variant(*Decimal::Parse("-1234567.8901")), "-1234567.8901"},
      {"whole decimal", Variant(Decimal::FromInt(3)), "3"},
      {"date-time", Variant(Fecha(2024, 1, 31, 17, 5, 0)), "'20240131 17:05:00'"},
      {"text with quotes doubled", Variant("O'Neil's"), "'O''Neil''s'"},
      {"@@ is plain text outside INSERT", Variant("@@GETDATE()"), "'@@GETDATE()'"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE names the failing case, since one loop checks them all.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValorSQL(c.value), c.sql);
  }
}

TEST(SqlLiteralTest, FechaSqlFallsBackForNonDates) {
  EXPECT_EQ(FechaSQL(Fecha(1999, 12, 31, 23, 59, 58)), "'19991231 23:59:58'");
  // A date-only text parses with a midnight time; 2024 is a leap year, so the 29th is valid.
  EXPECT_EQ(FechaSQL(Variant("20240229")), "'20240229 00:00:00'");
  EXPECT_EQ(FechaSQL(Variant("mañana")), "'19900101 00:00:00'");
  EXPECT_EQ(FechaSQL(Variant()), "'19900101 00:00:00'");
  // A day count far enough from the epoch puts the year outside 1..9999 and hits the fallback.
  EXPECT_EQ(FechaSQL(DateTime::FromMs(-700'000 * DateTime::kMsPerDay)), "'19900101 00:00:00'");
  // A very large magnitude is written in exponent form.
  EXPECT_EQ(NumeroSQL(1.5e20), "1.5E20");
  EXPECT_EQ(NumeroSQL(-0.25), "-0.25");
}

TEST(CamposTest, AgregarKeepsTheFirstValueOfAName) {
  TCampos campos;
  campos.Agregar("COD_CLIENT", "000001");
  // A second Agregar of the same name in other case returns the first entry with its value kept,
  // and adds nothing.
  TCampo& again = campos.Agregar("cod_client", "999999");
  EXPECT_EQ(again.Value, Variant("000001"));
  EXPECT_EQ(campos.Count(), 1u);
  // Renaming Name does not change the key Agregar finds the entry by.
  campos[0].Name = "OTRO";
  EXPECT_EQ(campos.Agregar("cod_client", "x").Name, "OTRO");  // found by its Title
  EXPECT_EQ(campos.Count(), 1u);
  EXPECT_EQ(campos.Buscar("nada"), nullptr);
}

TEST(StatementBuilderTest, BuildsTheExactTexts) {
  TCampos campos;
  // An expression field goes first, to show it is written as raw SQL in both INSERT and UPDATE.
  campos.AgregarExpresion("ID_GVA12", "IDENT_CURRENT('gva12')");
  campos.Agregar("NOMBRE", "D'Amico");
  campos.Agregar("IMPORTE", Decimal::FromInt(10));
  campos.Agregar("ACTIVO", true);
  campos.Agregar("FECHA_ANU", Variant());
  TCampos claves;
  claves.Agregar("T_COMP", "FAC");
  // A Null key checks the '' rendering in the where clause.
  claves.Agregar("N_COMP", Variant());
  claves.Agregar("ID", 7);

  TCampos texto;
  texto.Agregar("NOMBRE", "@@IDENT_CURRENT('gva12')");  // text, never SQL
  // The quotes inside the text are doubled, so the whole value stays one literal.
  EXPECT_EQ(SentenciaInsertar(texto, "T"),
            "insert into T (  [NOMBRE] ) VALUES (  '@@IDENT_CURRENT(''gva12'')' ) ;");
  // The Null FECHA_ANU gives three blanks before NULL: the separator's one and the literal's own
  // two.
  EXPECT_EQ(SentenciaInsertar(campos, "GVA12"),
            "insert into GVA12 (  [ID_GVA12],  [NOMBRE],  [IMPORTE],  [ACTIVO],  [FECHA_ANU] ) "
            "VALUES (  IDENT_CURRENT('gva12'),  'D''Amico',  10,  -1,   NULL  ) ;");
  EXPECT_EQ(SentenciaModificar(campos, claves, "GVA12", BuilderStyle::kConexion),
            "update GVA12 set  [ID_GVA12] = IDENT_CURRENT('gva12'), [NOMBRE] = 'D''Amico', "
            "[IMPORTE] = 10, [ACTIVO] = -1, [FECHA_ANU]= NULL  where  T_COMP = 'FAC' and "
            "N_COMP = '' and ID = 7 ;");
  // Only the tail from " where " is compared, to check the bracketed key spelling of the module
  // style.
  EXPECT_EQ(
      SentenciaModificar(campos, claves, "GVA12", BuilderStyle::kModulo)
          .substr(
              SentenciaModificar(campos, claves, "GVA12", BuilderStyle::kModulo).find(" where ")),
      " where  [T_COMP] = 'FAC' and [N_COMP] = '' and [ID] = 7 ;");
  TCampos mixtas;
  mixtas.Agregar("ID", 7);
  mixtas.Agregar("HABILITADO", true);  // booleans are quoted text in the count
  mixtas.Agregar("FECHA", Fecha(2024, 1, 31));
  // The boolean key renders as 'True' and the date key gets a zero time.
  EXPECT_EQ(SentenciaContar(mixtas, "T", BuilderStyle::kConexion),
            "select count(*) as TT from T where  [ID] = 7 and [HABILITADO] = 'True' and "
            "[FECHA] = '20240131 00:00:00'");
  // The first 27 characters show that the module style drops "as TT".
  EXPECT_EQ(SentenciaContar(mixtas, "T", BuilderStyle::kModulo).substr(0, 27),
            "select count(*) from T wher");
}

}  // namespace
}  // namespace mg

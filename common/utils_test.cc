/*
 * Table-driven tests for the shared helpers. They pin down ties-to-even rounding in both the
 * double and Decimal forms, cutting without rounding, the different handling of trailing
 * separators in Dividir and DividirLista, fallbacks for values that are not dates, clamping in
 * month arithmetic, the fiscal condition table, and base64 line layout. File tests work in a
 * temporary folder named after the process id, which is removed at the end.
 */
#include "common/utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace mg {
namespace {

namespace fs = std::filesystem;

// The parse result is dereferenced without a check, so every literal passed here must be a valid
// Decimal.
Decimal D(const char* text) { return *Decimal::Parse(text); }
DateTime Date(int y, int m, int d) { return *DateTime::FromDate(y, m, d); }

TEST(Conversions, AEnteroAndANumeroNeverRaise) {
  struct Case {
    const char* name;
    Variant value;
    int64_t entero;
    double numero;
  } cases[] = {
      {"text 12", "12", 12, 12},
      {"text with letters", "12a", 0, 0},
      {"empty text", "", 0, 0},
      {"decimal text", "2.5", 2, 2.5},  // ties to even
      {"decimal text 3.5", " 3.5 ", 4, 3.5},
      {"comma is not the separator", "2,5", 0, 0},
      {"null", Variant(), 0, 0},
      {"float", 7.5, 8, 7.5},
      {"infinite", HUGE_VAL, 0, 0},
      {"boolean", true, -1, -1},
      {"decimal", D("-1.5"), -2, -1.5},
      {"date at noon", DateTime::FromMs(45000 * DateTime::kMsPerDay + DateTime::kMsPerDay / 2),
       45000, 45000.5},
      {"blob", Bytes{1, 2}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AEntero(c.value), c.entero);
    EXPECT_DOUBLE_EQ(ANumero(c.value), c.numero);
  }
}

TEST(Rounding, RedondearTiesToEven) {
  struct Case {
    int d;
    double x, expected;
  } cases[] = {
      {0, 2.5, 2},      {0, 3.5, 4},  {0, -2.5, -2}, {0, 2.4999, 2}, {2, 0.125, 0.12},
      {2, 0.375, 0.38}, {-1, 25, 20}, {-1, 35, 40},  {3, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.d) + " " + std::to_string(c.x));
    EXPECT_DOUBLE_EQ(Redondear(c.d, c.x), c.expected);
  }
  struct DecCase {
    int d;
    const char *x, *expected;
  } dec_cases[] = {
      {0, "2.5", "2"},      {0, "3.5", "4"},       {0, "-3.5", "-4"},       {2, "0.125", "0.12"},
      {2, "0.135", "0.14"}, {2, "1.0051", "1.01"}, {6, "1.2345", "1.2345"},
  };
  for (const auto& c : dec_cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(Redondear(c.d, D(c.x)), D(c.expected));
  }
}

TEST(Rounding, TruncarDecimalesCutsWithoutRounding) {
  struct Case {
    int d;
    double x, expected;
  } cases[] = {
      {2, 3.14159, 3.14}, {2, 3, 3},         {0, 3.9, 3},         {2, -3.149, -3.14}, {4, 2.5, 2.5},
      {3, 1e-7, 0},       {7, 1.5e-7, 1e-7}, {2, 1.5e20, 1.5e20}, {-1, 7.77, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.d) + " " + std::to_string(c.x));
    EXPECT_DOUBLE_EQ(TruncarDecimales(c.d, c.x), c.expected);
  }
  EXPECT_EQ(TruncarDecimales(2, D("3.1459")), D("3.14"));
  // The cut goes toward zero, so -2.9 gives -2, not -3.
  EXPECT_EQ(TruncarDecimales(0, D("-2.9")), D("-2"));
  EXPECT_EQ(TruncarDecimales(4, D("1.2345")), D("1.2345"));
}

TEST(Formatting, MascaraDecimalesAndElegir) {
  EXPECT_EQ(MascaraDecimales(-1), "0");
  EXPECT_EQ(MascaraDecimales(0), "0");
  EXPECT_EQ(MascaraDecimales(1), "0.0");
  EXPECT_EQ(MascaraDecimales(4), "0.0000");
  EXPECT_EQ(Elegir(1, "a", 2), Variant("a"));
  EXPECT_EQ(Elegir(0, "a", 2), Variant(2));
  // Only condition 1 picks the first value, so 2 falls to the second.
  EXPECT_EQ(Elegir(2, "a", 2), Variant(2));
}

TEST(Splitting, Dividir) {
  struct Case {
    std::string text, sep;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", ",", {""}},
      {"a", ",", {"a"}},
      {" a , b ,c ", ",", {"a", "b", "c"}},
      {"a,", ",", {"a"}},  // a trailing separator adds nothing
      {"a,,b", ",", {"a", "", "b"}},
      {",a", ",", {"", "a"}},
      {" , ", ",", {""}},
      {"a - b - c", " - ", {"a", "b", "c"}},
      {" x ", "", {"x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.text + "' / '" + c.sep + "'");
    EXPECT_EQ(Dividir(c.text, c.sep), c.pieces);
  }
}

TEST(Splitting, DividirLista) {
  struct Case {
    std::string text, sep;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", ",", {"untouched"}},  // an empty text leaves the list as it was
      {"a", ",", {"a"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a", ""}},  // unlike Dividir, the trailing separator leaves an empty item
      {" a ; b ", ";", {"a", "b"}},
      {" ", ",", {""}},
      {"a::b", "::", {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.text + "' / '" + c.sep + "'");
    std::vector<std::string> list = {"untouched"};
    DividirLista(list, c.sep, c.text);
    EXPECT_EQ(list, c.pieces);
  }
}

TEST(Splitting, ListaEntreComillas) {
  EXPECT_EQ(ListaEntreComillas("A01, B02", ","), "'A01','B02'");
  EXPECT_EQ(ListaEntreComillas("A01", ","), "'A01'");
  EXPECT_EQ(ListaEntreComillas("", ","), "''");
  // The quote inside O'Neil is doubled, as in SQL.
  EXPECT_EQ(ListaEntreComillas("O'Neil,x", ","), "'O''Neil','x'");
}

TEST(Dates, FechaSQLCorta) {
  struct Case {
    const char* name;
    Variant value;
    const char* text;
  } cases[] = {
      {"date", Date(2024, 2, 29), "'20240229'"},
      {"date and time", *DateTime::FromParts({2023, 12, 31, 23, 59, 59, 0}), "'20231231'"},
      {"text date", "2024-03-05", "'20240305'"},
      {"null", Variant(), "'19900101'"},
      {"not a date", "mañana", "'19900101'"},
      {"year out of range", DateTime::FromMs(-700000 * DateTime::kMsPerDay), "'19900101'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FechaSQLCorta(c.value), c.text);
  }
}

TEST(Dates, SumarMeses) {
  struct Case {
    int meses, modo, dia;
    DateTime fecha, expected;
  } cases[] = {
      {1, 2, 31, Date(2024, 1, 31), Date(2024, 2, 29)},
      {1, 2, 31, Date(2023, 1, 31), Date(2023, 2, 28)},
      {13, 1, 0, Date(2024, 3, 15), Date(2025, 4, 1)},
      {0, 0, 0, Date(2024, 2, 10), Date(2024, 2, 29)},
      {11, 0, 0, Date(2024, 1, 10), Date(2024, 12, 31)},
      {12, 1, 0, Date(2024, 12, 10), Date(2025, 12, 1)},
      {2, 2, 0, Date(2024, 1, 20), Date(2024, 3, 1)},
      {2, 2, 15, Date(2024, 1, 20), Date(2024, 3, 15)},
      {-1, 2, 31, Date(2024, 1, 31), Date(2023, 12, 31)},
      {-13, 1, 0, Date(2024, 1, 31), Date(2022, 12, 1)},
      {1, 9, 0, Date(2024, 1, 31), Date(2024, 2, 29)},
      {1, 1, 0, *DateTime::FromParts({2024, 5, 5, 13, 0, 0, 0}), Date(2024, 6, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fecha.Format("dd/mm/yyyy") + " +" + std::to_string(c.meses) + " mode " +
                 std::to_string(c.modo));
    // Hours and minutes are in the compared text, so a time of day that was not dropped would fail
    // the last case.
    EXPECT_EQ(SumarMeses(c.meses, c.modo, c.dia, c.fecha).Format("dd/mm/yyyy HH:nn"),
              c.expected.Format("dd/mm/yyyy HH:nn"));
  }
}

TEST(FiscalCondition, CodeAndDescription) {
  struct Case {
    const char *iva_l, *iva_d, *code, *description;
  } cases[] = {
      {"S", "N", "CF", "Consumidor Final"},
      {"S", "S", "RI", "Responsable Inscripto"},
      {"N", "S", "EX", "Exento"},
      {"I", "", "IN", "INR"},
      {"E", "", "EX", "Exento en las ventas"},
      {"M", "", "RS", "Responsable Monotributo"},
      {"C", "", "CA", "Sujeto No Categorizado"},
      {"X", "", "", ""},
      {"", "S", "", ""},
      {"s", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.iva_l) + "/" + c.iva_d);
    EXPECT_EQ(CondicionFiscalTexto(c.iva_l, c.iva_d, 1), c.code);
    EXPECT_EQ(CondicionFiscalTexto(c.iva_l, c.iva_d, 0), c.description);
  }
}

TEST(Hex, HexABinario) {
  EXPECT_EQ(HexABinario("A1"), "10100001");
  EXPECT_EQ(HexABinario("0f"), "00001111");
  // An empty hex text is valid and gives an empty bit string.
  EXPECT_EQ(HexABinario(""), "");
  EXPECT_EQ(HexABinario("1G"), std::nullopt);
}

TEST(Files, ArchivoEnTexto) {
  // The process id in the folder name keeps test runs in parallel from sharing files.
  fs::path dir = fs::temp_directory_path() / ("mg_utils_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "57.bin", std::ios::binary) << std::string(57, '\xff');
  std::ofstream(dir / "empty.bin", std::ios::binary);
  // 57 bytes are 19 groups of three, which makes 76 characters. All-ones bits map to index 63,
  // '/', and the single full line ends with CR LF.
  EXPECT_EQ(ArchivoEnTexto((dir / "57.bin").string()), std::string(76, '/') + "\r\n");
  EXPECT_EQ(ArchivoEnTexto((dir / "empty.bin").string()), "");
  EXPECT_EQ(ArchivoEnTexto((dir / "missing.bin").string()), "");
  EXPECT_EQ(ArchivoEnTexto(dir.string()), "");  // a folder is not a file
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mg

#include "common/xlsx_export.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "common/testing/xlsx_reader.h"

namespace mg {
namespace {

namespace fs = std::filesystem;
using testing::LeerLibro;
using testing::LibroLeido;

class XlsxExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mg-xlsx-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    setenv("MG_EXPORT_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("MG_EXPORT_DIR");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

// Code (text), name (text), amount (decimal 0.00), quantity (integer), date, active, photo.
DataSet Sample() {
  DataSet ds;
  ds.AddField("codigo", FieldType::kString, 6);
  ds.AddField("nombre", FieldType::kString, 40);
  ds.AddField("importe", FieldType::kBcd, 2);
  ds.AddField("cantidad", FieldType::kInteger);
  ds.AddField("fecha", FieldType::kDateTime);
  ds.AddField("activo", FieldType::kBoolean);
  ds.AddField("foto", FieldType::kBlob);
  ds.SetDisplayFormat("importe", "0.00");
  ds.SetDisplayFormat("fecha", "dd/mm/yyyy HH:nn");
  ds.AppendRow({Variant("00123"), Variant("Pérez & Hijos <SA>"),
                Variant(*Decimal::Parse("-1234.5")), Variant(int64_t{7}),
                Variant(*DateTime::FromParts({2024, 3, 9, 17, 5, 0, 0})), Variant(true),
                Variant(Bytes{1, 2, 3})});
  ds.AppendRow(
      {Variant("2"), Variant(""), Variant(), Variant(), Variant(), Variant(false), Variant()});
  return ds;
}

TEST_F(XlsxExportTest, WritesTheReportLayout) {
  DataSet ds = Sample();
  std::string file = NuevoArchivoInforme();
  // The grid shows name before code and hides quantity: no gap is left for it.
  std::vector<ColumnaInforme> cols = {{1, "Nombre"}, {0, "Código"}, {2, "Importe"},
                                      {4, "Fecha"},  {5, "Activo"}, {6, "Foto"}};
  EscribirInforme(file, ds, cols, {"Clientes Nuevos o Modificados", true});
  LibroLeido l = LeerLibro(file);
  ASSERT_EQ(l.hojas, std::vector<std::string>{"Informe"});
  EXPECT_EQ(l.seleccion, "A1");
  EXPECT_EQ(l.celdas["A1"].valor, "Clientes Nuevos o Modificados");
  EXPECT_TRUE(l.celdas["A1"].negrita);
  EXPECT_EQ(l.celdas["A1"].color, "");
  const char* headers[] = {"Nombre", "Código", "Importe", "Fecha", "Activo", "Foto"};
  const char* refs[] = {"A2", "B2", "C2", "D2", "E2", "F2"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(refs[i]);
    const auto& h = l.celdas[refs[i]];
    EXPECT_EQ(h.valor, headers[i]);  // no apostrophe: a file would show it
    EXPECT_TRUE(h.negrita);
    EXPECT_EQ(h.color, "FFFF0000");  // red
  }
  EXPECT_EQ(l.celdas["A3"].valor, "Pérez & Hijos <SA>");
  EXPECT_EQ(l.celdas["B3"].tipo, "s");
  EXPECT_EQ(l.celdas["B3"].valor, "00123");  // stays text
  EXPECT_EQ(l.celdas["C3"].tipo, "n");
  EXPECT_EQ(std::stod(l.celdas["C3"].valor), -1234.5);
  EXPECT_EQ(l.celdas["C3"].formato, "#,##0.00;[Red]-#,##0.00");    // invariant form
  EXPECT_NEAR(std::stod(l.celdas["D3"].valor), 45360.7118, 1e-4);  // a date serial number
  EXPECT_EQ(l.celdas["D3"].formato, "dd/mm/yyyy hh:mm");
  EXPECT_EQ(l.celdas["E3"].tipo, "b");
  EXPECT_EQ(l.celdas["E3"].valor, "1");
  EXPECT_EQ(l.celdas.count("F3"), 0u);  // blobs are not written
  // Second row: empty text, null amount and null date leave empty cells.
  EXPECT_EQ(l.celdas.count("A4"), 0u);
  EXPECT_EQ(l.celdas.count("C4"), 0u);
  EXPECT_EQ(l.celdas.count("D4"), 0u);
  EXPECT_EQ(l.celdas["E4"].valor, "0");
  EXPECT_EQ(l.max_fila, 4);
  // Fitted widths: from the longest text, so the name column is wider than the code column.
  EXPECT_GT(l.anchos[1], l.anchos[2]);
  EXPECT_GE(l.anchos[1], 18.0);
}

TEST_F(XlsxExportTest, ColumnsBeyondZAndTheDataRowsOfEveryField) {
  DataSet ds;
  for (int i = 1; i <= 30; ++i)
    ds.AddField("c" + std::to_string(i), FieldType::kInteger);
  std::vector<Variant> row;
  for (int i = 1; i <= 30; ++i)
    row.emplace_back(int64_t{i});
  ds.AppendRow(row);
  std::vector<ColumnaInforme> cols;
  for (size_t i = 0; i < 27; ++i)
    cols.push_back({i, "t" + std::to_string(i + 1)});
  std::string file = NuevoArchivoInforme();
  EscribirInforme(file, ds, cols, {"", false});
  LibroLeido l = LeerLibro(file);
  EXPECT_EQ(l.UltimaDeFila(1), "AA1");
  EXPECT_EQ(l.celdas["AA1"].valor, "t27");
  EXPECT_EQ(l.celdas["AA2"].valor, "27");
  EXPECT_TRUE(l.anchos.empty());  // not fitted when not asked

  std::string all = EscribirInformeDatos(ds, "", true);
  l = LeerLibro(all);
  EXPECT_EQ(l.UltimaDeFila(1), "AD1");  // every field, header = field name
  EXPECT_EQ(l.celdas["AD1"].valor, "c30");
  EXPECT_EQ(l.celdas["A2"].valor, "1");
  EXPECT_EQ(l.celdas["AB702"].valor, "");  // nothing beyond the data
}

TEST_F(XlsxExportTest, HostileTextsAreMadeWritable) {
  DataSet ds;
  ds.AddField("t", FieldType::kMemo);
  std::string long_text;
  for (int i = 0; i < 20000; ++i)
    long_text += "ñ";  // two bytes, one character
  long_text += "abc";
  ds.AppendRow({Variant(long_text + long_text)});
  ds.AppendRow(
      {Variant(std::string("a\x01"
                           "b\xff"
                           "c\x7f",
                           6))});
  std::string file = NuevoArchivoInforme();
  EscribirInforme(file, ds, {{0, "Texto"}}, {"", true});
  LibroLeido l = LeerLibro(file);  // parses: the XML stayed valid
  std::string cut = l.celdas["A2"].valor;
  size_t chars = 0;
  for (unsigned char c : cut)
    chars += (c & 0xC0) != 0x80;
  EXPECT_EQ(chars, kMaxCeldaTexto);
  EXPECT_EQ(cut.substr(0, 4), "ññ");
  EXPECT_EQ(l.celdas["A3"].valor, "a b c ");
  EXPECT_LE(l.anchos[1], kMaxAnchoColumna + 1);  // the file adds the cell padding
}

TEST_F(XlsxExportTest, FileNamesNeverOverwriteAndFailuresAreReported) {
  std::string a = NuevoArchivoInforme();
  std::string b = NuevoArchivoInforme();
  EXPECT_NE(a, b);
  EXPECT_EQ(fs::path(a).parent_path(), dir_);
  EXPECT_EQ(fs::path(a).filename().string().rfind("Informe ", 0), 0u);
  EXPECT_EQ(fs::path(a).extension(), ".xlsx");
  EXPECT_EQ(fs::path(a).filename().string().size(),
            std::string("Informe yyyymmdd HHnnss.xlsx").size());

  DataSet ds = Sample();
  // A folder in place of the file: the workbook cannot be written, and the reason says why.
  fs::path blocked = dir_ / "bloqueado.xlsx";
  fs::create_directories(blocked);
  try {
    EscribirInforme(blocked.string(), ds, {{0, "x"}}, {});
    FAIL() << "no error";
  } catch (const ExportError& e) {
    EXPECT_NE(std::string(e.what()).find("bloqueado.xlsx"), std::string::npos);
  }
  // The export folder itself cannot be created.
  fs::path file_in_way = dir_ / "archivo";
  { std::ofstream(file_in_way) << "x"; }
  setenv("MG_EXPORT_DIR", (file_in_way / "sub").c_str(), 1);
  EXPECT_THROW(EscribirInformeDatos(ds, "", true), ExportError);
}

}  // namespace
}  // namespace mg

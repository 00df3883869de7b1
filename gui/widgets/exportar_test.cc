/*
 * Exercises both export paths end to end with an opener that records the path instead of launching
 * a program. The fixture installs that opener in SetUp and restores the default in TearDown, while
 * WidgetsTestDb supplies the recorded dialogs and the export folder. The grid test reads the
 * workbook back to check the title, column order, skipped columns, row order and a text that looks
 * like a number. The second test checks the notice shown when no program opens the file and the
 * error box shown when the workbook cannot be written.
 */
#include "gui/widgets/exportar.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QHeaderView>
#include <QTableView>

#include "common/testing/xlsx_reader.h"
#include "gui/widgets/dataset_model.h"
#include "gui/widgets/widgets_test_db.h"

namespace mg::gui {
namespace {

class ExportarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Returning true means no notice is shown, so the grid test can expect an empty dialog record.
    SetAbrirInforme([this](const QString& path) {
      opened_ = path;
      return true;
    });
  }
  // nullptr restores the desktop opener, so a later test never sees this one's lambda.
  void TearDown() override { SetAbrirInforme(nullptr); }
  WidgetsTestDb db_;  // dialogs, export folder
  QString opened_;
};

TEST_F(ExportarTest, GridExportWritesWhatTheGridShows) {
  DataSet ds;
  for (int i = 1; i <= 30; ++i)
    ds.AddField("c" + std::to_string(i), FieldType::kString, 10);
  for (int r = 0; r < 3; ++r) {
    std::vector<Variant> row;
    for (int i = 1; i <= 30; ++i)
      row.emplace_back(r == 0 && i == 1 ? std::string("00123") : "r" + std::to_string(r));
    ds.AppendRow(row);
  }
  DataSetModel model;
  model.SetDataSet(&ds);
  QTableView view;
  view.setModel(&model);
  view.setColumnHidden(2, true);               // hidden
  view.setColumnWidth(5, 0);                   // no width
  // 30 columns minus c3 (hidden), c6 (zero width) and c30 (hidden) leaves 27, which ends at column
  // AA.
  view.setColumnHidden(29, true);              // 27 visible columns remain
  // Moving section 1 to position 0 puts c2 before c1, so A2 must hold c2 and B2 must hold c1.
  view.horizontalHeader()->moveSection(1, 0);  // shown in screen order
  // The current row sits on the last row before sorting, yet the workbook's own selection is still
  // expected at A1.
  view.setCurrentIndex(model.index(2, 0));
  // Sorting c1 descending orders "r2" > "r1" > "00123", which is the row order checked below.
  model.sort(0, Qt::DescendingOrder);

  QString path = ExportarGrilla(&view, "Dispositivos Registrados");
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(opened_, path);
  EXPECT_TRUE(db_.dialogs().shown.empty());
  auto l = testing::LeerLibro(path.toStdString());
  EXPECT_EQ(l.hojas, std::vector<std::string>{"Informe"});
  EXPECT_EQ(l.celdas["A1"].valor, "Dispositivos Registrados");
  EXPECT_TRUE(l.celdas["A1"].negrita);
  // A through Z is 26 columns, so the 27th and last written title lands in AA2.
  EXPECT_EQ(l.UltimaDeFila(2), "AA2");
  EXPECT_EQ(l.celdas["A2"].valor, "c2");
  EXPECT_EQ(l.celdas["B2"].valor, "c1");
  EXPECT_EQ(l.celdas["C2"].valor, "c4");  // c3 hidden, no gap
  // A=c2, B=c1, C=c4, D=c5, E=c7: both c3 and the zero-width c6 leave no gap.
  EXPECT_EQ(l.celdas["E2"].valor, "c7");  // c6 without width
  EXPECT_EQ(l.celdas["AA2"].valor, "c29");
  // c1 is the column the model is sorted on, and its title is expected in red and bold.
  EXPECT_EQ(l.celdas["B2"].color, "FFFF0000");
  EXPECT_TRUE(l.celdas["B2"].negrita);
  // Rows in the grid's order (descending on c1): "r2", "r1", "00123".
  EXPECT_EQ(l.celdas["B3"].valor, "r2");
  EXPECT_EQ(l.celdas["B5"].valor, "00123");
  EXPECT_EQ(l.celdas["B5"].tipo, "s");
  EXPECT_EQ(l.seleccion, "A1");
}

TEST_F(ExportarTest, FailuresAndMissingProgramsAreShown) {
  DataSet ds;
  ds.AddField("a", FieldType::kInteger);
  ds.AppendRow({Variant(1)});
  // An opener that returns false makes Open show the information notice, which ends with the
  // returned path.
  SetAbrirInforme([](const QString&) { return false; });
  QString path = ExportarDatos(ds, "", true);
  ASSERT_EQ(db_.dialogs().shown.size(), 1u);
  EXPECT_EQ(db_.dialogs().shown[0].icon, DialogIcon::kInformation);
  EXPECT_TRUE(db_.dialogs().shown[0].text.endsWith(path));

  // The export folder is redirected to a location where no file can be created, so the write
  // fails.
  setenv("MG_EXPORT_DIR", "/proc/mobilegate-no-existe", 1);
  // A failed write returns an empty text, and the error box carries the fixed text followed by the
  // reason on the next line.
  EXPECT_TRUE(ExportarDatos(ds, "x", true).isEmpty());
  ASSERT_EQ(db_.dialogs().shown.size(), 2u);
  EXPECT_EQ(db_.dialogs().shown[1].icon, DialogIcon::kError);
  EXPECT_TRUE(db_.dialogs().shown[1].text.startsWith(
      "¡ MS Excel NO está instalado o NO funciona correctamente!\n"));
}

}  // namespace
}  // namespace mg::gui

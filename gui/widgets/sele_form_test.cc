/*
 * Drives TSeleForm against the clientes table of the widgets test database. SetUp fills a
 * TRegSele, and Open builds a fresh form from it. Each test then acts through keys, mouse clicks
 * on the grid or header, or the form's public operations. It checks the grid order, the status
 * panels, the result DataSet or the remembered settings. WidgetsTestDb gives each test its own
 * folder, settings file and scripted dialogs, so settings saved by one form are read back by the
 * next Open only within the same test.
 */
#include "gui/widgets/sele_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QtTest/QTest>

#include "common/settings_store.h"
#include "gui/widgets/widgets_test_db.h"

namespace mg::gui {
namespace {

// Its MD5 is the settings key the width test reads back, so changing this text changes that key
// too.
const char* const kClientes = "select cod_client, razon_soci, saldo, zona, alta from clientes";

class SeleFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Spanish (Argentina) writes decimals with a comma, which the totals check expects: 1500.50 -
    // 20 + 0 + 99.99 is shown as 1580,49.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
    request_.sql = kClientes;
    // razon_soci is column 1, so the grid opens ordered by name; the totals cover saldo (column 2)
    // and zona (column 3).
    request_.columna_busqueda = "razon_soci";
    request_.totales = "2-3";
  }
  // Restores the C locale so the Argentine format does not reach later tests.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // Assigning the result to an existing pointer destroys the previous form. Focus goes to the
  // search field, so key clicks land there as they would for an operator.
  std::unique_ptr<TSeleForm> Open() {
    auto form = std::make_unique<TSeleForm>(request_);
    form->Abrir();
    form->show();
    QApplication::setActiveWindow(form.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Campo0()->setFocus();
    return form;
  }
  // The razon_soci of the grid's current row.
  static std::string Current(TSeleForm& f) {
    return f.Modelo()->CellText(f.FilaActual(), 1).toStdString();
  }
  static std::vector<std::string> Names(TSeleForm& f) {
    std::vector<std::string> out;
    for (int r = 0; r < f.Modelo()->rowCount(); ++r)
      out.push_back(f.Modelo()->CellText(r, 1).toStdString());
    return out;
  }
  static void ClickTitle(TSeleForm& f, int column) {
    QHeaderView* h = f.Grilla()->horizontalHeader();
    // Clicks the middle of the column's header section, as a user does to sort by that column.
    QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
  }

  WidgetsTestDb db_;
  TRegSele request_;
};

TEST_F(SeleFormTest, OpensSortedWithTotalsAndCounter) {
  auto f = Open();
  EXPECT_EQ(f->windowTitle(), "Selección");
  EXPECT_EQ(f->EtiquetaBuscar()->text(), "Buscar por: razon_soci");
  EXPECT_EQ(Names(*f),
            (std::vector<std::string>{"ALFA SRL", "GOMEZ Y PEREZ", "PEREZ HNOS", "ZETA SA"}));
  // Decimal total with the currency's two decimals, integer total without decimals.
  EXPECT_EQ(f->TextosEstado(),
            (QStringList{"Total saldo: 1580,49", "Total zona: 15", "Registros: 4  "}));
  EXPECT_EQ(f->MenuGrilla()->actions().size(), 7);
  // Saves a PNG only when MG_SHOT_DIR is set; otherwise it does nothing.
  GuardarCaptura(f.get(), "seleccion_clientes");
  // Each automatic width leaves 20 pixels beside the title's text and is capped at 150 unless the
  // title alone needs more.
  for (int c = 0; c < f->Modelo()->columnCount(); ++c) {
    SCOPED_TRACE(c);
    int title = f->Grilla()->horizontalHeader()->fontMetrics().horizontalAdvance(
        f->Modelo()->headerData(c, Qt::Horizontal).toString());
    EXPECT_LE(f->Grilla()->columnWidth(c), std::max(150, title + 20));
    EXPECT_GE(f->Grilla()->columnWidth(c), title + 20);
  }
}

TEST_F(SeleFormTest, KeysMoveAcceptAndClose) {
  auto f = Open();
  // End and Home in the search field jump the grid to the last and first rows; pressing Down twice
  // from ALFA SRL reaches PEREZ HNOS.
  QTest::keyClick(f->Campo0(), Qt::Key_End);
  EXPECT_EQ(Current(*f), "ZETA SA");
  EXPECT_TRUE(f->Aceptar()->isDefault());
  QTest::keyClick(f->Campo0(), Qt::Key_Home);
  EXPECT_EQ(Current(*f), "ALFA SRL");
  QTest::keyClick(f->Campo0(), Qt::Key_Down);
  QTest::keyClick(f->Campo0(), Qt::Key_Down);
  EXPECT_EQ(Current(*f), "PEREZ HNOS");
  QTest::keyClick(f->Campo0(), Qt::Key_Up);
  EXPECT_EQ(Current(*f), "GOMEZ Y PEREZ");
  // F10 accepts the current row, GOMEZ Y PEREZ, whose cod_client is 000002; the result keeps all
  // five query fields.
  QTest::keyClick(f.get(), Qt::Key_F10);
  EXPECT_EQ(f->result(), QDialog::Accepted);
  ASSERT_EQ(request_.resultado.RecordCount(), 1u);
  EXPECT_EQ(request_.resultado.fields().size(), 5u);  // the query's fields
  EXPECT_EQ(request_.resultado.Value("cod_client").ToText(), "000002");

  f = Open();
  QTest::keyClick(f.get(), Qt::Key_Escape);
  EXPECT_EQ(f->result(), QDialog::Rejected);

  f = Open();
  f->Grilla()->setFocus();
  f->Grilla()->setCurrentIndex(f->Modelo()->index(3, 0));
  // Return in the grid and a double click on a cell both accept; in name order, rows 3 and 2 are
  // ZETA SA and PEREZ HNOS.
  QTest::keyClick(f->Grilla(), Qt::Key_Return);
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_EQ(request_.resultado.Value("razon_soci").ToText(), "ZETA SA");

  f = Open();
  QRect cell = f->Grilla()->visualRect(f->Modelo()->index(2, 1));
  // The single click makes row 2 current before the double click.
  QTest::mouseClick(f->Grilla()->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(f->Grilla()->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_EQ(request_.resultado.Value("razon_soci").ToText(), "PEREZ HNOS");
}

TEST_F(SeleFormTest, TitleClicksSortAndToggle) {
  auto f = Open();
  // Ascending by saldo puts GOMEZ Y PEREZ (-20) first. A second click on the same title reverses
  // to PEREZ HNOS (1500.50), and another column starts ascending again.
  ClickTitle(*f, 2);  // saldo, ascending
  EXPECT_EQ(f->ColumnaBusqueda(), "saldo");
  EXPECT_FALSE(f->Descendente());
  EXPECT_EQ(Names(*f).front(), "GOMEZ Y PEREZ");
  EXPECT_EQ(f->EtiquetaBuscar()->text(), "Buscar por: saldo");
  ClickTitle(*f, 2);  // again: descending
  EXPECT_TRUE(f->Descendente());
  EXPECT_EQ(Names(*f).front(), "PEREZ HNOS");
  ClickTitle(*f, 1);
  EXPECT_FALSE(f->Descendente());
  EXPECT_EQ(Names(*f).front(), "ALFA SRL");
  f->SetOrden(true);  // "Orden descendente"
  EXPECT_EQ(Names(*f).front(), "ZETA SA");
}

TEST_F(SeleFormTest, SearchesAndFilters) {
  auto f = Open();
  // Incremental search without filtering moves to the first name starting with the text: "pe"
  // matches PEREZ HNOS, not GOMEZ Y PEREZ.
  f->Incremental()->setChecked(true);
  f->Filtrar()->setChecked(false);
  QTest::keyClicks(f->Campo0(), "pe");
  EXPECT_EQ(Current(*f), "PEREZ HNOS");  // starts with, ignoring case
  EXPECT_TRUE(f->Aceptar()->isDefault());
  f->Campo0()->clear();
  f->Todos()->setChecked(true);
  QTest::keyClicks(f->Campo0(), "000001");  // found in the first column
  EXPECT_EQ(Current(*f), "PEREZ HNOS");
  f->Todos()->setChecked(false);

  f->Campo0()->clear();
  // With Filtrar checked, the rows shrink to names containing the text, and clearing the field
  // brings back all four.
  f->Filtrar()->setChecked(true);
  QTest::keyClicks(f->Campo0(), "perez");  // contains, ignoring case
  EXPECT_EQ(Names(*f), (std::vector<std::string>{"GOMEZ Y PEREZ", "PEREZ HNOS"}));
  EXPECT_EQ(f->TextosEstado().last(), "Registros: 2  ");
  f->Campo0()->clear();
  EXPECT_EQ(f->Modelo()->rowCount(), 4);
  f->Filtrar()->setChecked(false);

  // Grid cell filters: the zone 2 cell, then a partial name.
  f->Grilla()->setCurrentIndex(f->Modelo()->index(0, 3));  // ALFA SRL, zona 2
  // Filtering on the zona 2 cell keeps only ALFA SRL and GOMEZ Y PEREZ, the two rows in zone 2.
  f->AplicarFiltroCelda(false);
  EXPECT_EQ(Names(*f), (std::vector<std::string>{"ALFA SRL", "GOMEZ Y PEREZ"}));
  f->QuitarFiltro();
  f->Grilla()->setCurrentIndex(f->Modelo()->index(2, 1));  // PEREZ HNOS
  f->AplicarFiltroCelda(false);
  EXPECT_EQ(Names(*f), (std::vector<std::string>{"PEREZ HNOS"}));
  f->QuitarFiltro();
  f->Grilla()->setCurrentIndex(f->Modelo()->index(2, 1));
  // The partial form also leaves only PEREZ HNOS, because no other name contains it.
  f->AplicarFiltroCelda(true);
  EXPECT_EQ(Names(*f), (std::vector<std::string>{"PEREZ HNOS"}));
  f->QuitarFiltro();
  EXPECT_EQ(f->Modelo()->rowCount(), 4);
  // FiltroPorSeleccion filters by the search field's text: the three names containing Z remain and
  // ALFA SRL goes.
  f->Campo0()->setText("Z");
  f->FiltroPorSeleccion();
  EXPECT_EQ(Names(*f), (std::vector<std::string>{"GOMEZ Y PEREZ", "PEREZ HNOS", "ZETA SA"}));
}

TEST_F(SeleFormTest, MultiSelectCopiesEveryRow) {
  // Set before Open so the grid allows several rows.
  request_.multi_seleccion = true;
  auto f = Open();
  f->Grilla()->selectRow(0);
  // Ctrl-click adds row 3 to the row 0 selection; the copies keep grid order, ALFA SRL then ZETA
  // SA.
  QTest::mouseClick(f->Grilla()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    f->Grilla()->visualRect(f->Modelo()->index(3, 1)).center());
  f->AceptarSeleccion();
  ASSERT_EQ(request_.resultado.RecordCount(), 2u);
  request_.resultado.First();
  EXPECT_EQ(request_.resultado.Value("razon_soci").ToText(), "ALFA SRL");
  request_.resultado.Next();
  EXPECT_EQ(request_.resultado.Value("razon_soci").ToText(), "ZETA SA");
}

TEST_F(SeleFormTest, WidthsAndSearchColumnAreKeptPerStatement) {
  auto f = Open();
  // A manual width, a hidden column and sorting by zona are all saved on reject under the
  // statement's MD5 key.
  f->Grilla()->setColumnWidth(1, 77);
  f->Grilla()->setColumnHidden(4, true);
  ClickTitle(*f, 3);  // zona
  f->reject();
  std::string key = ClaveRegistro() + "\\Forms\\Sele\\" + Md5Hex(kClientes);
  EXPECT_EQ(LeerRegistro(key, "Columnas", ""), f->AnchosColumnas().toStdString());
  EXPECT_EQ(LeerRegistro(key, "BuscarEn", ""), "zona");
  // The 77-pixel width is stored as hex 4d, and the hidden column as 0.
  EXPECT_EQ(f->AnchosColumnas().split('|')[1], "4d");
  EXPECT_EQ(f->AnchosColumnas().split('|')[4], "0");

  f = Open();
  EXPECT_EQ(f->Grilla()->columnWidth(1), 77);
  EXPECT_TRUE(f->Grilla()->isColumnHidden(4));
  EXPECT_EQ(f->ColumnaBusqueda(), "zona");
  f->reject();

  // A different text gives a different MD5, so none of the saved settings apply.
  request_.sql = std::string(kClientes) + " where zona > 0";  // another statement
  f = Open();
  EXPECT_NE(f->Grilla()->columnWidth(1), 77);
  EXPECT_FALSE(f->Grilla()->isColumnHidden(4));
  EXPECT_EQ(f->ColumnaBusqueda(), "razon_soci");
  // Only column 2 changes: zz is not hex and -3 is negative, while hex 20 sets 32 pixels.
  f->RestaurarAnchos("zz|-3|20");  // damaged entries are skipped
  EXPECT_EQ(f->Grilla()->columnWidth(2), 32);
}

TEST_F(SeleFormTest, FailingStatementShowsTheErrorAndNoWindow) {
  request_.sql = "select nada from tabla_inexistente";
  // Seleccionar returns false, and the scripted dialogs record exactly one error box.
  EXPECT_FALSE(request_.Seleccionar());
  ASSERT_EQ(db_.dialogs().shown.size(), 1u);
  EXPECT_TRUE(db_.dialogs().shown[0].text.startsWith("Error al ejecutar sentencia sql: "));
}

}  // namespace
}  // namespace mg::gui

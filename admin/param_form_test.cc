/*
 * Drives the parameters window end to end against the demo company data held by the fixture's
 * AdminTestHome. Each test opens a TfrmParam and calls Abrir before it touches any field. It
 * changes widgets through the accessors the window exposes and triggers the window's actions or
 * keys. Then it checks the tables through Scalar or Rows, the config file, and the dialogs that
 * home_ records. Modal windows opened inside a test are driven by EnLaVentanaModal, which must be
 * armed before the call that blocks in exec. A statement observer on the company connection makes
 * one statement of a save fail.
 */
#include "admin/param_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "admin/admin_test_home.h"
#include "admin/opcion_vendedor.h"
#include "admin/param_vendedores.h"
#include "common/config.h"
#include "common/db/modulo_db.h"
#include "common/db/testing.h"
#include "common/ini_file.h"
#include "common/scramble.h"
#include "gui/widgets/campo_sele.h"
#include "gui/widgets/super_edit.h"

namespace mg::gui {
namespace {

// Runs `script` on the modal window that the next action opens; a window the script leaves open
// (a failed expectation) is closed, so the test goes on.
void EnLaVentanaModal(std::function<void(QWidget*)> script) {
  // A zero-delay single shot runs only when an event loop spins again, which for a modal window
  // happens inside its exec; so this must be called before the action that opens the window, and
  // the script then runs while that window is up.
  QTimer::singleShot(0, [script] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    // Activating the modal window first lets key clicks such as F10 reach its shortcuts.
    QApplication::setActiveWindow(modal);
    EXPECT_TRUE(QTest::qWaitForWindowActive(modal));
    script(modal);
    // Rejecting a window the script left visible makes exec return, so the blocked call in the
    // test finishes instead of hanging; the failure is recorded instead.
    if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible()) {
      ADD_FAILURE() << "the window stayed open";
      dialog->reject();
    }
  });
}

// Each test gets its own AdminTestHome and relies on its demo values as they start: port 5000,
// three sellers 01 to 03, units 3 and 7 checked.
class ParamFormTest : public ::testing::Test {
 protected:
  AdminTestHome home_;

  std::string Scalar(const std::string& sql) { return home_.Scalar(sql); }
  // Campos() builds and fills every page not built yet, so a lookup through it also builds the
  // pages never shown; at() throws for a column name that has no field.
  TZRAlignEdit* Edit(TfrmParam& form, const char* column) { return form.Campos().edits.at(column); }
  // Shortcuts and key clicks only reach an active window, hence the wait before any key is sent.
  void Show(QWidget& form) {
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
};

TEST_F(ParamFormTest, ShowsTheDemoParametersWithDescriptionsAndTheSellerGrid) {
  TfrmParam form;
  form.Abrir();
  EXPECT_EQ(form.windowTitle(), "Parámetros");
  EXPECT_EQ(Edit(form, "puerto_tcp")->text(), "5000");
  EXPECT_EQ(Edit(form, "talonario_pedido")->text(), "10");
  auto* pedido = qobject_cast<TZRCampoSele*>(Edit(form, "talonario_pedido"));
  ASSERT_NE(pedido, nullptr);
  EXPECT_FALSE(pedido->Descripcion().isEmpty());
  EXPECT_EQ(qobject_cast<QLabel*>(pedido->SelEtiqueta)->text(), pedido->Descripcion());
  EXPECT_EQ(Edit(form, "database2")->text(), "empresa_demo2");
  EXPECT_EQ(Edit(form, "clave_parametros")->text(), "1234");
  EXPECT_EQ(Edit(form, "clave_parametros")->echoMode(), QLineEdit::Normal);
  QStringList checked;
  QListWidget* units = form.Campos().unidades;
  // The unit id sits in each item's UserRole; sorting makes the check independent of the list
  // order.
  for (int i = 0; i < units->count(); ++i) {
    if (units->item(i)->checkState() == Qt::Checked)
      checked << units->item(i)->data(Qt::UserRole).toString();
  }
  checked.sort();
  EXPECT_EQ(checked.join(","), "3,7");
  EXPECT_TRUE(form.Campos().checks.at("mantiene_comp")->isChecked());
  EXPECT_EQ(form.Campos().checks.at("mantiene_comp")->text(),
            "Mantiene Comprobantes Sincronizados en Dispositivo");
  EXPECT_EQ(form.AccionGrabar()->shortcut(), QKeySequence(Qt::Key_F10));
  EXPECT_EQ(form.AccionVistas()->text(), "Generar Vistas");
  EXPECT_EQ(form.PanelUsuario()->text(), "admin");
  EXPECT_EQ(form.PanelEmpresa()->text(), "Distribuidora Demo");
  EXPECT_EQ(form.Paginas()->tabText(form.Paginas()->count() - 1), "Opciones por Vendedor");
  EXPECT_FALSE(form.Modificado());

  QTableView* grid = form.Vendedores()->DBGrid1();
  QStringList titles;
  // Each column must be at least as wide as its title's text plus 12 pixels, so no title of the
  // twelve is cut.
  for (int c = 0; c < grid->model()->columnCount(); ++c) {
    titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    int need = grid->horizontalHeader()->fontMetrics().horizontalAdvance(titles.back());
    EXPECT_GE(grid->columnWidth(c), need + 12) << titles.back().toStdString();
  }
  EXPECT_EQ(titles, (QStringList{"Vendedor", "Nombre", "Dep. Stock", "Listas Pre.", "Remito",
                                 "Recibos", "Ped / Fac", "Cotiza.", "Perfil Vta.", "Zonas",
                                 "Cli. Todos", "Edita Fecha Rec"}));
  // Row 1, column 6 is "Ped / Fac" of seller 02 in the demo data.
  ASSERT_EQ(grid->model()->rowCount(), 3);
  EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "01");
  EXPECT_EQ(grid->model()->index(1, 6).data().toString(), "23");
  const std::pair<const char*, const char*> hints[] = {{"btAgregarVE", "Agregar Vendedor"},
                                                       {"btBorrarVE", "Borrar Vendedor"},
                                                       {"btEditarVE", "Editar Vendedor"},
                                                       {"btExcelVE", "Excel"}};
  for (const auto& [name, hint] : hints)
    EXPECT_EQ(form.Vendedores()->Boton(name)->toolTip(), hint);

  // A stored port of 0, then no row at all.
  Ejecutar("update ZRPm_Param set puerto_tcp = 0 where id = 1");
  // A stored port of 0 shows as 5510, not as 0.
  TfrmParam zero;
  zero.Abrir();
  EXPECT_EQ(Edit(zero, "puerto_tcp")->text(), "5510");
  Ejecutar("delete from ZRPm_Param");
  Ejecutar("delete from ZRPm_Vendedor");
  // With no parameter row the fields show defaults, and with no sellers only the add button stays
  // enabled.
  TfrmParam empty;
  empty.Abrir();
  EXPECT_EQ(Edit(empty, "puerto_tcp")->text(), "5000");
  EXPECT_EQ(Edit(empty, "database2")->text(), "empresa_demo");
  EXPECT_FALSE(empty.Vendedores()->Boton("btEditarVE")->isEnabled());
  EXPECT_FALSE(empty.Vendedores()->Boton("btExcelVE")->isEnabled());
  EXPECT_TRUE(empty.Vendedores()->Boton("btAgregarVE")->isEnabled());
}

TEST_F(ParamFormTest, F10ChecksTheFocusedFieldSavesEverythingAndCloses) {
  TfrmParam form;
  form.Abrir();
  Show(form);
  Edit(form, "cuenta_fondo2")->setText("4,5");  // typed with the locale's decimal comma
  Edit(form, "puerto_tcp")->setText("6000");
  form.Campos().delay->setText("3");
  form.Campos().minimizado->setChecked(true);
  form.Campos().checks.at("firma")->setChecked(true);
  // The order series field still holds a code being typed: F10 looks it up before saving.
  auto* pedido = qobject_cast<TZRCampoSele*>(Edit(form, "talonario_pedido"));
  form.Paginas()->setCurrentIndex(0);
  pedido->setFocus();
  pedido->setText("12");
  // The key goes to the window, not the field: the window's F10 action runs the focused field's
  // check before saving.
  QTest::keyClick(&form, Qt::Key_F10);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(pedido->Descripcion().isEmpty());
  EXPECT_TRUE(home_.dialogs().shown.empty());

  EXPECT_EQ(Scalar("select talonario_pedido from ZRPm_Param where id = 1"), "12");
  // The field text "4,5" in the locale's comma is stored as 4.5.
  EXPECT_EQ(Scalar("select cuenta_fondo2 from ZRPm_Param where id = 1"), "4.5");
  EXPECT_EQ(Scalar("select puerto_tcp from ZRPm_Param where id = 1"), "6000");
  EXPECT_EQ(Scalar("select count(*) from ZRPm_Param where firma = 1"), "1");
  // The field shows the key as plain text, yet the column holds Cifrar of it.
  EXPECT_EQ(Scalar("select clave_parametros from ZRPm_Param where id = 1"), Cifrar("1234"));
  EXPECT_EQ(Scalar("select unidad_medida_2 from ZRPm_Param where id = 1"), "3,7");
  // ingreso_comp and talonario_recibo are not grid columns; the save writes back the values the
  // demo rows were read with.
  EXPECT_EQ(Scalar("select ingreso_comp from ZRPm_Vendedor where cod_vended = '01'"), "N");
  EXPECT_EQ(Scalar("select ingreso_comp from ZRPm_Vendedor where cod_vended = '02'"), "S");
  EXPECT_EQ(Scalar("select talonario_recibo from ZRPm_Vendedor where cod_vended = '02'"), "41");
  // Delay and AppMinimized land in section PDA of the config file, the checked box as "1".
  IniFile ini = IniFile::Load(ConfigPath());
  EXPECT_EQ(ini.ReadString("PDA", "Delay", ""), "3");
  EXPECT_EQ(ini.ReadString("PDA", "AppMinimized", ""), "1");

  // The checked units go in the list's order (by unit code), not by id: DOC (5) before KG (2).
  TfrmParam again;
  again.Abrir();
  QListWidget* units = again.Campos().unidades;
  for (int i = 0; i < units->count(); ++i) {
    qlonglong id = units->item(i)->data(Qt::UserRole).toLongLong();
    units->item(i)->setCheckState(id == 2 || id == 5 ? Qt::Checked : Qt::Unchecked);
  }
  // GrabarDatos works without the window ever being shown.
  ASSERT_TRUE(again.GrabarDatos());
  EXPECT_EQ(Scalar("select unidad_medida_2 from ZRPm_Param where id = 1"), "5,2");
}

TEST_F(ParamFormTest, AFailingSaveShowsOneErrorKeepsTheTablesAndTheWindow) {
  TfrmParam form;
  form.Abrir();
  Show(form);
  Edit(form, "puerto_tcp")->setText("6000");
  const std::string port = Scalar("select puerto_tcp from ZRPm_Param where id = 1");
  const std::string sellers = Scalar("select count(*) from ZRPm_Vendedor");
  // Every statement whose text contains this part fails while the observer is set; it is removed
  // right after, so the checks below run normally.
  db::StatementFaults faults;
  faults.FailWhenContains("insert into ZRPm_Vendedor");
  ConexionEmpresa()->SetObserverForTesting(&faults);
  form.AccionGrabar()->trigger();
  ConexionEmpresa()->SetObserverForTesting(nullptr);
  EXPECT_TRUE(form.isVisible());
  // One dialog, "Error: " followed by the message and ending with the routine's name.
  ASSERT_EQ(home_.dialogs().shown.size(), 1u);
  EXPECT_TRUE(home_.dialogs().shown[0].text.startsWith("Error: "));
  EXPECT_TRUE(home_.dialogs().shown[0].text.endsWith(" | Sub: frmParam.GrabarDatos"));
  // The port is unchanged although only the seller insert failed, so the parameter row was not
  // kept either.
  EXPECT_EQ(Scalar("select puerto_tcp from ZRPm_Param where id = 1"), port);
  EXPECT_EQ(Scalar("select count(*) from ZRPm_Vendedor"), sellers);
  // The same error is also appended to log/errores.log under the home folder.
  std::ifstream log(home_.folder() + "/log/errores.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("frmParam.GrabarDatos"), std::string::npos);
}

TEST_F(ParamFormTest, CancelSavesOnlyAfterTheSellerListWasTouched) {
  {
    TfrmParam form;
    form.Abrir();
    Show(form);
    Edit(form, "puerto_tcp")->setText("6001");
    form.AccionCancelar()->trigger();
    // With only a field edited, Cancelar closes as Rejected and writes nothing.
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  EXPECT_EQ(Scalar("select puerto_tcp from ZRPm_Param where id = 1"), "5000");
  {
    TfrmParam form;
    form.Abrir();
    Show(form);
    Edit(form, "puerto_tcp")->setText("6002");
    QTableView* grid = form.Vendedores()->DBGrid1();
    // A mere move of the current row counts as a change, so Cancelar then saves every field, 6002
    // included, without asking.
    grid->setCurrentIndex(grid->model()->index(2, 0));  // only a move of the current row
    EXPECT_TRUE(form.Modificado());
    form.AccionCancelar()->trigger();
  }
  EXPECT_EQ(Scalar("select puerto_tcp from ZRPm_Param where id = 1"), "6002");
  EXPECT_TRUE(home_.dialogs().shown.empty());
}

TEST_F(ParamFormTest, SellerDialogAddsEditsAndDeletesThroughTheList) {
  TfrmParam form;
  form.Abrir();
  Show(form);
  TPaginaVendedores* page = form.Vendedores();
  QAbstractItemModel* model = page->DBGrid1()->model();

  // Adding seller 04 with one zone and two price lists checked.
  EnLaVentanaModal([](QWidget* modal) {
    auto* dialog = qobject_cast<TfrmOpcionVendedor*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Opciones por Vendedor");
    EXPECT_EQ(dialog->edClientesTodos()->text(), "S");
    EXPECT_EQ(dialog->edReciboFecha()->text(), "N");
    dialog->edVendedor()->setText("04");
    // Looks up the typed code so the dialog has the seller's name before saving.
    dialog->edVendedor()->RefrescarDescripcion();
    // Zone item 1 is code "02"; price list items 0 and 2 give "1,3" in the grid.
    dialog->ListaZona()->item(1)->setCheckState(Qt::Checked);
    dialog->ListasPrecio()->item(0)->setCheckState(Qt::Checked);
    dialog->ListasPrecio()->item(2)->setCheckState(Qt::Checked);
    dialog->Campo("edCompVE")->setText("10");
    dialog->AccionGrabar()->trigger();
  });
  // Agregar blocks in the dialog's exec; the script armed above runs meanwhile.
  page->Agregar();
  ASSERT_EQ(model->rowCount(), 4);
  EXPECT_EQ(model->index(3, 0).data().toString(), "04");
  EXPECT_TRUE(model->index(3, 1).data().toString().startsWith("Fernández"));
  EXPECT_EQ(model->index(3, 3).data().toString(), "1,3");
  EXPECT_EQ(model->index(3, 9).data().toString(), "02");
  EXPECT_TRUE(form.Modificado());

  // An unknown seller opens the selection window; closing it leaves no seller, which "Grabar"
  // refuses with the dialog still open. A seller already listed is ignored.
  EnLaVentanaModal([this](QWidget* modal) {
    auto* dialog = qobject_cast<TfrmOpcionVendedor*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->edVendedor()->setFocus();
    dialog->edVendedor()->setText("O'Z");
    EnLaVentanaModal([](QWidget* sele) {
      EXPECT_EQ(sele->windowTitle(), "Buscar Vendedor");
      qobject_cast<QDialog*>(sele)->reject();
    });
    dialog->AccionGrabar()->trigger();
    // Rejecting the search clears the code, and Grabar refuses an empty seller.
    EXPECT_EQ(dialog->edVendedor()->text(), "");
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(home_.dialogs().shown.size(), 1u);
    EXPECT_EQ(home_.dialogs().shown[0].text, "Código Vendedor Inválido");
    // Seller 01 is already listed: the dialog accepts, but Agregar leaves row 0 as it was (lists
    // "1,2") and adds no row.
    dialog->edVendedor()->setText("01");
    dialog->AccionGrabar()->trigger();
  });
  page->Agregar();
  EXPECT_EQ(model->rowCount(), 4);
  EXPECT_EQ(model->index(0, 3).data().toString(), "1,2");

  // Editing seller 01: its code is fixed, its lists come checked.
  page->DBGrid1()->setCurrentIndex(model->index(0, 0));
  EnLaVentanaModal([](QWidget* modal) {
    auto* dialog = qobject_cast<TfrmOpcionVendedor*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->edVendedor()->isEnabled());
    EXPECT_TRUE(dialog->Nombre()->text().startsWith("Pérez"));
    EXPECT_EQ(dialog->ListasPrecio()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(dialog->ListasPrecio()->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(dialog->ListasPrecio()->item(2)->checkState(), Qt::Unchecked);
    // Unchecking list 1 of "1,2" leaves "2".
    dialog->ListasPrecio()->item(0)->setCheckState(Qt::Unchecked);
    dialog->edReciboFecha()->setText("N");
    QTest::keyClick(dialog, Qt::Key_F10);
  });
  page->Editar();
  EXPECT_EQ(model->index(0, 3).data().toString(), "2");
  EXPECT_EQ(model->index(0, 11).data().toString(), "N");

  // Deleting seller 02 after "¿Borra Registro?".
  page->DBGrid1()->setCurrentIndex(model->index(1, 0));
  // Queues the answer the confirmation dialog returns.
  home_.dialogs().answers = {true};
  page->Borrar();
  EXPECT_EQ(home_.dialogs().shown.back().text, "¿Borra Registro?");
  ASSERT_EQ(model->rowCount(), 3);
  // The row below the deleted one moves up: 03 is now row 1.
  EXPECT_EQ(model->index(1, 0).data().toString(), "03");

  // The save writes the list as it now stands: 02 gone, 04 inserted, 01 with its edited lists and
  // its talonario_recibo as read.
  form.AccionGrabar()->trigger();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(Scalar("select count(*) from ZRPm_Vendedor"), "3");
  EXPECT_EQ(Scalar("select listas from ZRPm_Vendedor where cod_vended = '01'"), "2");
  EXPECT_EQ(Scalar("select talonario_recibo from ZRPm_Vendedor where cod_vended = '01'"), "40");
  EXPECT_EQ(Scalar("select zonas from ZRPm_Vendedor where cod_vended = '04'"), "02");
  EXPECT_EQ(Scalar("select count(*) from ZRPm_Vendedor where cod_vended = '02'"), "0");
}

// Saving without an edit writes back the row as it was read, whether the pages were shown or not;
// a number with decimals reads in the field as the operator writes it ("4,5").
TEST_F(ParamFormTest, SavingUntouchedFieldsKeepsTheRowAsRead) {
  // Sets a decimal, a code and a description so the round trip is checked on values the demo row
  // may not hold.
  Ejecutar(
      "update ZRPm_Param set cuenta_fondo2 = 4.5, familia = 7, cuenta_fondo1_desc = "
      "'Caja chica' where id = 1");
  // A snapshot of the whole row, every column, to compare after each save.
  const std::vector<std::string> antes = home_.Rows("select * from ZRPm_Param");
  ASSERT_EQ(antes.size(), 1u);
  struct Caso {
    const char* nombre;
    bool todas_las_paginas;
  };
  // Only calling Edit, which goes through Campos(), builds the remaining pages; the first case
  // saves with them unbuilt, from what Abrir read.
  for (const Caso& caso :
       {Caso{"only the first page built", false}, Caso{"every page built", true}}) {
    SCOPED_TRACE(caso.nombre);
    TfrmParam form;
    form.Abrir();
    if (caso.todas_las_paginas) {
      EXPECT_EQ(Edit(form, "cuenta_fondo2")->text(), "4,5");
    }
    ASSERT_TRUE(form.GrabarDatos());
    EXPECT_EQ(home_.Rows("select * from ZRPm_Param"), antes);
  }
  EXPECT_TRUE(home_.dialogs().shown.empty());
}

// A page shows its values and descriptions when the operator first goes to it; going to the
// seller page is no change of the list, so "Cancelar" then saves nothing.
TEST_F(ParamFormTest, PagesShownLaterShowWhatWasReadAndAreNoChange) {
  TfrmParam form;
  form.Abrir();
  Show(form);
  const std::string deposito = Scalar("select cod_deposi from ZRPm_Param where id = 1");
  // Going to tab 1 builds that page and fills cod_deposi with its stored value and description.
  form.Paginas()->setCurrentIndex(1);
  auto* campo = form.findChild<TZRCampoSele*>("cod_deposi");
  ASSERT_NE(campo, nullptr);
  EXPECT_TRUE(campo->isVisible());
  EXPECT_EQ(campo->text().toStdString(), deposito);
  EXPECT_FALSE(campo->Descripcion().isEmpty());
  EXPECT_EQ(qobject_cast<QLabel*>(campo->SelEtiqueta)->text(), campo->Descripcion());
  // Tab 4 holds Delay, filled from the current configuration.
  form.Paginas()->setCurrentIndex(4);
  auto* delay = form.findChild<TZRAlignEdit*>("Delay");
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(delay->text(), QString::number(CurrentConfig().Delay));
  form.Paginas()->setCurrentIndex(form.Paginas()->count() - 1);
  QTableView* grid = form.Vendedores()->findChild<QTableView*>("DBGrid1");
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->isVisible());
  // The seller page starts on row 0, and that initial placement is not reported as a change.
  EXPECT_EQ(grid->currentIndex().row(), 0);
  EXPECT_FALSE(form.Modificado());
  Edit(form, "puerto_tcp")->setText("6003");
  // With no seller change, Cancelar drops the edited port.
  form.AccionCancelar()->trigger();
  EXPECT_EQ(Scalar("select puerto_tcp from ZRPm_Param where id = 1"), "5000");
}

TEST_F(ParamFormTest, GenerarVistasShowsEveryErrorInOneWarning) {
  TfrmParam form;
  form.Abrir();
  form.AccionVistas()->trigger();
  // Without an extra script file the run shows nothing.
  EXPECT_TRUE(home_.dialogs().shown.empty());
  std::ofstream(home_.folder() + "/sql/vista_mala.sql") << "select * from nada;\nselect * from "
                                                           "nada2;\n";
  // Two failing statements in one script file give one warning dialog containing two "Error: "
  // texts.
  form.AccionVistas()->trigger();
  ASSERT_EQ(home_.dialogs().shown.size(), 1u);
  EXPECT_EQ(home_.dialogs().shown[0].icon, DialogIcon::kWarning);
  EXPECT_EQ(home_.dialogs().shown[0].text.count("Error: "), 2);
}

}  // namespace
}  // namespace mg::gui

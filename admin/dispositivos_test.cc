/*
 * Tests the devices window against a small sqlite company database made in a temporary home. The
 * database has three rows: one with an apostrophe in its name and one with null import and export
 * dates. SetUp installs that connection, the config user and company, scripted dialogs and a
 * report stub, and TearDown undoes each of them in reverse. The tests cover the grid's columns,
 * date formats and widths, F10 delete with No, Yes and a failing statement, deleting down to an
 * empty list, and the exported cells.
 */
#include "admin/dispositivos.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QtTest/QTest>
#include <filesystem>

#include "common/config.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "common/testing/xlsx_reader.h"
#include "gui/widgets/exportar.h"
#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {
namespace {

// A company database with three registered devices (the second one expired).
class DispositivosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_admin_test_XXXXXX";
    folder_ = mkdtemp(tmpl);
    SetHomeFolder(folder_);
    setenv("MOBILEGATE_REGISTRY", (folder_ + "/registry.ini").c_str(), 1);
    setenv("MG_EXPORT_DIR", (folder_ + "/excel").c_str(), 1);
    db::ConnectionParams p;
    p.server = "sqlite:" + folder_;
    p.database = "empresa";
    // create_if_missing lets Open create the database file inside the fresh folder.
    p.create_if_missing = true;
    auto c = db::CreateConnection(p);
    c->Open();
    // The columns are declared with date_sys before date_import, unlike the window's field list,
    // so Cargar's copy by name is exercised.
    c->Execute(
        "create table ZRPm_Device (id varchar(255) not null primary key, device_name "
        "varchar(255) null default '', secretkey varchar(255) null default '', oldkey "
        "varchar(255) null default '', date datetime null, state int null default 0, date_sys "
        "datetime null, date_import datetime null, date_export datetime null)");
    // Dates are written as YYYYMMDD hh:mm:ss. The first row's 20991231 18:30:00 is expected back
    // in the grid as 31/12/2099 18:30.
    c->Execute(
        "insert into ZRPm_Device values ('a1', 'Tablet Juan', 'k1', '', '20991231 18:30:00', 1, "
        "'20240105 09:15:00', '20240301 10:00:00', '20240302 11:05:00')");
    // The doubled quote is the SQL escape for one apostrophe, so the stored name is Celular
    // O'Brien. It must reach the confirmation text unchanged.
    c->Execute(
        "insert into ZRPm_Device values ('b2', 'Celular O''Brien', 'k2', '', '20200101 "
        "00:00:00', 1, '20191217 08:00:00', null, null)");
    c->Execute(
        "insert into ZRPm_Device values ('c3', 'Tablet Depósito', 'k3', '', '20991231 "
        "23:59:00', 0, '20240110 12:00:00', '20240110 12:30:00', null)");
    // The connection is handed over here, so the window's queries and the tests' LeerEntero and
    // Ejecutar all run on it.
    UsarConexionEmpresa(std::move(c));
    UpdateCurrentConfig([](Config& c) {
      c.UsuarioTango = "admin";
      c.EmpresaTango = "Distribuidora Demo";
    });
    dialogs_ = std::make_shared<ScriptedOperatorDialogs>();
    SetDialogs(dialogs_);
    SetAbrirInforme([](const QString&) { return true; });
  }
  void TearDown() override {
    SetAbrirInforme(nullptr);
    SetDialogs(nullptr);
    CerrarBasesModulo();
    SetHomeFolder("");
    unsetenv("MOBILEGATE_REGISTRY");
    unsetenv("MG_EXPORT_DIR");
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
  std::shared_ptr<ScriptedOperatorDialogs> dialogs_;
};

TEST_F(DispositivosTest, ShowsTheDevicesWithTheirDates) {
  TfrmDispositivos form;
  form.Cargar();
  if (const char* dir = std::getenv("MG_SHOT_DIR")) {
    form.show();
    QApplication::processEvents();
    form.grab().save(QString::fromUtf8(dir) + "/dispositivos.png");
  }
  EXPECT_EQ(form.windowTitle(), "Dispositivos Registrados");
  QAbstractItemModel* m = form.Grilla()->model();
  ASSERT_EQ(m->columnCount(), 6);
  QStringList titles;
  for (int c = 0; c < 6; ++c) {
    titles << m->headerData(c, Qt::Horizontal).toString();
    // Only row 0 is checked for centred alignment, one cell per column.
    EXPECT_TRUE(m->data(m->index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignHCenter);
  }
  EXPECT_EQ(titles, (QStringList{"Nombre", "Estado", "Fecha Vencimiento", "U.Fecha Importar",
                                 "U. Fecha Exportar", "Fecha Sistema"}));
  ASSERT_EQ(m->rowCount(), 3);
  EXPECT_EQ(m->index(0, 0).data().toString(), "Tablet Juan");
  // A datetime is shown as dd/MM/yyyy hh:mm, without seconds.
  EXPECT_EQ(m->index(0, 2).data().toString(), "31/12/2099 18:30");
  EXPECT_EQ(m->index(0, 3).data().toString(), "01/03/2024 10:00");
  EXPECT_EQ(m->index(1, 3).data().toString(), "");  // never imported
  EXPECT_TRUE(form.Grilla()->verticalHeader()->isHidden());
  EXPECT_EQ(form.AccionBorrar()->shortcut(), QKeySequence(Qt::Key_F10));
  EXPECT_EQ(form.AccionBorrar()->toolTip(), "Borrar Dispositivo");
  EXPECT_FALSE(form.AccionAyuda()->isEnabled());
  EXPECT_EQ(form.PanelUsuario()->text(), "admin");
  EXPECT_EQ(form.PanelEmpresa()->text(), "Distribuidora Demo");
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    int title = form.Grilla()->horizontalHeader()->fontMetrics().horizontalAdvance(titles[c]);
    // A margin of 12 pixels over the title's text width means no header text is cut.
    EXPECT_GE(form.Grilla()->columnWidth(c), title + 12);  // whole titles
  }
}

TEST_F(DispositivosTest, F10AsksAndDeletesTheCurrentDevice) {
  TfrmDispositivos form;
  form.Cargar();
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // Row 1 is the second device, b2.
  form.Grilla()->setCurrentIndex(form.Grilla()->model()->index(1, 0));
  // answers holds the reply to the next confirmation; false is No.
  dialogs_->answers = {false};
  QTest::keyClick(&form, Qt::Key_F10);
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0].text, "¿ Borra Dispositivo Celular O'Brien?");
  EXPECT_EQ(form.Grilla()->model()->rowCount(), 3);  // No keeps it

  dialogs_->answers = {true};
  QTest::keyClick(&form, Qt::Key_F10);
  EXPECT_EQ(form.Grilla()->model()->rowCount(), 2);
  EXPECT_EQ(LeerEntero("select count(*) from ZRPm_Device where id = 'b2'", -1), 0);
  EXPECT_EQ(LeerEntero("select count(*) from ZRPm_Device", -1), 2);

  // A failing delete shows the statement's error and leaves the list as it was.
  Ejecutar("drop table ZRPm_Device");
  dialogs_->answers = {true};
  size_t before = dialogs_->shown.size();
  form.Borrar();
  // Two new dialogs are expected: the confirmation first, then the error.
  ASSERT_EQ(dialogs_->shown.size(), before + 2);
  EXPECT_TRUE(dialogs_->shown.back().text.startsWith("Error al ejecutar sentencia sql: "));
  EXPECT_EQ(form.Grilla()->model()->rowCount(), 2);
}

TEST_F(DispositivosTest, DeletingTheLastDeviceAndAnEmptyList) {
  // Leaves only a1, so a single delete empties the list.
  Ejecutar("delete ZRPm_Device where id <> 'a1'");
  TfrmDispositivos form;
  form.Cargar();
  // default_answer answers every confirmation with Yes without queuing replies.
  dialogs_->default_answer = true;
  form.Borrar();
  EXPECT_EQ(form.Grilla()->model()->rowCount(), 0);
  size_t asked = dialogs_->shown.size();
  form.Borrar();  // nothing to delete: nothing asked
  EXPECT_EQ(dialogs_->shown.size(), asked);
}

TEST_F(DispositivosTest, ExcelExportsTheGridWithTheCaption) {
  TfrmDispositivos form;
  form.Cargar();
  QString path = ExportarGrilla(form.Grilla(), form.windowTitle());
  auto l = testing::LeerLibro(path.toStdString());
  // The caption goes in A1 and the header row is row 2, ending at column F for the six columns.
  // Data starts at row 3.
  EXPECT_EQ(l.celdas["A1"].valor, "Dispositivos Registrados");
  EXPECT_EQ(l.UltimaDeFila(2), "F2");
  EXPECT_EQ(l.celdas["A3"].valor, "Tablet Juan");
  EXPECT_EQ(l.celdas["C3"].formato, "dd/mm/yyyy hh:mm");
  // D4 is the import date of the second data row, b2, whose value is null.
  EXPECT_EQ(l.celdas.count("D4"), 0u);  // a null date leaves the cell empty
}

}  // namespace
}  // namespace mg::gui

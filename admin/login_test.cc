/*
 * Drives the login dialog against the fixture from AdminTestHome. In that fixture, user admin sees
 * two companies, both starting with D, and ventas sees one; the assertions rely on both counts.
 * The tests cover focus, the page switching, the settings written on acceptance, the letter search
 * and cancelling.
 */
#include "admin/login.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>

#include "admin/admin_test_home.h"
#include "admin/config_app.h"
#include "common/config.h"
#include "common/db/modulo_db.h"
#include "common/ini_file.h"
#include "common/scramble.h"
#include "gui/widgets/conexion_form.h"

namespace mg::gui {
namespace {

class LoginTest : public ::testing::Test {
 protected:
  // A fresh fixture for each test, so one test's settings and data do not reach the next.
  AdminTestHome home_;
};

// A remembered user puts focus on the password and preselects the remembered company. A second
// Siguiente then stores the user, password, company and database name, which comes from the
// company row.
TEST_F(LoginTest, RememberedUserChoosesAmongItsCompanies) {
  TfrmLogin form("admin", "Distribuidora Demo");
  form.show();
  // The window must be active before focusWidget can report the password field.
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_TRUE(form.windowTitle().startsWith("LOGIN"));
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(QApplication::focusWidget(), form.edPWD());
  EXPECT_EQ(form.edPWD()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(form.btnAnterior()->isEnabled());
  EXPECT_TRUE(form.btnSgte()->isDefault());

  form.edPWD()->setText("clave");
  form.Siguiente();
  ASSERT_TRUE(form.EnPaginaEmpresa());
  EXPECT_EQ(form.lblUsuario()->text(), "admin");
  EXPECT_EQ(form.dbGridE()->model()->rowCount(), 2);
  EXPECT_EQ(form.dbGridE()->model()->columnCount(), 1);
  EXPECT_EQ(form.EmpresaActual(), "Distribuidora Demo");
  EXPECT_TRUE(form.btnAnterior()->isEnabled());
  form.Siguiente();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  Config c = CurrentConfig();
  EXPECT_EQ(c.UsuarioTango, "admin");
  EXPECT_EQ(c.PWD, "clave");
  EXPECT_EQ(c.EmpresaTango, "Distribuidora Demo");
  EXPECT_EQ(c.DatabaseTango, "empresa_demo");
}

// The company list depends only on the name typed. A name that matches nothing still switches to
// the company page, but Siguiente stays disabled there.
TEST_F(LoginTest, CompaniesDependOnTheUserAndALetterCycles) {
  TfrmLogin form("", "");
  EXPECT_EQ(form.edUser()->text(), "");
  form.edUser()->setText("ventas");
  form.Siguiente();
  EXPECT_EQ(form.dbGridE()->model()->rowCount(), 1);
  form.Anterior();
  EXPECT_FALSE(form.EnPaginaEmpresa());
  form.edUser()->setText("nadie' or '1'='1");  // quotes stay inside the name
  form.Siguiente();
  EXPECT_TRUE(form.EnPaginaEmpresa());
  EXPECT_EQ(form.dbGridE()->model()->rowCount(), 0);
  EXPECT_FALSE(form.btnSgte()->isEnabled());
  form.Anterior();
  form.edUser()->setText("admin");
  form.Siguiente();
  ASSERT_EQ(form.dbGridE()->model()->rowCount(), 2);
  QStringList names;
  for (int r = 0; r < 2; ++r)
    names << form.dbGridE()->model()->index(r, 0).data().toString();
  // Both demo companies start with "D": typing it goes to the first, again to the second,
  // again back to the first.
  ASSERT_TRUE(names[0].startsWith("D") && names[1].startsWith("D"))
      << names.join("|").toStdString();
  // Letters are matched without regard to case, so d and D step through the same companies.
  form.Letra('d');
  EXPECT_EQ(form.EmpresaActual(), names[0]);
  form.Letra('D');
  EXPECT_EQ(form.EmpresaActual(), names[1]);
  form.Letra('d');
  EXPECT_EQ(form.EmpresaActual(), names[0]);
  form.Letra('x');  // no company starts with it: the row stays
  EXPECT_EQ(form.EmpresaActual(), names[0]);
  // Escape pressed on the grid passes through the filter; Cancelar then leaves the dialog
  // Rejected.
  QTest::keyClick(form.dbGridE(), Qt::Key_Escape);
  form.btnCancelar()->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace mg::gui

/*
 * Tests the first-run dialog against a demo home. The fixture points MOBILEGATE_ERP_KEYS into the
 * home and seeds config.ini with values that prefill must show and saving must either keep or
 * overwrite. One test checks the prefill and the keys written by Siguiente. The other checks that
 * a failed connection, a missing dictionary and an unwritable config file each keep the window
 * open.
 */
#include "admin/config_app.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "admin/admin_test_home.h"
#include "common/config.h"
#include "common/db/modulo_db.h"
#include "common/ini_file.h"
#include "common/scramble.h"
#include "gui/widgets/conexion_form.h"

namespace mg::gui {
namespace {

namespace fs = std::filesystem;

class ConfigAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points MOBILEGATE_ERP_KEYS into the temporary home. TearDown unsets it so later tests see
    // the variable absent.
    setenv("MOBILEGATE_ERP_KEYS", (home_.folder() + "/erp-keys.ini").c_str(), 1);
    IniFile ini = IniFile::Load(ConfigPath());
    // This base name differs from the demo's, so the prefill from config.ini can be told apart
    // from what LlenarEmpresas fills later. The password is stored through Cifrar and must come
    // back in the form as plain text.
    ini.WriteString("Tango", "DatabaseTango", "empresa_renombrada");
    ini.WriteString("Tango", "PWD", Cifrar("vieja"));
    // A key outside the connection keys, checked at the end to show that saving leaves it alone.
    ini.WriteString("PDA", "Delay", "4");
    ini.SaveToFile(ConfigPath());
  }
  void TearDown() override { unsetenv("MOBILEGATE_ERP_KEYS"); }
  AdminTestHome home_;
};

TEST_F(ConfigAppTest, OpensPrefilledAndWritesTheNineKeys) {
  TfrmConfigApp form;
  EXPECT_EQ(form.windowTitle(), "Configuración Inicial");
  form.Abrir();
  TConexionForm* f = form.Form();
  EXPECT_TRUE(home_.dialogs().shown.empty());
  EXPECT_EQ(f->ServersList()->currentText(), "sqlite:data");
  ASSERT_EQ(f->cboDiccionario()->count(), 2);
  EXPECT_EQ(f->cboDiccionario()->itemText(0), "diccionario");
  EXPECT_EQ(f->cboDiccionario()->itemText(1), "diccionario_ant");
  EXPECT_EQ(f->cboDiccionario()->currentText(), "diccionario");
  // A disabled btnConn is how the form shows a live connection.
  EXPECT_FALSE(f->btnConn()->isEnabled());  // connected
  EXPECT_EQ(f->edBase()->text(), "empresa_renombrada");
  EXPECT_EQ(f->edPWDUsuario()->text(), "vieja");
  EXPECT_TRUE(f->edBase()->isReadOnly());

  f->edUsuario()->setText("admin");
  f->edPWDUsuario()->setText("nueva");
  f->cboEmpresa()->setEditText("Distribuidora Demo Sucursal Norte");
  // LlenarEmpresas refreshes the company list and fills the base name for the typed company, here
  // changing it to empresa_demo2.
  f->LlenarEmpresas();
  EXPECT_EQ(f->cboEmpresa()->count(), 2);
  EXPECT_EQ(f->edBase()->text(), "empresa_demo2");
  f->btnNext()->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);

  IniFile ini = IniFile::Load(ConfigPath());
  EXPECT_EQ(ini.ReadString("sqlserver", "ServerName", ""), "sqlite:data");
  EXPECT_EQ(ini.ReadString("sqlserver", "UserName", ""), "sa");
  EXPECT_EQ(ini.ReadString("sqlserver", "NTConn", ""), "0");
  EXPECT_EQ(ini.ReadString("Tango", "DiccionarioTango", ""), "diccionario");
  EXPECT_EQ(ini.ReadString("Tango", "EmpresaTango", ""), "Distribuidora Demo Sucursal Norte");
  EXPECT_EQ(ini.ReadString("Tango", "DatabaseTango", ""), "empresa_demo2");
  EXPECT_EQ(ini.ReadString("Tango", "UsuarioTango", ""), "admin");
  EXPECT_EQ(ini.ReadString("Tango", "PWD", ""), Cifrar("nueva"));
  // The empty server password is still written, scrambled, rather than left absent; the "?"
  // default would show if it were missing.
  EXPECT_EQ(ini.ReadString("sqlserver", "Password", "?"), Cifrar(""));
  EXPECT_EQ(ini.ReadString("PDA", "Delay", ""), "4");  // other keys stay
  EXPECT_EQ(ini.ReadString("Tango", "IDProceso", ""), "1000");
}

TEST_F(ConfigAppTest, UnwritableFileAndNoDictionaryKeepTheWindowOpen) {
  TfrmConfigApp form;
  form.Form()->ServersList()->setEditText("sqlite:no_existe");
  form.Form()->btnConn()->click();
  ASSERT_EQ(home_.dialogs().shown.size(), 1u);
  EXPECT_TRUE(home_.dialogs().shown[0].text.startsWith("Error: "));
  form.show();
  form.Form()->btnNext()->click();  // no dictionary: nothing happens
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(home_.dialogs().shown.size(), 1u);

  form.Form()->ServersList()->setEditText("sqlite:data");
  form.Form()->btnConn()->click();
  ASSERT_EQ(form.Form()->cboDiccionario()->count(), 2);
  // Replacing config.ini with a directory of the same name makes the write fail.
  fs::remove(ConfigPath());
  fs::create_directory(ConfigPath());
  form.Form()->btnNext()->click();
  ASSERT_EQ(home_.dialogs().shown.size(), 2u);
  EXPECT_TRUE(home_.dialogs().shown[1].text.startsWith("Error:"));
  EXPECT_TRUE(form.isVisible());
}

}  // namespace
}  // namespace mg::gui

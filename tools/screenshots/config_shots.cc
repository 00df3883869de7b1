/*
 * Shoots the configuration windows through the caller's Disparar callback, which saves each named
 * screen area. ShootConfigWindows copies the current Config and installs scripted operator
 * dialogs. It then runs the parameter pages, the login pages and the connection windows, in that
 * order. Afterwards it removes the scripted dialogs, puts the copied Config back, closes the
 * module databases and reopens the dictionary and company ones.
 */
#include "tools/screenshots/config_shots.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <memory>

#include "admin/config_app.h"
#include "admin/login.h"
#include "admin/opcion_vendedor.h"
#include "admin/param_form.h"
#include "admin/param_vendedores.h"
#include "common/config.h"
#include "common/db/modulo_db.h"
#include "gui/widgets/conexion_form.h"
#include "gui/widgets/operator_dialogs.h"
#include "setup/setup_form.h"

namespace mg::shots {
namespace {

void ShootParametros(const Disparar& disparar, QWidget* parent) {
  gui::TfrmParam form(parent);
  form.Abrir();
  form.show();
  const char* nombres[] = {"comprobantes", "generales", "tesoreria",
                           "dispositivos", "servidor",  "vendedores"};
  // Stops at six because nombres has six entries, so a form with fewer pages just gives fewer
  // shots.
  for (int i = 0; i < form.Paginas()->count() && i < 6; ++i) {
    form.Paginas()->setCurrentIndex(i);
    disparar(QString("parametros-") + nombres[i], {&form});
  }
  // Without any seller there is no row 0 to load, so the seller option dialog is not shot.
  if (form.Vendedores()->Lista().IsEmpty())
    return;
  gui::TfrmOpcionVendedor dialogo(&form);
  dialogo.Cargar(gui::OpcionDeFila(form.Vendedores()->Lista(), 0), true);
  dialogo.show();
  disparar("opcion-vendedor-01", {&dialogo});
}

void ShootLogin(const Disparar& disparar, QWidget* parent) {
  gui::TfrmLogin login("admin", gui::Q(CurrentConfig().EmpresaTango), parent);
  login.show();
  disparar("login-usuario", {&login});
  // Typing a password before Siguiente moves the same login window on to its company page for the
  // second shot.
  login.edPWD()->setText("secreta");
  login.Siguiente();
  disparar("login-empresa", {&login});
}

void ShootConexion(const Disparar& disparar, QWidget* parent) {
  {
    gui::TfrmConfigApp primera(parent);
    primera.Abrir();
    primera.show();
    disparar("configuracion-inicial", {&primera});
  }
  setup::TfrmMain wizard("/opt/mobilegate", parent);
  gui::TConexionForm* f = wizard.Form();
  f->ServersList()->setEditText(gui::Q(CurrentConfig().ServerName));
  f->btnConn()->click();
  f->edUsuario()->setText("admin");
  f->LlenarEmpresas();
  f->cboEmpresa()->setCurrentIndex(0);
  wizard.show();
  disparar("setupcfg", {&wizard});
  std::unique_ptr<QMessageBox> box =
      gui::NewMessageBox(gui::DialogIcon::kInformation, "Conexión Correcta", false, &wizard);
  box->show();
  disparar("setupcfg-conexion-correcta", {box.get()});
}

}  // namespace

void ShootConfigWindows(const Disparar& disparar, QWidget* parent) {
  const Config antes = CurrentConfig();
  gui::SetDialogs(std::make_shared<gui::ScriptedOperatorDialogs>());
  ShootParametros(disparar, parent);
  ShootLogin(disparar, parent);
  // Last: the company list of the connection form closes the module connections.
  ShootConexion(disparar, parent);
  gui::SetDialogs(nullptr);
  // Restoring the copy taken on entry undoes any settings the forms changed while they were open.
  UpdateCurrentConfig([&antes](Config& c) { c = antes; });
  CerrarBasesModulo();
  AbrirBaseDiccionario();
  AbrirBaseEmpresa();
}

}  // namespace mg::shots

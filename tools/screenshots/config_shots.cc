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
#include "common/utils.h"
#include "gui/widgets/conexion_form.h"
#include "gui/widgets/operator_dialogs.h"
#include "setup/setup_form.h"

namespace mg::shots {
namespace {

// The options of the seller list's first row, as the page hands them to the dialog.
gui::OpcionVendedor PrimerVendedor(DataSet& lista) {
  gui::OpcionVendedor o;
  if (lista.IsEmpty())
    return o;
  RowRef r = lista.RowAt(0);
  o.cod_vended = r.Value("cod_vended").ToText();
  o.nombre_ven = r.Value("nombre_ven").ToText();
  o.cod_deposi = r.Value("cod_deposi").ToText();
  o.talonario_remito = AEntero(r.Value("talonario_remito"));
  o.talonario_comp = AEntero(r.Value("talonario_comp"));
  o.talonario_cotizacion = AEntero(r.Value("talonario_cotizacion"));
  o.cod_perfil = r.Value("cod_perfil").ToText();
  o.clientes_todos = r.Value("clientes_todos").ToText();
  o.recibo_edita_fecha = r.Value("recibo_edita_fecha").ToText();
  o.listas = r.Value("listas").ToText();
  o.zonas = r.Value("zonas").ToText();
  o.talonarios_recibo = r.Value("talonarios_recibo").ToText();
  return o;
}

void ShootParametros(const Disparar& disparar, QWidget* parent) {
  gui::TfrmParam form(parent);
  form.Abrir();
  form.show();
  const char* nombres[] = {"comprobantes", "generales", "tesoreria",
                           "dispositivos", "servidor",  "vendedores"};
  for (int i = 0; i < form.Paginas()->count() && i < 6; ++i) {
    form.Paginas()->setCurrentIndex(i);
    disparar(QString("parametros-") + nombres[i], {&form});
  }
  gui::TfrmOpcionVendedor dialogo(&form);
  dialogo.Cargar(PrimerVendedor(form.Vendedores()->Lista()), true);
  dialogo.show();
  disparar("opcion-vendedor-01", {&dialogo});
}

void ShootLogin(const Disparar& disparar, QWidget* parent) {
  gui::TfrmLogin login("admin", gui::Q(CurrentConfig().EmpresaTango), parent);
  login.show();
  disparar("login-usuario", {&login});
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
  UpdateCurrentConfig([&antes](Config& c) { c = antes; });
  CerrarBasesModulo();
  AbrirBaseDiccionario();
  AbrirBaseEmpresa();
}

}  // namespace mg::shots

/*
 * First-run connection dialog wrapped around a TConexionForm: the form's Siguiente signal saves
 * and its Cancelar signal rejects. Abrir prefills either from the data DatosTangoIni returns or
 * from config.ini. Grabar writes the form's values and closes only when the write succeeds.
 */
#include "admin/config_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/config.h"
#include "common/settings_store.h"
#include "gui/widgets/conexion_form.h"
#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {

TfrmConfigApp::TfrmConfigApp(QWidget* parent)
    : QDialog(parent), form_(new TConexionForm(VarianteConexion::kPrimeraVez, this)) {
  setObjectName("frmConfigApp");
  setWindowTitle("Configuración Inicial");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(form_);
  connect(form_, &TConexionForm::Siguiente, this, &TfrmConfigApp::Grabar);
  connect(form_, &TConexionForm::Cancelar, this, &QDialog::reject);
  resize(520, sizeHint().height());
}

void TfrmConfigApp::Abrir() {
  std::vector<std::string> tango;
  // When DatosTangoIni supplies data, config.ini is not read at all.
  if (DatosTangoIni(tango)) {
    form_->MostrarDatosTango(tango);
    return;
  }
  Config config = ReadConfig(ConfigPath());
  form_->ServersList()->setEditText(Q(config.ServerName));
  form_->edUser()->setText(Q(config.UserName));
  form_->edPWD()->setText(Q(config.Password));
  form_->opNT()->setChecked(config.NTConn);
  // Conectar must run before the dictionary is chosen, because connecting is what fills the list.
  // MatchFixedString compares case-insensitively, and a name that is not found leaves the current
  // choice.
  form_->Conectar();
  int index = form_->cboDiccionario()->findText(Q(config.DiccionarioTango), Qt::MatchFixedString);
  if (index >= 0)
    form_->cboDiccionario()->setCurrentIndex(index);
  form_->cboEmpresa()->setEditText(Q(config.EmpresaTango));
  form_->edBase()->setText(Q(config.DatabaseTango));
  form_->edUsuario()->setText(Q(config.UsuarioTango));
  form_->edPWDUsuario()->setText(Q(config.PWD));
}

void TfrmConfigApp::Grabar() {
  try {
    // On an exception the dialog stays open, because accept() is never reached.
    WriteFirstRunConfig(ConfigPath(), form_->Valores());
  } catch (const std::exception& e) {
    Dialogs().Error("Error:" + Q(e.what()));
    return;
  }
  accept();
}

}  // namespace mg::gui

/*
 * Builds the wizard dialog around the shared connection form in its installation variant. When the
 * form signals Siguiente, it writes FOLDER/config.ini from the form's values and the current time;
 * Cancelar rejects the dialog.
 */
#include "setup/setup_form.h"

#include <QVBoxLayout>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/datetime.h"
#include "common/settings_store.h"
#include "gui/widgets/conexion_form.h"
#include "gui/widgets/operator_dialogs.h"

namespace mg::setup {

// The window flags offer minimize and close but no maximize button. form_ has the dialog as its Qt
// parent, which owns it.
TfrmMain::TfrmMain(QString carpeta, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      carpeta_(std::move(carpeta)),
      form_(new gui::TConexionForm(gui::VarianteConexion::kInstalacion, this)) {
  setObjectName("frmMain");
  setWindowTitle("Configuración Inicial");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(form_);
  form_->MostrarCarpeta(carpeta_);
  connect(form_, &gui::TConexionForm::Siguiente, this, &TfrmMain::Grabar);
  connect(form_, &gui::TConexionForm::Cancelar, this, &QDialog::reject);
  std::vector<std::string> tango;
  if (DatosTangoIni(tango))
    form_->MostrarDatosTango(tango);
  // The height comes from the layout's size hint after the form may have been prefilled, and only
  // then is it fixed.
  setFixedSize(520, sizeHint().height());
}

void TfrmMain::Grabar() {
  try {
    // Any exception from the write shows the error and returns before accept, so the dialog stays
    // open.
    WriteWizardConfig(gui::S(carpeta_) + "/config.ini", form_->Valores(), CurrentClock().Now());
  } catch (const std::exception& e) {
    gui::Dialogs().Error("Error:" + gui::Q(e.what()));
    return;
  }
  accept();
}

}  // namespace mg::setup

#pragma once

#include <QDialog>
#include <QString>

namespace mg::gui {
class TConexionForm;
}

namespace mg::setup {

// "Configuración Inicial" of the installation wizard: the shared connection form with the
// wizard's captions, the installation folder at the bottom, fixed size. It opens prefilled from
// the ERP's own configuration when there is exactly one installation (an existing config.ini is
// not read). "&Siguiente >" with a dictionary chosen writes FOLDER/config.ini anew (the file the
// server reads) and closes; a file that cannot be written shows "Error:" and the reason and the
// window stays. The folder is kept as given. Main thread only.
class TfrmMain : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmMain(QString carpeta, QWidget* parent = nullptr);

  // "&Siguiente >" with a dictionary chosen.
  void Grabar();

  gui::TConexionForm* Form() const { return form_; }
  const QString& Carpeta() const { return carpeta_; }

 private:
  QString carpeta_;
  gui::TConexionForm* form_;
};

}  // namespace mg::setup

#pragma once

#include <QDialog>

namespace mg::gui {

class TConexionForm;

// "Configuración Inicial": the server's first-run window, shown when the company database did not
// open at start and the operator chose to configure. It opens prefilled from the ERP's own
// configuration when there is exactly one installation, else from config.ini (running the
// connection test so the dictionaries are listed). "&Siguiente >" writes the connection keys into
// config.ini (other keys untouched) and closes; a file that cannot be written shows "Error:" and
// the reason, and the window stays. Main thread only.
class TfrmConfigApp : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmConfigApp(QWidget* parent = nullptr);

  // The opening steps (prefill).
  void Abrir();
  // "&Siguiente >" with a dictionary chosen.
  void Grabar();

  TConexionForm* Form() const { return form_; }

 private:
  TConexionForm* form_;
};

}  // namespace mg::gui

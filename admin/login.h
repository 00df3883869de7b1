#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "common/dataset.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace mg::gui {

class DataSetModel;

// "LOGIN " + the ERP installation key: page "Usuario" (user name and masked password), then page
// "Empresa" with the companies that user may open (from the dictionary connection), the last
// company chosen preselected and a typed letter moving through the companies starting with it.
// "Siguiente >" (default; also a double click on the grid) on the company page sets the running
// settings' ERP user, password, company database and company name and closes with OK;
// "Cancelar" (also Escape) closes with Cancel. There is no close box. Main thread only.
class TfrmLogin : public QDialog {
  Q_OBJECT

 public:
  // `usuario` and `empresa`: the last successful login's user and company name.
  TfrmLogin(const QString& usuario, const QString& empresa, QWidget* parent = nullptr);
  ~TfrmLogin() override;

  // "Siguiente >" on the page shown.
  void Siguiente();
  // "< Anterior".
  void Anterior();
  // A letter typed in the company grid.
  void Letra(QChar letra);

  bool EnPaginaEmpresa() const;
  // The company name of the grid's current row (empty when none).
  QString EmpresaActual() const;

  QLineEdit* edUser() const { return ed_user_; }
  QLineEdit* edPWD() const { return ed_pwd_; }
  QTableView* dbGridE() const { return grid_; }
  QLabel* lblUsuario() const { return lbl_usuario_; }
  QPushButton* btnAnterior() const { return btn_anterior_; }
  QPushButton* btnSgte() const { return btn_sgte_; }
  QPushButton* btnCancelar() const { return btn_cancelar_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void IrA(int row);
  int FilaActual() const;
  bool Empieza(int row, QChar letra) const;

  QString empresa_;
  QChar letra_;
  std::unique_ptr<DataSet> empresas_;
  DataSetModel* model_ = nullptr;
  QStackedWidget* paginas_ = nullptr;
  QLineEdit* ed_user_ = nullptr;
  QLineEdit* ed_pwd_ = nullptr;
  QLabel* lbl_usuario_ = nullptr;
  QTableView* grid_ = nullptr;
  QPushButton* btn_anterior_ = nullptr;
  QPushButton* btn_sgte_ = nullptr;
  QPushButton* btn_cancelar_ = nullptr;
};

}  // namespace mg::gui

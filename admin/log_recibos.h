#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "admin/log_comun.h"
#include "admin/visor_log.h"
#include "gui/widgets/dataset_model.h"
#include "posting/tzr_comprobante.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QTableView;

namespace mg::gui {

// The receipts grid's model: only `talonario` and `n_comp` are editable, shown on the button-face
// colour; a series that is not a whole number of at least 0 is refused in the cell. No row can be
// added through it.
class ModeloRecibos : public DataSetModel {
  Q_OBJECT

 public:
  using DataSetModel::DataSetModel;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
};

// "Leer LOG Recibos": loads a receipt log or a quarantined receipt upload into its posting
// object's Recibos and Imputaciones, shows the receipts (series and number editable) with the
// applications of the current one, and posts them again through the operator's re-post on a
// worker thread. Receipts the intake record lists as posted by the same device are never posted
// again; a receipt log is written only after its receipts posted, so posting one asks twice.
// The posting's messages go to the text area under the grids. Main thread only.
class TfrmLogREC : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmLogREC(QWidget* parent = nullptr, ConnectionFactory fabrica = {});
  ~TfrmLogREC() override;

  void Buscar();          // "Buscar": asks for a receipt log and loads it
  void LeerPendientes();  // "Leer Pendientes": a quarantined receipt upload
  void Grabar();          // "Grabar" (F10)
  void Cancelar();        // clears the view
  void Excel();           // both grids, every application

  void CargarArchivo(const QString& ruta);
  bool Grabando() const { return repost_->Ocupado(); }
  void Esperar() { repost_->Esperar(); }

  TZRComprobante& Comprobante() { return *comp_; }
  QTableView* GrillaRecibos() const { return recibos_; }
  QTableView* GrillaImputaciones() const { return imputaciones_; }
  QPlainTextEdit* Mensajes() const { return mensajes_; }
  QAction* Accion(const QString& name) const;

 signals:
  void GrabacionTerminada(bool grabo);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void BuildUi();
  void Mostrar(Carga carga);
  void Adjuntar();
  void Desadjuntar();
  void ActualizarAcciones();
  void Mensaje(const QString& texto);
  void VincularImputaciones();
  bool HayRecibos() const;
  // Drops the receipts the intake record lists as posted by the upload's device; false when none
  // is left.
  bool QuitarYaGrabados();

  std::unique_ptr<TZRComprobante> comp_;
  ConnectionFactory fabrica_;
  OrigenCarga origen_;
  RepostEnSegundoPlano* repost_ = nullptr;
  ModeloRecibos* model_recibos_ = nullptr;
  DataSetModel* model_imputaciones_ = nullptr;
  QTableView* recibos_ = nullptr;
  QTableView* imputaciones_ = nullptr;
  QPlainTextEdit* mensajes_ = nullptr;
  QString ultimo_mensaje_;
};

// Opens the receipt log viewer modally, centred over `parent`.
void MostrarLogRecibos(QWidget* parent);

}  // namespace mg::gui

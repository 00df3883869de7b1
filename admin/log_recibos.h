#pragma once

#include <QString>
#include <string>
#include <vector>

#include "admin/log_ventana.h"
#include "gui/widgets/dataset_model.h"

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
// The posting's messages go to the text area under the grids; a failed post also warns with the
// posting's last line. Main thread only.
class TfrmLogREC : public TfrmVisorLog {
  Q_OBJECT

 public:
  explicit TfrmLogREC(QWidget* parent = nullptr, ConnectionFactory fabrica = {});

  void Grabar() override;  // "Grabar" (F10)

  QTableView* GrillaRecibos() const { return grilla_maestro_; }
  QTableView* GrillaImputaciones() const { return grilla_detalle_; }

 protected:
  DataSet* DatosMaestro() override { return comp_->Recibos.get(); }
  DataSet* DatosDetalle() override { return comp_->Imputaciones.get(); }
  Carga CargarPartes(const std::vector<std::string>& partes) override;
  Carga Validar() override;
  void Liberar() override;
  void Preparar() override;
  std::vector<std::string> Partes() override;
  void AlAdjuntar() override;
  void AvisarFallo(const ResultadoIngreso& resultado) override;

 private:
  // Drops the receipts the intake record lists as posted by the upload's device; false when none
  // is left.
  bool QuitarYaGrabados();
};

// Opens the receipt log viewer modally, centred over `parent`.
void MostrarLogRecibos(QWidget* parent);

}  // namespace mg::gui

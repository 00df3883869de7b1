#pragma once

#include <QDialog>
#include <memory>

#include "common/dataset.h"
#include "gui/widgets/dataset_model.h"

class QAction;
class QLabel;
class QTableView;

namespace mg::gui {

// "Dispositivos Registrados": the devices of ZRPm_Device, read into an in-memory copy the window
// owns, with "Borrar" (F10) to remove the current device (it must pair again), "Cancelar",
// "Excel" and "Ayuda". Opened modally from the main window; database work on the company
// connection (common/db/modulo_db.h), main thread only.
class TfrmDispositivos : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDispositivos(QWidget* parent = nullptr);
  ~TfrmDispositivos() override;

  // Reloads the copy from "select * from ZRPm_Device order by id" and moves to the first row.
  // Raises the statement's error, leaving the copy as it was.
  void Cargar();
  // Asks "¿ Borra Dispositivo <name>?" and on Yes deletes the current device and reloads. A
  // failing statement shows its error; the list stays as it was. Nothing on an empty list.
  void Borrar();
  // Exports the grid with the window caption as title.
  void Excel();

  QTableView* Grilla() const { return grilla_; }
  DataSet& Datos() { return *datos_; }
  QAction* AccionBorrar() const { return borrar_; }
  QAction* AccionCancelar() const { return cancelar_; }
  QAction* AccionExcel() const { return excel_; }
  QAction* AccionAyuda() const { return ayuda_; }
  QLabel* PanelUsuario() const { return usuario_; }
  QLabel* PanelEmpresa() const { return empresa_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<DataSet> datos_;
  DataSetModel* model_ = nullptr;
  QTableView* grilla_ = nullptr;
  QAction* borrar_ = nullptr;
  QAction* cancelar_ = nullptr;
  QAction* excel_ = nullptr;
  QAction* ayuda_ = nullptr;
  QLabel* usuario_ = nullptr;
  QLabel* empresa_ = nullptr;
};

// Opens the devices window modally, centred over `parent`; a failing first read shows its error
// and no window.
void MostrarDispositivos(QWidget* parent);

}  // namespace mg::gui

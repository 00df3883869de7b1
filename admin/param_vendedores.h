#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "common/dataset.h"

class QTableView;
class QToolButton;

namespace mg::gui {

class DataSetModel;
struct OpcionVendedor;

// The page "Opciones por Vendedor" of the parameters window: the seller list (a grid of twelve
// columns, no editing or inserting in the grid itself) with the buttons to add, delete, edit (also
// a double click) and export it. The page owns the list; every change of it, and every move of
// the current row by the operator, is announced by Modificado(). The grid and its buttons are
// built when the page is first shown (or first asked for), on the list's first row. Main thread
// only.
class TPaginaVendedores : public QWidget {
  Q_OBJECT

 public:
  explicit TPaginaVendedores(QWidget* parent = nullptr);
  ~TPaginaVendedores() override;

  // The list, read by LeerOpcionesVendedores and written by the save.
  DataSet& Lista() { return *lista_; }
  // Shows the list again after it was filled or changed outside, on its first row.
  void Refrescar();

  // The button actions.
  void Agregar();
  void Editar();
  void Borrar();
  void Excel();

  // The grid and the buttons (built first when the page was not shown yet).
  QTableView* DBGrid1();
  QToolButton* Boton(const QString& name);

  // How the seller dialog is run: fills the options and returns true on OK. The default opens
  // TfrmOpcionVendedor modally; `editar` disables the seller code.
  using Editor = std::function<bool(OpcionVendedor& opcion, bool editar)>;
  void SetEditor(Editor editor) { editor_ = std::move(editor); }

 signals:
  void Modificado();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Construir();
  // Column widths for the rows now listed, on the first row.
  void Ajustar();
  void Habilitar();
  void Guardar(const OpcionVendedor& opcion, bool nuevo);
  OpcionVendedor Actual() const;

  std::unique_ptr<DataSet> lista_;
  DataSetModel* model_ = nullptr;
  QTableView* grilla_ = nullptr;
  QToolButton* agregar_ = nullptr;
  QToolButton* borrar_ = nullptr;
  QToolButton* editar_ = nullptr;
  QToolButton* excel_ = nullptr;
  bool construyendo_ = false;  // the grid starts on the first row: no move of the operator's
  Editor editor_;
};

}  // namespace mg::gui

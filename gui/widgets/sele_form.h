#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "common/dataset.h"
#include "common/db/connection.h"
#include "gui/widgets/dataset_model.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableView;

namespace mg::gui {

// A request for the selection window: what to query and how to show it; after Seleccionar, the
// chosen row (or rows) in `resultado`. Created, filled, used and freed by the caller.
class TRegSele {
 public:
  std::vector<int> anchos;       // initial column widths in pixels (0 hides a column)
  QString titulo;                // window caption
  std::string sql;               // the statement
  std::string columna_busqueda;  // the column the search starts on
  QString texto_inicial;         // initial search text
  int columna_inicial = 0;       // initial column index
  std::string totales;           // column indexes to total, separated by "-" ("2-3")
  bool multi_seleccion = false;  // several rows may be chosen
  bool imagen = false;           // show the JPEG of `columna_imagen` beside the grid
  std::string columna_imagen;
  bool descendente = false;            // initial order
  db::Connection* conexion = nullptr;  // the company connection when null
  // The chosen rows, with one field per field of the query (same name, type and size).
  DataSet resultado;

  // Shows the selection window modally. True when the operator accepted a row. A failing
  // statement shows "Error al ejecutar sentencia sql: ..." in an error box and opens no window
  // (false).
  bool Seleccionar(QWidget* parent = nullptr);
};

// The selection window ("Selección"): a grid of a statement's rows with searching, filtering,
// sorting and totals. Remembers per user the search options and, per statement text, the search
// column and the column widths. Main thread only.
class TSeleForm : public QDialog {
  Q_OBJECT

 public:
  TSeleForm(TRegSele& request, QWidget* parent = nullptr);
  ~TSeleForm() override;

  // Runs the statement and fills the window (opening steps). Raises the query's error.
  void Abrir();

  // The pieces, for tests and the screenshots.
  QLineEdit* Campo0() const { return campo0_; }
  QLabel* EtiquetaBuscar() const { return label_buscar_; }
  QComboBox* cboBuscar() const { return cbo_buscar_; }
  QCheckBox* Filtrar() const { return filtrar_; }
  QCheckBox* Incremental() const { return incremental_; }
  QCheckBox* Todos() const { return todos_; }
  QPushButton* Buscar() const { return btn_buscar_; }
  QPushButton* Aceptar() const { return btn_aceptar_; }
  QTableView* Grilla() const { return grilla_; }
  DataSetModel* Modelo() const { return model_.get(); }
  QMenu* MenuGrilla() const { return menu_; }
  QLabel* Imagen() const { return imagen_; }
  QStatusBar* Estado() const { return status_; }
  // Texts of the status panels, left to right (totals, then "Registros: n  ").
  QStringList TextosEstado() const;

  const std::string& ColumnaBusqueda() const { return columna_; }
  bool Descendente() const { return descendente_; }
  // The current row of the grid (-1 when none).
  int FilaActual() const;

  // Column widths as "hex|hex|..." (0 for a hidden column), and the reverse.
  QString AnchosColumnas() const;
  void RestaurarAnchos(const QString& texto);

  // Operations behind the buttons, keys and menu items.
  void BuscarTexto();
  void AceptarSeleccion();
  void OrdenarPorColumna(int column);
  void AplicarFiltroCelda(bool parcial);
  void QuitarFiltro();
  void FiltroPorSeleccion();
  void SetOrden(bool descendente);
  void RestaurarTamanoColumnas();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void BuildUi();
  void LeerOpciones();
  void GuardarOpciones();
  void Refrescar(bool reabrir);
  void AjustarColumnas();
  void MostrarTotales();
  void IrAFila(int row);
  void CambioTexto(const QString& text);
  void CambioColumna(int index);
  void CambioFila();
  void ActualizarEtiqueta();
  std::string ClaveSentencia() const;
  int ColumnaDeNombre(const std::string& name) const;
  bool Localizar(size_t field, const std::string& text);
  void AplicarFiltro(const std::string& text);

  TRegSele& request_;
  std::unique_ptr<DataSet> data_;
  std::unique_ptr<DataSetModel> model_;
  std::string columna_;
  bool descendente_ = false;
  std::string filtro_;
  std::vector<int> anchos_refresco_;  // widths remembered at the last refresh

  QLabel* label_buscar_ = nullptr;
  QLineEdit* campo0_ = nullptr;
  QComboBox* cbo_buscar_ = nullptr;
  QCheckBox* filtrar_ = nullptr;
  QCheckBox* incremental_ = nullptr;
  QCheckBox* todos_ = nullptr;
  QPushButton* btn_buscar_ = nullptr;
  QPushButton* btn_aceptar_ = nullptr;
  QTableView* grilla_ = nullptr;
  QLabel* imagen_ = nullptr;
  QStatusBar* status_ = nullptr;
  std::vector<QLabel*> panels_;
  QMenu* menu_ = nullptr;
  bool filling_ = false;
};

// The key of the statement's remembered settings: the lower-case hexadecimal MD5 of its text.
std::string Md5Hex(const std::string& text);

}  // namespace mg::gui

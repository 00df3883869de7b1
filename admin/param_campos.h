#pragma once

#include <QString>
#include <map>
#include <string>

class QCheckBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QWidget;

namespace mg::gui {

class TZRAlignEdit;
class TZRCampoSele;

// How a lookup field of the parameter windows finds its codes: the selection window's title and
// statement, the key column and table of the existence test with its restriction, the column the
// search starts on (and whose value is taken back), whether the empty value is accepted, and the
// column of the selection statement that holds the description shown beside the field.
struct Busqueda {
  const char* titulo;
  const char* sql;
  const char* clave;
  const char* tabla;
  const char* where;
  const char* columna_inicial;
  bool vacio;
  const char* descripcion;
};

// Sets up `campo` for `busqueda` and gives it `etiqueta` for the description.
void ConfigurarBusqueda(TZRCampoSele* campo, const Busqueda& busqueda, QLabel* etiqueta);

// A new label (room for about 34 characters) beside a lookup field, where `campo`, set up for
// `busqueda`, shows the description of its code. Owned by `parent`.
QLabel* NuevaDescripcion(TZRCampoSele* campo, const Busqueda& busqueda, QWidget* parent);

// The lookup of a ZRPm_Param column, nullptr when the column has none.
const Busqueda* BusquedaDeParametro(const std::string& columna);

// The edit controls of the parameters window by column name, built by the pages and read and
// written by the window. Owned by Qt parents; these are plain pointers.
struct CamposParametros {
  std::map<std::string, TZRAlignEdit*> edits;  // integers, numbers and texts (lookups too)
  std::map<std::string, QCheckBox*> checks;    // booleans
  QListWidget* unidades = nullptr;             // "Unidad Medida 2": checkable, data = id_medida
  TZRAlignEdit* delay = nullptr;               // [PDA] Delay
  QCheckBox* minimizado = nullptr;             // [PDA] AppMinimized

  // Adds the label and the edit of column `columna` at `fila` of `grid` (grid columns `col` and
  // `col` + 1): a lookup field with its description label in grid column `col` + 2 when the
  // column has a lookup, else a plain field of the column's kind. `ancho` is the edit's width in
  // characters.
  TZRAlignEdit* Agregar(QGridLayout* grid, int fila, const std::string& columna, int ancho,
                        int col = 0);
  // Adds the check box of a boolean column spanning the grid's row.
  QCheckBox* AgregarCheck(QGridLayout* grid, int fila, const std::string& columna);
};

}  // namespace mg::gui

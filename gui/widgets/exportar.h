#pragma once

#include <QString>
#include <functional>

#include "common/dataset.h"

class QTableView;

namespace mg::gui {

// The "Excel" actions: write what a grid shows, or a whole dataset, into a new report workbook
// (common/xlsx_export.h) and open it with the desktop's default program; saving it elsewhere is
// left to the operator. Main thread only; they show their own messages and never raise:
//  - a workbook that cannot be written: "¡ MS Excel NO está instalado o NO funciona
//    correctamente!" and the reason on the next line;
//  - no program opens it: a notice with the file's path.
// Both return the written file's path, or an empty text when nothing was written.

// Exports the grid's DataSetModel: the columns the view shows (not hidden, wider than 0 pixels)
// in their on-screen order with their titles, the rows in the grid's order; the current row of
// the view stays where it was. `titulo` may be empty.
QString ExportarGrilla(QTableView* grilla, const QString& titulo);

// Exports every field of the dataset (header: the field name), columns fitted when `ajustar`.
QString ExportarDatos(const DataSet& datos, const QString& titulo, bool ajustar);

// How a written report is opened: the desktop's default program unless a test installs another
// opener (nullptr restores it). The opener returns false when nothing could open the file.
using AbrirInformeFn = std::function<bool(const QString& path)>;
void SetAbrirInforme(AbrirInformeFn abrir);

// The text of the error box.
inline constexpr const char* kExcelNoFunciona =
    "¡ MS Excel NO está instalado o NO funciona correctamente!";

}  // namespace mg::gui

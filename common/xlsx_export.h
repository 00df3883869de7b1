#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/dataset.h"

// Writing a grid or a dataset into a new spreadsheet workbook (.xlsx) that the operator then
// opens with the desktop's spreadsheet program and saves where he likes. Plain C++ over
// libxlsxwriter; the windows add the opening and the messages (gui/widgets/exportar.h).
namespace mg {

// Raised when the workbook cannot be created or written; the message is the reason, in Spanish.
class ExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most characters a spreadsheet cell holds; longer texts are cut to it.
inline constexpr size_t kMaxCeldaTexto = 32767;
// The widest a fitted column becomes, in characters.
inline constexpr double kMaxAnchoColumna = 60;

// One exported column: the dataset field it shows and its header text.
struct ColumnaInforme {
  size_t campo = 0;
  std::string titulo;
};

// The layout of a report sheet.
struct OpcionesInforme {
  std::string titulo;            // written bold into A1 when not empty; the header row follows
  bool ajustar_columnas = true;  // fit each column's width to its longest text (capped)
};

// The folder reports are written to: $MG_EXPORT_DIR when set, else "mobilegate-excel" under
// the temporary folder. Created when missing; raises ExportError when it cannot be.
std::string CarpetaInformes();

// Reserves a new, empty file "Informe yyyymmdd HHnnss.xlsx" in CarpetaInformes() for the current
// time, adding " (2)", " (3)"... when that name is taken: an earlier report is never overwritten.
// Returns its path; raises ExportError when no file can be created.
std::string NuevoArchivoInforme();

// Writes one sheet "Informe" into `archivo` (replacing it): the optional title in A1 (bold), the
// header row (bold, red), then one row per visible row of `datos` (sort and filter applied, the
// cursor untouched) with one cell per column, in the given order:
//   integer types -> number; boolean -> boolean; float, currency, decimal -> number, with the
//   number format "#,##" + f + ";[Red]-#,##" + f when the field has a display format f;
//   date and time types -> date cell with the field's date format (empty cell when Null or not
//   after day zero); blobs -> empty cell; texts -> string cell (empty cell when empty; "00123"
//   stays a string), cut to kMaxCeldaTexto characters.
// A1 is the selected cell. Raises ExportError with the reason when the file cannot be written.
void EscribirInforme(const std::string& archivo, const DataSet& datos,
                     const std::vector<ColumnaInforme>& columnas, const OpcionesInforme& opciones);

// Every field of `datos` as a column (header: the field name), written to a new report file
// (NuevoArchivoInforme). Returns the file's path; raises ExportError.
std::string EscribirInformeDatos(const DataSet& datos, std::string_view titulo, bool ajustar);

// The spreadsheet number format for a display format (see EscribirInforme); empty when none.
std::string FormatoNumeroInforme(std::string_view display_format);
// The spreadsheet date format for a field: its display format with the system's tokens turned
// into the spreadsheet's ("nn" minutes -> "mm", "HH" -> "hh", "zzz" -> "000"), or a default by
// type ("dd/mm/yyyy", "dd/mm/yyyy hh:mm", "hh:mm:ss").
std::string FormatoFechaInforme(const FieldDef& campo);

}  // namespace mg

#pragma once

#include <map>
#include <string>
#include <vector>

// Reads back the workbooks the reports write, for tests: the zip container, the first sheet's
// cells, its column widths and selection, and the styles the cells use. Test-only code.
namespace mg::testing {

struct CeldaLeida {
  std::string tipo;   // "n" number, "b" boolean, "s" string (inline or shared)
  std::string valor;  // the stored text of the value
  bool negrita = false;
  std::string color;    // font colour "FFFF0000", empty when none
  std::string formato;  // number format code, empty for General
};

struct LibroLeido {
  std::vector<std::string> hojas;
  std::map<std::string, CeldaLeida> celdas;  // by reference ("A1")
  std::map<int, double> anchos;              // 1-based column -> width
  std::string seleccion;                     // active cell
  int max_fila = 0;
  // The reference of the last cell of row `fila`; empty when the row has none.
  std::string UltimaDeFila(int fila) const;
};

// Raises std::runtime_error when the file is not a readable workbook.
LibroLeido LeerLibro(const std::string& archivo);

}  // namespace mg::testing

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dataset.h"

// The data side of the parameters window: reading the parameter row and the seller options into
// what the window shows, saving them back, and the view scripts. Everything runs on the
// module-level company connection (common/db/modulo_db.h): main thread only.
namespace mg {

// The texts the parameters window shows, one per column of ParamColumns() but `id`: integers and
// numbers as invariant number texts (possibly empty), booleans "1" or "0", texts as they are,
// `clave_parametros` in clear, `unidad_medida_2` the comma list of the checked unit ids.
using ParamTexts = std::map<std::string, std::string, std::less<>>;

// What the window shows on opening: the defaults (`base_empresa`, the company database, for
// "Base Empresa 2"), replaced by the columns of the parameter row when there is exactly one
// (NULL reads as empty; the password descrambled), then the fix-ups of a row saved incompletely:
// port 0 or empty -> 5510, empty customer table, article view, the three print templates and
// "Base Empresa 2" -> their defaults. Raises the statement's error when the row cannot be read.
ParamTexts LeerParametrosVentana(std::string_view base_empresa);

// The in-memory seller list of the window: cod_vended, nombre_ven (shown only), cod_deposi,
// talonario_remito, talonario_comp, zonas, clientes_todos, ingreso_comp, cod_perfil, listas,
// talonario_cotizacion, recibo_edita_fecha, talonarios_recibo and the seller's receipt series
// talonario_recibo (not shown; kept so a save gives it back unchanged), ordered by cod_vended.
std::unique_ptr<DataSet> NuevaListaVendedores();

// Fills `lista` (emptied first) with the seller options whose seller still exists in gva23, with
// the seller's name. Raises the statement's error.
void LeerOpcionesVendedores(DataSet& lista);

// The unit list of "Unidad Medida 2": id_medida and cod_medida, ordered by code. Raises.
std::vector<std::pair<int64_t, std::string>> LeerUnidadesMedida();

// Writes the parameter row and the seller options as one transaction on the company connection
// (begun only when none is open): ZRPm_Param by update-or-insert on id 1 with every column of
// ParamColumns() in order, then ZRPm_Vendedor emptied and refilled from `vendedores` in list
// order. Each seller's talonario_comp is looked up among the order and invoice series: an
// invoice series with typed numbers gives ingreso_comp "S", another series "N", and a number that
// names no single series is stored as 0 ("N"); `vendedores` is updated the same way. On any
// error a transaction begun here is rolled back and the error raised again.
void GrabarParametros(const ParamTexts& valores, DataSet& vendedores);

// The whole save of the window: the config.ini keys [PDA] Delay and AppMinimized (also in the
// running settings), then GrabarParametros. A failure is reported through RegistrarError with
// origin `origen` (dialog "Error: ... | Sub: " + origen and a line in errores.log), after the
// rollback: false. True when everything was written.
bool GrabarDatosParametros(const ParamTexts& valores, int delay, bool app_minimized,
                           DataSet& vendedores, std::string_view origen);

// "Generar Vistas": runs every file sql/vista*.sql of `carpeta` (the home folder), in name order,
// statement by statement on the company connection. Returns every error line of every file
// (empty when all ran); a file that cannot be read adds its own line.
std::vector<std::string> GenerarVistas(const std::string& carpeta);

}  // namespace mg

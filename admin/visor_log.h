#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/dataset.h"
#include "common/datetime.h"
#include "common/db/connection.h"
#include "posting/ingreso.h"
#include "posting/posting_log.h"
#include "posting/tzr_comprobante.h"

// The window-free work of the order and receipt log viewers: loading a posting log, a device's
// database or a quarantined upload into a TZRComprobante's datasets, checking the order headers
// against the ERP and the intake record, the corrections, and the upload that the operator's
// re-post gets. Database reads use the company connection of the main thread
// (common/db/modulo_db.h): main thread only.
namespace mg {

// The text fields the order viewer adds to Pedidos, and the amount fields it adds to the lines
// of a log; none of them is ever sent to a posting.
inline constexpr const char* kCamposVisor[] = {"nuevo", "motivo", "borrar"};
inline constexpr const char* kCamposImporte[] = {"IMPORTE_SIN_IMPUESTOS", "IMPORTE_CON_IMPUESTOS",
                                                 "IMPORTE_PROPORCIONADO"};

// How a load ended.
enum class Carga {
  kNada,      // not a log of its kind, a block missing, a file that is no device database:
              // nothing loaded and nothing to say
  kErrorXml,  // a block did not read: the viewer warns "Error al leer XML"
  kCargado,
};

// What was loaded, for the re-post: the upload's header values and the device key under which
// the intake record keeps its documents; `id_ingreso` > 0 for a quarantined upload.
struct OrigenCarga {
  Envio envio;  // tipo, device_id (the record's key), header values; parts unused
  int64_t id_ingreso = 0;
  std::string nombre;  // what the caption shows: the file name or "Envío N"
};

// The device key of a log's upload as the intake record keeps it: the device of the stored upload
// with the same parts when there is one (whatever device sent it), else the key the log's header
// gives (its device, else "vendedor " + seller). Raises the query's error.
std::string ClaveDeLog(const LogLeido& log);

// Reads the order blocks (Pedidos, Renglones, Textos and, when not empty, ClientesNuevos) with
// XmlToDataSet into `comp`, Pedidos with the viewer's text fields and Renglones with the amount
// fields, each only when the previous one read. Releases the order datasets first; on kErrorXml
// nothing stays loaded.
Carga CargarPartesPedidos(const std::vector<std::string>& partes, TZRComprobante& comp);
// The same for receipts: Recibos and Imputaciones, no extra fields.
Carga CargarPartesRecibos(const std::vector<std::string>& partes, TZRComprobante& comp);

// A date as a device writes it: "dd/mm/yyyy[ HH:nn[:ss]]" or "yyyy-mm-dd[ HH:nn[:ss]]"; nullopt
// for anything else.
std::optional<DateTime> FechaDispositivo(std::string_view texto);

// Copies the rows of `sql` on a device database into a new dataset whose fields follow the
// declared types of `tabla` ("pragma table_info"): "integer" a 64-bit integer, "datetime" a date
// and time, "real" a float, "bool" a boolean (true when the text is "1"), anything else text of
// 1000 characters; then `extras` as text fields of 255. A column the statement lacks, or a value
// that does not convert, stays empty. Raises the database's error.
DataSet CopiarTabla(db::Connection& base, std::string_view tabla, std::string_view sql,
                    const std::vector<std::string>& extras);
// Loads a device database file (opened immutable and read-only) into the four order datasets.
// kNada when the file does not open or a statement fails (the datasets are released then).
Carga CargarBaseAndroid(const std::string& ruta, TZRComprobante& comp);

// Checks every header not of the occasional customer against the ERP (customer, new customer,
// existing number by type) and against the intake record of `device_id`: a header this device
// posted before gets `borrar` "S" and "Comprobante ya grabado: " + nro + " - " + t_comp + " " +
// n_comp. Posts each header; raises the error of a failing check statement.
void RevisarCabeceras(TZRComprobante& comp, const std::string& device_id);

// "Borrar Pedidos Con Error": deletes the headers marked `borrar` "S" and, for each, the first
// new customer of its code when no header left references that customer. Their lines stay.
// Returns how many headers were deleted.
int BorrarConError(TZRComprobante& comp);

// Points the current header at a customer chosen by the operator ("Cambiar Cliente").
void CambiarCliente(DataSet& pedidos, const std::string& codigo, const std::string& nombre,
                    const std::string& documento);
// Moves the current header to a series chosen by the operator ("Cambiar Talonario"): its number
// is emptied, so the posting numbers it from the series.
void CambiarTalonario(DataSet& pedidos, int64_t talonario);

// The parts of the re-post from the loaded datasets, in the log's order (Pedidos, Renglones,
// Textos, ClientesNuevos; Recibos, Imputaciones) as Windows-1252 XML tables, without the
// viewer's own fields. ClientesNuevos is empty when not loaded.
std::vector<std::string> PartesPedidos(TZRComprobante& comp);
std::vector<std::string> PartesRecibos(TZRComprobante& comp);

// Deletes the headers whose nro_pedido was posted, each reported through `informar`. Returns
// how many.
int QuitarGrabados(DataSet& pedidos, const std::vector<TZRComprobante::Comprobante>& grabados,
                   const std::function<void(const std::string&)>& informar);

// The uuids among `uuids` that the intake record lists as receipts posted by `device_id`.
// Raises the query's error.
std::set<std::string> RecibosGrabados(const std::string& device_id,
                                      const std::vector<std::string>& uuids);

// The quarantined uploads of a kind ("PEDIDO" or "RECIBO") as the selection window lists them.
std::string SqlPendientes(std::string_view tipo);
// A stored upload read back: its header values and parts (Windows-1252). Raises the query's
// error; nullopt when there is no such row.
std::optional<Envio> LeerEnvioGuardado(int64_t id);

}  // namespace mg

#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mg::devicesim {

// A receipt as a device records it, built from the command line of "devicesim recibo".
struct ReciboSimulado {
  std::string uuid;
  std::string cod_client, cod_vended = "01";
  std::string fecha;  // dd/mm/yyyy; empty: today
  std::string observacion;
  std::string efectivo = "0", cheque = "0", cuenta_fondo1 = "0", cuenta_fondo2 = "0";
  std::optional<std::string> talonario, n_comp;  // either: the t_comp column is sent
  std::vector<std::string> leyendas;             // up to 5, sent when given
  // Due dates it pays: (t_comp, n_comp, fecha_vto dd/mm/yyyy).
  struct Imputacion {
    std::string t_comp, n_comp, fecha_vto;
  };
  std::vector<Imputacion> imputaciones;
};

// The receipt from options: --cliente (required), --vendedor, --fecha, --uuid, --observacion,
// --efectivo, --cheque, --fondo1, --fondo2, --talonario, --n-comp, --leyenda1 ... --leyenda5 and
// --imputar "T_COMP:N_COMP:dd/mm/yyyy[,...]". nullopt with the reason in `error` when an option
// is missing or malformed.
std::optional<ReciboSimulado> ReciboDeOpciones(const std::map<std::string, std::string>& opciones,
                                               std::string* error);

// Adds the customer's pending due dates, in due-date order, from the rows of "/cuenta_corriente"
// as the server sends them ({"1": cod_client, "2": t_comp, "3": n_comp, ..., "6": fecha_vto,
// ...}). Rows of other customers are left out.
void AgregarPendientes(ReciboSimulado& recibo, const std::vector<std::string>& filas_json);

// The two parts of the upload (Recibos, Imputaciones) as XML tables in Windows-1252.
std::vector<std::string> PartesRecibo(const ReciboSimulado& recibo);
// The same for an upload of several receipts (the optional columns sent when any needs them).
std::vector<std::string> PartesRecibos(const std::vector<ReciboSimulado>& recibos);

}  // namespace mg::devicesim

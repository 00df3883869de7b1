#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"

namespace mg {

// The posting logs: one text file per order upload, and per receipt upload that posted, with
// what the device sent and, for orders, what the server answered. The log viewers and the
// operator's re-post read them back.
//
// Files live in LogFolder() (common/home.h), which is never created here; nothing is rotated or
// deleted. Names: "log_pedidos_" / "log_recibos_" + user + "_yyyymmdd HHnnss.txt". Windows-1252
// text, every line ended by CR LF.

// The header values of a log (lines 3 to 9), as UTF-8 text.
struct CabeceraLog {
  std::string empresa;  // EmpresaTango
  DateTime fecha;       // when written
  std::string sistema;
  std::string version;
  int version_interna = 0;
  std::string vendedor;  // the request's usuario
  std::string device;    // the request's device_id member
};

// The user as it may stand in a file name: path separators, ":", "*?\"<>|" and control
// characters become "_", cut to 64 characters. A user of "." or ".." cannot name a folder either.
std::string UsuarioEnNombre(std::string_view usuario);

// The file name without folder: "log_" + clase ("pedidos" or "recibos") + "_" + user + "_" +
// "yyyymmdd HHnnss" + ".txt".
std::string NombreLog(std::string_view clase, std::string_view usuario, DateTime cuando);

// The whole text of an order log (lines 1 to 19) in Windows-1252: the header, the four parts as
// received (Windows-1252 already; the fourth empty for devices below internal version 33), and
// the answer (UTF-8, converted).
std::string TextoLogPedidos(const CabeceraLog& cabecera, const std::vector<std::string>& partes,
                            std::string_view respuesta);
// The whole text of a receipt log (lines 1 to 13).
std::string TextoLogRecibos(const CabeceraLog& cabecera, const std::vector<std::string>& partes);

// Writes a log in `carpeta` (LogFolder() when empty), creating the file exclusively: when a
// file of the same name exists (same kind, user and second) the name gets "_2", "_3"... before
// ".txt". Returns the path written; on failure nullopt with the reason in `error`.
std::optional<std::string> EscribirLogPedidos(const CabeceraLog& cabecera,
                                              const std::vector<std::string>& partes,
                                              std::string_view respuesta, std::string* error,
                                              const std::string& carpeta = {});
std::optional<std::string> EscribirLogRecibos(const CabeceraLog& cabecera,
                                              const std::vector<std::string>& partes,
                                              std::string* error, const std::string& carpeta = {});

// A log read back.
struct LogLeido {
  std::string tipo;  // "PEDIDO" or "RECIBO"
  // The payload documents in order (Windows-1252): four for orders (the fourth empty when the
  // log has none), two for receipts. Each is its first line and the following lines up to the
  // first empty line, every line trimmed, joined with CR LF.
  std::vector<std::string> partes;
  // Lines 5 to 9 without their labels (UTF-8).
  std::string sistema, version, version_interna, vendedor, device;
};

// Reads a log's text: its first line, trimmed, must be "LOG DE PEDIDOS" or "LOG DE RECIBOS";
// the payload documents are the lines holding an XML declaration. nullopt with the reason in
// `error` when the text is no posting log.
std::optional<LogLeido> LeerTextoLog(std::string_view texto, std::string* error);
// Reads a log file.
std::optional<LogLeido> LeerLog(const std::string& ruta, std::string* error);

}  // namespace mg

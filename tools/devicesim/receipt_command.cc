/*
 * Runs the `recibo` command. It builds the receipt from the options, optionally appends the
 * customer's pending due dates from a /cuenta_corriente download, uploads the result with
 * GRABAR_RECIBO and prints the server's answer. It exits with 2 for bad options and 1 for a failed
 * connection, an incomplete download, a failed upload or any answer other than "RECIBO_OK".
 */
#include "tools/devicesim/receipt_command.h"

#include <ostream>

#include "tools/devicesim/receipt_parts.h"
#include "tools/devicesim/sync_command.h"
#include "tools/devicesim/upload.h"

namespace mg::devicesim {

int CliReciboDeOpciones(CliContext& c) {
  std::string error;
  std::optional<ReciboSimulado> recibo = ReciboDeOpciones(c.options, &error);
  if (!recibo) {
    *c.err << error << "\n";
    return 2;
  }
  // Only the presence of --pagar matters, not its value. The download runs on its own connection,
  // and the upload at the Connect below opens another.
  if (c.options.count("pagar")) {
    auto cuenta = c.Connect();
    if (!cuenta)
      return 1;
    std::vector<std::string> filas;
    EndpointDownload d =
        DownloadTable(*cuenta, c.NewRequest("SYNC_ENDPOINT", "/cuenta_corriente"),
                      [&filas](const std::string& fila) { filas.push_back(fila); });
    if (!d.complete) {
      *c.err << "No se pudo leer /cuenta_corriente\n";
      return 1;
    }
    // The pending due dates go after any entries given with --imputar.
    AgregarPendientes(*recibo, filas);
  }
  auto client = c.Connect();
  if (!client)
    return 1;
  std::optional<std::string> answer =
      UploadRecibo(*client, c.NewRequest("GRABAR_RECIBO"), PartesRecibo(*recibo), &error);
  if (!answer) {
    *c.err << error << "\n";
    return 1;
  }
  *c.out << *answer << "\n";
  return *answer == "RECIBO_OK" ? 0 : 1;
}

}  // namespace mg::devicesim

#include "tools/devicesim/upload_commands.h"

#include <ostream>

#include "tools/devicesim/receipt_command.h"
#include "tools/devicesim/upload.h"

namespace mg::devicesim {
namespace {

int Upload(CliContext& c, const std::string& kind) {
  if (c.args.size() != 1) {
    *c.err << "Se espera un argumento: la carpeta con las partes del envío\n";
    return 2;
  }
  std::string error;
  std::optional<std::vector<std::string>> parts = ReadUploadFolder(c.args[0], kind, &error);
  if (!parts) {
    *c.err << error << "\n";
    return 1;
  }
  auto client = c.Connect();
  if (!client)
    return 1;
  Request request = c.NewRequest(kind == "pedido" ? "GRABAR_PEDIDO" : "GRABAR_RECIBO");
  std::optional<std::string> answer = kind == "pedido"
                                          ? UploadPedido(*client, request, *parts, &error)
                                          : UploadRecibo(*client, request, *parts, &error);
  if (!answer) {
    *c.err << error << "\n";
    return 1;
  }
  *c.out << *answer << "\n";
  bool ok = kind == "pedido" ? answer->find("\"comando\":\"PEDIDO_OK\"") != std::string::npos
                             : *answer == "RECIBO_OK";
  return ok ? 0 : 1;
}

}  // namespace

int CliPedido(CliContext& c) { return Upload(c, "pedido"); }
int CliRecibo(CliContext& c) {
  // Without a folder, the receipt comes from the options.
  if (c.args.empty() && c.options.count("cliente"))
    return CliReciboDeOpciones(c);
  return Upload(c, "recibo");
}

}  // namespace mg::devicesim

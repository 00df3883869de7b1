#include "tools/devicesim/upload_commands.h"

#include <fstream>
#include <ostream>
#include <sstream>

#include "tools/devicesim/pedido_desc.h"
#include "tools/devicesim/receipt_command.h"
#include "tools/devicesim/upload.h"

namespace mg::devicesim {
namespace {

// Sends the parts with GRABAR_PEDIDO ("pedido") or GRABAR_RECIBO ("recibo") and prints the
// answer; 0 when it is PEDIDO_OK or RECIBO_OK.
int Send(CliContext& c, const std::string& kind, const std::vector<std::string>& parts) {
  auto client = c.Connect();
  if (!client)
    return 1;
  std::string error;
  Request request = c.NewRequest(kind == "pedido" ? "GRABAR_PEDIDO" : "GRABAR_RECIBO");
  std::optional<std::string> answer = kind == "pedido"
                                          ? UploadPedido(*client, request, parts, &error)
                                          : UploadRecibo(*client, request, parts, &error);
  if (!answer) {
    *c.err << error << "\n";
    return 1;
  }
  *c.out << *answer << "\n";
  bool ok = kind == "pedido" ? answer->find("\"comando\":\"PEDIDO_OK\"") != std::string::npos
                             : *answer == "RECIBO_OK";
  return ok ? 0 : 1;
}

// The parts of `pedido --desc FILE`: the description file (UTF-8) built by
// PartesDesdeDescripcion. nullopt after reporting an unreadable file or a faulty description.
std::optional<std::vector<std::string>> PartesDeDescripcion(CliContext& c,
                                                            const std::string& archivo) {
  std::ifstream f(archivo, std::ios::binary);
  if (!f) {
    *c.err << "No se puede leer " << archivo << "\n";
    return std::nullopt;
  }
  std::ostringstream texto;
  texto << f.rdbuf();
  try {
    PartesPedido partes = PartesDesdeDescripcion(texto.str());
    return std::vector<std::string>{partes.pedidos, partes.renglones, partes.textos,
                                    partes.clientes};
  } catch (const DescripcionError& e) {
    *c.err << archivo << ": " << e.what() << "\n";
    return std::nullopt;
  }
}

int Upload(CliContext& c, const std::string& kind) {
  const auto desc = c.options.find("desc");
  if (kind == "pedido" && desc != c.options.end()) {
    if (!c.args.empty()) {
      *c.err << "Con --desc no se indica carpeta\n";
      return 2;
    }
    std::optional<std::vector<std::string>> parts = PartesDeDescripcion(c, desc->second);
    return parts ? Send(c, kind, *parts) : 2;
  }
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
  return Send(c, kind, *parts);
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

/*
 * Runs the device side of the order and receipt uploads over a DeviceClient. Each upload sends the
 * request with its command forced, then waits for one of the expected announcement frames. It then
 * sends the parts as cipher frames and returns the next frame it reads as the answer.
 * ReadUploadFolder loads the parts from fixed file names in a folder and converts each from UTF-8
 * to Windows-1252, so its result can be passed straight to either upload. Every failure goes
 * through Fail, which fills the error text only when a pointer is given.
 */
#include "tools/devicesim/upload.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/encoding.h"

namespace mg::devicesim {
namespace {

// Returning false lets bool helpers write `return Fail(...)`; the upload functions ignore the
// result and return nullopt themselves.
bool Fail(std::string* error, const std::string& text) {
  if (error)
    *error = text;
  return false;
}

// Reads exactly one frame and accepts it only when it equals one of `expected` character for
// character; `got` is written only on a match, and a missing frame and an unexpected one fail with
// different reasons.
bool Expect(DeviceClient& client, const std::vector<std::string>& expected, std::string* got,
            std::string* error) {
  std::optional<std::string> frame = client.ReadFrame();
  if (!frame)
    return Fail(error, "Sin respuesta del servidor");
  for (const std::string& e : expected) {
    if (*frame == e) {
      *got = *frame;
      return true;
    }
  }
  return Fail(error, "Respuesta inesperada: " + *frame);
}

}  // namespace

std::optional<std::string> UploadPedido(DeviceClient& client, const Request& request,
                                        const std::vector<std::string>& parts, std::string* error) {
  // The caller's request is copied so the command can be forced without touching it; whatever
  // comando it carried is replaced.
  Request r = request;
  r.comando = "GRABAR_PEDIDO";
  // Too few parts fails before anything is sent; more than four are accepted, but only the first
  // three or four ever go out.
  if (parts.size() < 3) {
    Fail(error, "Un pedido se envía en tres o cuatro partes");
    return std::nullopt;
  }
  std::string announce;
  if (!client.Send(r) ||
      !Expect(client, {"DATOS_PEDIDO", "DATOS_PEDIDO_CLIENTE"}, &announce, error))
    return std::nullopt;
  // The server chooses how many frames follow: with three parts and "DATOS_PEDIDO_CLIENTE", the
  // loop reaches i = 3 and sends an empty frame as part 4.
  size_t count = announce == "DATOS_PEDIDO_CLIENTE" ? 4 : 3;
  for (size_t i = 0; i < count; ++i) {
    if (!client.SendCipherFrame(i < parts.size() ? parts[i] : std::string())) {
      Fail(error, "La conexión se cerró");
      return std::nullopt;
    }
  }
  // The answer text is returned whatever it says; judging it is left to the caller.
  std::optional<std::string> answer = client.ReadFrame();
  if (!answer)
    Fail(error, "Sin respuesta del servidor");
  return answer;
}

std::optional<std::string> UploadRecibo(DeviceClient& client, const Request& request,
                                        const std::vector<std::string>& parts, std::string* error) {
  Request r = request;
  r.comando = "GRABAR_RECIBO";
  // The count is checked before sending, so a wrong count never opens the exchange.
  if (parts.size() != 2) {
    Fail(error, "Un recibo se envía en dos partes");
    return std::nullopt;
  }
  std::string announce;
  if (!client.Send(r) || !Expect(client, {"DATOS_RECIBO"}, &announce, error))
    return std::nullopt;
  for (const std::string& part : parts) {
    if (!client.SendCipherFrame(part)) {
      Fail(error, "La conexión se cerró");
      return std::nullopt;
    }
  }
  std::optional<std::string> answer = client.ReadFrame();
  if (!answer)
    Fail(error, "Sin respuesta del servidor");
  return answer;
}

std::optional<std::vector<std::string>> ReadUploadFolder(const std::string& folder,
                                                         const std::string& kind,
                                                         std::string* error) {
  // Order matters: the parts come out in this list's order, which is the order the uploads send
  // them.
  std::vector<std::pair<std::string, bool>> files;  // name, required
  if (kind == "pedido") {
    files = {{"pedidos.xml", true},
             {"renglones.xml", true},
             {"textos.xml", true},
             {"clientes.xml", false}};
  } else {
    // Any kind other than "pedido" reads the receipt files.
    files = {{"recibos.xml", true}, {"imputaciones.xml", true}};
  }
  std::vector<std::string> parts;
  for (const auto& [name, required] : files) {
    std::string path = folder + "/" + name;
    std::ifstream f(path, std::ios::binary);
    // An optional file that cannot be opened still takes its slot as an empty string, so an order
    // keeps four parts; a missing required one aborts with its path.
    if (!f) {
      if (required) {
        Fail(error, "Falta el archivo " + path);
        return std::nullopt;
      }
      parts.emplace_back();
      continue;
    }
    std::ostringstream text;
    // The whole file is read in binary mode, so its bytes reach the conversion unchanged.
    text << f.rdbuf();
    parts.push_back(Utf8ToCp1252(text.str()));
  }
  return parts;
}

}  // namespace mg::devicesim

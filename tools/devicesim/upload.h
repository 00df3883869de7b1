#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/devicesim/device_client.h"

namespace mg::devicesim {

// Document uploads as a device sends them. The parts are XML tables in Windows-1252 (as devices
// write them); each goes as one cipher frame.

// GRABAR_PEDIDO: sends the request, reads the announcement ("DATOS_PEDIDO" or
// "DATOS_PEDIDO_CLIENTE"), sends parts 1 to 3 and, when customers were asked for, part 4 (empty
// when `parts` has only three), and returns the answer text. nullopt with the reason in `error`
// when the connection ends or an answer is not the expected one.
std::optional<std::string> UploadPedido(DeviceClient& client, const Request& request,
                                        const std::vector<std::string>& parts, std::string* error);

// GRABAR_RECIBO: sends the request, reads "DATOS_RECIBO", sends the two parts and returns the
// answer ("RECIBO_OK" or "RECIBO_ERROR").
std::optional<std::string> UploadRecibo(DeviceClient& client, const Request& request,
                                        const std::vector<std::string>& parts, std::string* error);

// The parts of an upload kept in a folder, as UTF-8 text files converted to Windows-1252:
// "pedido": pedidos.xml, renglones.xml, textos.xml and, optional, clientes.xml;
// "recibo": recibos.xml and imputaciones.xml. nullopt with the reason when a file is missing.
std::optional<std::vector<std::string>> ReadUploadFolder(const std::string& folder,
                                                         const std::string& kind,
                                                         std::string* error);

}  // namespace mg::devicesim

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/devicesim/device_client.h"

namespace mg::e2e {

// Connects a device to the server on 127.0.0.1:port with a 10-second deadline on every read;
// nullptr when it cannot (the caller asserts).
std::unique_ptr<devicesim::DeviceClient> ConnectDevice(uint16_t port);

// A request envelope for `comando` with `datos`, from device "e2e".
devicesim::Request NewRequest(const std::string& comando, const std::string& datos = {});

// Reads one outbound frame, checks its layout byte for byte (CheckFrameLayout) and returns its
// text. A wrong layout is a test failure; nullopt when no frame came.
std::optional<std::string> ReadCheckedFrame(devicesim::DeviceClient& client);

// Uploads an order (three or four parts, Windows-1252 XML tables) with GRABAR_PEDIDO on a new
// connection to the server as `request` says (usuario, version, device) and returns the answer
// text; a connection or protocol failure is a test failure (nullopt).
std::optional<std::string> UploadPedido(uint16_t port, const std::vector<std::string>& parts,
                                        const devicesim::Request& request);
// The same for a receipt (two parts) with GRABAR_RECIBO.
std::optional<std::string> UploadRecibo(uint16_t port, const std::vector<std::string>& parts,
                                        const devicesim::Request& request);

// The rows of `sql` run on database `database` of the stand-in in home folder `home`, each row
// its values trimmed and joined with "|", to check what a posting wrote. A failing statement is a
// test failure (no rows).
std::vector<std::string> ReadRows(const std::string& home, const std::string& database,
                                  const std::string& sql);

}  // namespace mg::e2e

#pragma once

#include <memory>
#include <optional>
#include <string>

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

}  // namespace mg::e2e

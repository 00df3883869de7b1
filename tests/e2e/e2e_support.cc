#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include "tests/e2e/frame_layout.h"

namespace mg::e2e {

std::unique_ptr<devicesim::DeviceClient> ConnectDevice(uint16_t port) {
  std::string error;
  auto client = devicesim::DeviceClient::Connect("127.0.0.1", port, &error, 10000);
  if (!client)
    ADD_FAILURE() << "no se puede conectar: " << error;
  return client;
}

devicesim::Request NewRequest(const std::string& comando, const std::string& datos) {
  devicesim::Request request;
  request.comando = comando;
  request.datos = datos;
  request.device_id = "e2e";
  return request;
}

std::optional<std::string> ReadCheckedFrame(devicesim::DeviceClient& client) {
  std::optional<std::string> frame = client.ReadRawFrame();
  if (!frame)
    return std::nullopt;
  std::string text;
  std::string wrong = CheckFrameLayout(*frame, &text);
  if (!wrong.empty())
    ADD_FAILURE() << "trama mal formada: " << wrong;
  return text;
}

}  // namespace mg::e2e

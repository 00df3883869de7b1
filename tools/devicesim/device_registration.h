#pragma once

#include <optional>
#include <string>

#include "server/registration/registration_token.h"
#include "tools/devicesim/device_client.h"

namespace mg::devicesim {

// What a paired device keeps between runs: its identifier and identity, the key the server
// issued last and the registration's expiry as the server sent it.
struct DeviceState {
  std::string device_id;
  DeviceIdentity identity;
  std::string secretkey;
  std::string date;
};

// A new identity for `device_name`: a fixed finger print text and a random UUID.
DeviceIdentity NewDeviceIdentity(const std::string& device_name);

// Reads the state file (a small JSON object); nullopt when it is missing or not readable.
std::optional<DeviceState> LoadDeviceState(const std::string& path);
// Writes the state file; false when it cannot be written.
bool SaveDeviceState(const std::string& path, const DeviceState& state);

// Sends REG_APP_P1 for the request's device (the server answers nothing; the pairing code
// appears in its log). False when the connection is gone.
bool RequestPairing(DeviceClient& client, Request request);

// The outcome of a registration check.
struct CheckOutcome {
  enum class Kind {
    kCorrect,     // the answer decrypted: `answer` holds the new key and expiry
    kRefused,     // the server answered "REG_APP_CONTROL_ERROR"
    kNoAnswer,    // the connection ended or timed out
    kUnreadable,  // an answer came that does not decrypt with `password`
  } kind = Kind::kNoAnswer;
  std::optional<RegistrationAnswerFields> answer;
  std::string frame;  // the answer frame's text as received
};

// Sends `request` (REG_APP_P2, or DATOS_SERVIDOR_JSON to start a synchronisation) followed by the
// registration token keyed by `password` (the pairing code or the current key), and reads the
// registration answer frame.
CheckOutcome CheckRegistrationWith(DeviceClient& client, const Request& request,
                                   const std::string& password, const DeviceIdentity& identity);

}  // namespace mg::devicesim

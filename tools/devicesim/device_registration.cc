/*
 * Builds and stores the simulated device's identity and runs the two registration exchanges over a
 * DeviceClient. A new identity gets a random UUID, and the state file holds the same fields as a
 * flat JSON object under fixed keys. Pairing sends REG_APP_P1 and nothing else. A check sends the
 * request, then a plain frame holding the token keyed by the password, then reads a single answer
 * frame and sorts it into one of the CheckOutcome kinds.
 */
#include "tools/devicesim/device_registration.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/crypto/random.h"

namespace mg::devicesim {
namespace {

// Each byte becomes two lowercase hex digits, high nibble first, so the 16 random bytes used below
// give 32 characters.
std::string HexOf(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace

DeviceIdentity NewDeviceIdentity(const std::string& device_name) {
  std::string hex = HexOf(RandomBytes(16));
  // Cuts the 32 hex digits into groups of 8-4-4-4-12 in UUID form, using the digits as drawn with
  // no bits forced.
  std::string uuid = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                     hex.substr(16, 4) + "-" + hex.substr(20);
  return DeviceIdentity{"devicesim", uuid, device_name};
}

std::optional<DeviceState> LoadDeviceState(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed text parses to a discarded value, which is not an object, so
  // bad JSON also yields nullopt.
  auto json = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    return std::nullopt;
  }
  // A key missing from the file reads as an empty string, so a partial file still loads.
  auto text_of = [&json](const char* name) { return json.value(name, std::string()); };
  DeviceState state;
  state.device_id = text_of("device_id");
  state.identity = {text_of("FingerPrint"), text_of("UUID"), text_of("device_name")};
  state.secretkey = text_of("secretkey");
  state.date = text_of("date");
  return state;
}

bool SaveDeviceState(const std::string& path, const DeviceState& state) {
  nlohmann::ordered_json json = {
      {"device_id", state.device_id},
      {"device_name", state.identity.device_name},
      {"FingerPrint", state.identity.finger_print},
      {"UUID", state.identity.uuid},
      {"secretkey", state.secretkey},
      {"date", state.date},
  };
  // Truncation replaces any earlier state, and the stream's state after the write reports a
  // failure to open or to write.
  std::ofstream out(path, std::ios::trunc);
  out << json.dump(2) << "\n";
  return static_cast<bool>(out);
}

bool RequestPairing(DeviceClient& client, Request request) {
  request.comando = "REG_APP_P1";
  return client.Send(request);
}

CheckOutcome CheckRegistrationWith(DeviceClient& client, const Request& request,
                                   const std::string& password, const DeviceIdentity& identity) {
  CheckOutcome outcome;
  // The token frame goes out only if the request did, and either failure leaves the kind at
  // kNoAnswer.
  if (!client.Send(request) || !client.SendPlainFrame(MakeRegistrationToken(password, identity))) {
    return outcome;
  }
  std::optional<std::string> frame = client.ReadFrame();
  if (!frame) {
    return outcome;
  }
  outcome.frame = *frame;
  // The refusal arrives as the frame's own text, so it is checked before any decryption is tried.
  if (*frame == "REG_APP_CONTROL_ERROR") {
    outcome.kind = CheckOutcome::Kind::kRefused;
    return outcome;
  }
  outcome.answer = ReadRegistrationAnswer(password, *frame);
  // A frame that ReadRegistrationAnswer cannot read is kUnreadable, and its raw text is kept in
  // `frame` for the report.
  outcome.kind = outcome.answer ? CheckOutcome::Kind::kCorrect : CheckOutcome::Kind::kUnreadable;
  return outcome;
}

}  // namespace mg::devicesim

#pragma once

#include <optional>
#include <string>

namespace mg {

// The device's half of the registration exchange, for the device simulator and the tests.

// What a device proves itself with.
struct DeviceIdentity {
  std::string finger_print;
  std::string uuid;
  std::string device_name;
};

// The registration token a device sends after REG_APP_P2 or DATOS_SERVIDOR_JSON: the JSON object
// {"FingerPrint","UUID","HMAC256","device_name"} encrypted with keys derived from `password`
// (the pairing code, later the device's current key), HMAC256 being the upper-case HMAC-SHA256
// of FingerPrint ":" UUID keyed by `password`. Raises std::runtime_error when the library fails.
std::string MakeRegistrationToken(const std::string& password, const DeviceIdentity& identity);

// The decrypted registration answer.
struct RegistrationAnswerFields {
  std::string device_name;
  std::string secretkey;  // the device's new key
  std::string date;       // the registration's expiry, "yyyymmdd HH:nn:ss"
};

// Decrypts and reads an answer with keys derived from `password` (the key the device used for
// its token). nullopt when it does not decrypt or is not an object with the three strings.
std::optional<RegistrationAnswerFields> ReadRegistrationAnswer(const std::string& password,
                                                               const std::string& answer);

}  // namespace mg

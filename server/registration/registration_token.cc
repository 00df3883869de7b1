/*
 * Builds and reads the device side of the registration exchange. MakeRegistrationToken writes the
 * identity and its HMAC as JSON and encrypts it. ReadRegistrationAnswer decrypts and checks for
 * three string members. Both derive their key from the password with the same registration salt,
 * so an answer reads only with the password its token used.
 */
#include "server/registration/registration_token.h"

#include <nlohmann/json.hpp>

#include "common/tables/json_text.h"
#include "common/text.h"
#include "server/crypto/aes_cbc_with_integrity.h"

namespace mg {

std::string MakeRegistrationToken(const std::string& password, const DeviceIdentity& identity) {
  JsonWriter token;
  token.BeginObject()
      .Member("FingerPrint", identity.finger_print)
      .Member("UUID", identity.uuid)
      .Member("HMAC256",
              UpperAscii(HmacSha256Hex(identity.finger_print + ":" + identity.uuid, password)))
      .Member("device_name", identity.device_name)
      .EndObject();
  TAesCbcWithIntegrity aes;
  aes.GenerateKeyFromPassword(password, TAesCbcWithIntegrity::kRegistrationSalt);
  return aes.Encrypt(token.text());
}

std::optional<RegistrationAnswerFields> ReadRegistrationAnswer(const std::string& password,
                                                               const std::string& answer) {
  TAesCbcWithIntegrity aes;
  aes.GenerateKeyFromPassword(password, TAesCbcWithIntegrity::kRegistrationSalt);
  // With exceptions off, unparsable text gives a discarded value instead of throwing, and that
  // fails the is_object() test below.
  auto json = nlohmann::json::parse(aes.Decrypt(answer), nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    return std::nullopt;
  }
  RegistrationAnswerFields fields;
  // A missing member or a non-string value rejects the whole answer; extra members are ignored.
  for (auto [name, target] :
       {std::pair{"device_name", &fields.device_name}, std::pair{"secretkey", &fields.secretkey},
        std::pair{"date", &fields.date}}) {
    auto it = json.find(name);
    if (it == json.end() || !it->is_string()) {
      return std::nullopt;
    }
    *target = it->get<std::string>();
  }
  return fields;
}

}  // namespace mg

/*
 * Keeps device pairing in the ZRPm_Device table through one owned TZRConn. RequestRegistration
 * replaces a device's row with a pending one holding a random code. VerifyRegistration decrypts
 * the device's token with a key derived from the row's secretkey, then checks its HMAC and expiry.
 * After those checks it rotates secretkey into oldkey, issues a new key, and moves the expiry.
 * RegistrationAnswer must follow a successful verification, because it encrypts the new key with
 * oldkey. Most methods turn database failures into quiet results; MarkActivity lets them
 * propagate.
 */
#include "server/registration/reg_device.h"

#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "common/db/tzr_conn.h"
#include "common/encoding.h"
#include "common/tables/json_text.h"
#include "common/text.h"
#include "server/crypto/aes_cbc_with_integrity.h"
#include "server/crypto/random.h"

namespace mg {
namespace {

// A pending code's lifetime; the expiry is written as now plus two minutes.
constexpr int kPairingMinutes = 2;
constexpr int kDefaultValidityDays = 15;
constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerMinute = 60 * kMsPerSecond;

// Times are stored to the second, so "now" is compared at that precision too: a device that
// answers within the two minutes always passes, one that is a second late always fails.
DateTime NowToTheSecond() {
  // Truncates to whole seconds. For example, at 17:07:00.750 against a stored expiry of 17:07:00,
  // the value becomes 17:07:00, which is not greater, so the check passes.
  int64_t ms = Now().ms();
  return DateTime::FromMs(ms - ms % kMsPerSecond);
}

bool SameText(std::string_view a, std::string_view b) {
  // Lengths are compared first, then the bytes with OpenSSL's constant-time comparison, so the
  // time taken does not depend on where a digest differs.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The string member `name` of a token object; nullopt when it is missing or not a string.
std::optional<std::string> Member(const nlohmann::json& token, const char* name) {
  auto it = token.find(name);
  if (it == token.end() || !it->is_string()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

struct TokenFields {
  std::string finger_print, uuid, hmac256, device_name;
};

// With exceptions disabled, invalid JSON yields a discarded value that fails is_object. The token
// also fails when any of the four members is missing or is not a string.
std::optional<TokenFields> ParseToken(const std::string& plain) {
  // Devices send UTF-8; a token that is not valid UTF-8 is read as the ANSI text older devices
  // wrote.
  auto token = nlohmann::json::parse(IsValidUtf8(plain) ? plain : Cp1252ToUtf8(plain), nullptr,
                                     /*allow_exceptions=*/false);
  if (!token.is_object()) {
    return std::nullopt;
  }
  auto finger_print = Member(token, "FingerPrint");
  auto uuid = Member(token, "UUID");
  auto hmac256 = Member(token, "HMAC256");
  auto device_name = Member(token, "device_name");
  if (!finger_print || !uuid || !hmac256 || !device_name) {
    return std::nullopt;
  }
  return TokenFields{*finger_print, *uuid, *hmac256, *device_name};
}

std::string SelectRow(const std::string& device_id) {
  return "select * from ZRPm_Device where id = " + QuotedStr(device_id);
}

}  // namespace

std::string NewDeviceKey(int key_kind) {
  // Index 0 is a placeholder, so kinds 1..5 index directly. For example, 8 bytes give 4 * ceil(8 /
  // 3) = 12 base64 characters, and 128 bytes give 172.
  static constexpr size_t kKeyBytes[] = {0, 8, 16, 32, 64, 128};
  if (key_kind < 1 || key_kind > 5) {
    return RandomDigits();
  }
  // Upper-casing is applied after encoding, so digits, '+', '/' and '=' pass through unchanged.
  return UpperAscii(Base64Encode(RandomBytes(kKeyBytes[key_kind])));
}

int RegistrationValidityDays(int configured_days) {
  return configured_days == 0 ? kDefaultValidityDays : configured_days;
}

TRegDevice::TRegDevice(std::unique_ptr<TZRConn> conn, int key_kind, int validity_days)
    : conn_(conn ? std::move(conn) : std::make_unique<TZRConn>()),
      key_kind_(key_kind),
      validity_days_(RegistrationValidityDays(validity_days)) {
  // Connects only when not yet connected and a server is configured. Otherwise every later
  // statement fails and is handled by each method's quiet result.
  if (!conn_->Conectado() && !conn_->Servidor.empty()) {
    conn_->Conectar(/*silencioso=*/true);
  }
}

TRegDevice::~TRegDevice() {
  try {
    // Destructors must not throw, so any error from disconnecting is dropped.
    conn_->Desconectar();
  } catch (...) {
    // Nothing a closing connection reports can be acted on here.
  }
}

std::string TRegDevice::RequestRegistration(const std::string& device_id) {
  try {
    // Deleting first makes the insert work whether the device had no row, a pending row, or a
    // paired one.
    conn_->Ejecutar("delete ZRPm_Device where id = " + QuotedStr(device_id));
    std::string code = RandomDigits();
    DateTime now = Now();
    DateTime expiry = DateTime::FromMs(now.ms() + kPairingMinutes * kMsPerMinute);
    // The new row uses the identifier as its name and state 0, with date holding the code's expiry
    // and date_sys the time of the request.
    conn_->Ejecutar(
        "insert into ZRPm_Device (id, device_name, secretkey, date, state, date_sys) values (" +
        QuotedStr(device_id) + ", " + QuotedStr(device_id) + ", " + QuotedStr(code) + ", " +
        conn_->FechaSQL(expiry) + ", 0 " + ", " + conn_->FechaSQL(now) + " )");
    return code;
  } catch (...) {
    return {};
  }
}

bool TRegDevice::VerifyRegistration(const std::string& device_id, const std::string& token) {
  try {
    auto row = conn_->AbrirConsulta(SelectRow(device_id));
    if (row->RecordCount() != 1) {
      return false;
    }
    // This is the key the device must have used: the pairing code for a pending row, or the last
    // issued key for a paired one.
    std::string secret_key = row->Value("secretkey").ToText();
    const Variant& expiry = row->Value("date");

    TAesCbcWithIntegrity aes;
    aes.GenerateKeyFromPassword(secret_key, TAesCbcWithIntegrity::kRegistrationSalt);
    std::string plain = aes.Decrypt(token);
    // Empty plain text covers both a token that fails to decrypt and one that decrypts to nothing.
    if (plain.empty()) {
      return false;
    }
    auto fields = ParseToken(plain);
    if (!fields) {
      return false;
    }
    // The device sends the digest in upper case; any other spelling fails.
    std::string expected =
        UpperAscii(HmacSha256Hex(fields->finger_print + ":" + fields->uuid, secret_key));
    if (!SameText(expected, fields->hmac256)) {
      return false;
    }
    // Every check above and this one runs before any write, so any failure leaves the row as it
    // was. A missing expiry always fails.
    if (expiry.IsNull() || NowToTheSecond() > expiry.ToDateTime()) {
      return false;
    }

    std::string new_key = NewDeviceKey(key_kind_);
    DateTime now = Now();
    // In SQL, "oldkey = secretkey" takes the value secretkey had before this update, so oldkey
    // receives the key the device just proved. The new expiry is counted from now by the
    // configured validity days.
    conn_->Ejecutar("update ZRPm_Device set device_name = " + QuotedStr(fields->device_name) +
                    "  , oldkey = secretkey " + "  , secretkey = " + QuotedStr(new_key) +
                    "  , state = 1" + "  , date = " + conn_->FechaSQL(now.AddDays(validity_days_)) +
                    "  , date_sys = " + conn_->FechaSQL(now) +
                    " where id = " + QuotedStr(device_id));
    return true;
  } catch (...) {
    return false;
  }
}

std::string TRegDevice::RegistrationAnswer(const std::string& device_id) {
  try {
    // The row is read again after the update, so it carries the new key, the new expiry and the
    // name from the token.
    auto row = conn_->AbrirConsulta(SelectRow(device_id));
    if (row->RecordCount() != 1) {
      return {};
    }
    JsonWriter answer;
    answer.BeginObject()
        .Member("device_name", row->Value("device_name").ToText())
        .Member("secretkey", row->Value("secretkey").ToText())
        .Member("date", row->Value("date").ToDateTime().Format("yyyymmdd HH:nn:ss"))
        .EndObject();
    TAesCbcWithIntegrity aes;
    // oldkey is used because the device does not yet hold the new key it is about to receive
    // inside this answer.
    aes.GenerateKeyFromPassword(row->Value("oldkey").ToText(),
                                TAesCbcWithIntegrity::kRegistrationSalt);
    return aes.Encrypt(answer.text());
  } catch (...) {
    return {};
  }
}

std::string TRegDevice::DeviceName(const std::string& device_id) {
  try {
    auto rows = conn_->AbrirConsulta("select device_name from ZRPm_Device where id = " +
                                     QuotedStr(device_id));
    if (rows->RecordCount() == 1) {
      return rows->Value(0).ToText();
    }
  } catch (...) {
    // The identifier stands in for the name.
  }
  return device_id;
}

void TRegDevice::MarkActivity(const std::string& device_id, ActivityMark mark) {
  DateTime now = Now();
  TCampos campos;
  // Only the chosen activity column changes; the other keeps its earlier value.
  campos.Agregar(mark == ActivityMark::kImport ? "date_import" : "date_export", Variant(now));
  campos.Agregar("date_sys", Variant(now));
  TCampos claves;
  claves.Agregar("id", Variant(device_id));
  // Unlike the other methods, nothing is caught here, so a failing statement reaches the caller.
  conn_->Modificar(campos, claves, "ZRPm_Device");
}

}  // namespace mg

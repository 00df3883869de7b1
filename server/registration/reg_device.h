#pragma once

#include <memory>
#include <string>

#include "common/datetime.h"

namespace mg {

class TZRConn;

// The two activity marks a command leaves on its device's row: downloads (import) and
// uploads of documents (export).
enum class ActivityMark { kImport, kExport };

// Kind of key issued at each successful check (config.ini `RegistroDispositivo`): 0 eight
// decimal digits; 1 to 5 random bytes (8, 16, 32, 64, 128) written as their base64 text in upper
// case. Values outside 0..5 behave like 0.
std::string NewDeviceKey(int key_kind);

// Registration validity in days (config.ini `DiasVencimientoRegistro`): 0 means 15.
int RegistrationValidityDays(int configured_days);

// Pairing and registration checks of devices, kept in the table ZRPm_Device of the company
// database.
//
// Pairing: RequestRegistration stores a pending row with an 8-digit code that expires after two
// minutes. The device proves it knows the code (later: its current key) with a token that
// VerifyRegistration checks; each successful check issues a new key, keeps the used one as
// `oldkey` and moves the expiry. RegistrationAnswer encrypts the new key for the device with the
// key it has just used.
//
// Lives for one request and owns its own connection; not thread-safe. The table is not locked:
// two requests for one device race and the later update wins.
class TRegDevice {
 public:
  // `conn`: a connection to the company database, owned from now on (connected here, without
  // dialog, when it is not yet; a failed or missing connection makes every operation fail).
  // `key_kind` and `validity_days` as configured (see NewDeviceKey and RegistrationValidityDays).
  TRegDevice(std::unique_ptr<TZRConn> conn, int key_kind, int validity_days);
  // Disconnects and frees the connection.
  ~TRegDevice();
  TRegDevice(const TRegDevice&) = delete;
  TRegDevice& operator=(const TRegDevice&) = delete;

  // Replaces any row of the device by a pending one and returns its pairing code; empty text
  // when the database fails (nothing is raised).
  std::string RequestRegistration(const std::string& device_id);

  // Checks the device's token against its row: the token must decrypt with keys derived from
  // the row's `secretkey`, carry HMAC256 = upper-case HMAC-SHA256 of FingerPrint ":" UUID keyed
  // by `secretkey`, and arrive no later than the row's `date`. On success the row is paired with
  // a new key and a new expiry and true is returned. Any failure gives false and leaves the row
  // as it was.
  bool VerifyRegistration(const std::string& device_id, const std::string& token);

  // The encrypted answer for the device: {"device_name","secretkey","date"} of its row,
  // encrypted with keys derived from `oldkey`. Empty text when there is not exactly one row or
  // the database fails.
  std::string RegistrationAnswer(const std::string& device_id);

  // The stored device name, or the identifier itself when there is not exactly one row (or the
  // database fails).
  std::string DeviceName(const std::string& device_id);

  // Sets `date_import` or `date_export`, and `date_sys`, of the device's row to the current
  // time. Raises the connection's error when the statement fails.
  void MarkActivity(const std::string& device_id, ActivityMark mark);

  int key_kind() const { return key_kind_; }
  int validity_days() const { return validity_days_; }

 private:
  std::unique_ptr<TZRConn> conn_;
  int key_kind_;
  int validity_days_;
};

}  // namespace mg

#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/log_sink.h"
#include "server/registration/reg_device.h"
#include "server/registration/registration_guard.h"

namespace mg {

struct Envelope;

// The request handler's side of registration, free of sockets: the handler passes how to read
// the device's plain frame, how to send a frame and where log lines go.

// Reads the next plain frame of the request; nullopt when the connection failed inside it.
using ReadPlainFrameFn = std::function<std::optional<std::string>()>;
// Sends one outbound frame holding `text`.
using SendFrameFn = std::function<void(const std::string& text)>;

enum class CheckResult {
  kCorrect,  // the device proved its key; the answer frame was sent
  kError,    // the check failed; "REG_APP_CONTROL_ERROR" was sent
  kAborted,  // no token could be read: nothing was sent and the request must fail
};

// The device identifier of REG_APP_P1, REG_APP_P2 and the registration check: the `device_id`
// member when the envelope has it, otherwise `datos` (older devices).
const std::string& RegistrationDeviceId(const Envelope& envelope);

// The guessing limits a check runs under: the guard (none: no limits) and the device's peer
// address (empty: unknown, only the per-device limit applies).
struct CheckLimits {
  RegistrationGuard* guard = nullptr;
  std::string peer_address;
};

// REG_APP_P1: replaces the device's row by a pending one and logs (forced)
// "Pedido Registro - Ingresar en Dispositivo: " + code, or on failure
// "Pedido Registro - El dispositivo no se puede registrar.". Nothing is sent to the device. A new
// code starts the device's failure count of `guard` over.
void RequestRegistrationStep(TRegDevice& reg, const std::string& device_id, const LogCallback& log,
                             RegistrationGuard* guard = nullptr);

// REG_APP_P2 and the first step of DATOS_SERVIDOR_JSON: reads the device's token frame, checks
// it and answers. Success sends the encrypted registration answer and logs (forced)
// "Verificación Registro [" + name + "] CORRECTO"; failure sends "REG_APP_CONTROL_ERROR" and logs
// (forced) "Registro [" + name + "] con ERROR", the name being the stored device name or the
// identifier. Callers send the server data only after kCorrect.
// Under `limits`, a check that a limit refuses fails like a wrong token without being tried, and
// the failure that reaches a limit logs (forced) "Registro [" + name + "] anulado: demasiados
// intentos fallidos" or "Registro desde " + address + " suspendido: demasiados intentos
// fallidos".
CheckResult CheckRegistration(TRegDevice& reg, const std::string& device_id,
                              const ReadPlainFrameFn& read_plain_frame, const SendFrameFn& send,
                              const LogCallback& log, const CheckLimits& limits = {});

// Leaves the activity mark of a command on the row of the envelope's `device_id`; a request
// without that member leaves none. Raises the connection's error when the statement fails.
void MarkActivityOf(TRegDevice& reg, const Envelope& envelope, ActivityMark mark);

// Produces the server data text of DATOS_SERVIDOR_JSON (empty text when it fails inside).
using DatosServidorFn = std::function<std::string()>;

// DATOS_SERVIDOR_JSON: CheckRegistration, then, only when it passed, one frame with the text of
// `datos_servidor` (sent even when empty). An empty `datos_servidor` means the server data is
// not available in this build: nothing follows the registration answer.
CheckResult DatosServidorStep(TRegDevice& reg, const std::string& device_id,
                              const ReadPlainFrameFn& read_plain_frame, const SendFrameFn& send,
                              const LogCallback& log, const DatosServidorFn& datos_servidor,
                              const CheckLimits& limits = {});

}  // namespace mg

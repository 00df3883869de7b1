/*
 * Runs the registration commands a request handler receives, on a TRegDevice, without touching
 * sockets. The handler supplies three callbacks: one reads the device's plain token frame, one
 * sends frames, and one writes log lines. A check reads the token first, then asks the optional
 * RegistrationGuard whether the device and address may try. Only then does it verify against the
 * table, answer, log, and report the outcome to the guard. DATOS_SERVIDOR_JSON reuses the check
 * and appends the server data after a correct one.
 */
#include "server/registration/check_registration.h"

#include "server/wire/envelope.h"

namespace mg {

const std::string& RegistrationDeviceId(const Envelope& envelope) {
  // The has_device_id flag decides, not emptiness: a present but empty device_id is returned as it
  // is, and datos is not consulted.
  return envelope.has_device_id ? envelope.device_id : envelope.datos;
}

void RequestRegistrationStep(TRegDevice& reg, const std::string& device_id, const LogCallback& log,
                             RegistrationGuard* guard) {
  std::string code = reg.RequestRegistration(device_id);
  // An empty code is how RequestRegistration reports a database failure.
  if (code.empty()) {
    log("Pedido Registro - El dispositivo no se puede registrar.", true);
  } else {
    // The guard is told about a new secret only when a code was actually stored, so a failed
    // request does not reset the device's failure count.
    if (guard) {
      guard->NewSecret(device_id);
    }
    // Shown even outside verbose mode: the operator reads the code to the device's user.
    log("Pedido Registro - Ingresar en Dispositivo: " + code, true);
  }
}

CheckResult CheckRegistration(TRegDevice& reg, const std::string& device_id,
                              const ReadPlainFrameFn& read_plain_frame, const SendFrameFn& send,
                              const LogCallback& log, const CheckLimits& limits) {
  // The token frame is read before any limit is consulted, so a refused check still consumes it.
  // Only a failed read aborts, and then nothing is sent or logged.
  std::optional<std::string> token = read_plain_frame();
  if (!token) {
    return CheckResult::kAborted;
  }
  RegistrationGuard* guard = limits.guard;
  // With no guard every check is allowed. A refused check short-circuits before
  // VerifyRegistration, so the row is never touched and the answer matches a wrong token's.
  bool allowed = !guard || guard->Check(device_id, limits.peer_address, Now()) ==
                               RegistrationGuard::Verdict::kAllowed;
  if (allowed && reg.VerifyRegistration(device_id, *token)) {
    if (guard) {
      // A successful check has rotated the key, so the guard starts this device over.
      guard->NewSecret(device_id);
    }
    // The answer is sent as RegistrationAnswer returns it, including empty text when that query
    // fails.
    send(reg.RegistrationAnswer(device_id));
    log("Verificación Registro [" + reg.DeviceName(device_id) + "] CORRECTO", true);
    return CheckResult::kCorrect;
  }
  send("REG_APP_CONTROL_ERROR");
  std::string name = reg.DeviceName(device_id);
  log("Registro [" + name + "] con ERROR", true);
  // Failures are recorded only for checks the guard allowed. A refused attempt adds nothing, so a
  // suspended address does not keep extending its own count.
  if (guard && allowed) {
    switch (guard->RecordFailure(device_id, limits.peer_address, Now())) {
      case RegistrationGuard::Verdict::kAllowed:
        break;
      case RegistrationGuard::Verdict::kDeviceVoid:
        log("Registro [" + name + "] anulado: demasiados intentos fallidos", true);
        break;
      case RegistrationGuard::Verdict::kAddressSuspended:
        log("Registro desde " + limits.peer_address + " suspendido: demasiados intentos fallidos",
            true);
        break;
    }
  }
  return CheckResult::kError;
}

CheckResult DatosServidorStep(TRegDevice& reg, const std::string& device_id,
                              const ReadPlainFrameFn& read_plain_frame, const SendFrameFn& send,
                              const LogCallback& log, const DatosServidorFn& datos_servidor,
                              const CheckLimits& limits) {
  CheckResult result = CheckRegistration(reg, device_id, read_plain_frame, send, log, limits);
  // The provider is called only after kCorrect, so a failed or aborted check never produces server
  // data.
  if (result == CheckResult::kCorrect && datos_servidor) {
    send(datos_servidor());
  }
  return result;
}

void MarkActivityOf(TRegDevice& reg, const Envelope& envelope, ActivityMark mark) {
  // Unlike RegistrationDeviceId, this does not fall back to datos. An envelope without the member
  // marks no row.
  if (envelope.has_device_id) {
    reg.MarkActivity(envelope.device_id, mark);
  }
}

}  // namespace mg

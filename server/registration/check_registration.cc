#include "server/registration/check_registration.h"

#include "server/wire/envelope.h"

namespace mg {

const std::string& RegistrationDeviceId(const Envelope& envelope) {
  return envelope.has_device_id ? envelope.device_id : envelope.datos;
}

void RequestRegistrationStep(TRegDevice& reg, const std::string& device_id,
                             const LogCallback& log) {
  std::string code = reg.RequestRegistration(device_id);
  if (code.empty()) {
    log("Pedido Registro - El dispositivo no se puede registrar.", true);
  } else {
    // Shown even outside verbose mode: the operator reads the code to the device's user.
    log("Pedido Registro - Ingresar en Dispositivo: " + code, true);
  }
}

CheckResult CheckRegistration(TRegDevice& reg, const std::string& device_id,
                              const ReadPlainFrameFn& read_plain_frame, const SendFrameFn& send,
                              const LogCallback& log) {
  std::optional<std::string> token = read_plain_frame();
  if (!token) {
    return CheckResult::kAborted;
  }
  if (reg.VerifyRegistration(device_id, *token)) {
    send(reg.RegistrationAnswer(device_id));
    log("Verificación Registro [" + reg.DeviceName(device_id) + "] CORRECTO", true);
    return CheckResult::kCorrect;
  }
  send("REG_APP_CONTROL_ERROR");
  log("Registro [" + reg.DeviceName(device_id) + "] con ERROR", true);
  return CheckResult::kError;
}

CheckResult DatosServidorStep(TRegDevice& reg, const std::string& device_id,
                              const ReadPlainFrameFn& read_plain_frame, const SendFrameFn& send,
                              const LogCallback& log, const DatosServidorFn& datos_servidor) {
  CheckResult result = CheckRegistration(reg, device_id, read_plain_frame, send, log);
  if (result == CheckResult::kCorrect && datos_servidor) {
    send(datos_servidor());
  }
  return result;
}

void MarkActivityOf(TRegDevice& reg, const Envelope& envelope, ActivityMark mark) {
  if (envelope.has_device_id) {
    reg.MarkActivity(envelope.device_id, mark);
  }
}

}  // namespace mg

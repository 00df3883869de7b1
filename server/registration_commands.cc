#include "server/registration_commands.h"

#include <memory>

#include "common/config.h"
#include "server/data/tzr_server_tcp.h"
#include "server/log_sync.h"
#include "server/registration/check_registration.h"
#include "server/registration/reg_device.h"

namespace mg {
namespace {

std::unique_ptr<TRegDevice> NewRegDevice(const Request& request) {
  const auto& factory = request.services().company_connection;
  Config config = CurrentConfig();
  return std::make_unique<TRegDevice>(factory ? factory() : nullptr, config.RegistroDispositivo,
                                      config.DiasVencimientoRegistro);
}

LogCallback RequestLog() {
  return [](const std::string& text, bool force) { LogLine(text, force); };
}

// Runs the registration check and, when it passed and `datos_servidor` is given, sends the
// server data. The token is read before the database is opened, so a device that stalls inside
// its frame holds no connection.
void CheckAndAnswer(Request& request, const DatosServidorFn& datos_servidor) {
  std::string token = request.ReadPlainFrame();
  auto reg = NewRegDevice(request);
  CheckLimits limits{&RegistrationGuard::Process(), request.services().peer_address};
  DatosServidorStep(
      *reg, RegistrationDeviceId(request.envelope()),
      [&token] { return std::optional<std::string>(std::move(token)); },
      [&request](const std::string& text) { request.Send(text); }, RequestLog(), datos_servidor,
      limits);
}

}  // namespace

void RunRegAppP1(Request& request) {
  auto reg = NewRegDevice(request);
  RequestRegistrationStep(*reg, RegistrationDeviceId(request.envelope()), RequestLog(),
                          &RegistrationGuard::Process());
}

void RunRegAppP2(Request& request) { CheckAndAnswer(request, nullptr); }

void RunDatosServidorJson(Request& request) {
  CheckAndAnswer(request, [&request] {
    TZRServerTCP data(request.Company(), DefaultLogCallback());
    return data.GetDatosServidor(request.envelope());
  });
}

void MarkDeviceActivity(Request& request, Activity activity) {
  if (!request.envelope().has_device_id) {
    return;
  }
  try {
    auto reg = NewRegDevice(request);
    reg->MarkActivity(request.envelope().device_id, activity == Activity::kImport
                                                        ? ActivityMark::kImport
                                                        : ActivityMark::kExport);
  } catch (const std::exception&) {
    // The mark is bookkeeping: the command itself still runs.
  }
}

}  // namespace mg

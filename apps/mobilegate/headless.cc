#include "apps/mobilegate/headless.h"

#include <signal.h>

#include <cerrno>
#include <ctime>
#include <iostream>
#include <memory>

#include "common/config.h"
#include "common/db/connection.h"
#include "common/db/modulo_db.h"
#include "common/file_clock.h"
#include "common/home.h"
#include "common/log_sink.h"
#include "common/schema/update_sys.h"
#include "posting/intake.h"
#include "posting/posting_log.h"
#include "server/log_sync.h"
#include "server/protocol_server.h"
#include "server/startup.h"

namespace mg {
namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Waits for SIGINT or SIGTERM for `timeout_ms` (forever when negative); true when one came.
bool WaitForStopSignal(int timeout_ms) {
  sigset_t set = StopSignals();
  if (timeout_ms < 0) {
    int signal = 0;
    return sigwait(&set, &signal) == 0;
  }
  timespec timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
  while (true) {
    if (sigtimedwait(&set, nullptr, &timeout) >= 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

// Reads the parameter row (its port) and drops the options of sellers gone from the ERP.
int ReadParameters(db::Connection& company) {
  int port = kPuertoTcpWithoutRow;
  try {
    port = PuertoTcp(*AbrirConsulta(kParamRowSql));
  } catch (const db::DbError& e) {
    LogLine("Error al leer los parámetros: " + std::string(e.what()), true);
  }
  try {
    DropOptionsOfMissingSellers(company);
  } catch (const db::DbError& e) {
    LogLine("Error al leer las opciones por vendedor: " + std::string(e.what()), true);
  }
  return port;
}

// The schema update of the server's own tables; what fails is shown to the operator (standard
// error) and the start goes on.
void UpdateSchema() {
  TZRUpdateSys update("ZRPm_Param", true, "id");
  if (update.EstaActualizado() || update.Actualizar())
    return;
  std::string errors;
  for (const std::string& line : update.Errores())
    errors += (errors.empty() ? "" : "\n") + line;
  if (!errors.empty())
    ShowMessage(MessageKind::kWarning, errors);
}

int Fail(const std::string& text) {
  std::cerr << text << std::endl;
  return 1;
}

int Serve(const AppOptions& options, int port) {
  RequestServices services;
  // Requests use the company server found at start; the settings they read do not change while
  // the program runs without windows.
  services.company_connection = [server = ServidorEmpresa()] {
    return NewCompanyConnection(CurrentConfig(), server);
  };
  services.query_connection = [server = ServidorEmpresa()](bool device_text) {
    return NewQueryConnection(CurrentConfig(), server, device_text);
  };
  if (std::string warning = DeviceQueryRightsWarning(CurrentConfig(), ServidorEmpresa());
      !warning.empty()) {
    LogLine(warning, true);
  }
  ProtocolServer server(services);
  if (options.tcp_port)
    port = *options.tcp_port;
  uint16_t udp_port = static_cast<uint16_t>(options.udp_port.value_or(kDiscoveryPort));
  LogLine(server.StartServers(port, udp_port), true);
  if (options.udp_port) {
    LogLine("Puerto UDP de descubrimiento: " + std::to_string(server.UdpPort()), true);
  }
  WaitForStopSignal(-1);
  LogLine("Deteniendo el servidor ...", true);
  server.DisconnectAll();
  server.Stop();
  LogLine("Servidor detenido", true);
  return 0;
}

}  // namespace

void BlockStopSignals() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Writes to a vanished device must fail, not end the process.
  signal(SIGPIPE, SIG_IGN);
}

int RunHeadless(const AppOptions& options, const std::string& why) {
  SetLogSink(std::make_shared<StampedStdoutLogSink>());
  if (!options.home.empty())
    SetHomeFolder(options.home);
  if (!why.empty())
    LogLine(why, true);
  // Documents are dated by the clock: a server on a test clock says so before anything else.
  if (std::string notice = TestClockNotice(); !notice.empty())
    LogLine(notice, true);
  Config config = LoadServerConfig(options.process);
  if (!AbrirBaseDiccionario())
    return Fail(DictionaryOpenError(config));
  if (config.Delay > 0 && WaitForStopSignal(config.Delay * 1000))
    return 0;
  if (!AbrirBaseEmpresa())
    return Fail(CompanyOpenError(config));
  if (!IsServerProcess(config.IdProceso)) {
    return Fail("Número de proceso " + std::to_string(config.IdProceso) +
                ": el servidor se inicia solo con 1000, 1010 o 1020");
  }
  UpdateSchema();
  QuarantineInterruptedUploads(config, ServidorEmpresa());
  int port = ReadParameters(*ConexionEmpresa());
  int code = Serve(options, port);
  CerrarBasesModulo();
  return code;
}

int RunRepost(const AppOptions& options) {
  SetLogSink(std::make_shared<StampedStdoutLogSink>());
  if (!options.home.empty())
    SetHomeFolder(options.home);
  Config config = LoadServerConfig(options.process);
  if (!AbrirBaseDiccionario())
    return Fail(DictionaryOpenError(config));
  if (!AbrirBaseEmpresa())
    return Fail(CompanyOpenError(config));
  UpdateSchema();
  Envio envio;
  if (options.repost) {
    std::string error;
    std::optional<LogLeido> log = LeerLog(*options.repost, &error);
    if (!log)
      return Fail(error);
    envio.tipo = log->tipo;
    // Without a stored upload of the same content the log's device (or seller) is the key.
    envio.device_id = ClaveDeDispositivo(log->device, "", log->vendedor);
    envio.sistema = log->sistema;
    envio.version = log->version;
    envio.version_interna = std::atoi(log->version_interna.c_str());
    envio.vendedor = log->vendedor;
    envio.device = log->device;
    envio.partes = log->partes;
  }
  OpcionesIngreso opciones;
  opciones.fabrica = [server = ServidorEmpresa(), config] {
    return NewCompanyConnection(config, server);
  };
  opciones.log = DefaultLogCallback();
  opciones.servidor = ServidorActual(config.IdProceso);
  ResultadoIngreso r = Repostear(envio, options.repost_ingreso.value_or(0), opciones);
  std::cout << "Respuesta: " << r.respuesta << std::endl;
  if (r.id_ingreso > 0)
    std::cout << "Envío " << r.id_ingreso << ": " << (r.estado ? std::string(1, r.estado) : "")
              << std::endl;
  CerrarBasesModulo();
  return r.estado == kEstadoGrabado ? 0 : 1;
}

}  // namespace mg

/*
 * Runs the two upload commands. Each command announces what it expects and reads cipher frames
 * from the request. It then builds an Envio from the envelope and hands it to Ingresar with
 * options taken from the request's services and the process configuration. Finally it writes the
 * posting log and sends the intake's answer. EnvioDe, Opciones and Cabecera copy the same envelope
 * fields into the intake and into the log header.
 */
#include "server/intake_commands.h"

#include "common/config.h"
#include "common/datetime.h"
#include "common/log_sink.h"
#include "posting/intake.h"
#include "posting/posting_log.h"
#include "server/log_sync.h"

namespace mg {
namespace {

Envio EnvioDe(const Envelope& e, std::string tipo, std::vector<std::string> partes) {
  Envio envio;
  envio.tipo = std::move(tipo);
  envio.device_id = ClaveDeDispositivo(e.device_id, e.datos, e.usuario);
  envio.sistema = e.sistema;
  envio.version = e.version;
  envio.version_interna = e.version_interna;
  envio.vendedor = e.usuario;
  envio.device = e.device_id;
  envio.partes = std::move(partes);
  return envio;
}

OpcionesIngreso Opciones(const Request& request) {
  OpcionesIngreso opciones;
  opciones.fabrica = request.services().company_connection;
  opciones.log = DefaultLogCallback();
  opciones.servidor = ServidorActual(CurrentConfig().IdProceso);
  // Posting slots are copied only when the services hold them; otherwise the options keep their
  // defaults.
  if (request.services().postings)
    opciones.grabaciones = *request.services().postings;
  return opciones;
}

CabeceraLog Cabecera(const Envio& envio) {
  CabeceraLog c;
  c.empresa = CurrentConfig().EmpresaTango;
  c.fecha = Now();
  c.sistema = envio.sistema;
  c.version = envio.version;
  c.version_interna = envio.version_interna;
  c.vendedor = envio.vendedor;
  c.device = envio.device;
  return c;
}

void LogNoEscrito(const std::string& error) {
  LogLine("No se pudo escribir el log de grabación: " + error, true);
}

}  // namespace

void RunGrabarPedido(Request& request) {
  const Envelope& e = request.envelope();
  // From internal version 33 the device sends a fourth customers frame. Below it an empty fourth
  // part is appended, so the intake always receives four parts.
  bool con_clientes = e.version_interna >= 33;
  request.Send(con_clientes ? "DATOS_PEDIDO_CLIENTE" : "DATOS_PEDIDO");
  std::vector<std::string> partes;
  for (int i = 0; i < (con_clientes ? 4 : 3); ++i)
    partes.push_back(request.ReadCipherFrame());
  if (!con_clientes)
    partes.emplace_back();
  Envio envio = EnvioDe(e, "PEDIDO", std::move(partes));
  ResultadoIngreso r = Ingresar(envio, Opciones(request));
  // A repeated upload, whose answer was recorded earlier, posts nothing new and so pushes no
  // REFRESH.
  if (r.grabo && !r.repetido)
    request.BroadcastLine("REFRESH");
  std::string error;
  if (!EscribirLogPedidos(Cabecera(envio), envio.partes, r.respuesta, &error))
    LogNoEscrito(error);
  request.Send(r.respuesta);
}

void RunGrabarRecibo(Request& request) {
  request.Send("DATOS_RECIBO");
  std::vector<std::string> partes;
  partes.push_back(request.ReadCipherFrame());
  partes.push_back(request.ReadCipherFrame());
  Envio envio = EnvioDe(request.envelope(), "RECIBO", std::move(partes));
  ResultadoIngreso r = Ingresar(envio, Opciones(request));
  // Only a RECIBO_OK answer writes the receipt log; an error answer is sent without one.
  if (r.respuesta == "RECIBO_OK") {
    std::string error;
    if (!EscribirLogRecibos(Cabecera(envio), envio.partes, &error))
      LogNoEscrito(error);
  }
  request.Send(r.respuesta);
}

}  // namespace mg

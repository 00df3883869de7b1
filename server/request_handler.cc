/*
 * Runs one device connection's request loop. Each request line is read, the stream is told that a
 * request began and ended, and the envelope is parsed and logged. Every matching command row then
 * runs. Any failure or exception makes HandleRequest return false, after which Run closes the
 * stream.
 */
#include "server/request_handler.h"

#include <exception>

#include "server/command_table.h"
#include "server/log_sync.h"

namespace mg {

RequestHandler::RequestHandler(ByteStream& stream, const RequestServices& services)
    : stream_(stream), services_(services), io_(stream) {}

void RequestHandler::Run() {
  while (HandleRequest()) {
  }
  stream_.Close();
}

bool RequestHandler::HandleRequest() {
  std::string line;
  switch (io_.ReadRequestLine(&line)) {
    case RequestIo::LineStatus::kClosed:
      return false;
    case RequestIo::LineStatus::kTooLong:
      LogLine("Solicitud rechazada: línea demasiado larga", false);
      return false;
    case RequestIo::LineStatus::kLine:
      break;
  }
  // Only a complete line starts a request; if BeginRequest refuses, nothing is parsed and the
  // connection ends.
  if (!stream_.BeginRequest())
    return false;
  // The answer (or the failure) ends the request on every path.
  struct RequestEnd {
    ByteStream& stream;
    ~RequestEnd() { stream.EndRequest(); }
  } request_end{stream_};
  std::optional<Envelope> envelope = ParseEnvelope(line);
  if (!envelope) {
    LogLine("Solicitud rechazada: " + line, false);
    return false;
  }
  LogEnvelope(*envelope);
  Request request(std::move(*envelope), io_, services_);
  try {
    Dispatch(request);
    return true;
  } catch (const ConnectionLost&) {
    return false;
  } catch (const std::exception& e) {
    LogLine("Error: " + std::string(e.what()), false);
    return false;
  } catch (...) {
    return false;
  }
}

void RequestHandler::LogEnvelope(const Envelope& e) const {
  if (!Verbose())
    return;
  LogLine("Recibido:", false);
  LogLine("Vendedor: " + e.usuario, false);
  LogLine("Sistema: " + e.sistema, false);
  LogLine("Version: " + e.version, false);
  LogLine("Version Interna: " + std::to_string(e.version_interna), false);
  LogLine("Comando: " + e.comando, false);
  LogLine("Valor: " + e.datos, false);
  LogLine("Device: " + e.device_id, false);
  LogLine("", false);
}

// Every row that serves the command runs, in table order; an unmatched command runs nothing and
// the request still counts as handled.
void RequestHandler::Dispatch(Request& request) {
  for (const CommandRow& row : CommandTable()) {
    if (RowServes(row, request.envelope().comando))
      row.run(request);
  }
}

}  // namespace mg

/*
 * Wraps RequestIo for one request. Each send or read turns a failed I/O result into an exception.
 * The database connections are made lazily from the services on first use and live until the
 * Request is destroyed.
 */
#include "server/request.h"

namespace mg {

void Request::Send(std::string_view text) {
  if (!io_.SendFrame(text))
    throw ConnectionLost();
}

void Request::SendPage(std::string_view text) {
  if (!io_.SendPage(text))
    throw ConnectionLost();
}

void Request::SendEncoded(std::string_view frame) {
  if (!io_.SendEncoded(frame))
    throw ConnectionLost();
}

FrameEncoder& Request::FrameCompressor() { return io_.encoder(); }

void Request::SendLine(std::string_view text) {
  if (!io_.SendLine(text))
    throw ConnectionLost();
}

// A missing payload means the read failed: an oversized frame becomes RequestFailed, anything else
// ConnectionLost.
std::string Request::CheckFrame(std::optional<std::string> payload) {
  if (payload)
    return std::move(*payload);
  if (io_.LastFrameOversized())
    throw RequestFailed("trama de entrada demasiado grande");
  throw ConnectionLost();
}

std::string Request::ReadPlainFrame() { return CheckFrame(io_.ReadPlainFrame()); }

std::string Request::ReadCipherFrame() { return CheckFrame(io_.ReadCipherFrame()); }

namespace {

void ConnectOrLog(TZRConn& conn) {
  if (!conn.Conectar(true)) {
    conn.RegistrarMensaje("No se pudo conectar con la base " + conn.BaseDatos,
                          "ServidorTCP.IdTCPServerExecute", false);
  }
}

}  // namespace

// Created once per request; a failed connect is only logged, so later calls return the same
// unconnected object.
TZRConn& Request::Company() {
  if (!company_) {
    if (!services_.company_connection)
      throw db::DbError("sin base de datos de empresa");
    company_ = services_.company_connection();
    ConnectOrLog(*company_);
  }
  return *company_;
}

// device_text matters only on the first call; later calls return the cached connection whatever
// they pass. Without a query factory, the company factory makes a separate object from
// Company()'s.
TZRConn& Request::Queries(bool device_text) {
  if (!queries_) {
    if (services_.query_connection) {
      queries_ = services_.query_connection(device_text);
    } else if (services_.company_connection) {
      queries_ = services_.company_connection();
    } else {
      throw db::DbError("sin base de datos de empresa");
    }
    // Set before ConnectOrLog, whichever factory made the object.
    queries_->SoloLectura = true;
    ConnectOrLog(*queries_);
  }
  return *queries_;
}

void Request::BroadcastLine(std::string_view text) const {
  if (services_.broadcast_line)
    services_.broadcast_line(text);
}

}  // namespace mg

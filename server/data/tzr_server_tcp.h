#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/dataset.h"
#include "common/log_sink.h"
#include "server/data/json_object.h"
#include "server/data/server_data.h"

namespace mg {

class TZRConn;
struct Envelope;

// The data requests of a synchronisation: the server data object (DATOS_SERVIDOR_JSON) and the
// statement behind an endpoint path (SYNC_ENDPOINT).
//
// Lives for one request and uses one connection to the company database; it reads the
// parameter row and the seller options once, when it is created. Not thread-safe: one request
// thread uses it.
class TZRServerTCP {
 public:
  // Takes `conn` (connected here, silently, when it is not yet) and opens the parameter row
  // "select * from ZRPm_Param where id = 1" and the seller options "select * from ZRPm_Vendedor
  // order by cod_vended". A failure here is not raised: it is kept and makes every later
  // operation fail the way a failing query does. `log` receives the error lines (verbose); it
  // may be empty.
  TZRServerTCP(std::unique_ptr<TZRConn> conn, LogCallback log);
  // The same over a connection the caller keeps (the request's own company connection, so that
  // an endpoint request opens the database once); `conn` must outlive this object and is left
  // connected.
  TZRServerTCP(TZRConn& conn, LogCallback log);
  // Disconnects and frees an owned connection.
  ~TZRServerTCP();
  TZRServerTCP(const TZRServerTCP&) = delete;
  TZRServerTCP& operator=(const TZRServerTCP&) = delete;

  // The JSON text of the server data object for the envelope's `usuario`. Stores the ERP's
  // decimal settings process-wide as a side effect. On any failure: empty text, and
  // "Error ClaseTCPServer.GetDatosServidor: " + message logged (verbose).
  std::string GetDatosServidor(const Envelope& envelope);

  // The statement of the endpoint path in the envelope's `datos`, filtered by the server data
  // of its `usuario`; empty text for a path that is not an endpoint. On any failure: empty
  // text, and "Error ClaseTCPServer.GetEndpointSql: " + message logged (verbose).
  std::string GetEndpointSql(const Envelope& envelope);

  // The server data object itself (GetDatosServidor without the text and the error handling).
  // Raises on the first failing query.
  JsonObject DatosServidor(std::string_view usuario, ServerDataUse use);

 private:
  void Open();
  void Log(const std::string& text) const;
  void RequireOpen() const;

  LogCallback log_;
  std::unique_ptr<TZRConn> owned_;
  TZRConn* conn_;
  std::unique_ptr<DataSet> param_;
  std::unique_ptr<DataSet> sellers_;
  std::string open_error_;  // why the connection or the two datasets could not be opened
};

}  // namespace mg

#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/db/tzr_conn.h"
#include "posting/postings.h"
#include "server/request_io.h"
#include "server/wire/envelope.h"

namespace mg {

// Raised when the device went away (or stopped taking bytes) in the middle of a request: the
// connection ends quietly, as a vanished peer is normal.
class ConnectionLost : public std::runtime_error {
 public:
  ConnectionLost() : std::runtime_error("conexión perdida") {}
};

// Raised when a request fails on purpose (bad frame, refused statement): the connection is
// closed without further answer. The text is logged.
class RequestFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What request handling needs from the rest of the server, shared by every request of every
// connection. The functions are called from connection threads and must be thread-safe.
struct RequestServices {
  // Writes a plain line to every other open connection (the listener's BroadcastLine with the
  // requesting connection left out). Empty: pushed lines go nowhere.
  std::function<void(std::string_view text)> broadcast_line;
  // Creates a connection object (fields filled, not yet connected) to the company database for
  // one request. Empty: commands that need the database fail.
  std::function<std::unique_ptr<TZRConn>()> company_connection;
  // The postings the upload commands run; empty: the shipped ones. Only tests set it.
  std::shared_ptr<const Postings> postings;
  // Creates the read-only connection object for statements a device sends or chooses (see
  // NewQueryConnection); `device_text` bounds them by the device-query timeout. Empty: the
  // company connection, made read-only.
  std::function<std::unique_ptr<TZRConn>(bool device_text)> query_connection;
  // Address of the device's end of the connection ("192.168.1.20"); empty when unknown. Bounds
  // registration guessing per address.
  std::string peer_address;
};

// One request in progress: the parsed envelope, the connection's protocol I/O and the services.
// Everything a command creates for the request (database connections, registration and document
// objects) is created by the command and freed when it returns, on every path.
// Used by one connection thread.
class Request {
 public:
  Request(Envelope envelope, RequestIo& io, const RequestServices& services)
      : envelope_(std::move(envelope)), io_(io), services_(services) {}

  const Envelope& envelope() const { return envelope_; }
  const RequestServices& services() const { return services_; }

  // Answers. Each raises ConnectionLost when the device is gone.
  void Send(std::string_view text);      // outbound frame, logged "Enviar: " (verbose)
  void SendPage(std::string_view text);  // row page or table text of an answer, not logged
  void SendLine(std::string_view text);  // plain answer line
  // A frame compressed in advance with FrameCompressor(), written as it is (not logged).
  void SendEncoded(std::string_view frame);
  // The connection's frame compressor, for answers built before they are sent.
  FrameEncoder& FrameCompressor();

  // Inbound frames. Raise ConnectionLost when the device left inside the frame and
  // RequestFailed when the frame declares more than the cap.
  std::string ReadPlainFrame();
  std::string ReadCipherFrame();

  // Pushes `text` as a plain line to every other open connection.
  void BroadcastLine(std::string_view text) const;

  // The request's connection to the company database, connected on first use and freed when the
  // request ends. A failed connection is recorded in the error log and left unconnected, so the
  // command's first statement fails (db::DbError).
  TZRConn& Company();
  // The request's read-only connection to the company database, for the statements a device
  // sends (`device_text`) or chooses: connected on first use like Company(), the database refuses
  // its writes.
  TZRConn& Queries(bool device_text);

 private:
  std::string CheckFrame(std::optional<std::string> payload);

  Envelope envelope_;
  RequestIo& io_;
  const RequestServices& services_;
  std::unique_ptr<TZRConn> company_;
  std::unique_ptr<TZRConn> queries_;
};

}  // namespace mg

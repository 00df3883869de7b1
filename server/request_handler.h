#pragma once

#include "server/byte_stream.h"
#include "server/request.h"
#include "server/request_io.h"

namespace mg {

// The request loop of one device connection: reads request lines one after the other, parses the
// envelope, logs it, and runs the matching rows of the command table.
//
// A request fails, and the connection is to be closed without answer, when its line is over
// 16384 bytes, is not a JSON object, or its `version` has fewer than four pieces; when the
// device goes away in the middle of it; when an inbound frame declares more than the cap; and
// when a statement fails or device-sent SQL is refused (answers already sent stay sent).
// Nothing a device sends escapes as an exception. One handler per connection thread.
class RequestHandler {
 public:
  // `stream` and `services` must outlive the handler.
  RequestHandler(ByteStream& stream, const RequestServices& services);

  // Handles one request (reading its line to sending its last answer). False when the
  // connection is to be closed: the device left, or the request failed.
  bool HandleRequest();
  // Handles requests until one returns false, then closes the stream.
  void Run();

 private:
  void LogEnvelope(const Envelope& envelope) const;
  void Dispatch(Request& request);

  ByteStream& stream_;
  const RequestServices& services_;
  RequestIo io_;
};

}  // namespace mg

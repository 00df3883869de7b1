#pragma once

#include <cstddef>
#include <string_view>

namespace mg {

// The two directions of one device connection as the request handler sees them: a blocking
// source of bytes and a sink for whole answers. The TCP connection implements it over a socket;
// tests implement it over memory, so the protocol runs without sockets.
//
// ReadSome is called only by the connection's own thread. Write may be called by the owning
// thread and, for pushed lines, by other threads; implementations keep each Write whole (bytes of
// two writes never interleave).
class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Blocks until at least one byte arrived and copies up to `capacity` bytes into `buffer`.
  // Returns 0 when the peer closed the connection or reading failed (a vanished peer is normal).
  virtual size_t ReadSome(char* buffer, size_t capacity) = 0;
  // Writes all of `bytes`. False when the connection is gone or writing failed.
  virtual bool Write(std::string_view bytes) = 0;
  // Ends the connection: later reads return 0 and writes fail. Safe from any thread, repeatable.
  virtual void Close() = 0;

  // Request boundaries, so that a stopping server lets a request being answered finish. The
  // handler calls BeginRequest once a request line has arrived and does not run the request when
  // it returns false (the connection is closing); it calls EndRequest after the answer.
  virtual bool BeginRequest() { return true; }
  virtual void EndRequest() {}
};

}  // namespace mg

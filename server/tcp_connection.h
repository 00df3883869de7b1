#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "server/byte_stream.h"

namespace mg {

// One accepted device connection over a connected TCP socket.
//
// The connection's own thread reads and writes answers; other threads push plain lines into it
// (the "REFRESH" broadcast). A pushed line never splits an answer: while the owner is writing,
// the line waits and the owner sends it right after its current write. A push never waits long:
// when the owner is not writing, the line is sent with a short deadline, and a peer that takes
// nothing within it counts as gone. The owner's writes fail when the peer takes nothing for two
// minutes. The socket is closed when the object is destroyed; Close only shuts it down, so a
// thread blocked in a read returns at once. Keep-alive probes end reads from a peer that vanished
// without closing. All members are thread-safe except ReadSome (owner only).
class TcpConnection : public ByteStream {
 public:
  // Takes ownership of the connected socket `fd`; `peer_ip` is the peer's address as text.
  TcpConnection(int fd, std::string peer_ip);
  ~TcpConnection() override;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  size_t ReadSome(char* buffer, size_t capacity) override;
  bool Write(std::string_view bytes) override;
  void Close() override;

  // Sends `bytes` on behalf of another thread (see above). False when the connection is closed or
  // the peer took nothing before the deadline; the caller then disconnects it.
  bool PushLine(std::string_view bytes);

  bool BeginRequest() override;
  void EndRequest() override;
  // Closes the connection as soon as it is not inside a request: at once when it waits for the
  // next request line, else right after the current answer. Safe from any thread.
  void CloseWhenIdle();

  bool Connected() const { return !closed_.load(); }
  const std::string& peer_ip() const { return peer_ip_; }

 private:
  bool SendAll(std::string_view bytes, int timeout_ms);
  // Sends lines pushed while this thread was writing, then marks the connection idle.
  bool FinishWriting(bool ok);

  const int fd_;
  const std::string peer_ip_;
  std::atomic<bool> closed_{false};
  std::mutex write_mutex_;
  std::condition_variable idle_;
  bool writing_ = false;
  std::string pending_;
  std::mutex request_mutex_;
  bool in_request_ = false;
  bool close_when_idle_ = false;
};

}  // namespace mg

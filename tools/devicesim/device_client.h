#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mg::devicesim {

// The request envelope a device sends. Members left empty are still written (as "").
struct Request {
  std::string comando;
  std::string usuario = "1";
  std::string sistema = "devicesim";
  std::string version = "3.1.0 [40]";
  std::string datos;
  std::string device_id;
  // Leaves `device_id` out of the JSON object (older devices).
  bool omit_device_id = false;
};

// The request line of `request`: one compact JSON object in UTF-8, without the line end.
std::string RequestLine(const Request& request);

// The device side of one TCP connection to the server, with a deadline on every wait so that a
// test or a script never hangs: each read gives up after `timeout_ms` (constructor default 10 s).
// `trace`, when set, receives a line for every frame and line sent and received (--verbose).
// Not thread-safe: one thread uses a client.
class DeviceClient {
 public:
  using Trace = std::function<void(const std::string& line)>;

  ~DeviceClient();
  DeviceClient(const DeviceClient&) = delete;
  DeviceClient& operator=(const DeviceClient&) = delete;

  // Connects to host:port (name or IPv4 text). nullptr with the reason in `error` on failure.
  static std::unique_ptr<DeviceClient> Connect(const std::string& host, uint16_t port,
                                               std::string* error, int timeout_ms = 10000);

  void set_trace(Trace trace) { trace_ = std::move(trace); }
  void set_timeout_ms(int timeout_ms) { timeout_ms_ = timeout_ms; }

  // Sends raw bytes as they are. False when the connection is gone.
  bool SendRaw(std::string_view bytes);
  // Sends the envelope of `request` followed by LF.
  bool Send(const Request& request);
  // Sends an inbound frame: the payload length in decimal, LF, the payload.
  bool SendPlainFrame(std::string_view payload);
  // Sends `text` enciphered with the payload cipher as an inbound frame.
  bool SendCipherFrame(std::string_view text);

  // Reads one plain answer line up to CR LF (both dropped). nullopt on timeout or close.
  std::optional<std::string> ReadLine();
  // Reads one outbound frame as it travelled: the 4-byte length and the gzip member. "REFRESH"
  // lines pushed before it (other devices posted meanwhile) are passed over.
  std::optional<std::string> ReadRawFrame();
  // Reads one outbound frame and returns its text; nullopt on timeout, close, or a frame that
  // does not decode.
  std::optional<std::string> ReadFrame();

  // True when the server closes the connection within the timeout with no further byte.
  bool WaitForClose();
  // True when no byte arrives within `quiet_ms` (and the connection stays open).
  bool NothingArrives(int quiet_ms);
  void Close();

 private:
  explicit DeviceClient(int fd, int timeout_ms);
  // Makes at least `n` bytes available in the buffer; false on timeout or close.
  bool Fill(size_t n);
  enum class Wait { kData, kClosed, kTimeout };
  Wait ReadMore(int timeout_ms);
  void Log(const std::string& line) const;

  int fd_;
  int timeout_ms_;
  std::string buffer_;
  Trace trace_;
};

// Sends `datagram` by UDP to host:port and returns the first answer, or nullopt when none comes
// within `timeout_ms`. With `broadcast` the socket may send to a broadcast address.
std::optional<std::string> Discover(const std::string& host, uint16_t port,
                                    std::string_view datagram, int timeout_ms = 3000,
                                    bool broadcast = false);

}  // namespace mg::devicesim

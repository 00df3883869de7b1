/*
 * Speaks the device protocol over TCP for the simulator. Requests go out as one JSON line ending
 * in a newline, or as inbound frames carrying plain or enciphered text; answers come back as
 * CRLF-ended lines or length-prefixed frames. Both readers consume the same buffer_, so bytes
 * received past one answer wait there for the next read, and callers must read answers in the
 * order the server sends them. Once the socket is closed, sends fail and reads end empty. Discover
 * is a separate one-datagram UDP exchange that needs no connection.
 */
#include "tools/devicesim/device_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/tables/json_text.h"
#include "server/wire/frames.h"
#include "server/wire/tea.h"

namespace mg::devicesim {
namespace {

// Only IPv4 is requested and the first address returned is used; the port is set afterwards
// because getaddrinfo is given no service name.
std::optional<sockaddr_in> Resolve(const std::string& host, uint16_t port, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (rc != 0 || !list) {
    if (error)
      *error = std::string("no se encuentra el servidor ") + host + ": " + gai_strerror(rc);
    return std::nullopt;
  }
  sockaddr_in address = *reinterpret_cast<sockaddr_in*>(list->ai_addr);
  freeaddrinfo(list);
  address.sin_port = htons(port);
  return address;
}

// Connects with a deadline; the socket is left in blocking mode.
int ConnectWithTimeout(const sockaddr_in& address, int timeout_ms, std::string* error) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error)
      *error = std::strerror(errno);
    return -1;
  }
  // The socket is made non-blocking only so the connect can be bounded by poll; after success the
  // original flags are restored, which puts it back in blocking mode.
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    // A poll that times out or fails is reported as ETIMEDOUT; when the socket becomes writable,
    // SO_ERROR tells whether the connection actually succeeded or was refused.
    rc = ::poll(&p, 1, timeout_ms) == 1 ? 0 : -1;
    int so_error = rc == 0 ? 0 : ETIMEDOUT;
    socklen_t len = sizeof(so_error);
    if (rc == 0)
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len);
    errno = so_error;
    rc = so_error == 0 ? 0 : -1;
  }
  if (rc != 0) {
    if (error)
      *error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, flags);
  int one = 1;
  // Nagle's algorithm is turned off so short request lines go out at once instead of being held
  // back.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

// Shortens long texts for the trace: a 5000-byte text prints its first 2000 bytes followed by "...
// (5000 bytes)".
std::string Printable(std::string_view text, size_t limit = 2000) {
  std::string out(text.substr(0, limit));
  if (text.size() > limit)
    out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace

std::string RequestLine(const Request& request) {
  JsonWriter w;
  w.BeginObject()
      .Member("comando", request.comando)
      .Member("usuario", request.usuario)
      .Member("sistema", request.sistema)
      .Member("version", request.version)
      .Member("datos", request.datos);
  // device_id is the last member, and it is left out entirely when omit_device_id is set.
  if (!request.omit_device_id)
    w.Member("device_id", request.device_id);
  w.EndObject();
  return w.Take();
}

DeviceClient::DeviceClient(int fd, int timeout_ms) : fd_(fd), timeout_ms_(timeout_ms) {}

DeviceClient::~DeviceClient() { Close(); }

std::unique_ptr<DeviceClient> DeviceClient::Connect(const std::string& host, uint16_t port,
                                                    std::string* error, int timeout_ms) {
  std::optional<sockaddr_in> address = Resolve(host, port, error);
  if (!address)
    return nullptr;
  int fd = ConnectWithTimeout(*address, timeout_ms, error);
  if (fd < 0)
    return nullptr;
  return std::unique_ptr<DeviceClient>(new DeviceClient(fd, timeout_ms));
}

void DeviceClient::Log(const std::string& line) const {
  if (trace_)
    trace_(line);
}

bool DeviceClient::SendRaw(std::string_view bytes) {
  // Loops over partial sends. MSG_NOSIGNAL makes a write to a closed peer fail with an error
  // instead of raising SIGPIPE, and a send of zero bytes is treated as a failure too.
  while (!bytes.empty() && fd_ >= 0) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return fd_ >= 0;
}

bool DeviceClient::Send(const Request& request) {
  std::string line = RequestLine(request);
  Log("> " + line);
  return SendRaw(line + "\n");
}

bool DeviceClient::SendPlainFrame(std::string_view payload) {
  Log("> trama (" + std::to_string(payload.size()) + " bytes): " + Printable(payload));
  return SendRaw(BuildInboundFrame(payload));
}

bool DeviceClient::SendCipherFrame(std::string_view text) {
  Log("> trama cifrada: " + Printable(text));
  return SendRaw(BuildInboundFrame(TTea().EncipherText(text)));
}

DeviceClient::Wait DeviceClient::ReadMore(int timeout_ms) {
  if (fd_ < 0)
    return Wait::kClosed;
  pollfd p{fd_, POLLIN, 0};
  // An interrupted poll is reported as a timeout, so Fill and ReadLine give up instead of polling
  // again.
  int ready = ::poll(&p, 1, timeout_ms);
  if (ready == 0)
    return Wait::kTimeout;
  if (ready < 0)
    return errno == EINTR ? Wait::kTimeout : Wait::kClosed;
  char chunk[65536];
  ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
  // Zero bytes means the peer closed; any recv error is treated the same way.
  if (n <= 0)
    return Wait::kClosed;
  buffer_.append(chunk, static_cast<size_t>(n));
  return Wait::kData;
}

bool DeviceClient::Fill(size_t n) {
  // Each ReadMore waits up to the full timeout afresh, so an answer that trickles in can take
  // longer than timeout_ms_ in total.
  while (buffer_.size() < n) {
    if (ReadMore(timeout_ms_) != Wait::kData)
      return false;
  }
  return true;
}

std::optional<std::string> DeviceClient::ReadLine() {
  while (true) {
    // Only CRLF ends a line; a bare newline stays in the line's text and the wait goes on.
    size_t end = buffer_.find("\r\n");
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      Log("< línea: " + line);
      return line;
    }
    if (ReadMore(timeout_ms_) != Wait::kData)
      return std::nullopt;
  }
}

std::optional<std::string> DeviceClient::ReadRawFrame() {
  // Another device's posting pushes the plain line "REFRESH" to every open connection, also to
  // one waiting for its own answer; the server writes it between frames, never inside one. A
  // device takes it as a hint to synchronise later and goes on waiting for its frame.
  static constexpr std::string_view kRefresh = "REFRESH\r\n";
  while (true) {
    if (!Fill(kFrameLengthBytes))
      return std::nullopt;
    // The length-prefix bytes are compared with the start of the REFRESH line. Only if they match
    // and the whole line follows is the line dropped; otherwise the same bytes are read as a frame
    // length.
    if (std::string_view(buffer_).substr(0, kFrameLengthBytes) != kRefresh.substr(0, 4))
      break;
    if (!Fill(kRefresh.size()))
      return std::nullopt;
    if (std::string_view(buffer_).substr(0, kRefresh.size()) != kRefresh)
      break;
    buffer_.erase(0, kRefresh.size());
    Log("< línea: REFRESH");
  }
  // If FrameLength cannot read the prefix, the read ends with nullopt and the bytes stay in
  // buffer_.
  std::optional<size_t> length = FrameLength(buffer_);
  if (!length || !Fill(kFrameLengthBytes + *length))
    return std::nullopt;
  std::string frame = buffer_.substr(0, kFrameLengthBytes + *length);
  buffer_.erase(0, frame.size());
  return frame;
}

std::optional<std::string> DeviceClient::ReadFrame() {
  std::optional<std::string> frame = ReadRawFrame();
  if (!frame)
    return std::nullopt;
  // A frame that cannot be decoded is still removed from the buffer; the caller sees only nullopt,
  // the same as for a closed connection.
  std::optional<std::string> text = DecodeFrame(*frame);
  if (text) {
    Log("< trama (" + std::to_string(frame->size()) + " bytes): " + Printable(*text));
  } else {
    Log("< trama que no se puede descomprimir (" + std::to_string(frame->size()) + " bytes)");
  }
  return text;
}

bool DeviceClient::WaitForClose() {
  // Buffered bytes mean the server sent more, so the connection does not count as closed.
  if (!buffer_.empty())
    return false;
  return ReadMore(timeout_ms_) == Wait::kClosed && buffer_.empty();
}

bool DeviceClient::NothingArrives(int quiet_ms) {
  return buffer_.empty() && ReadMore(quiet_ms) == Wait::kTimeout;
}

// Setting fd_ to -1 lets the destructor call this again without effect, and makes later sends
// return false and reads report kClosed.
void DeviceClient::Close() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

std::optional<std::string> Discover(const std::string& host, uint16_t port,
                                    std::string_view datagram, int timeout_ms, bool broadcast) {
  std::optional<sockaddr_in> address = Resolve(host, port, nullptr);
  if (!address)
    return std::nullopt;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return std::nullopt;
  // SO_BROADCAST must be on for a send to the broadcast address to be allowed.
  int on = broadcast ? 1 : 0;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  std::optional<std::string> answer;
  if (::sendto(fd, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) >= 0) {
    pollfd p{fd, POLLIN, 0};
    // Only the first datagram within the timeout is taken; answers from further servers are
    // dropped with the socket, and an empty datagram yields an empty answer.
    if (::poll(&p, 1, timeout_ms) == 1) {
      char buffer[65536];
      ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n >= 0)
        answer = std::string(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

}  // namespace mg::devicesim

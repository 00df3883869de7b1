#include "common/sql_servers.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/text.h"

namespace mg {
namespace {

constexpr uint8_t kBroadcastRequest = 0x02;  // every instance of every host that hears it
constexpr uint8_t kHostRequest = 0x03;       // every instance of one host
constexpr uint8_t kResponse = 0x05;

// Closes the socket on every path.
class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in Resolve(const std::string& host, uint16_t port) {
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (host.empty()) {
    addr.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return addr;
  }
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) {
    throw SqlServersError("No se encuentra el servidor " + host);
  }
  addr.sin_addr = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
  freeaddrinfo(result);
  return addr;
}

void AddUnique(std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names) {
    if (EqualsIgnoreCase(n, name))
      return;
  }
  names.push_back(name);
}

// One instance record "Key;Value;Key;Value;..." to its name; empty when it names no server.
std::string InstanceName(std::string_view record) {
  std::vector<std::string> parts = Split(record, ";");
  std::string server, instance;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (EqualsIgnoreCase(parts[i], "ServerName"))
      server = Trim(parts[i + 1]);
    if (EqualsIgnoreCase(parts[i], "InstanceName"))
      instance = Trim(parts[i + 1]);
  }
  if (server.empty())
    return "";
  // The default instance is known by the host name alone.
  if (instance.empty() || EqualsIgnoreCase(instance, "MSSQLSERVER"))
    return server;
  return server + "\\" + instance;
}

}  // namespace

std::vector<std::string> ParseBrowserResponse(std::string_view datagram) {
  std::vector<std::string> names;
  if (datagram.size() < 3 || static_cast<uint8_t>(datagram[0]) != kResponse)
    return names;
  size_t size = static_cast<uint8_t>(datagram[1]) | (static_cast<uint8_t>(datagram[2]) << 8);
  std::string_view data = datagram.substr(3, size);
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find(";;", start);
    if (end == std::string_view::npos)
      end = data.size();
    std::string name = InstanceName(data.substr(start, end - start));
    if (!name.empty())
      AddUnique(names, name);
    start = end + 2;
  }
  return names;
}

std::vector<std::string> ServidoresSQL(const SqlBrowserOptions& options) {
  sockaddr_in target = Resolve(options.host, options.port);
  bool broadcast = options.host.empty();
  Socket sock;
  if (sock.fd() < 0)
    throw SqlServersError(std::string("Error de red: ") + std::strerror(errno));
  int on = 1;
  if (broadcast)
    ::setsockopt(sock.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const char request = static_cast<char>(broadcast ? kBroadcastRequest : kHostRequest);
  if (::sendto(sock.fd(), &request, 1, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) !=
      1) {
    throw SqlServersError(std::string("Error al buscar servidores SQL: ") + std::strerror(errno));
  }

  std::vector<std::string> names;
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  std::string buffer(65536, '\0');
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    pollfd pfd = {sock.fd(), POLLIN, 0};
    int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      break;
    sockaddr_in from = {};
    socklen_t from_len = sizeof from;
    ssize_t n = ::recvfrom(sock.fd(), buffer.data(), buffer.size(), 0,
                           reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n <= 0)
      continue;  // an ICMP error or an empty datagram: keep listening
    std::vector<std::string> found = ParseBrowserResponse(std::string_view(buffer.data(), n));
    for (const auto& name : found)
      AddUnique(names, name);
    // A single host answers once, with all its instances.
    if (!broadcast && !found.empty() && from.sin_addr.s_addr == target.sin_addr.s_addr)
      break;
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareIgnoreCase(a, b) < 0; });
  return names;
}

void ServidoresSQL(std::vector<std::string>& lista, const SqlBrowserOptions& options) {
  lista.clear();
  lista = ServidoresSQL(options);
}

}  // namespace mg

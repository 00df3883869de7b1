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
constexpr size_t kMaxServidor = 255;  // a DNS name
constexpr size_t kMaxInstancia = 128;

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

bool Resolve(const std::string& host, uint16_t port, sockaddr_in& addr) {
  addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr)
    return false;
  addr.sin_addr = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
  freeaddrinfo(result);
  return true;
}

// A name a host sent that the window can show and the connection layer can use.
bool NombreAceptable(const std::string& name, size_t max) {
  if (name.size() > max)
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F && c != '\\';
  });
}

uint16_t Puerto(std::string_view text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  unsigned long n = std::stoul(std::string(text));
  return n >= 1 && n <= 65535 ? static_cast<uint16_t>(n) : 0;
}

// One instance record "Key;Value;Key;Value;...": false when it names no acceptable server.
bool LeerInstancia(std::string_view record, InstanciaSQL& out) {
  std::vector<std::string> parts = Split(record, ";");
  InstanciaSQL instancia;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (EqualsIgnoreCase(parts[i], "ServerName"))
      instancia.servidor = Trim(parts[i + 1]);
    else if (EqualsIgnoreCase(parts[i], "InstanceName"))
      instancia.instancia = Trim(parts[i + 1]);
    else if (EqualsIgnoreCase(parts[i], "tcp"))
      instancia.puerto_tcp = Puerto(Trim(parts[i + 1]));
  }
  if (instancia.servidor.empty() || !NombreAceptable(instancia.servidor, kMaxServidor) ||
      !NombreAceptable(instancia.instancia, kMaxInstancia)) {
    return false;
  }
  out = std::move(instancia);
  return true;
}

bool MismaInstancia(const InstanciaSQL& a, const InstanciaSQL& b) {
  return EqualsIgnoreCase(a.Nombre(), b.Nombre());
}

// Adds what `found` brings that `all` lacks, up to kMaxInstancias.
void Agregar(std::vector<InstanciaSQL>& all, const std::vector<InstanciaSQL>& found) {
  for (const InstanciaSQL& i : found) {
    if (all.size() >= kMaxInstancias)
      return;
    bool known = std::any_of(all.begin(), all.end(),
                             [&i](const InstanciaSQL& k) { return MismaInstancia(k, i); });
    if (!known)
      all.push_back(i);
  }
}

}  // namespace

std::string InstanciaSQL::Nombre() const {
  // The default instance is known by the host name alone.
  if (instancia.empty() || EqualsIgnoreCase(instancia, "MSSQLSERVER"))
    return servidor;
  return servidor + "\\" + instancia;
}

std::string BrowserRequest(bool broadcast) {
  return std::string(1, static_cast<char>(broadcast ? kBroadcastRequest : kHostRequest));
}

std::vector<InstanciaSQL> ParseBrowserResponse(std::string_view datagram) {
  std::vector<InstanciaSQL> instancias;
  if (datagram.size() < 3 || static_cast<uint8_t>(datagram[0]) != kResponse)
    return instancias;
  const size_t size = static_cast<uint8_t>(datagram[1]) |
                      (static_cast<size_t>(static_cast<uint8_t>(datagram[2])) << 8);
  const std::string_view data = datagram.substr(3, size);
  // A datagram cut short may end inside a record: only whole records count then.
  const bool truncated = data.size() < size;
  size_t start = 0;
  while (start < data.size() && instancias.size() < kMaxInstancias) {
    size_t end = data.find(";;", start);
    if (end == std::string_view::npos) {
      if (truncated)
        break;
      end = data.size();
    }
    InstanciaSQL instancia;
    if (LeerInstancia(data.substr(start, end - start), instancia))
      Agregar(instancias, {instancia});
    start = end + 2;
  }
  return instancias;
}

std::string HostDeServidor(std::string_view servidor) {
  std::string host = Trim(servidor.substr(0, servidor.find_first_of("\\,")));
  if (host == "." || EqualsIgnoreCase(host, "(local)") || EqualsIgnoreCase(host, "localhost"))
    return "127.0.0.1";
  return host;
}

std::vector<InstanciaSQL> BuscarInstanciasSQL(const SqlBrowserOptions& options) {
  Socket sock;
  if (sock.fd() < 0)
    throw SqlServersError(std::string("Error de red: ") + std::strerror(errno));

  sockaddr_in host = {};
  bool host_asked = false;
  bool sent = false;
  std::string error;
  auto send = [&](const sockaddr_in& to, bool broadcast) {
    const std::string request = BrowserRequest(broadcast);
    if (::sendto(sock.fd(), request.data(), request.size(), 0,
                 reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) == static_cast<ssize_t>(request.size())) {
      sent = true;
      return true;
    }
    error = std::strerror(errno);
    return false;
  };
  if (options.broadcast) {
    int on = 1;
    ::setsockopt(sock.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in all = {};
    all.sin_family = AF_INET;
    all.sin_port = htons(options.port);
    all.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    // A machine without a network to broadcast on may still reach the host typed.
    send(all, true);
  }
  if (!options.host.empty()) {
    if (Resolve(options.host, options.port, host))
      host_asked = send(host, false);
    else
      error = "No se encuentra el servidor " + options.host;
  }
  if (!sent)
    throw SqlServersError("Error al buscar servidores SQL: " + error);

  std::vector<InstanciaSQL> instancias;
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  // The largest datagram UDP carries; a larger answer is cut by the kernel and parsed as cut.
  std::string buffer(65536, '\0');
  for (;;) {
    // Rounded up: a remainder under a millisecond truncated to 0 would end the search early.
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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
    std::vector<InstanciaSQL> found =
        ParseBrowserResponse(std::string_view(buffer.data(), static_cast<size_t>(n)));
    Agregar(instancias, found);
    // Asked alone, a host answers once with all its instances.
    if (!options.broadcast && host_asked && !found.empty() &&
        from.sin_addr.s_addr == host.sin_addr.s_addr) {
      break;
    }
  }
  return instancias;
}

std::vector<std::string> ServidoresSQL(const SqlBrowserOptions& options) {
  std::vector<std::string> names;
  for (const InstanciaSQL& instancia : BuscarInstanciasSQL(options))
    names.push_back(instancia.Nombre());
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareIgnoreCase(a, b) < 0; });
  return names;
}

void ServidoresSQL(std::vector<std::string>& lista, const SqlBrowserOptions& options) {
  lista.clear();
  lista = ServidoresSQL(options);
}

}  // namespace mg

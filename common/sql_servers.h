#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The SQL Server instances of the network, asked through the SQL Server Browser service (UDP
// port 1434): one request datagram, to the whole local network (broadcast) and to a named host,
// then the answers collected for a short time. Everything a host answers is untrusted input.
namespace mg {

// Raised when the SQL Server listing cannot be asked for at all (no socket, no request sent).
class SqlServersError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One instance as a Browser answer describes it.
struct InstanciaSQL {
  std::string servidor;     // ServerName
  std::string instancia;    // InstanceName; empty or "MSSQLSERVER" for the default instance
  uint16_t puerto_tcp = 0;  // the instance's TCP port, 0 when it listens on none
  // "SERVIDOR" for the default instance, "SERVIDOR\INSTANCIA" for a named one.
  std::string Nombre() const;
  bool operator==(const InstanciaSQL&) const = default;
};

// Where and how long the search asks.
struct SqlBrowserOptions {
  bool broadcast = true;  // ask every host of the local network
  // Also ask this host directly (name or IPv4 address, see HostDeServidor); empty for none.
  std::string host;
  uint16_t port = 1434;  // the SQL Server Browser service
  // How long answers are collected. Without broadcast, the host's answer ends the wait early.
  std::chrono::milliseconds timeout{1500};
};

// The request datagram: every instance of every host that hears it (broadcast), or every
// instance of the host it is sent to.
std::string BrowserRequest(bool broadcast);

// The instances of one answer datagram: 0x05, the data length (16 bits, little-endian), then
// "ServerName;H;InstanceName;I;IsClustered;No;Version;...;tcp;1433;;" once per instance. Bytes
// past the stated length are ignored; a datagram shorter than its stated length keeps only the
// instances whose record ends (";;") inside it. A record without a server name, with a name that
// is too long (server 255, instance 128 characters) or holds control characters, a backslash or
// non-ASCII bytes is dropped; a tcp value that is no port in 1..65535 gives port 0. At most
// kMaxInstancias instances. Anything that is no answer gives an empty list. Pure function.
std::vector<InstanciaSQL> ParseBrowserResponse(std::string_view datagram);
inline constexpr size_t kMaxInstancias = 1024;

// The host to ask for a server as the operator types it: the part before "\" (instance) or ","
// (port), trimmed; "." , "(local)" and "localhost" (any case) are this machine, "127.0.0.1".
// Empty when nothing is typed.
std::string HostDeServidor(std::string_view servidor);

// Sends the requests `options` asks for and collects the answers until the timeout: each
// instance once (server and instance compared without regard to case), at most kMaxInstancias,
// in the order they came. Raises SqlServersError when no request could be sent (a host that does
// not resolve, with broadcast off; no socket). Blocks up to the timeout; thread-safe.
std::vector<InstanciaSQL> BuscarInstanciasSQL(const SqlBrowserOptions& options = {});

// The names (InstanciaSQL::Nombre) of the instances that answer, each once, sorted without regard
// to case. Nobody answering gives an empty list. Raises as BuscarInstanciasSQL.
std::vector<std::string> ServidoresSQL(const SqlBrowserOptions& options = {});
// The same into `lista`, which is cleared first.
void ServidoresSQL(std::vector<std::string>& lista, const SqlBrowserOptions& options = {});

}  // namespace mg

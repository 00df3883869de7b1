#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

// Raised when the SQL Server listing cannot be asked for at all (no socket, unknown host).
class SqlServersError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where and how long ServidoresSQL asks.
struct SqlBrowserOptions {
  // Empty: the whole local network (broadcast request). Otherwise one host, by name or IPv4
  // address (request for every instance of that host).
  std::string host;
  uint16_t port = 1434;  // the SQL Server Browser service
  // How long answers are collected. A single host's first answer ends the wait early.
  std::chrono::milliseconds timeout{2000};
};

// The SQL Server instances that answer on the network, through the SQL Server Browser protocol
// (UDP): "HOST" for a default instance, "HOST\INSTANCE" for a named one, each once (without
// regard to case), sorted. Nobody answering gives an empty list. Raises SqlServersError when the
// request cannot be sent. Blocks up to the timeout; thread-safe.
std::vector<std::string> ServidoresSQL(const SqlBrowserOptions& options = {});
// The same into `lista`, which is cleared first.
void ServidoresSQL(std::vector<std::string>& lista, const SqlBrowserOptions& options = {});

// The instance names of one Browser answer datagram (0x05, 16-bit little-endian length, then
// "ServerName;H;InstanceName;I;IsClustered;No;Version;...;tcp;1433;;" once per instance).
// Anything that is not such an answer gives an empty list. Pure function.
std::vector<std::string> ParseBrowserResponse(std::string_view datagram);

}  // namespace mg

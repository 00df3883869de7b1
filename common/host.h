#pragma once

#include <string>
#include <vector>

namespace mg {

// The computer's network name (the host name); empty on failure. Thread-safe.
std::string NombreEquipo();

// The IPv4 addresses of the local host name joined by " | " (or only the first one), each once,
// in the resolver's order. When the name resolves only to loopback addresses (as a Debian host
// name usually does) the addresses of the machine's active network interfaces are given instead,
// so that the text shows where devices can reach the server. Empty when the name does not
// resolve. Thread-safe; may block on the resolver.
std::string DireccionesIP(bool solo_primera);

// The pieces of DireccionesIP before joining: the resolved IPv4 addresses of `host_name`, and the
// non-loopback IPv4 addresses of the interfaces that are up.
std::vector<std::string> ResolveIpv4(const std::string& host_name);
std::vector<std::string> InterfaceIpv4();

}  // namespace mg

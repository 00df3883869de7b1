#pragma once

#include <string>

namespace mg {

// The address devices are told to connect to: the first IPv4 address of the host name that is
// not a loopback address; when the name only resolves to loopback (as the usual Linux host file
// makes it), the first non-loopback IPv4 address of the network interfaces; failing both, the
// first address of the name, or "127.0.0.1". Thread-safe; may take as long as a name look-up.
std::string FirstIpv4Address();

}  // namespace mg

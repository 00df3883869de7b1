/*
 * Finds the machine's host name and the IPv4 addresses to report for it. DireccionesIP resolves
 * the host name and, when every result is a loopback address, uses the addresses of interfaces
 * that are up instead; both lists go through AddOnce, so they keep their order and hold no
 * duplicates.
 */
#include "common/host.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "common/text.h"

namespace mg {
namespace {

std::string ToText(const in_addr& addr) {
  char buf[INET_ADDRSTRLEN] = {};
  // A failed conversion gives empty text, which AddOnce then drops.
  return inet_ntop(AF_INET, &addr, buf, sizeof buf) != nullptr ? buf : "";
}

void AddOnce(std::vector<std::string>& list, const std::string& address) {
  // A linear search keeps the first position of each address.
  if (!address.empty() && std::find(list.begin(), list.end(), address) == list.end()) {
    list.push_back(address);
  }
}

bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0; }

}  // namespace

std::string NombreEquipo() {
  char buf[256] = {};
  // The buffer starts zeroed and one byte is kept back, so the name stays terminated even if it is
  // cut short.
  if (gethostname(buf, sizeof buf - 1) != 0)
    return "";
  return buf;
}

std::vector<std::string> ResolveIpv4(const std::string& host_name) {
  std::vector<std::string> list;
  if (host_name.empty())
    return list;
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  // Asking for one socket type avoids a repeat entry for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host_name.c_str(), nullptr, &hints, &result) != 0)
    return list;
  for (addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET) {
      AddOnce(list, ToText(reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr));
    }
  }
  freeaddrinfo(result);
  return list;
}

std::vector<std::string> InterfaceIpv4() {
  std::vector<std::string> list;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0)
    return list;
  for (ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET)
      continue;
    // Down and loopback interfaces are skipped, so only reachable addresses remain.
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0)
      continue;
    AddOnce(list, ToText(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr));
  }
  freeifaddrs(all);
  return list;
}

std::string DireccionesIP(bool solo_primera) {
  std::vector<std::string> list = ResolveIpv4(NombreEquipo());
  // all_of is true on an empty list, hence the emptiness check first.
  if (!list.empty() && std::all_of(list.begin(), list.end(), IsLoopback)) {
    std::vector<std::string> interfaces = InterfaceIpv4();
    // When no interface qualifies, the loopback list is kept.
    if (!interfaces.empty())
      list = interfaces;
  }
  if (list.empty())
    return "";
  return solo_primera ? list.front() : Join(list, " | ");
}

}  // namespace mg

/*
 * Picks an IPv4 address for the host. It first resolves the host name with getaddrinfo and, when
 * that yields only loopback addresses, scans the network interfaces with getifaddrs. Each lookup
 * frees its list before returning and reports failure as an empty result.
 */
#include "server/host_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <vector>

namespace mg {
namespace {

bool IsLoopback(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

std::string ToText(const in_addr& a) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof(text));
  return text;
}

std::vector<in_addr> HostNameAddresses() {
  std::vector<in_addr> result;
  char name[256] = {};
  // One byte is held back so the zero-filled buffer stays terminated even when gethostname
  // truncates the name.
  if (gethostname(name, sizeof(name) - 1) != 0) return result;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0) return result;
  for (addrinfo* p = list; p; p = p->ai_next) {
    // With ai_family set to AF_INET, every returned address is a sockaddr_in, which makes this
    // cast valid.
    result.push_back(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr);
  }
  freeaddrinfo(list);
  return result;
}

std::string FirstInterfaceAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string found;
  // The loop stops at the first non-loopback IPv4 address; entries with no address or another
  // family are skipped.
  for (ifaddrs* p = list; p && found.empty(); p = p->ifa_next) {
    if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
    const in_addr& a = reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr;
    if (!IsLoopback(a)) found = ToText(a);
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

std::string FirstIpv4Address() {
  std::vector<in_addr> named = HostNameAddresses();
  for (const in_addr& a : named) {
    if (!IsLoopback(a)) return ToText(a);
  }
  std::string from_interfaces = FirstInterfaceAddress();
  if (!from_interfaces.empty()) return from_interfaces;
  return named.empty() ? "127.0.0.1" : ToText(named.front());
}

}  // namespace mg

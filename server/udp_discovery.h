#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace mg {

// Port of the discovery listener.
inline constexpr uint16_t kDiscoveryPort = 29999;

// The answer to one discovery datagram: for a JSON object whose `comando` is "FIND_SERVER", the
// object {"comando":"FIND_SERVER_OK","ip":<ip>,"port":"<tcp_port>"} (all three strings);
// nullopt for anything else, including text that is not JSON. Thread-safe.
std::optional<std::string> DiscoveryAnswer(std::string_view datagram, std::string_view ip,
                                           uint16_t tcp_port);

// The UDP discovery listener: receives datagrams (broadcast included) on all local IPv4
// addresses and answers FIND_SERVER to the sender's address and port; everything else is ignored
// without answer or log. Runs on a thread of its own. Start/Stop from one controlling thread.
class UdpDiscovery {
 public:
  UdpDiscovery();
  ~UdpDiscovery();  // Stop()
  UdpDiscovery(const UdpDiscovery&) = delete;
  UdpDiscovery& operator=(const UdpDiscovery&) = delete;

  // Listens on `port` (0 picks a free one) and answers with `ip` and `tcp_port`. Stops a running
  // listener first. False (with the error text) when the port cannot be opened.
  bool Start(uint16_t port, std::string ip, uint16_t tcp_port, std::string* error);
  void Stop();
  bool Active() const;
  // The bound port; 0 when not active.
  uint16_t Port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::thread thread_;
};

}  // namespace mg

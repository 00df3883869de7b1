#pragma once

#include <cstdint>
#include <string>

#include "server/request.h"
#include "server/tcp_server.h"
#include "server/udp_discovery.h"

namespace mg {

// The two listeners of the server with the request handling behind them: the TCP listener whose
// connections each run a RequestHandler, and the UDP discovery listener. Start, stop and
// DisconnectAll come from one controlling thread (the main thread); requests run on their own
// connection threads.
class ProtocolServer {
 public:
  // `services.company_connection` opens the company database for each request; the broadcast
  // service is wired here to the TCP listener.
  explicit ProtocolServer(RequestServices services);
  ~ProtocolServer();  // Stop()

  // (Re)starts both listeners: TCP on `tcp_port` (its open connections are dropped first), UDP
  // discovery on `udp_port`, answering with this host's address and the TCP port in use. A TCP
  // port that cannot be opened shows the operator the warning "Error al conectar TCP Server" /
  // "Revise Puerto " + port / "Error: " + reason and the server runs on without it; a UDP port
  // that cannot be opened is ignored. Returns the information text (InfoLabelText).
  std::string StartServers(int tcp_port, uint16_t udp_port = kDiscoveryPort);
  // Drops every open device connection.
  void DisconnectAll();
  // Stops both listeners and waits for every connection thread to end.
  void Stop();

  bool TcpActive() const { return tcp_.Active(); }
  bool UdpActive() const { return udp_.Active(); }
  // The TCP port listened on (the bound one when started with 0); 0 when not listening.
  uint16_t TcpPort() const { return tcp_.Port(); }
  uint16_t UdpPort() const { return udp_.Port(); }
  size_t ConnectionCount() const { return tcp_.ConnectionCount(); }

 private:
  void RunSession(TcpServer& server, TcpConnection& connection) const;

  RequestServices services_;
  TcpServer tcp_;
  UdpDiscovery udp_;
};

// The information text of the main window: "IP Local: " + ip + " - Puerto TCP: " + port, or
// "IP Local: " + ip + " - Puerto TCP ERROR. Revise Parámetros" when TCP is not listening;
// then " [Broadcast Server ON]" or " [Broadcast Server OFF]".
std::string InfoLabelText(const std::string& ip, bool tcp_listening, int tcp_port,
                          bool udp_listening);

}  // namespace mg

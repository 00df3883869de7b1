/*
 * Runs the listeners that devices talk to: a TCP server whose connection threads each run a
 * RequestHandler with their own copy of the shared services, and a UDP discovery responder that
 * answers with the host address and the TCP port. StartServers restarts both and builds the main
 * window's information text from their outcome, and Stop ends UDP before TCP.
 */
#include "server/protocol_server.h"

#include "common/host.h"
#include "common/log_sink.h"
#include "server/compression_pool.h"
#include "server/request_handler.h"

namespace mg {

ProtocolServer::ProtocolServer(RequestServices services)
    : services_(std::move(services)), tcp_([this](TcpServer& server, TcpConnection& connection) {
        RunSession(server, connection);
      }) {}

ProtocolServer::~ProtocolServer() { Stop(); }

void ProtocolServer::RunSession(TcpServer& server, TcpConnection& connection) const {
  // Copied per session, so the broadcast function and peer address set here belong to this
  // connection only.
  RequestServices services = services_;
  services.broadcast_line = [&server, &connection](std::string_view text) {
    server.BroadcastLine(text, &connection);
  };
  services.peer_address = connection.peer_ip();
  RequestHandler handler(connection, services);
  handler.Run();
}

std::string ProtocolServer::StartServers(int tcp_port, uint16_t udp_port) {
  // The page compression threads start with the listeners rather than with the first table
  // answer, so that the server's threads at rest are all there from the start.
  SharedCompressionPool();
  std::string error;
  bool tcp_ok = false;
  // An out-of-range port stops the TCP listener instead of starting one, so no earlier listener
  // keeps running on its old port.
  if (tcp_port < 0 || tcp_port > 65535) {
    tcp_.Stop();
    error = "puerto fuera de rango";
  } else {
    tcp_ok = tcp_.Start(static_cast<uint16_t>(tcp_port), &error);
  }
  if (!tcp_ok) {
    ShowMessage(MessageKind::kWarning, "Error al conectar TCP Server\nRevise Puerto " +
                                           std::to_string(tcp_port) + "\nError: " + error);
  }
  // When TCP failed, the requested port is shown in the text, and UDP discovery answers with 0 if
  // that port is outside 0..65535.
  int port = tcp_ok ? tcp_.Port() : tcp_port;
  std::string ip = DireccionesIP(true);
  std::string udp_error;
  uint16_t answered_port = port >= 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
  udp_.Start(udp_port, ip, answered_port, &udp_error);
  return InfoLabelText(ip, tcp_ok, port, udp_.Active());
}

void ProtocolServer::DisconnectAll() { tcp_.DisconnectAll(); }

void ProtocolServer::Stop() {
  udp_.Stop();
  tcp_.Stop();
}

std::string InfoLabelText(const std::string& ip, bool tcp_listening, int tcp_port,
                          bool udp_listening) {
  std::string text = "IP Local: " + ip;
  text += tcp_listening ? " - Puerto TCP: " + std::to_string(tcp_port)
                        : std::string(" - Puerto TCP ERROR. Revise Parámetros");
  text += udp_listening ? " [Broadcast Server ON]" : " [Broadcast Server OFF]";
  return text;
}

}  // namespace mg

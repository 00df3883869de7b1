/*
 * Starts a ProtocolServer's TCP and UDP servers on local ports and checks them from a device's
 * side. A simulated client logs in over TCP, and a discovery datagram over UDP must answer with
 * the TCP port. The second test starts a server on a TCP port another server already holds. It
 * checks that the failure is reported through the message sink and the info text, and that UDP
 * discovery still starts.
 */
#include "server/protocol_server.h"

#include <gtest/gtest.h>

#include "common/log_sink.h"
#include "tools/devicesim/device_client.h"

namespace mg {
namespace {

class CapturingMessages : public MessageSink {
 public:
  // Records each message in arrival order, so kinds[i] and texts[i] describe the same message.
  void ShowMessage(MessageKind kind, const std::string& text) override {
    kinds.push_back(kind);
    texts.push_back(text);
  }
  std::vector<MessageKind> kinds;
  std::vector<std::string> texts;
};

TEST(ProtocolServerTest, ServesRequestsOnTheStartedPorts) {
  ProtocolServer server({});
  // Ports of 0 are passed in, and the test reads the ports in use back through TcpPort and UdpPort
  // rather than assuming them.
  std::string info = server.StartServers(0, 0);
  ASSERT_TRUE(server.TcpActive());
  EXPECT_NE(
      info.find(" - Puerto TCP: " + std::to_string(server.TcpPort()) + " [Broadcast Server ON]"),
      std::string::npos)
      << info;
  std::string error;
  // The last argument is passed as 5000; the test needs a connection before it can log in, so a
  // failed connect stops here with the client's error text.
  auto client = devicesim::DeviceClient::Connect("127.0.0.1", server.TcpPort(), &error, 5000);
  ASSERT_TRUE(client) << error;
  devicesim::Request login;
  login.comando = "LOGIN";
  ASSERT_TRUE(client->Send(login));
  EXPECT_EQ(client->ReadLine(), "LOGIN_OK");
  // Discovery goes to the UDP port with the FIND_SERVER command, and the reply must carry the TCP
  // port as a quoted string member "port".
  auto found = devicesim::Discover("127.0.0.1", server.UdpPort(), R"({"comando":"FIND_SERVER"})");
  ASSERT_TRUE(found);
  EXPECT_NE(found->find("\"port\":\"" + std::to_string(server.TcpPort()) + "\""),
            std::string::npos);

  // Stopping the server must close the client's open connection and turn both servers off.
  server.Stop();
  EXPECT_TRUE(client->WaitForClose());
  EXPECT_FALSE(server.TcpActive());
  EXPECT_FALSE(server.UdpActive());
}

TEST(ProtocolServerTest, TakenTcpPortWarnsAndDiscoveryStillStarts) {
  auto messages = std::make_shared<CapturingMessages>();
  // The sink is process-wide, so it is set before either server starts and cleared before any
  // assertion can end the test early.
  SetMessageSink(messages);
  ProtocolServer first({});
  first.StartServers(0, 0);
  ProtocolServer second({});
  int taken = first.TcpPort();
  // Asking for the port the first server holds makes the TCP start fail while UDP keeps port 0.
  std::string info = second.StartServers(taken, 0);
  SetMessageSink(nullptr);

  EXPECT_FALSE(second.TcpActive());
  EXPECT_TRUE(second.UdpActive());
  EXPECT_NE(info.find(" - Puerto TCP ERROR. Revise Parámetros [Broadcast Server ON]"),
            std::string::npos)
      << info;
  ASSERT_EQ(messages->texts.size(), 1u);
  EXPECT_EQ(messages->kinds[0], MessageKind::kWarning);
  // rfind(prefix, 0) == 0 is a starts-with test: the message must begin with the fixed text and
  // port, followed by whatever error text the system gave.
  EXPECT_EQ(
      messages->texts[0].rfind(
          "Error al conectar TCP Server\nRevise Puerto " + std::to_string(taken) + "\nError: ", 0),
      0u)
      << messages->texts[0];
}

}  // namespace
}  // namespace mg

#include "server/tcp_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/request_io.h"
#include "tools/devicesim/device_client.h"

namespace mg {
namespace {

using devicesim::DeviceClient;

// A session that answers each line as one request: "push" broadcasts "REFRESH" to the others,
// "slow" writes a large answer, "wait N" answers "done" after N milliseconds, "bye" ends the
// connection from the server side, anything else is echoed back.
void EchoSession(TcpServer& server, TcpConnection& connection) {
  RequestIo io(connection);
  std::string line;
  while (io.ReadRequestLine(&line) == RequestIo::LineStatus::kLine) {
    if (!connection.BeginRequest())
      return;
    struct End {
      TcpConnection& connection;
      ~End() { connection.EndRequest(); }
    } end{connection};
    if (line.rfind("wait ", 0) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(line.substr(5))));
      if (!io.SendLine("done"))
        return;
    } else if (line == "push") {
      server.BroadcastLine("REFRESH", &connection);
    } else if (line == "slow") {
      if (!io.SendLine(std::string(4 << 20, 'x')))
        return;
    } else if (line == "bye") {
      return;
    } else if (!io.SendLine("echo " + line)) {
      return;
    }
  }
}

class TcpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Start(0, &error)) << error;
    ASSERT_NE(server_.Port(), 0);
  }

  std::unique_ptr<DeviceClient> Connect() {
    std::string error;
    auto client = DeviceClient::Connect("127.0.0.1", server_.Port(), &error, 5000);
    EXPECT_TRUE(client) << error;
    if (client)
      client->set_timeout_ms(5000);
    return client;
  }

  // Waits (bounded) until the server counts `n` connections.
  bool WaitForConnections(size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (server_.ConnectionCount() == n)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TcpServer server_{EchoSession};
};

TEST_F(TcpServerTest, BroadcastReachesEveryOtherConnectionButNotTheSender) {
  auto sender = Connect();
  auto a = Connect();
  auto b = Connect();
  ASSERT_TRUE(sender && a && b);
  ASSERT_TRUE(WaitForConnections(3));
  ASSERT_TRUE(sender->SendRaw("push\n"));
  EXPECT_EQ(a->ReadLine(), "REFRESH");
  EXPECT_EQ(b->ReadLine(), "REFRESH");
  EXPECT_TRUE(sender->NothingArrives(300));
  // The connections still answer their own requests afterwards.
  ASSERT_TRUE(sender->SendRaw("hola\n"));
  EXPECT_EQ(sender->ReadLine(), "echo hola");
}

TEST_F(TcpServerTest, BroadcastNeverSplitsAnAnswerBeingWritten) {
  auto downloader = Connect();
  auto pusher = Connect();
  ASSERT_TRUE(downloader && pusher);
  ASSERT_TRUE(WaitForConnections(2));
  // The downloader does not read yet, so the server is (normally) still writing its 4 MiB answer
  // when the broadcast comes: the pushed line may come before or after the answer, never inside.
  ASSERT_TRUE(downloader->SendRaw("slow\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(pusher->SendRaw("push\n"));
  std::optional<std::string> first = downloader->ReadLine();
  std::optional<std::string> second = downloader->ReadLine();
  ASSERT_TRUE(first && second);
  const std::string answer(4 << 20, 'x');
  bool whole =
      (*first == answer && *second == "REFRESH") || (*first == "REFRESH" && *second == answer);
  EXPECT_TRUE(whole) << "lines of " << first->size() << " and " << second->size() << " bytes";
}

TEST_F(TcpServerTest, StalledBroadcastDoesNotHoldUpNewConnections) {
  auto stuck = Connect();
  ASSERT_TRUE(stuck);
  ASSERT_TRUE(WaitForConnections(1));
  // The stuck device reads nothing: a push larger than the socket buffers waits on it.
  std::atomic<bool> broadcast_done{false};
  std::thread broadcaster([this, &broadcast_done] {
    server_.BroadcastLine(std::string(32 << 20, 'x'), nullptr);
    broadcast_done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_FALSE(broadcast_done) << "the push did not stall; the test shows nothing";

  auto newcomer = Connect();
  ASSERT_TRUE(newcomer);
  ASSERT_TRUE(newcomer->SendRaw("hola\n"));
  EXPECT_EQ(newcomer->ReadLine(), "echo hola");
  EXPECT_FALSE(broadcast_done) << "the new connection waited for the stalled push";

  stuck.reset();  // the push fails at once and the broadcast ends
  broadcaster.join();
}

TEST_F(TcpServerTest, VanishedOrClosedClientsLeaveTheOthersServed) {
  auto steady = Connect();
  ASSERT_TRUE(steady);
  {
    auto vanishing = Connect();
    ASSERT_TRUE(vanishing);
    ASSERT_TRUE(vanishing->SendRaw("half a li"));
  }  // gone in the middle of a line
  auto closed_by_server = Connect();
  ASSERT_TRUE(closed_by_server);
  ASSERT_TRUE(closed_by_server->SendRaw("bye\n"));
  EXPECT_TRUE(closed_by_server->WaitForClose());
  ASSERT_TRUE(WaitForConnections(1));
  ASSERT_TRUE(steady->SendRaw("sigo\n"));
  EXPECT_EQ(steady->ReadLine(), "echo sigo");
}

TEST_F(TcpServerTest, DisconnectAllAndStopEndEveryConnectionThread) {
  auto a = Connect();
  auto b = Connect();
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(WaitForConnections(2));
  server_.DisconnectAll();
  EXPECT_TRUE(a->WaitForClose());
  EXPECT_TRUE(b->WaitForClose());
  EXPECT_TRUE(WaitForConnections(0));

  auto c = Connect();
  ASSERT_TRUE(c);
  ASSERT_TRUE(WaitForConnections(1));
  server_.Stop();  // returns only when every connection thread has ended
  EXPECT_EQ(server_.ConnectionCount(), 0u);
  EXPECT_FALSE(server_.Active());
  EXPECT_TRUE(c->WaitForClose());
}

// Stopping lets a request being answered finish (within the grace) and drops idle connections
// at once; a request that outlasts the grace loses its connection.
TEST_F(TcpServerTest, StopLetsARequestInProgressFinishWithinTheGrace) {
  const struct {
    const char* name;
    int grace_ms;
    int request_ms;
    bool answered;
  } cases[] = {{"finishes within the grace", 30'000, 600, true},
               {"outlasts the grace", 200, 2'000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(server_.Start(0, &error)) << error;
    server_.set_request_grace_ms(c.grace_ms);
    auto idle = Connect();
    auto busy = Connect();
    ASSERT_TRUE(idle && busy);
    ASSERT_TRUE(WaitForConnections(2));
    ASSERT_TRUE(busy->SendRaw("wait " + std::to_string(c.request_ms) + "\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the request has begun
    std::thread stopper([this] { server_.Stop(); });
    EXPECT_TRUE(idle->WaitForClose());
    if (c.answered) {
      EXPECT_EQ(busy->ReadLine(), "done");
    } else {
      EXPECT_EQ(busy->ReadLine(), std::nullopt);
    }
    EXPECT_TRUE(busy->WaitForClose());
    stopper.join();
    EXPECT_EQ(server_.ConnectionCount(), 0u);
  }
}

TEST_F(TcpServerTest, RestartsOnItsPortAndRefusesAPortInUse) {
  uint16_t port = server_.Port();
  auto a = Connect();
  ASSERT_TRUE(a && WaitForConnections(1));
  std::string error;
  ASSERT_TRUE(server_.Start(port, &error)) << error;  // same port again, old connections dropped
  EXPECT_TRUE(a->WaitForClose());
  EXPECT_EQ(server_.Port(), port);

  TcpServer other(EchoSession);
  EXPECT_FALSE(other.Start(port, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(other.Active());
}

TEST(ConnectionLogLineTest, NamesThePeerBetweenQuotes) {
  std::string in = ConnectionLogLine(true, "10.0.0.7");
  std::string out = ConnectionLogLine(false, "10.0.0.7");
  ASSERT_EQ(in.size(), 8 + std::string(" Conectado desde: \"10.0.0.7\"\n").size());
  EXPECT_EQ(in.substr(8), " Conectado desde: \"10.0.0.7\"\n");
  EXPECT_EQ(out.substr(8), " Desconectado desde: \"10.0.0.7\"\n");
  EXPECT_EQ(in[2], ':');
  EXPECT_EQ(in[5], ':');
}

}  // namespace
}  // namespace mg

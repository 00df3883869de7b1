// Hostile clients against the real server on loopback: floods of idle connections, requests and
// frames cut short and left hanging, clients that vanish in the middle of an answer, oversized
// lines and frames, storms of invalid requests, clients that never read, and garbage discovery
// datagrams. Throughout, a well-behaved device keeps getting its answers, and once the hostile
// clients are gone the server is back to its idle thread count and memory.

#include <poll.h>

#include "tests/e2e/hostile_fixture.h"

namespace mg::e2e {
namespace {

using devicesim::DeviceClient;

TEST_F(HostileE2eTest, KeepsServingThroughFloodsStallsAndGarbageAndReturnsToIdle) {
  ExpectGoodDeviceServed();  // warms the per-request paths before the idle figures are read
  const long idle_threads = Threads();
  const long idle_rss = RssKb();
  ASSERT_GT(idle_threads, 0);
  GoodDeviceLoop good(port_, [this](DeviceClient& c) { return GoodDevice(c); });

  // 500 connections opened and left idle: each holds a thread while it stays open.
  std::vector<std::unique_ptr<DeviceClient>> idle;
  for (int i = 0; i < 500; ++i) {
    idle.push_back(Connect());
    ASSERT_TRUE(idle.back());
  }
  EXPECT_TRUE(Eventually([&] { return Threads() >= idle_threads + 500; })) << Threads();
  ExpectGoodDeviceServed();

  // Requests cut short and left hanging: half a line, a line and half a frame, a frame length
  // without its line end, a 64 MiB declaration with a few bytes behind it.
  std::vector<std::unique_ptr<RawSocket>> stalled;
  const std::string half_frames[] = {
      R"({"comando":"LOGIN","version":"3.1.0 [40])",
      Envelope("REG_APP_P2") + "200\n{\"FingerPrint\"",
      Envelope("ERROR_SYNC") + "64\nabcdefgh",
      Envelope("REG_APP_P2") + "12345",
      Envelope("REG_APP_P2") + "67108864\n" + std::string(4096, 'x'),
  };
  for (int i = 0; i < 100; ++i) {
    stalled.push_back(std::make_unique<RawSocket>(port_));
    stalled.back()->Send(half_frames[i % std::size(half_frames)]);
  }
  ExpectGoodDeviceServed();
  // Bytes that did not arrive are never allocated: 20 declarations of 64 MiB cost nothing.
  if (kMeasureMemory) {
    EXPECT_LT(RssKb() - idle_rss, 200 * 1024) << "kB de más con conexiones colgadas";
  }

  // Clients that vanish in the middle of a request or of a paged answer.
  for (int i = 0; i < 60; ++i) {
    RawSocket gone(port_);
    switch (i % 4) {
      case 0:  // the line and then nothing: the answer meets a closed socket
        gone.Send(Envelope("SQL_JSON", "select * from filas"));
        gone.Reset();
        break;
      case 1:  // half the frame the command waits for
        gone.Send(Envelope("REG_APP_P2") + "300\n{\"a\":");
        gone.Close();
        break;
      case 2:  // half a request line
        gone.Send(R"({"comando":"SQL_JSON","datos":"select)");
        gone.Reset();
        break;
      default: {  // reads the header and the first page, then leaves
        auto client = Connect();
        ASSERT_TRUE(client && client->Send(NewRequest("SQL_JSON", "select * from filas")));
        EXPECT_TRUE(ReadCheckedFrame(*client).has_value());
        EXPECT_TRUE(ReadCheckedFrame(*client).has_value());
        client->Close();
      }
    }
  }
  // A device that asks for 100,000 rows and never reads them.
  RawSocket never_reads(port_);
  never_reads.Send(
      Envelope("SQL_JSON", "select a.id, a.nombre, b.id from filas a, filas b where b.id <= 40"));
  ExpectGoodDeviceServed();

  // Oversized lines and frames close the connection without an answer; a line of exactly the
  // longest length is still served.
  struct Oversized {
    const char* name;
    std::string bytes;
    std::string first_answer;  // what comes before the close ("LOGIN_OK": served, no close)
  };
  std::string longest = R"({"comando":"LOGIN","version":"3.1.0 [40]")";
  longest += std::string(16384 - longest.size() - 1, ' ') + "}";
  const Oversized oversized[] = {
      {"line of 16384 bytes", longest + "\n", "LOGIN_OK"},
      {"line of 16385 bytes", " " + longest + "\n", ""},
      {"line of 1 MiB without end", std::string(1 << 20, 'a'), ""},
      {"frame above the cap", Envelope("REG_APP_P2") + "67108865\n", ""},
      {"frame length of 40 digits", Envelope("REG_APP_P2") + std::string(40, '9') + "\n", ""},
      {"frame length line of 20000 bytes", Envelope("ERROR_SYNC") + std::string(20000, '1'),
       "DATOS_ERROR_SYNC"},
  };
  for (const Oversized& c : oversized) {
    SCOPED_TRACE(c.name);
    auto client = Connect();
    ASSERT_TRUE(client);
    // The server may close the connection before the whole oversized text is written: only its
    // answer (or its silence) is checked, not whether every byte went out.
    bool sent = client->SendRaw(c.bytes);
    if (c.first_answer == "LOGIN_OK") {
      ASSERT_TRUE(sent);
    }
    if (c.first_answer == "LOGIN_OK") {
      EXPECT_EQ(client->ReadLine(), "LOGIN_OK");
      continue;
    }
    if (!c.first_answer.empty()) {
      EXPECT_EQ(ReadCheckedFrame(*client), c.first_answer);
    }
    EXPECT_TRUE(client->WaitForClose());
  }

  // A storm of 1,000 invalid requests from four clients at once. Requests that fail close their
  // connection; an unknown command gets no answer and the connection stays usable.
  const std::string invalid[] = {
      "esto no es json\n",
      "[1,2,3]\n",
      "\n",
      Line(R"({"comando":"LOGIN","version":"3.1"})"),
      Line(R"({"comando":"LOGIN"})"),
      "{\"comando\":\"LOGIN\",\"version\":\"1.0.0 [1]\",\"datos\":\"\xff\xfe\"}\n",
      Line(R"({"comando":"LOGIN","version":"1.0.0 [1]")"),
      Envelope("SQL_JSON", "delete from filas"),
  };
  std::atomic<int> storm_failures{0};
  std::vector<std::thread> storm;
  for (int t = 0; t < 4; ++t) {
    storm.emplace_back([&, t] {
      auto keep = ConnectDevice(port_);
      if (!keep) {
        ++storm_failures;
        return;
      }
      for (int i = 0; i < 250; ++i) {
        if ((i + t) % 5 == 0) {  // unknown command on the connection that stays open
          if (!keep->Send(NewRequest("NO_EXISTE")))
            ++storm_failures;
          continue;
        }
        auto client = ConnectDevice(port_);
        if (!client || !client->SendRaw(invalid[(i + t) % std::size(invalid)]) ||
            !client->WaitForClose()) {
          ++storm_failures;
        }
      }
      if (!keep->Send(NewRequest("LOGIN")) || keep->ReadLine() != "LOGIN_OK")
        ++storm_failures;
    });
  }
  for (std::thread& t : storm)
    t.join();
  EXPECT_EQ(storm_failures.load(), 0);
  ExpectGoodDeviceServed();

  int rounds = 0;
  std::vector<std::string> failures = good.Stop(&rounds);
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_GT(rounds, 10);

  // Every hostile client leaves: the connection threads end and the memory goes back.
  idle.clear();
  stalled.clear();
  never_reads.Close();
  EXPECT_TRUE(Eventually([&] { return Threads() <= idle_threads + 2; }))
      << Threads() << " hilos; en reposo " << idle_threads;
  // Free memory is handed back within a second of the connections' end.
  if (kMeasureMemory) {
    EXPECT_TRUE(Eventually([&] { return RssKb() - idle_rss < 16 * 1024; }))
        << RssKb() - idle_rss << " kB de más al volver al reposo";
  }
  ExpectGoodDeviceServed();
  EXPECT_EQ(CountRows("filas"), 2500);
  std::cout << "[ hostil ] hilos en reposo " << idle_threads << ", al final " << Threads()
            << "; VmRSS en reposo " << idle_rss << " kB, al final " << RssKb() << " kB; " << rounds
            << " rondas del dispositivo correcto\n";
}

// Discovery datagrams come from anyone on the network: garbage, truncated JSON, other JSON
// values and the largest datagram are ignored, and the next FIND_SERVER is answered.
TEST_F(HostileE2eTest, DiscoveryIgnoresGarbageAndKeepsAnswering) {
  ASSERT_NE(udp_port_, 0);
  const std::string garbage[] = {
      "",
      "FIND_SERVER",
      R"({"comando":"FIND_SERVER")",
      R"(["FIND_SERVER"])",
      R"({"comando":["FIND_SERVER"]})",
      R"({"comando":"find_server"})",
      std::string(65000, '{'),
      std::string("\xff\xfe", 2) + std::string(1, '\0') + R"({"comando":"FIND_SERVER"})",
  };
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(udp_port_);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 400; ++i) {
    const std::string& d = garbage[i % std::size(garbage)];
    (void)!::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  // None of them is answered: the socket that sent them receives nothing.
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 500), 0);
  ::close(fd);
  std::optional<std::string> answer =
      devicesim::Discover("127.0.0.1", udp_port_, R"({"comando":"FIND_SERVER"})");
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find("FIND_SERVER_OK"), std::string::npos) << *answer;
  ExpectGoodDeviceServed();
}

// Clients that never read while others broadcast REFRESH: once their buffers are full they must
// not hold up the listener, so a device that connects meanwhile is answered at once.
TEST_F(HostileE2eTest, ClientsThatNeverReadDoNotHoldUpOthers) {
  std::vector<int> deaf;
  for (int i = 0; i < 3; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    deaf.push_back(fd);
  }
  auto sender = Connect();
  ASSERT_TRUE(sender);
  std::string refreshes;
  for (int i = 0; i < 20000; ++i)
    refreshes += Envelope("REFRESH");
  ASSERT_TRUE(sender->SendRaw(refreshes));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The newcomer also receives the broadcast lines; it skips them until its answer comes.
  const auto start = SteadyClock::now();
  auto newcomer = Connect();
  ASSERT_TRUE(newcomer && newcomer->Send(NewRequest("LOGIN")));
  std::optional<std::string> line;
  do {
    line = newcomer->ReadLine();
  } while (line == "REFRESH");
  EXPECT_EQ(line, "LOGIN_OK");
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
  EXPECT_LT(waited.count(), 2000) << "ms para atender a un dispositivo nuevo";
  for (int fd : deaf)
    ::close(fd);
}

}  // namespace
}  // namespace mg::e2e

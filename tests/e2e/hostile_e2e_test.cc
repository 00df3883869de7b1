// Hostile clients against the real server on loopback: floods of idle connections, requests and
// frames cut short and left hanging, clients that vanish in the middle of an answer, oversized
// lines and frames, storms of invalid requests, refused device SQL and quotes in every text a
// device sends. Throughout, a well-behaved device keeps getting its answers, and once the hostile
// clients are gone the server is back to its idle thread count and memory.

#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/db/connection.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tests/e2e/test_home.h"

namespace mg::e2e {
namespace {

using devicesim::DeviceClient;
using Clock = std::chrono::steady_clock;

// Under AddressSanitizer the allocator keeps freed memory in quarantine and adds shadow memory,
// so resident size says nothing about what the server holds: the memory checks are left out.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasureMemory = false;
#else
constexpr bool kMeasureMemory = true;
#endif

// A bare TCP client for what DeviceClient will not do: send and vanish with a reset.
class RawSocket {
 public:
  explicit RawSocket(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
      Close();
  }
  ~RawSocket() { Close(); }
  bool ok() const { return fd_ >= 0; }
  void Send(std::string_view bytes) {
    if (fd_ >= 0)
      (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Ends the connection with a reset instead of an orderly close.
  void Reset() {
    linger hard{1, 0};
    if (fd_ >= 0)
      setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    Close();
  }
  void Close() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::string Line(const std::string& json) { return json + "\n"; }

std::string Envelope(const std::string& comando, const std::string& datos = {}) {
  return devicesim::RequestLine(NewRequest(comando, datos)) + "\n";
}

// Reads "Threads" or "VmRSS" (kB) of a process from /proc; -1 when it cannot.
long ProcStatus(int pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string name;
  long value = -1;
  while (status >> name) {
    if (name == key + ":") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

// The process whose command line names `home` (the server started for this test).
int FindServerPid(const std::string& home) {
  DIR* proc = opendir("/proc");
  int found = -1;
  while (dirent* entry = proc ? readdir(proc) : nullptr) {
    int pid = std::atoi(entry->d_name);
    if (pid <= 0)
      continue;
    std::ifstream cmdline(std::string("/proc/") + entry->d_name + "/cmdline");
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (args.find("mobilegate") != std::string::npos && args.find(home) != std::string::npos) {
      found = pid;
    }
  }
  if (proc)
    closedir(proc);
  return found;
}

class HostileE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.CreateStandard(2500);
    home_.Execute("empresa", {"create table ZRPm_Device (id varchar(255) not null primary key, "
                              "device_name varchar(255), secretkey varchar(255), oldkey "
                              "varchar(255), date datetime, state int, date_sys datetime, "
                              "date_import datetime, date_export datetime)",
                              "create table canario (id int)", "insert into canario values (7)"});
    server_ = std::make_unique<ServerProcess>(
        MobilegatePath(), std::vector<std::string>{"--headless", "--home", home_.dir(), "--port",
                                                   "0", "--udp-port", "0"});
    port_ = server_->WaitForTcpPort().value_or(0);
    ASSERT_NE(port_, 0) << "el servidor no inició";
    udp_port_ = server_->WaitForUdpPort().value_or(0);
    pid_ = FindServerPid(home_.dir());
    ASSERT_GT(pid_, 0);
  }

  std::unique_ptr<DeviceClient> Connect() { return ConnectDevice(port_); }

  // What a well-behaved device does all day: LOGIN, then a small synchronisation query whose
  // rows it checks. Empty text when everything was right, else what went wrong.
  std::string GoodDevice(DeviceClient& client) {
    if (!client.Send(NewRequest("LOGIN")))
      return "LOGIN no enviado";
    if (client.ReadLine() != "LOGIN_OK")
      return "sin LOGIN_OK";
    if (!client.Send(NewRequest("SQL_JSON", "select id, nombre from filas where id <= 3"))) {
      return "SQL_JSON no enviado";
    }
    std::optional<std::string> header = ReadCheckedFrame(client);
    if (!header || header->find(R"("RecordCount":"3")") == std::string::npos) {
      return "cabecera: " + header.value_or("(nada)");
    }
    std::optional<std::string> page = ReadCheckedFrame(client);
    nlohmann::json rows = nlohmann::json::parse(page.value_or(""), nullptr, false);
    if (!rows.is_object() || rows["rows"].size() != 3 || rows["rows"][2]["1"] != "3") {
      return "página: " + page.value_or("(nada)");
    }
    if (ReadCheckedFrame(client) != "SQL_JSON_END")
      return "sin SQL_JSON_END";
    return {};
  }

  void ExpectGoodDeviceServed() {
    auto client = Connect();
    ASSERT_TRUE(client);
    EXPECT_EQ(GoodDevice(*client), "");
  }

  long Threads() const { return ProcStatus(pid_, "Threads"); }
  long RssKb() const { return ProcStatus(pid_, "VmRSS"); }

  // Waits until `done` holds (checked every 50 ms) or 20 s pass.
  static bool Eventually(const std::function<bool()>& done) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (Clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // Rows of a table of the company, read directly from the stand-in database.
  int64_t CountRows(const std::string& table) {
    db::ConnectionParams params;
    params.server = "sqlite:" + home_.dir() + "/data";
    params.database = "empresa";
    auto conn = db::CreateConnection(params);
    conn->Open();
    return conn->Query("select count(*) from " + table)->Value(size_t{0}).ToInt();
  }

  TestHome home_;
  std::unique_ptr<ServerProcess> server_;
  uint16_t port_ = 0;
  uint16_t udp_port_ = 0;
  int pid_ = -1;
};

// A well-behaved device on its own thread, running `round` again and again (ten rounds per
// connection) until stopped.
class GoodDeviceLoop {
 public:
  GoodDeviceLoop(uint16_t port, std::function<std::string(DeviceClient&)> round)
      : thread_([this, port, round] {
          while (!stop_) {
            std::string error;
            auto client = DeviceClient::Connect("127.0.0.1", port, &error, 10000);
            if (!client)
              failures_.push_back("sin conexión: " + error);
            for (int i = 0; client && i < 10 && !stop_; ++i) {
              std::string wrong = round(*client);
              if (!wrong.empty()) {
                failures_.push_back(wrong);
                break;
              }
              ++rounds_;
            }
          }
        }) {}
  // Stops the loop; returns the failures seen and the rounds served.
  std::vector<std::string> Stop(int* rounds) {
    stop_ = true;
    thread_.join();
    *rounds = rounds_;
    return failures_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> rounds_{0};
  std::vector<std::string> failures_;
  std::thread thread_;
};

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
    ASSERT_TRUE(client && client->SendRaw(c.bytes));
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
  if (kMeasureMemory) {
    EXPECT_LT(RssKb() - idle_rss, 16 * 1024) << "kB de más al volver al reposo";
  }
  ExpectGoodDeviceServed();
  EXPECT_EQ(CountRows("filas"), 2500);
  std::cout << "[ hostil ] hilos en reposo " << idle_threads << ", al final " << Threads()
            << "; VmRSS en reposo " << idle_rss << " kB, al final " << RssKb() << " kB; " << rounds
            << " rondas del dispositivo correcto\n";
}

// Device-sent SQL runs only as one read-only query: every other text closes the connection
// without an answer and changes nothing, whichever command carries it; a single query whose
// literals hold semicolons, quotes or comment marks is answered.
TEST_F(HostileE2eTest, DeviceSqlRunsOnlyAsOneReadOnlyQuery) {
  struct Case {
    const char* name;
    const char* sql;
    const char* first_row_id;  // nullptr: refused
  };
  const Case cases[] = {
      {"semicolon in a literal",
       "select id from filas where id = 1 and nombre <> 'x; delete from filas'", "1"},
      {"quote and comment marks in a literal",
       "select id from filas where nombre <> 'it''s -- /* ; drop table filas' and id = 2;", "2"},
      {"two statements", "select id from filas; delete from filas", nullptr},
      {"second statement without semicolon", "select id from filas delete from canario", nullptr},
      {"comment hiding a second statement", "select id from filas /* x */; drop table canario",
       nullptr},
      {"line comment ended early", "select id from filas -- x\n; delete from canario", nullptr},
      {"number glued to a second statement", "select id from filas where id = 1delete from canario",
       nullptr},
      {"decimal glued to a second statement", "select 1.5drop table canario", nullptr},
      {"line comment ended by a carriage return",
       "select id from filas -- x\r; delete from canario", nullptr},
      {"no-break space before a statement",
       "select id from filas\xC2\xA0"
       "delete from canario",
       nullptr},
      {"update", "update filas set nombre = 'x'", nullptr},
      {"select into", "select * into copia from filas", nullptr},
      {"exec", "exec sp_IncrementaValor 'x'", nullptr},
  };
  const char* commands[] = {"SQL_JSON", "SQL_JSON_TEMP", "SQL_QUERY"};
  for (const Case& c : cases) {
    for (const char* comando : commands) {
      SCOPED_TRACE(std::string(c.name) + " / " + comando);
      auto client = Connect();
      ASSERT_TRUE(client);
      const bool cipher = std::string(comando) == "SQL_QUERY";
      ASSERT_TRUE(client->Send(NewRequest(comando, cipher ? "" : c.sql)));
      if (cipher) {
        EXPECT_EQ(ReadCheckedFrame(*client), "GET_SQL_QUERY");
        ASSERT_TRUE(client->SendCipherFrame(c.sql));
      }
      if (c.first_row_id == nullptr) {
        EXPECT_TRUE(client->WaitForClose());
        continue;
      }
      std::optional<std::string> first = ReadCheckedFrame(*client);
      EXPECT_TRUE(first == "SQL_JSON_TEMP_OK" || first == "SQL_QUERY_OK" ||
                  first.value_or("").find("\"RecordCount\":\"1\"") != std::string::npos)
          << first.value_or("(nada)");
      std::string rows;
      while (std::optional<std::string> frame = ReadCheckedFrame(*client)) {
        rows += *frame;
        if (*frame == "SQL_JSON_END" || frame->find("data_row") != std::string::npos ||
            frame->find("{\"1\":") == 0) {
          break;
        }
      }
      const std::string id = c.first_row_id;
      EXPECT_TRUE(rows.find("\"1\":\"" + id + "\"") != std::string::npos ||
                  rows.find("<value>" + id + "</value>") != std::string::npos)
          << rows;
    }
  }
  EXPECT_EQ(CountRows("filas"), 2500);
  EXPECT_EQ(CountRows("canario"), 1);
  ExpectGoodDeviceServed();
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
  const auto start = Clock::now();
  auto newcomer = Connect();
  ASSERT_TRUE(newcomer && newcomer->Send(NewRequest("LOGIN")));
  std::optional<std::string> line;
  do {
    line = newcomer->ReadLine();
  } while (line == "REFRESH");
  EXPECT_EQ(line, "LOGIN_OK");
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_LT(waited.count(), 2000) << "ms para atender a un dispositivo nuevo";
  for (int fd : deaf)
    ::close(fd);
}

}  // namespace
}  // namespace mg::e2e

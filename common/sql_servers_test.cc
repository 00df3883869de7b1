#include "common/sql_servers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace mg {
namespace {

// An answer datagram whose length field says `length` (the data's own size by default).
std::string Answer(const std::string& data, size_t length = std::string::npos) {
  if (length == std::string::npos)
    length = data.size();
  std::string d = "\x05";
  // The length is written low byte first, for example 300 gives 0x2C then 0x01; only values under
  // 65536 fit.
  d += static_cast<char>(length & 0xFF);
  d += static_cast<char>(length >> 8);
  return d + data;
}

// The first record is the default instance, shown by its host name alone. The second ends with an
// "np" pipe value full of backslashes, which is not one of the keys the parser reads.
const std::string kTwoInstances =
    "ServerName;SRV01;InstanceName;MSSQLSERVER;IsClustered;No;Version;15.0.2000.5;tcp;1433;;"
    "ServerName;SRV01;InstanceName;AXSQLEXPRESS;IsClustered;No;Version;12.0.2000.8;tcp;"
    "49170;np;\\\\SRV01\\pipe\\MSSQL$AXSQLEXPRESS\\sql\\query;;";

std::vector<std::string> Names(const std::vector<InstanciaSQL>& instancias) {
  std::vector<std::string> names;
  for (const auto& i : instancias)
    names.push_back(i.Nombre() + ":" + std::to_string(i.puerto_tcp));
  return names;
}

TEST(BrowserResponse, Parsing) {
  // 3000 short records stay within the 16-bit length once cut to 65000 bytes, yet hold more than
  // kMaxInstancias records, so the parse must stop at the limit.
  const std::string many = [] {
    std::string d;
    for (int i = 0; i < 3000; ++i)
      d += "ServerName;H" + std::to_string(i) + ";;";
    return d.substr(0, 65000);
  }();
  // In the truncated case the stated 200 exceeds the data, so the unfinished last record is
  // dropped. In the past-length case 14 is exactly the length of "ServerName;H;;", so X falls
  // outside. An answer that is not truncated may end without ";;".
  struct Case {
    const char* name;
    std::string datagram;
    std::vector<std::string> names;  // Nombre():port
  } cases[] = {
      {"default and named", Answer(kTwoInstances), {"SRV01:1433", "SRV01\\AXSQLEXPRESS:49170"}},
      {"no trailing separator", Answer("ServerName;H;InstanceName;I;tcp;1433"), {"H\\I:1433"}},
      {"repeated, other case",
       Answer("ServerName;H;InstanceName;I;;ServerName;h;InstanceName;i;;"),
       {"H\\I:0"}},
      {"no tcp port", Answer("ServerName;H;InstanceName;I;np;\\\\H\\pipe;;"), {"H\\I:0"}},
      {"tcp port out of range or no number",
       Answer("ServerName;A;tcp;65536;;ServerName;B;tcp;-1;;ServerName;C;tcp;99999999999999;;"
              "ServerName;D;tcp;0;;ServerName;E;tcp;14x;;"),
       {"A:0", "B:0", "C:0", "D:0", "E:0"}},
      {"odd key without value", Answer("ServerName;H;InstanceName;;"), {"H:0"}},
      {"no server name", Answer("InstanceName;I;tcp;1433;;"), {}},
      {"blank server name", Answer("ServerName;   ;;"), {}},
      // Truncated: the stated length is beyond the datagram; the cut record is dropped.
      {"truncated inside a record",
       Answer("ServerName;H;;ServerName;X;InstanceName;IN", 200),
       {"H:0"}},
      {"truncated header", "\x05\x01", {}},
      {"only the type", "\x05", {}},
      // Oversized: bytes past the stated length, names too long for a server or instance.
      {"bytes past the stated length", Answer("ServerName;H;;ServerName;X;;", 14), {"H:0"}},
      {"server name too long", Answer("ServerName;" + std::string(256, 'S') + ";;"), {}},
      {"instance name too long",
       Answer("ServerName;H;InstanceName;" + std::string(129, 'I') + ";;ServerName;K;;"),
       {"K:0"}},
      {"server name at its limit",
       Answer("ServerName;" + std::string(255, 'S') + ";;"),
       {std::string(255, 'S') + ":0"}},
      // Garbage: other types, control bytes, backslashes and non-ASCII in names, no text at all.
      {"wrong type", "\x04" + Answer(kTwoInstances).substr(1), {}},
      {"request echoed", "\x02", {}},
      {"control characters",
       Answer("ServerName;H\nX;;ServerName;" + std::string("H\0Y", 3) + ";;ServerName;OK;;"),
       {"OK:0"}},
      {"backslash in a name", Answer("ServerName;A\\B;;ServerName;C;InstanceName;D\\E;;"), {}},
      {"non-ASCII name", Answer("ServerName;Señor;;"), {}},
      {"random bytes", Answer("\xff\xfe;;;\x01;;;;;;;"), {}},
  };
  for (const auto& c : cases) {
    // The trace names the case that failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Names(ParseBrowserResponse(c.datagram)), c.names);
  }
  // A flood of records in one datagram stays bounded.
  EXPECT_EQ(ParseBrowserResponse(Answer(many, many.size())).size(), kMaxInstancias);
}

TEST(BrowserRequest, Bytes) {
  // 0x02 asks every host that hears it, 0x03 asks one host.
  EXPECT_EQ(BrowserRequest(true), std::string("\x02"));
  EXPECT_EQ(BrowserRequest(false), std::string("\x03"));
}

TEST(HostDeServidor, TypedServerNames) {
  // A name without "\" or "," is returned whole, even one such as "sqlite:data"; an empty name
  // gives an empty host.
  const std::pair<const char*, const char*> cases[] = {
      {"SRV01\\AXSQLEXPRESS", "SRV01"}, {" srv01 ", "srv01"},
      {"10.0.0.5,1433", "10.0.0.5"},    {".\\SQLEXPRESS", "127.0.0.1"},
      {"(LOCAL)", "127.0.0.1"},         {"localhost", "127.0.0.1"},
      {"sqlite:data", "sqlite:data"},   {"", ""},
  };
  for (const auto& [typed, host] : cases)
    EXPECT_EQ(HostDeServidor(typed), host) << typed;
}

// A Browser service on 127.0.0.1 at a port chosen by the system. It answers every request with
// the datagrams given, and remembers the request byte it saw.
class LoopbackBrowser {
 public:
  // The address is bound with port 0, so the system picks a free port, which getsockname then
  // reads back.
  explicit LoopbackBrowser(std::vector<std::string> answers) : answers_(std::move(answers)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts only after port_ is set.
    thread_ = std::thread([this] { Serve(); });
  }
  // Serve checks stop_ after each poll of at most 50 ms, so join returns soon after; the socket is
  // closed only once the thread has ended.
  ~LoopbackBrowser() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  int request() const { return request_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd pfd = {fd_, POLLIN, 0};
      if (::poll(&pfd, 1, 50) <= 0)
        continue;
      // Requests are one byte, so a small buffer is enough; an empty datagram is skipped.
      char buf[16];
      sockaddr_in from = {};
      socklen_t len = sizeof from;
      if (::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) < 1) {
        continue;
      }
      // request_ is atomic because the test thread reads it while Serve runs.
      request_ = static_cast<unsigned char>(buf[0]);
      // Every request gets every answer in turn, so one request brings several datagrams.
      for (const auto& a : answers_) {
        ::sendto(fd_, a.data(), a.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    }
  }
  std::vector<std::string> answers_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> request_{-1};
  std::thread thread_;
};

// "garbage" parses to nothing and does not end the wait. The next answer, from the host asked with
// broadcast off, ends it long before the 10 s timeout. The stale entry is cleared, and the names
// come out sorted.
TEST(ServidoresSQL, ListsTheInstancesOfALoopbackHost) {
  LoopbackBrowser browser({"garbage", Answer(kTwoInstances)});
  std::vector<std::string> list = {"stale"};
  ServidoresSQL(list, {false, "127.0.0.1", browser.port(), std::chrono::seconds(10)});
  EXPECT_EQ(list, (std::vector<std::string>{"SRV01", "SRV01\\AXSQLEXPRESS"}));
  EXPECT_EQ(browser.request(), 0x03);  // the one-host request
}

// Expected: the two answers repeating SRV02\B and SRV01 in other case are dropped, the cut answer
// yields only X, and order of arrival is kept because BuscarInstanciasSQL does not sort.
TEST(ServidoresSQL, BroadcastAndTheHostTypedCollectUntilTheTimeout) {
  // Two answers of the host (one repeats an instance), a cut one and a hostile one: each instance
  // once, with its port, in the order they came.
  LoopbackBrowser browser({Answer("ServerName;SRV02;InstanceName;B;tcp;50001;;"),
                           Answer(kTwoInstances), Answer("ServerName;X;;ServerName;Y;tc", 300),
                           Answer("ServerName;SRV02;InstanceName;b;tcp;50001;;")});
  auto start = std::chrono::steady_clock::now();
  std::vector<InstanciaSQL> found =
      BuscarInstanciasSQL({true, "localhost", browser.port(), std::chrono::milliseconds(400)});
  // With broadcast on, the first answer does not end the wait.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_EQ(Names(found), (std::vector<std::string>{"SRV02\\B:50001", "SRV01:1433",
                                                    "SRV01\\AXSQLEXPRESS:49170", "X:0"}));
}

TEST(ServidoresSQL, SilenceGivesAnEmptyList) {
  // The request is sent but nobody answers, so the wait runs out after 200 ms and gives an empty
  // list without raising.
  LoopbackBrowser mute({});
  EXPECT_TRUE(
      ServidoresSQL({false, "127.0.0.1", mute.port(), std::chrono::milliseconds(200)}).empty());
}

TEST(ServidoresSQL, UnknownHostRaisesWhenNothingElseIsAsked) {
  // The reserved ".invalid" domain never resolves; with broadcast off no request goes out, so the
  // call raises.
  EXPECT_THROW(ServidoresSQL({false, "host.invalid", 1434, std::chrono::milliseconds(100)}),
               SqlServersError);
}

}  // namespace
}  // namespace mg

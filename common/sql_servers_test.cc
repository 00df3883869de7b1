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
  d += static_cast<char>(length & 0xFF);
  d += static_cast<char>(length >> 8);
  return d + data;
}

const std::string kTwoInstances =
    "ServerName;SRV01;InstanceName;MSSQLSERVER;IsClustered;No;Version;15.0.2000.5;tcp;1433;;"
    "ServerName;SRV01;InstanceName;AXSQLEXPRESS;IsClustered;No;Version;12.0.2000.8;tcp;"
    "49170;np;\\\\SRV01\\pipe\\MSSQL$AXSQLEXPRESS\\sql\\query;;";

TEST(BrowserResponse, Parsing) {
  struct Case {
    const char* name;
    std::string datagram;
    std::vector<std::string> names;
  } cases[] = {
      {"default and named", Answer(kTwoInstances), {"SRV01", "SRV01\\AXSQLEXPRESS"}},
      {"no trailing separator", Answer("ServerName;H;InstanceName;I;tcp;1433"), {"H\\I"}},
      {"repeated", Answer("ServerName;H;InstanceName;I;;ServerName;h;InstanceName;i;;"), {"H\\I"}},
      {"no server name", Answer("InstanceName;I;;"), {}},
      {"wrong type", "\x04" + Answer(kTwoInstances).substr(1), {}},
      {"too short", "\x05\x01", {}},
      {"length beyond data", Answer("ServerName;H;;", 255), {"H"}},
      {"length cuts the data", Answer("ServerName;H;;ServerName;X;;", 14), {"H"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseBrowserResponse(c.datagram), c.names);
  }
}

// A Browser service on 127.0.0.1 at a port chosen by the system. It answers every request with
// the datagrams given, and remembers the request byte it saw.
class LoopbackBrowser {
 public:
  explicit LoopbackBrowser(std::vector<std::string> answers) : answers_(std::move(answers)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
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
      char buf[16];
      sockaddr_in from = {};
      socklen_t len = sizeof from;
      if (::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) < 1) {
        continue;
      }
      request_ = static_cast<unsigned char>(buf[0]);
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

TEST(ServidoresSQL, ListsTheInstancesOfALoopbackHost) {
  LoopbackBrowser browser({"garbage", Answer(kTwoInstances)});
  std::vector<std::string> list = {"stale"};
  ServidoresSQL(list, {"127.0.0.1", browser.port(), std::chrono::seconds(10)});
  EXPECT_EQ(list, (std::vector<std::string>{"SRV01", "SRV01\\AXSQLEXPRESS"}));
  EXPECT_EQ(browser.request(), 0x03);  // the one-host request
}

TEST(ServidoresSQL, SilenceGivesAnEmptyList) {
  LoopbackBrowser mute({});
  EXPECT_TRUE(ServidoresSQL({"127.0.0.1", mute.port(), std::chrono::milliseconds(200)}).empty());
}

TEST(ServidoresSQL, UnknownHostRaises) {
  EXPECT_THROW(ServidoresSQL({"host.invalid", 1434, std::chrono::milliseconds(100)}),
               SqlServersError);
}

}  // namespace
}  // namespace mg

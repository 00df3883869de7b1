#pragma once

// Test support for the hostile-client end-to-end tests: a bare TCP client, /proc readings of the
// server process, and a fixture that starts the real server on a small stand-in company with a
// well-behaved device to check between (and during) attacks.

#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/db/connection.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tests/e2e/test_home.h"

namespace mg::e2e {

using SteadyClock = std::chrono::steady_clock;

// Under AddressSanitizer the allocator keeps freed memory in quarantine and adds shadow memory,
// so resident size says nothing about what the server holds: the memory checks are left out.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMeasureMemory = false;
#else
inline constexpr bool kMeasureMemory = true;
#endif

// A bare TCP client for what devicesim::DeviceClient will not do: send and vanish with a reset.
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

inline std::string Line(const std::string& json) { return json + "\n"; }

inline std::string Envelope(const std::string& comando, const std::string& datos = {}) {
  return devicesim::RequestLine(NewRequest(comando, datos)) + "\n";
}

// Reads "Threads" or "VmRSS" (kB) of a process from /proc; -1 when it cannot.
inline long ProcStatus(int pid, const std::string& key) {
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
inline int FindServerPid(const std::string& home) {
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

  std::unique_ptr<devicesim::DeviceClient> Connect() { return ConnectDevice(port_); }

  // What a well-behaved device does all day: LOGIN, then a small synchronisation query whose
  // rows it checks. Empty text when everything was right, else what went wrong.
  std::string GoodDevice(devicesim::DeviceClient& client) {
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
    auto deadline = SteadyClock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (SteadyClock::now() > deadline)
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
  GoodDeviceLoop(uint16_t port, std::function<std::string(devicesim::DeviceClient&)> round)
      : thread_([this, port, round] {
          while (!stop_) {
            std::string error;
            auto client = devicesim::DeviceClient::Connect("127.0.0.1", port, &error, 10000);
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

}  // namespace mg::e2e

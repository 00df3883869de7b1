// Soak (ctest label `soak`, left out of scripts/test; run with `ctest -L soak`): ten devices
// synchronising every path of the demo company for a minute on the real server, while another
// device keeps asking to pair (each request writes the registered devices table). Once the kept
// database handles have been unused for their idle time the server is back to the threads and
// open files it had at rest (database file descriptors that SQLite keeps for reuse aside, which
// are bounded by the handles open at once): nothing leaks per request, per connection or per
// answer, and the reserve of handles does not outlive its idle time.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/ini_file.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tools/devicesim/device_registration.h"
#include "tools/devicesim/sync_command.h"
#include "tools/erpgen/init_demo.h"

namespace mg::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDevices = 10;
constexpr auto kDuration = std::chrono::seconds(60);

// Database handles one request holds at once: the company connection, the query connection and
// the registration's own.
constexpr int kHandlesPerRequest = 3;

// The open descriptors of the server: how many are of a database file, and the targets of all
// the others (sockets, pipes, temporary answer files, -wal and -shm files), sorted.
struct OpenFiles {
  int database = 0;
  std::vector<std::string> others;
};

OpenFiles OpenFilesOf(const ServerProcess& server) {
  OpenFiles files;
  for (const std::string& line : server.OpenFiles()) {
    const std::string target = line.substr(line.find(" -> ") + 4);
    if (target.ends_with(".db"))
      ++files.database;
    else
      files.others.push_back(target);
  }
  std::sort(files.others.begin(), files.others.end());
  return files;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += "  " + line + "\n";
  return text;
}

// Polls `done` every 50 ms for up to 20 s; whether it came true.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

TEST(SoakE2eTest, TenDevicesSynchroniseForAMinuteAndNothingLeaks) {
  char tmpl[] = "/tmp/mg_soak_e2e_XXXXXX";
  const std::string home = mkdtemp(tmpl);
  struct Cleanup {
    std::string dir;
    ~Cleanup() { fs::remove_all(dir); }
  } cleanup{home};
  erpgen::InitDemo(home, 0, true);
  // Kept database handles are closed two seconds after their last use, so that "at rest" comes
  // soon after the load.
  constexpr auto kReserveIdle = std::chrono::seconds(2);
  IniFile ini = IniFile::Load(home + "/config.ini");
  ini.WriteString("sqlserver", "SegundosReserva", std::to_string(kReserveIdle.count()));
  ini.SaveToFile(home + "/config.ini");

  ServerProcess server(MobilegatePath(),
                       {"--headless", "--home", home, "--port", "0", "--udp-port", "0"});
  const uint16_t port = server.WaitForTcpPort().value_or(0);
  ASSERT_NE(port, 0);
  // At rest: the handles the start kept have gone too.
  std::this_thread::sleep_for(kReserveIdle + std::chrono::seconds(2));
  const OpenFiles idle_files = OpenFilesOf(server);
  const int idle_threads = server.ThreadCount();
  ASSERT_GT(idle_files.database, 0);

  const Clock::time_point end = Clock::now() + kDuration;
  std::atomic<int> complete{0}, broken{0}, pairings{0};
  std::vector<std::thread> devices;
  for (int d = 0; d < kDevices; ++d) {
    devices.emplace_back([&, d] {
      // A fresh connection for every round, as devices reconnect between synchronisations.
      while (Clock::now() < end) {
        auto client = ConnectDevice(port);
        if (!client) {
          ++broken;
          continue;
        }
        for (const std::string& path : devicesim::SyncPaths()) {
          devicesim::Request request = NewRequest("SYNC_ENDPOINT", path);
          request.usuario = "0" + std::to_string(1 + d % 5);
          request.device_id = "soak-" + std::to_string(d);
          if (devicesim::DownloadTable(*client, request, {}).complete) {
            ++complete;
          } else {
            ++broken;
            break;
          }
        }
      }
    });
  }
  std::thread writer([&] {
    for (int n = 0; Clock::now() < end; ++n) {
      auto client = ConnectDevice(port);
      devicesim::Request request = NewRequest("REG_APP_P1");
      request.device_id = "soak-nuevo-" + std::to_string(n);
      if (client && devicesim::RequestPairing(*client, request))
        ++pairings;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  for (std::thread& t : devices)
    t.join();
  writer.join();

  EXPECT_EQ(broken, 0);
  EXPECT_GE(complete, kDevices * static_cast<int>(devicesim::SyncPaths().size()));
  EXPECT_GT(pairings, 0);
  const std::vector<std::string> written =
      ReadRows(home, erpgen::kDemoCompanyDatabase,
               "select count(*) from ZRPm_Device where id like 'soak-%'");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NE(written[0], "0");
  // Every descriptor but those of database files goes back to rest: no socket, pipe, temporary
  // answer file or -wal/-shm file outlives its connection, and the kept handles close after
  // their idle time (their sweeper thread ends with them).
  OpenFiles after;
  EXPECT_TRUE(Eventually([&] {
    after = OpenFilesOf(server);
    return after.others == idle_files.others && server.ThreadCount() <= idle_threads;
  })) << "en reposo:\n"
      << Joined(idle_files.others) << "después:\n"
      << Joined(after.others) << "hilos: " << server.ThreadCount() << " (en reposo " << idle_threads
      << ")";
  // SQLite keeps the descriptor of a closed handle's database file while another handle of the
  // process holds a lock on that file (closing it would drop that handle's locks too, and in WAL
  // mode every open handle holds one), and gives it to the next handle that opens the file. So
  // database descriptors stay at the most handles ever open at once: bounded by the devices,
  // never by the thousands of requests served.
  EXPECT_LE(after.database, idle_files.database + kHandlesPerRequest * (kDevices + 1))
      << complete << " respuestas";
  // The server still answers.
  auto client = ConnectDevice(port);
  ASSERT_TRUE(client);
  EXPECT_TRUE(
      devicesim::DownloadTable(*client, NewRequest("SYNC_ENDPOINT", "/vendedores"), {}).complete);
}

}  // namespace
}  // namespace mg::e2e

/*
 * Each test gets a fresh per-process temp folder as home, a clock frozen at one instant and a
 * config with known process, user and debug level; TearDown restores the defaults. The tests check
 * the exact line layout, that lines go to a log subfolder once it exists, that concurrent lines
 * stay whole, that a missing folder is silently ignored, and how DebugActivo masks the level.
 */
#include "common/app_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "common/config.h"
#include "common/home.h"
#include "common/host.h"
#include "common/text.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

class FixedClock : public Clock {
 public:
  // The 123 milliseconds are dropped by the line's "yyyymmdd HH:nn:ss" format, so the expected
  // text reads 08:30:05.
  DateTime Now() const override { return *DateTime::FromParts({2024, 7, 9, 8, 30, 5, 123}); }
};

class AppLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running in parallel from sharing or deleting each
    // other's folder.
    dir_ = fs::temp_directory_path() / ("mg_app_log_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SetHomeFolder(dir_.string());
    SetClockForTesting(&clock_);
    Config c;
    c.IdProceso = 1010;
    c.UsuarioTango = "SUPERVISOR";
    // 20 sets bits 4 and 16, the two bits DebugActivoMasksTheLevel expects to be active.
    c.DebugLevel = 20;
    SetCurrentConfig(c);
  }
  void TearDown() override {
    SetCurrentConfig(Config());
    SetClockForTesting(nullptr);
    SetHomeFolder("");
    fs::remove_all(dir_);
  }
  std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  FixedClock clock_;
  fs::path dir_;
};

// The first call runs before the log subfolder exists and is expected in the home folder; the
// second, after creating it, is expected in home/log.
TEST_F(AppLogTest, LineLayoutAndLogSubfolder) {
  LogAplicacion("select 1");
  fs::create_directory(dir_ / "log");
  LogAplicacion("select 2");
  std::string expected_prefix =
      "Fecha/Hora: 20240709 08:30:05\tAplicación: common_app_log_test"
      "\tIDProceso: 1010\tTerminal: " +
      NombreEquipo() + "\tUsuario: SUPERVISOR\tMensaje: ";
  EXPECT_EQ(Lines(dir_ / "applog.txt"), std::vector<std::string>{expected_prefix + "select 1"});
  EXPECT_EQ(Lines(dir_ / "log" / "applog.txt"),
            std::vector<std::string>{expected_prefix + "select 2"});
}

TEST_F(AppLogTest, ConcurrentLinesStayWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i)
        LogAplicacion(std::string(200, static_cast<char>('a' + t)));
    });
  }
  for (auto& t : threads)
    t.join();
  auto lines = Lines(dir_ / "applog.txt");
  // 4 threads times 100 calls gives 400 lines; a missing or split line changes the count.
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& line : lines) {
    // 9 is the length of "Mensaje: ", so message is the text after the last label.
    std::string message = line.substr(line.rfind("Mensaje: ") + 9);
    // Each thread writes 200 copies of its own letter, so any interleaving shows up as a mixed
    // letter.
    EXPECT_EQ(message, std::string(200, message[0]));
  }
}

TEST_F(AppLogTest, UnwritableFolderIsIgnored) {
  // Neither the folder nor its parent exists, so open fails and the call must return quietly.
  SetHomeFolder((dir_ / "no" / "such").string());
  LogAplicacion("lost");  // must neither raise nor create anything
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST_F(AppLogTest, DebugActivoMasksTheLevel) {
  struct Case {
    int level, mask;
    bool active;
  } cases[] = {
      {20, 4, true},    {20, 16, true},    {20, 8, false},
      {0, 4, false},    {128, 128, false},  // only the low seven bits count
      {255, 132, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + "&" + std::to_string(c.mask));
    UpdateCurrentConfig([&](Config& config) { config.DebugLevel = c.level; });
    EXPECT_EQ(DebugActivo(c.mask), c.active);
  }
}

}  // namespace
}  // namespace mg

/*
 * Checks the order in which the home folder is chosen, the rule for the log subfolder, how the
 * --home option is taken out of the arguments, and the name and version helpers. The fixture
 * clears the environment variable and the override before and after each test, because both are
 * process-wide state shared with the functions under test.
 */
#include "common/home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace mg {
namespace {

namespace fs = std::filesystem;

class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes from sharing one folder.
    dir_ = fs::temp_directory_path() / ("mg_home_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    unsetenv("MOBILEGATE_HOME");
    SetHomeFolder("");
  }
  void TearDown() override {
    unsetenv("MOBILEGATE_HOME");
    SetHomeFolder("");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(HomeTest, OptionBeatsEnvironmentBeatsExecutableFolder) {
  // With no override and no variable, the executable's folder is used.
  EXPECT_EQ(HomeFolder(), fs::path(ExecutablePath()).parent_path().string());
  setenv("MOBILEGATE_HOME", (dir_ / "env").c_str(), 1);
  EXPECT_EQ(HomeFolder(), (dir_ / "env").string());
  // The trailing "/" is stripped, so the override compares equal to "opt".
  SetHomeFolder((dir_ / "opt/").string());
  EXPECT_EQ(HomeFolder(), (dir_ / "opt").string());
  // Clearing the override falls back to the variable that is still set, not to the executable's
  // folder.
  SetHomeFolder("");
  EXPECT_EQ(HomeFolder(), (dir_ / "env").string());
}

TEST_F(HomeTest, LogFolderIsTheLogSubfolderOnlyWhenItExists) {
  SetHomeFolder(dir_.string());
  // No log subfolder exists yet, so the home folder itself is returned.
  EXPECT_EQ(LogFolder(), dir_.string());
  fs::create_directory(dir_ / "log");
  EXPECT_EQ(LogFolder(), (dir_ / "log").string());
}

TEST(HomeOption, TakenOutOfTheArguments) {
  struct Case {
    std::vector<std::string> args, rest;
    std::string home;
  } cases[] = {
      {{"prog", "--home", "/srv/mg", "1000"}, {"prog", "1000"}, "/srv/mg"},
      {{"prog", "1010", "--home=/x"}, {"prog", "1010"}, "/x"},
      {{"prog", "1000"}, {"prog", "1000"}, ""},
      {{"prog", "--home"}, {"prog"}, ""},
      {{"--home"}, {"--home"}, ""},  // index 0 is the program name
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.home);
    EXPECT_EQ(TakeHomeOption(c.args), c.home);
    EXPECT_EQ(c.args, c.rest);
  }
}

TEST(ExecutableNames, NameStopsAtFirstDotAndVersionsAreFormatted) {
  EXPECT_EQ(NameBeforeFirstDot("mobilegate.exe"), "mobilegate");
  EXPECT_EQ(NameBeforeFirstDot("setup.cfg.exe"), "setup");
  EXPECT_EQ(NameBeforeFirstDot("mobilegate"), "mobilegate");
  // The test binary's own name, taken before its first dot.
  EXPECT_EQ(NombreAplicacion(), "common_home_test");
  EXPECT_EQ(FormatVersionCompacta(1, 2, 3), "102003");
  // Fields wider than their padding are kept whole.
  EXPECT_EQ(FormatVersionCompacta(10, 12, 345), "1012345");
  EXPECT_EQ(VersionArchivo(),
            std::to_string(MG_VERSION_MAJOR) + "." + std::to_string(MG_VERSION_MINOR) + "." +
                std::to_string(MG_VERSION_RELEASE) + "." + std::to_string(MG_VERSION_BUILD));
}

}  // namespace
}  // namespace mg

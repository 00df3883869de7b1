// Start and stop of the real headless server: the start-up rules that end it, the port taken from
// the parameter row, and a clean stop on SIGTERM and SIGINT.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <map>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tests/e2e/test_home.h"

namespace mg::e2e {
namespace {

// True when any line holds text as a substring, not only as a whole line.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos)
      return true;
  }
  return false;
}

TEST(StartupE2eTest, StartUpFailuresEndWithTheirTextAndNonZeroExit) {
  const struct {
    const char* name;
    std::map<std::string, std::string> config;
    std::vector<std::string> args;
    const char* text;
  } cases[] = {
      {"process number not a server one", {}, {"999"}, "Número de proceso 999"},
      {"process number in config.ini", {{"IDProceso", "1"}}, {}, "Número de proceso 1"},
      {"company database missing",
       {{"DatabaseTango", "no_existe"}},
       {},
       "Error al iniciar base: no_existe"},
      {"dictionary database missing",
       {{"DiccionarioTango", "no_existe"}},
       {},
       "Error al iniciar base diccionario: no_existe"},
  };
  // Each case gets its own home with the standard tables. The case's config values override the
  // defaults, and its extra arguments follow the fixed ones, so "999" reaches the server as a
  // process number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHome home;
    home.CreateStandard(1);
    home.WriteConfig(c.config);
    std::vector<std::string> args = {"--headless", "--home",     home.dir(), "--port",
                                     "0",          "--udp-port", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ServerProcess server(MobilegatePath(), args);
    std::optional<int> code = server.WaitForExit();
    // Nullopt here means the server did not end by itself within the deadline, or ended by a
    // signal; the assertion then stops the loop at that case.
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0);
    EXPECT_TRUE(Contains(server.StderrLines(), c.text))
        << "stderr: " << server.StderrLines().size();
  }
}

TEST(StartupE2eTest, StopsCleanlyOnSigtermAndSigint) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TestHome home;
    home.CreateStandard(1);
    ServerProcess server(MobilegatePath(),
                         {"--headless", "--home", home.dir(), "--port", "0", "--udp-port", "0"});
    std::optional<uint16_t> port = server.WaitForTcpPort();
    ASSERT_TRUE(port);
    // One connection stays silent and the other logs in, so the stop must close both an idle
    // session and an active one.
    auto idle = ConnectDevice(*port);
    auto busy = ConnectDevice(*port);
    ASSERT_TRUE(idle && busy);
    ASSERT_TRUE(busy->Send(NewRequest("LOGIN")));
    ASSERT_EQ(busy->ReadLine(), "LOGIN_OK");
    // Exit code 0 is required for both SIGTERM and SIGINT; a death by signal or a timeout gives
    // nullopt and fails.
    EXPECT_EQ(server.Stop(signal), 0);
    EXPECT_TRUE(idle->WaitForClose());
    EXPECT_TRUE(busy->WaitForClose());
    EXPECT_TRUE(Contains(server.StdoutLines(), "Servidor detenido"));
  }
}

TEST(StartupE2eTest, PortComesFromTheParameterRow) {
  const struct {
    const char* name;
    std::vector<std::string> statements;
    int port;
  } cases[] = {
      {"no row", {"delete from ZRPm_Param"}, 5000},
      {"stored zero", {"update ZRPm_Param set puerto_tcp = 0"}, 5510},
      {"stored value", {"update ZRPm_Param set puerto_tcp = 5321"}, 5321},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHome home;
    home.CreateStandard(1);
    home.Execute("empresa", c.statements);
    // No --port is given, so the port comes from the ZRPm_Param row: 5000 without a row, 5510 for
    // a stored zero, the stored value otherwise.
    ServerProcess server(MobilegatePath(), {"--headless", "--home", home.dir(), "--udp-port", "0"});
    // Another program may hold the port on this machine: then the warning names it instead.
    std::string port = std::to_string(c.port);
    // The line with "IP Local: " is the one that also carries "Puerto TCP: N [" when the port was
    // taken.
    auto line = server.WaitForLine(
        [](const std::string& l) { return l.find("IP Local: ") != std::string::npos; });
    ASSERT_TRUE(line);
    bool listening = line->find("Puerto TCP: " + port + " [") != std::string::npos;
    // Standard error is read as soon as that line appears.
    bool warned = Contains(server.StderrLines(), "Revise Puerto " + port);
    EXPECT_TRUE(listening || warned) << *line;
    EXPECT_EQ(server.Stop(SIGTERM), 0);
  }
}

TEST(StartupE2eTest, LogsEveryLineWithItsTimeAndRunsWithoutHeadlessFlag) {
  // Without a display the server falls back to headless mode; a developer's desktop session or
  // an offscreen platform in the environment would start the windows instead.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    unsetenv(name);
  TestHome home;
  home.CreateStandard(1);
  home.WriteConfig({{"VerboseMode", "1"}});
  // No --headless flag is passed, so this run checks the headless fallback and the VerboseMode
  // lines together.
  ServerProcess server(MobilegatePath(), {"--home", home.dir(), "--port", "0", "--udp-port", "0"});
  std::optional<uint16_t> port = server.WaitForTcpPort();
  ASSERT_TRUE(port);
  {
    auto client = ConnectDevice(*port);
    ASSERT_TRUE(client && client->Send(NewRequest("LOGIN")));
    ASSERT_EQ(client->ReadLine(), "LOGIN_OK");
  }
  ASSERT_TRUE(server.WaitForLine([](const std::string& l) {
    return l.find("Desconectado desde: \"127.0.0.1\"") != std::string::npos;
  }));
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  std::vector<std::string> lines = server.StdoutLines();
  EXPECT_TRUE(Contains(lines, "se ejecuta en modo --headless"));
  EXPECT_TRUE(Contains(lines, "Comando: LOGIN")) << "verbose lines shown with VerboseMode = 1";
  // The timestamp takes 23 characters, so indices 2, 19 and 23 hold the first slash, the comma
  // before the milliseconds and the TAB.
  for (const std::string& line : lines) {
    // "dd/mm/yyyy HH:nn:ss,zzz" and a TAB in front of every line.
    ASSERT_GE(line.size(), 24u) << line;
    EXPECT_EQ(line[2], '/') << line;
    EXPECT_EQ(line[19], ',') << line;
    EXPECT_EQ(line[23], '\t') << line;
  }
}

}  // namespace
}  // namespace mg::e2e

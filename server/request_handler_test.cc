/*
 * Tests RequestHandler against scripted input streams. Each case feeds request lines and frames,
 * then compares the answers written, the lines pushed to other connections and the log lines. The
 * services carry only broadcast_line, which records pushed lines, so no command here reaches a
 * database. SetUp installs the capturing log sink, and TearDown removes it and turns verbose
 * logging off again.
 */
#include "server/request_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/log_sink.h"
#include "server/test_stream.h"
#include "server/wire/frames.h"
#include "server/wire/tea.h"

namespace mg {
namespace {

using testutil::ScriptedStream;
using testutil::SplitAnswers;
using Strings = std::vector<std::string>;

// Collects every written log line, so tests can compare the exact sequence.
class CapturingSink : public LogSink {
 public:
  Strings lines;

 protected:
  void Write(const std::string& text) override { lines.push_back(text); }
};

// Builds one request line; the default version has four pieces, and its bracketed 40 appears in
// the log as Version Interna.
std::string Line(std::string_view comando, std::string_view version = "3.1.0 [40]") {
  return R"({"comando":")" + std::string(comando) + R"(","usuario":"7","sistema":"app",)" +
         R"("version":")" + std::string(version) + R"(","datos":"x","device_id":"d1"})" + "\n";
}

// Enciphers with a default TTea and frames the result as an inbound frame, the form the error
// report takes after ERROR_SYNC.
std::string CipherFrame(std::string_view text) {
  return BuildInboundFrame(TTea().EncipherText(text));
}

class RequestHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services_.broadcast_line = [this](std::string_view text) { pushed_.emplace_back(text); };
    SetLogSink(sink_);
  }
  void TearDown() override {
    SetLogSink(nullptr);
    SetVerbose(false);
  }

  // Handles requests from `input` until one ends the connection; returns how many were handled
  // without ending it.
  int RunAll(ScriptedStream& stream) {
    RequestHandler handler(stream, services_);
    int handled = 0;
    // Counts only requests that returned true; the one that ends the connection is not counted.
    while (handler.HandleRequest())
      ++handled;
    return handled;
  }

  RequestServices services_;
  Strings pushed_;
  std::shared_ptr<CapturingSink> sink_ = std::make_shared<CapturingSink>();
};

TEST_F(RequestHandlerTest, AnswersEachCommandInTurnOnOneConnection) {
  const struct {
    const char* name;
    std::string input;
    Strings answers;
    Strings pushed;
  } cases[] = {
      {"login is a bare line", Line("LOGIN"), {"line:LOGIN_OK"}, {}},
      {"server test is a frame", Line("PRUEBA_SERVIDOR"), {"frame:PRUEBA_SERVIDOR_OK"}, {}},
      {"refresh goes to the others only", Line("REFRESH"), {}, {"REFRESH"}},
      {"unknown command gets nothing, the next is answered",
       Line("NO_EXISTE") + Line("LOGIN"),
       {"line:LOGIN_OK"},
       {}},
      {"command names are case-sensitive", Line("login"), {}, {}},
      {"error report is read after the announcement",
       Line("ERROR_SYNC") + CipherFrame("fallo") + Line("LOGIN"),
       {"frame:DATOS_ERROR_SYNC", "line:LOGIN_OK"},
       {}},
      {"two requests, fresh each time",
       Line("PRUEBA_SERVIDOR") + Line("PRUEBA_SERVIDOR"),
       {"frame:PRUEBA_SERVIDOR_OK", "frame:PRUEBA_SERVIDOR_OK"},
       {}},
      {"request without device_id",
       R"({"comando":"LOGIN","version":"1.0.0.5"})"
       "\n",
       {"line:LOGIN_OK"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's pushed_ is shared by all cases, so it is cleared before each one.
    pushed_.clear();
    ScriptedStream stream(c.input, 5);
    RunAll(stream);
    // SplitAnswers output is compared against entries prefixed "line:" or "frame:", which tells
    // bare lines from frames.
    EXPECT_EQ(SplitAnswers(stream.written), c.answers);
    EXPECT_EQ(pushed_, c.pushed);
  }
}

TEST_F(RequestHandlerTest, BadInputClosesTheConnectionWithoutAnswer) {
  const struct {
    const char* name;
    std::string input;
    Strings answers;  // sent before the failure
  } cases[] = {
      {"not json", "LOGIN\n", {}},
      {"json but not an object",
       R"(["LOGIN"])"
       "\n",
       {}},
      {"version with three pieces", Line("LOGIN", "3.1.0"), {}},
      {"line over 16384 bytes", std::string(16385, ' ') + Line("LOGIN"), {}},
      {"frame declaring more than the cap",
       Line("ERROR_SYNC") + std::to_string(kMaxInboundFrame + 1) + "\n",
       {"frame:DATOS_ERROR_SYNC"}},
      {"device gone inside a frame",
       Line("ERROR_SYNC") + "100000\nabc",
       {"frame:DATOS_ERROR_SYNC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A valid LOGIN follows each bad input; the lack of any answer to it shows the connection
    // ended at the failure.
    ScriptedStream stream(c.input + Line("LOGIN"), 4096);
    // Zero even for the ERROR_SYNC cases: their announcement was sent, but the request then failed
    // inside its frame.
    EXPECT_EQ(RunAll(stream), 0);
    EXPECT_EQ(SplitAnswers(stream.written), c.answers) << "nothing after the failure";
  }
}

// The first LOGIN is answered, the non-JSON line ends the loop, and the trailing LOGIN is never
// read.
TEST_F(RequestHandlerTest, RunClosesTheStreamWhenTheRequestFails) {
  ScriptedStream stream(Line("LOGIN") + "no es json\n" + Line("LOGIN"));
  RequestHandler handler(stream, services_);
  handler.Run();
  EXPECT_TRUE(stream.closed);
  EXPECT_EQ(SplitAnswers(stream.written), Strings{"line:LOGIN_OK"});
}

TEST_F(RequestHandlerTest, LogsTheEnvelopeAndErrorReportOnlyWhenVerbose) {
  // The expected log below holds "sin conexión", so this Windows-1252 byte reaches the log
  // converted.
  std::string input = Line("ERROR_SYNC") + CipherFrame("sin conexi\xF3n");  // Windows-1252 ó
  {
    ScriptedStream stream(input);
    RunAll(stream);
    // Not verbose: neither the envelope nor the error report is logged.
    EXPECT_TRUE(sink_->lines.empty());
  }
  SetVerbose(true);
  ScriptedStream stream(input);
  RunAll(stream);
  // Nine envelope lines ending with an empty one, then the sent frame and the two lines of the
  // error report.
  EXPECT_EQ(sink_->lines,
            (Strings{"Recibido:", "Vendedor: 7", "Sistema: app", "Version: 3.1.0 [40]",
                     "Version Interna: 40", "Comando: ERROR_SYNC", "Valor: x", "Device: d1", "",
                     "Enviar: DATOS_ERROR_SYNC", "ERROR SINCRONIZACION", "sin conexión"}));
}

}  // namespace
}  // namespace mg

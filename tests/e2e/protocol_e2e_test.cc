// The real server, started headless on loopback against a small stand-in company, driven by the
// device client: answers, frames and pages checked as a device sees them.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/db/connection.h"
#include "common/tables/serialization.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tests/e2e/test_home.h"

namespace mg::e2e {
namespace {

using devicesim::DeviceClient;

// One home and one server process serve every test of the suite; each test opens its own
// connections, and nothing the tests send changes the rows, so the order in which tests run does
// not matter.
class ProtocolE2eTest : public ::testing::Test {
 protected:
  // The home gets 2500 rows in filas, which the tests below rely on as ids 1 to 2500 with prices
  // above zero. Port 0 for TCP and UDP lets the system choose free ports, which are then read back
  // from the server; a port left at 0 marks a failed start.
  static void SetUpTestSuite() {
    home_ = new TestHome;
    home_->CreateStandard(2500);
    server_ = new ServerProcess(
        MobilegatePath(), {"--headless", "--home", home_->dir(), "--port", "0", "--udp-port", "0"});
    tcp_port_ = server_->WaitForTcpPort().value_or(0);
    udp_port_ = server_->WaitForUdpPort().value_or(0);
  }
  // The server is deleted before the home it was started on.
  static void TearDownTestSuite() {
    delete server_;
    delete home_;
  }
  // A failed start is reported in each test rather than in the suite setup, with the server's
  // stderr attached so the cause shows in every failure. Only the TCP port is checked here; the
  // discovery test asserts the UDP port itself.
  void SetUp() override {
    if (tcp_port_ == 0) {
      std::string why;
      for (const std::string& line : server_->StderrLines())
        why += line + "\n";
      FAIL() << "el servidor no inició: " << why;
    }
  }

  // Each call opens a fresh connection; callers test the returned pointer before using it.
  std::unique_ptr<DeviceClient> Connect() { return ConnectDevice(tcp_port_); }

  // Sends SQL_JSON and returns the rows of each page; checks the header and the end mark.
  std::vector<size_t> PagesOf(const std::string& sql, size_t expected_count) {
    auto client = Connect();
    EXPECT_TRUE(client && client->Send(NewRequest("SQL_JSON", sql)));
    std::optional<std::string> header = ReadCheckedFrame(*client);
    EXPECT_TRUE(header);
    // Parsing with exceptions off returns a discarded value instead of throwing on malformed text.
    nlohmann::json h = nlohmann::json::parse(header.value_or("{}"), nullptr, false);
    // Both header members arrive as JSON strings, not numbers, so they are compared as text.
    EXPECT_EQ(h.value("RecordCount", ""), std::to_string(expected_count));
    EXPECT_EQ(h.value("Rows4Page", ""), "1000");
    std::vector<size_t> pages;
    // The count carries on across pages, so a repeated or skipped row on any page is caught.
    // Because of this, PagesOf only suits queries whose column "1" is id ordered from 1.
    int64_t next_id = 1;
    while (std::optional<std::string> frame = ReadCheckedFrame(*client)) {
      if (*frame == "SQL_JSON_END")
        return pages;
      // Each page must begin with this exact text, including the space after the colon, not merely
      // parse as JSON.
      EXPECT_EQ(frame->rfind("{\"rows\": [", 0), 0u) << *frame;
      nlohmann::json page = nlohmann::json::parse(*frame, nullptr, false);
      // A page that does not parse ends the read early, so the failures stay few and readable.
      EXPECT_TRUE(page.is_object()) << frame->substr(0, 200);
      if (!page.is_object())
        return pages;
      for (const auto& row : page["rows"])
        EXPECT_EQ(row["1"], std::to_string(next_id++));
      pages.push_back(page["rows"].size());
    }
    ADD_FAILURE() << "sin SQL_JSON_END";
    return pages;
  }

  static TestHome* home_;
  static ServerProcess* server_;
  static uint16_t tcp_port_;
  static uint16_t udp_port_;
};

TestHome* ProtocolE2eTest::home_ = nullptr;
ServerProcess* ProtocolE2eTest::server_ = nullptr;
uint16_t ProtocolE2eTest::tcp_port_ = 0;
uint16_t ProtocolE2eTest::udp_port_ = 0;

TEST_F(ProtocolE2eTest, LoginIsABareLineAndPingAFrame) {
  auto client = Connect();
  ASSERT_TRUE(client && client->Send(NewRequest("LOGIN")));
  EXPECT_EQ(client->ReadLine(), "LOGIN_OK");  // ended by CR LF
  EXPECT_TRUE(client->NothingArrives(200));
  ASSERT_TRUE(client->Send(NewRequest("PRUEBA_SERVIDOR")));
  EXPECT_EQ(ReadCheckedFrame(*client), "PRUEBA_SERVIDOR_OK");
}

TEST_F(ProtocolE2eTest, RefreshReachesEveryOtherConnectionButNotTheSender) {
  auto sender = Connect();
  auto a = Connect();
  auto b = Connect();
  ASSERT_TRUE(sender && a && b);
  // Each connection is known to the server once it has answered.
  for (auto* c : {sender.get(), a.get(), b.get()}) {
    ASSERT_TRUE(c->Send(NewRequest("LOGIN")));
    ASSERT_EQ(c->ReadLine(), "LOGIN_OK");
  }
  ASSERT_TRUE(sender->Send(NewRequest("REFRESH")));
  EXPECT_EQ(a->ReadLine(), "REFRESH");
  EXPECT_EQ(b->ReadLine(), "REFRESH");
  EXPECT_TRUE(sender->NothingArrives(300));
}

TEST_F(ProtocolE2eTest, UnknownCommandGetsNothingAndTheConnectionStillAnswers) {
  auto client = Connect();
  ASSERT_TRUE(client && client->Send(NewRequest("NO_EXISTE")));
  EXPECT_TRUE(client->NothingArrives(300));
  ASSERT_TRUE(client->Send(NewRequest("LOGIN")));
  EXPECT_EQ(client->ReadLine(), "LOGIN_OK");
}

// The cases cover no rows (a single empty page), exactly one full page (a trailing empty page) and
// a short last page.
TEST_F(ProtocolE2eTest, SqlJsonAnswersInPagesOfAThousandRows) {
  const struct {
    const char* sql;
    size_t rows;
    std::vector<size_t> pages;
  } cases[] = {
      {"select id from filas where id > 2500", 0, {0}},
      {"select id, nombre from filas where id <= 1000 order by id", 1000, {1000, 0}},
      {"select * from filas order by id", 2500, {1000, 1000, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(PagesOf(c.sql, c.rows), c.pages);
  }
}

// The header is skipped here. The empty page is compared as raw text, so its spacing is part of
// the protocol.
TEST_F(ProtocolE2eTest, EmptyPageIsExactlyRowsWithEmptyBrackets) {
  auto client = Connect();
  ASSERT_TRUE(client && client->Send(NewRequest("SQL_JSON", "select id from filas where id = 0")));
  ASSERT_TRUE(ReadCheckedFrame(*client));
  EXPECT_EQ(ReadCheckedFrame(*client), "{\"rows\": []}");
  EXPECT_EQ(ReadCheckedFrame(*client), "SQL_JSON_END");
}

// Here the server first acknowledges, then sends a header with Rows4Page "0", then all rows in one
// frame, each a JSON object ended by CR. Quotes are escaped as \" and slashes as \/.
TEST_F(ProtocolE2eTest, SqlJsonTempSendsEveryRowFollowedByCr) {
  auto client = Connect();
  ASSERT_TRUE(client &&
              client->Send(NewRequest("SQL_JSON_TEMP",
                                      "select id, nombre from filas where id <= 2 order by id")));
  EXPECT_EQ(ReadCheckedFrame(*client), "SQL_JSON_TEMP_OK");
  std::optional<std::string> header = ReadCheckedFrame(*client);
  ASSERT_TRUE(header);
  EXPECT_EQ(nlohmann::json::parse(*header).value("Rows4Page", ""), "0");
  EXPECT_EQ(ReadCheckedFrame(*client),
            "{\"1\":\"1\",\"2\":\"Fila \\\"1\\\" a\\/b ñandú\"}\r"
            "{\"1\":\"2\",\"2\":\"Fila \\\"2\\\" a\\/b ñandú\"}\r");
  // A query with no rows is answered with SQL_JSON_TEMP_CERO alone, in place of the
  // acknowledgement.
  ASSERT_TRUE(client->Send(NewRequest("SQL_JSON_TEMP", "select id from filas where id = 0")));
  EXPECT_EQ(ReadCheckedFrame(*client), "SQL_JSON_TEMP_CERO");
}

// SQL_QUERY takes two steps. The server asks for the statement with GET_SQL_QUERY, and the
// statement then travels as a cipher frame; the answer is SQL_QUERY_OK followed by the table as
// XML.
TEST_F(ProtocolE2eTest, SqlQueryXmlTableReadsBackToTheRows) {
  const std::string sql = "select id, nombre, precio, activo from filas where id <= 3 order by id";
  auto client = Connect();
  ASSERT_TRUE(client && client->Send(NewRequest("SQL_QUERY")));
  EXPECT_EQ(ReadCheckedFrame(*client), "GET_SQL_QUERY");
  ASSERT_TRUE(client->SendCipherFrame(sql));
  EXPECT_EQ(ReadCheckedFrame(*client), "SQL_QUERY_OK");
  std::optional<std::string> xml = ReadCheckedFrame(*client);
  ASSERT_TRUE(xml);
  std::optional<DataSet> table = XmlToDataSet(*xml);
  ASSERT_TRUE(table);

  // The same SQLite database the server reads is opened directly, so the XML must read back to the
  // same values, field by field.
  db::ConnectionParams params;
  params.server = "sqlite:" + home_->dir() + "/data";
  params.database = "empresa";
  auto direct = db::CreateConnection(params);
  direct->Open();
  std::unique_ptr<DataSet> rows = direct->Query(sql);
  ASSERT_EQ(table->RecordCount(), rows->RecordCount());
  for (table->First(), rows->First(); !rows->Eof(); table->Next(), rows->Next()) {
    EXPECT_EQ(table->Value("id").ToInt(), rows->Value("id").ToInt());
    EXPECT_EQ(table->Value("nombre").ToText(), rows->Value("nombre").ToText());
    EXPECT_EQ(table->Value("precio").ToDecimal(), rows->Value("precio").ToDecimal());
    EXPECT_EQ(table->Value("activo").ToBool(), rows->Value("activo").ToBool());
  }

  // A statement that yields no rows is answered with SQL_QUERY_ERROR rather than an empty table.
  ASSERT_TRUE(client->Send(NewRequest("SQL_QUERY")));
  EXPECT_EQ(ReadCheckedFrame(*client), "GET_SQL_QUERY");
  ASSERT_TRUE(client->SendCipherFrame("select id from filas where id = 0"));
  EXPECT_EQ(ReadCheckedFrame(*client), "SQL_QUERY_ERROR");
}

// The port travels as a string. Member order is checked on the raw text, because a parsed object
// does not keep the order of its members.
TEST_F(ProtocolE2eTest, DiscoveryAnswersFindServerOnly) {
  ASSERT_NE(udp_port_, 0);
  std::optional<std::string> answer =
      devicesim::Discover("127.0.0.1", udp_port_, R"({"comando":"FIND_SERVER"})");
  ASSERT_TRUE(answer);
  nlohmann::json json = nlohmann::json::parse(*answer, nullptr, false);
  ASSERT_TRUE(json.is_object()) << *answer;
  EXPECT_EQ(json["comando"], "FIND_SERVER_OK");
  EXPECT_TRUE(json["ip"].is_string() && !json["ip"].get<std::string>().empty());
  EXPECT_EQ(json["port"], std::to_string(tcp_port_));
  EXPECT_EQ(answer->find("\"comando\""), 1u) << "members in order comando, ip, port";
  EXPECT_LT(answer->find("\"ip\""), answer->find("\"port\""));
  // A plain-text request, a JSON request with another command and one with a null command each get
  // no reply within the 300 ms timeout.
  for (const char* other : {R"({"comando":"LOGIN"})", "FIND_SERVER", R"({"comando":null})"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(devicesim::Discover("127.0.0.1", udp_port_, other, 300));
  }
}

// Every statement that writes is refused by closing the connection. Afterwards, all 2500 rows are
// still present with prices above zero, so neither the delete, the drop, the select into nor the
// update took effect.
TEST_F(ProtocolE2eTest, RefusedStatementsCloseTheConnectionAndChangeNothing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SQL_JSON", "delete from filas"},
      {"SQL_JSON_TEMP", "select 1; drop table filas"},
      {"SQL_XML_TEMP", "select * into copia from filas"},
      {"SQL_JSON", "update filas set precio = 0 where id = 1"},
  };
  for (const auto& [comando, sql] : cases) {
    SCOPED_TRACE(sql);
    auto client = Connect();
    ASSERT_TRUE(client && client->Send(NewRequest(comando, sql)));
    EXPECT_TRUE(client->WaitForClose());
  }
  EXPECT_EQ(PagesOf("select * from filas where precio > 0 order by id", 2500),
            (std::vector<size_t>{1000, 1000, 500}));
}

// The connection opened before the bad ones must still answer, so a bad request ends only the
// connection that sent it. The last bad line is 16385 characters before its newline.
TEST_F(ProtocolE2eTest, BadRequestsCloseOnlyTheirOwnConnection) {
  auto steady = Connect();
  ASSERT_TRUE(steady);
  const std::vector<std::string> bad = {"no es json\n", "[1,2]\n",
                                        R"({"comando":"LOGIN","version":"1.2.3"})"
                                        "\n",
                                        std::string(16385, 'x') + "\n"};
  for (const std::string& line : bad) {
    SCOPED_TRACE(line.substr(0, 40));
    auto client = Connect();
    ASSERT_TRUE(client && client->SendRaw(line));
    EXPECT_TRUE(client->WaitForClose());
  }
  ASSERT_TRUE(steady->Send(NewRequest("LOGIN")));
  EXPECT_EQ(steady->ReadLine(), "LOGIN_OK");
}

// The thread count is taken before any client connects and serves as the baseline that each client
// thread must fall back to.
TEST_F(ProtocolE2eTest, VanishedClientsDoNotDisturbOthersAndLeaveNoThread) {
  int idle_threads = server_->ThreadCount();
  for (int i = 0; i < 5; ++i) {
    auto leaving = Connect();
    ASSERT_TRUE(leaving && leaving->Send(NewRequest("SQL_JSON", "select * from filas")));
    // The client is dropped after the header and before any page is read.
    ASSERT_TRUE(ReadCheckedFrame(*leaving));  // the header; gone before the pages
    auto half_frame = Connect();
    ASSERT_TRUE(half_frame && half_frame->Send(NewRequest("SQL_QUERY")));
    // Only the start of the statement frame is sent before the client goes away.
    ASSERT_TRUE(half_frame->SendRaw("500\nselect"));  // gone inside the statement frame
  }
  EXPECT_EQ(PagesOf("select id from filas order by id", 2500),
            (std::vector<size_t>{1000, 1000, 500}));
  // Every connection thread of the clients above ends.
  int threads = 0;
  // The count is polled for up to 200 × 25 ms, that is 5 s, giving the server time to notice the
  // closed sockets.
  for (int i = 0; i < 200 && (threads = server_->ThreadCount()) > idle_threads; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_LE(threads, idle_threads);
}

// Each devicesim subcommand must exit 0. Login prints exactly LOGIN_OK and a newline, and
// sql-query prints the name with its quotes and slash unescaped.
TEST_F(ProtocolE2eTest, DevicesimCommandLineTalksToTheServer) {
  std::string out;
  std::string port = std::to_string(tcp_port_);
  EXPECT_EQ(RunProgram(DevicesimPath(), {"--port", port, "login"}, &out), 0);
  EXPECT_EQ(out, "LOGIN_OK\n");
  EXPECT_EQ(RunProgram(DevicesimPath(), {"--port", port, "ping"}, &out), 0);
  EXPECT_EQ(RunProgram(DevicesimPath(), {"--port", port, "sql-json", "select id from filas"}, &out),
            0);
  EXPECT_NE(out.find("SQL_JSON_END"), std::string::npos);
  EXPECT_EQ(
      RunProgram(DevicesimPath(),
                 {"--port", port, "sql-query", "select nombre from filas where id = 7"}, &out),
      0);
  EXPECT_NE(out.find("Fila \"7\" a/b ñandú"), std::string::npos) << out;
  EXPECT_EQ(RunProgram(DevicesimPath(), {"--port", port, "refresh"}, &out), 0);
  EXPECT_EQ(RunProgram(DevicesimPath(),
                       {"--host", "127.0.0.1", "--udp-port", std::to_string(udp_port_), "discover"},
                       &out),
            0);
  EXPECT_NE(out.find("FIND_SERVER_OK"), std::string::npos);
}

}  // namespace
}  // namespace mg::e2e

/*
 * Tests the SQL commands end to end. Each case scripts the request lines and cipher frames a
 * device would send, runs them through a RequestHandler on a ScriptedStream, and compares the
 * answers that SplitAnswers recovers. The fixture builds an SQLite company database in a fresh
 * temporary folder and points the company connection and the home folder there. It also captures
 * the log, so refusals by the guard can be told apart from database errors. The last test calls
 * OpenQuery directly on several query connections to show that writes fail at the database itself.
 */
#include "server/sql_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "common/encoding.h"
#include "common/home.h"
#include "common/log_sink.h"
#include "common/tables/serialization.h"
#include "server/request_handler.h"
#include "server/startup.h"
#include "server/test_stream.h"
#include "server/wire/frames.h"
#include "server/wire/tea.h"

namespace mg {
namespace {

using testutil::ScriptedStream;
using testutil::SplitAnswers;
using Strings = std::vector<std::string>;

class CapturingSink : public LogSink {
 public:
  Strings lines;

 protected:
  void Write(const std::string& text) override { lines.push_back(text); }
};

// Builds one request line for `comando`, with `datos` as a JSON string; only double quotes are
// escaped, so a backslash in `datos` goes into the JSON as it stands.
std::string Line(std::string_view comando, std::string_view datos = "") {
  std::string line = R"({"comando":")" + std::string(comando) +
                     R"(","version":"3.1.0 [40]","device_id":"d1","datos":)";
  std::string quoted;
  for (char c : datos)
    quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  return line + "\"" + quoted + "\"}\n";
}

// The frame as a device sends it: the text enciphered with the payload cipher, then framed behind
// its decimal length line.
std::string CipherFrame(std::string_view text) {
  return BuildInboundFrame(TTea().EncipherText(text));
}

// A company database with table `articulos` (3 rows, one name with a non-ASCII character).
class SqlCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_sql_commands_XXXXXX";
    // mkdtemp fills in the XXXXXX of tmpl and returns it, so dir_ holds the unique folder name.
    dir_ = mkdtemp(tmpl);
    db::ConnectionParams params;
    params.server = "sqlite:" + dir_;
    params.database = "empresa";
    params.create_if_missing = true;
    auto setup = db::CreateConnection(params);
    setup->Open();
    setup->Execute(
        "create table articulos (cod varchar(15), nombre varchar(30), precio decimal(18,4))");
    setup->Execute(
        "insert into articulos values ('A1', 'Caño', 12.5), ('A2', 'Codo', 3), ('A3', 'Llave', "
        "0.25)");
    // Every request opens the company database in dir_;
    // UnreachableDatabaseFailsOnlyCommandsThatNeedIt replaces this factory with one naming a
    // database that does not exist.
    services_.company_connection = [this] { return Company("empresa"); };
    SetLogSink(sink_);
    SetHomeFolder(dir_);  // errores.log goes here
  }
  std::unique_ptr<TZRConn> Company(const std::string& database) {
    auto conn = std::make_unique<TZRConn>();
    conn->Servidor = "sqlite:" + dir_;
    conn->BaseDatos = database;
    return conn;
  }

  void TearDown() override {
    SetLogSink(nullptr);
    SetHomeFolder("");
    std::filesystem::remove_all(dir_);
  }

  // Feeds the input to one RequestHandler until it reports that the connection should close or the
  // stream runs dry; `stayed_open` tells which of the two ended the loop.
  Strings Run(const std::string& input, bool* stayed_open = nullptr) {
    ScriptedStream stream(input);
    RequestHandler handler(stream, services_);
    bool open = true;
    while (open && !stream.closed) {
      open = handler.HandleRequest();
      if (!open)
        break;
    }
    if (stayed_open)
      *stayed_open = open;
    return SplitAnswers(stream.written);
  }

  std::string dir_;
  RequestServices services_;
  std::shared_ptr<CapturingSink> sink_ = std::make_shared<CapturingSink>();
};

TEST_F(SqlCommandsTest, SqlQueryAnswersTheXmlTableOrSqlQueryError) {
  // The first statement is sent in CP-1252, as a device sends it; RunSqlQuery converts it back to
  // UTF-8, so 'Caño' matches the stored name.
  Strings answers = Run(Line("SQL_QUERY") +
                        CipherFrame(Utf8ToCp1252("select * from articulos where nombre = 'Caño'")) +
                        Line("SQL_QUERY") + CipherFrame("select * from articulos where 1 = 0"));
  // Two requests give five frames: GET_SQL_QUERY, SQL_QUERY_OK and the XML table for the first,
  // then GET_SQL_QUERY and SQL_QUERY_ERROR for the second, whose statement returns no row.
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[0], "frame:GET_SQL_QUERY");
  EXPECT_EQ(answers[1], "frame:SQL_QUERY_OK");
  // substr(6) drops the "frame:" prefix that SplitAnswers puts in front of each frame.
  std::optional<DataSet> table = XmlToDataSet(answers[2].substr(6));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->RecordCount(), 1u);
  EXPECT_EQ(table->Value("nombre").ToText(), "Caño");
  EXPECT_EQ(table->Value("precio").ToFloat(), 12.5);
  EXPECT_EQ(answers[3], "frame:GET_SQL_QUERY");
  EXPECT_EQ(answers[4], "frame:SQL_QUERY_ERROR");
}

TEST_F(SqlCommandsTest, TempAnswersCarryEveryRowInOneFrame) {
  Strings answers = Run(Line("SQL_JSON_TEMP", "select cod from articulos order by cod") +
                        Line("SQL_JSON_TEMP", "select cod from articulos where 1 = 0") +
                        Line("SQL_XML_TEMP", "select cod from articulos") +
                        Line("SQL_XML_TEMP", "select cod from articulos where 1 = 0"));
  // Eight frames in all: each request with rows gives three (the OK word, the header and the
  // rows), and each empty one gives only its CERO word.
  ASSERT_EQ(answers.size(), 8u);
  EXPECT_EQ(answers[0], "frame:SQL_JSON_TEMP_OK");
  EXPECT_EQ(answers[1].substr(0, 40), R"(frame:{"RecordCount":"3","Rows4Page":"0")");
  // Each row is one JSON object followed by CR, all in a single frame, with the columns keyed by
  // position.
  EXPECT_EQ(answers[2], "frame:{\"1\":\"A1\"}\r{\"1\":\"A2\"}\r{\"1\":\"A3\"}\r");
  EXPECT_EQ(answers[3], "frame:SQL_JSON_TEMP_CERO");
  EXPECT_EQ(answers[4], "frame:SSQL_XML_TEMP_OK");
  EXPECT_EQ(answers[5].substr(0, 40), R"(frame:{"RecordCount":"3","Rows4Page":"0")");
  EXPECT_NE(answers[6].find("<z:row cod='A3'/>"), std::string::npos) << answers[6];
  EXPECT_EQ(answers[7], "frame:SSQL_XML_TEMP_CERO");
}

TEST_F(SqlCommandsTest, RefusedOrFailingStatementsCloseTheConnectionAfterWhatWasSent) {
  const struct {
    const char* name;
    std::string input;
    Strings answers;
    bool logged_refusal;
  } cases[] = {
      {"write through SQL_JSON", Line("SQL_JSON", "delete from articulos"), {}, true},
      {"second statement through SQL_JSON_TEMP",
       Line("SQL_JSON_TEMP", "select 1; drop table articulos"),
       {},
       true},
      {"select into through SQL_XML_TEMP",
       Line("SQL_XML_TEMP", "select * into copia from articulos"),
       {},
       true},
      {"write through SQL_QUERY",
       Line("SQL_QUERY") + CipherFrame("update articulos set precio = 0"),
       {"frame:GET_SQL_QUERY"},
       true},
      {"unknown table", Line("SQL_JSON", "select * from no_existe"), {}, false},
      {"syntax error after the announcement",
       Line("SQL_QUERY") + CipherFrame("select from where"),
       {"frame:GET_SQL_QUERY"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sink_->lines.clear();
    bool open = true;
    // The LOGIN after the failing command is never answered, because the connection closes after
    // whatever was sent before the failure.
    EXPECT_EQ(Run(c.input + Line("LOGIN"), &open), c.answers);
    EXPECT_FALSE(open);
    // Only refusals by the guard leave "Sentencia SQL rechazada" as the last log line; database
    // errors such as an unknown table or bad syntax do not.
    bool refusal =
        !sink_->lines.empty() && sink_->lines.back().rfind("Sentencia SQL rechazada", 0) == 0;
    EXPECT_EQ(refusal, c.logged_refusal);
  }
  // Nothing was changed.
  EXPECT_EQ(Run(Line("SQL_JSON_TEMP", "select count(*) from articulos"))[2],
            "frame:{\"1\":\"3\"}\r");
}

TEST_F(SqlCommandsTest, UnreachableDatabaseFailsOnlyCommandsThatNeedIt) {
  services_.company_connection = [this] { return Company("no_existe"); };
  bool open = true;
  // LOGIN and PRUEBA_SERVIDOR are answered without touching the database; SQL_JSON fails while
  // opening it and closes the connection before sending any answer.
  EXPECT_EQ(Run(Line("LOGIN") + Line("PRUEBA_SERVIDOR") + Line("SQL_JSON", "select 1"), &open),
            (Strings{"line:LOGIN_OK", "frame:PRUEBA_SERVIDOR_OK"}));
  EXPECT_FALSE(open);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/errores.log"))
      << "the failed connection is recorded";
}

// Should a write ever get past the guard, the connection that runs the statements devices send
// or choose cannot write: the database refuses it and nothing changes, while the same connection
// still answers queries. On the stand-in that connection is query-only; on ODBC it stands for a
// login with read rights only, here the SQLite ODBC driver with the file opened read-only.
TEST_F(SqlCommandsTest, WritesThatGetPastTheGuardFailAtTheDatabase) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<TZRConn>(bool device_text)> factory;
  } backends[] = {
      {"stand-in, company login", nullptr},
      {"stand-in, query connection",
       [this](bool device_text) {
         Config config;
         config.DatabaseTango = "empresa";
         return NewQueryConnection(config, "sqlite:" + dir_, device_text);
       }},
      {"ODBC, read-only login",
       [this](bool) {
         auto conn = std::make_unique<TZRConn>();
         // mode=ro in the SQLite file URI opens the database read-only, so the driver itself
         // refuses writes.
         conn->Servidor = "odbc:Driver=SQLite3;Database=file:" + dir_ + "/empresa.db?mode=ro";
         return conn;
       }},
  };
  const char* writes[] = {
      "update articulos set precio = 0",
      "delete from articulos",
      "insert into articulos (cod) values ('X')",
      "drop table articulos",
      "create table otra (a int)",
  };
  for (const auto& backend : backends) {
    SCOPED_TRACE(backend.name);
    services_.query_connection = backend.factory;
    for (const char* write : writes) {
      SCOPED_TRACE(write);
      ScriptedStream stream("");
      RequestIo io(stream);
      Request request(Envelope{}, io, services_);
      // Each write must raise db::DbError, and the same request must still answer a query
      // afterwards: 3 rows, with prices summing to 12.5 + 3 + 0.25 = 15.75.
      EXPECT_THROW(OpenQuery(request, write), db::DbError);
      auto rows = OpenQuery(request, "select count(*), sum(precio) from articulos");
      EXPECT_EQ(rows->Value(size_t{0}).ToInt(), 3);
      EXPECT_EQ(rows->Value(size_t{1}).ToFloat(), 15.75);
    }
  }
  // A fresh company connection checks that the create table write left no table named otra behind.
  auto company = Company("empresa");
  ASSERT_TRUE(company->Conectar(true));
  EXPECT_FALSE(company->ExisteTabla("empresa", "otra"));
}

}  // namespace
}  // namespace mg

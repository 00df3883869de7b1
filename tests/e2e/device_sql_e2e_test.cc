// Device-sent SQL against the real server: only one read-only query runs, whichever command
// carries it; everything else closes the connection and changes nothing.

#include "tests/e2e/hostile_fixture.h"

namespace mg::e2e {
namespace {

// The single row of the canary table, read directly from the stand-in database: -1 when the
// table holds anything else or is gone.
int64_t CanaryValue(const std::string& dir) {
  db::ConnectionParams params;
  params.server = "sqlite:" + dir + "/data";
  params.database = "empresa";
  auto conn = db::CreateConnection(params);
  conn->Open();
  try {
    auto rows = conn->Query("select count(*), min(id) from canario");
    return rows->Value(size_t{0}).ToInt() == 1 ? rows->Value(size_t{1}).ToInt() : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

// Device-sent SQL runs only as one read-only query: every other text closes the connection
// without an answer and changes nothing, whichever command carries it; a single query whose
// literals hold semicolons, quotes or comment marks is answered.
TEST_F(HostileE2eTest, DeviceSqlRunsOnlyAsOneReadOnlyQuery) {
  // A device that stays connected throughout: refusing another device's text never closes it.
  auto bystander = Connect();
  ASSERT_TRUE(bystander);
  ASSERT_EQ(GoodDevice(*bystander), "");
  struct Case {
    const char* name;
    std::string sql;
    const char* first_row_id;  // nullptr: refused
  };
  using namespace std::string_literals;
  const Case cases[] = {
      // Texts another reader on the way (ODBC driver, engine) would read as a write.
      {"lone CR in a comment hiding a delete",
       "select id from filas --\r'\ndelete from canario select 1 --'", nullptr},
      {"lone CR in a comment hiding an update",
       "select id from filas --\r'\nupdate canario set id = 8 select 1 --'", nullptr},
      {"lone CR in a comment hiding a drop",
       "select id from filas --\r'\ndrop table canario select 1 --'", nullptr},
      {"vertical tab in a comment", "select id from filas --\v'\ndelete from canario --'", nullptr},
      {"line separator in a comment",
       "select id from filas --\xE2\x80\xA8'\ndelete from canario --'", nullptr},
      {"NUL in a comment", "select id from filas --\0'\ndelete from canario --'"s, nullptr},
      {"empty ODBC escape joining a delete", "select id from filas de{}lete from canario", nullptr},
      {"ODBC escape joining into", "select * in{}to copia from filas", nullptr},
      {"ODBC call escape", "select id from filas {call sp_IncrementaValor('x')}", nullptr},
      {"long ODBC vendor escape",
       "select id from filas --(*vendor(x),product(y) *)-- delete from canario", nullptr},
      {"next value for a sequence", "select next value for dbo.secuencia", nullptr},
      {"trace file by UNC path",
       "select * from sys.fn_trace_gettable('\\\\127.0.0.1\\x.trc', default)", nullptr},
      {"soft hyphen joining a delete",
       "select id from filas\xC2\xAD"
       "delete from canario",
       nullptr},
      {"overlong semicolon", "select id from filas \xC0\xBB delete from canario", nullptr},
      {"braces in a literal", "select id from filas where nombre <> '{call x} }{' and id = 1", "1"},
      {"comment ended by CR LF", "select id from filas -- comentario\r\nwhere id = 2", "2"},
      {"semicolon in a literal",
       "select id from filas where id = 1 and nombre <> 'x; delete from filas'", "1"},
      {"quote and comment marks in a literal",
       "select id from filas where nombre <> 'it''s -- /* ; drop table filas' and id = 2;", "2"},
      {"two statements", "select id from filas; delete from filas", nullptr},
      {"second statement without semicolon", "select id from filas delete from canario", nullptr},
      {"comment hiding a second statement", "select id from filas /* x */; drop table canario",
       nullptr},
      {"line comment ended early", "select id from filas -- x\n; delete from canario", nullptr},
      {"number glued to a second statement", "select id from filas where id = 1delete from canario",
       nullptr},
      {"decimal glued to a second statement", "select 1.5drop table canario", nullptr},
      {"line comment ended by a carriage return",
       "select id from filas -- x\r; delete from canario", nullptr},
      {"no-break space before a statement",
       "select id from filas\xC2\xA0"
       "delete from canario",
       nullptr},
      {"comment opener sharing its star with a closer",
       "select id from filas /* /*/ ' */ */ ; delete from canario --'", nullptr},
      {"update", "update filas set nombre = 'x'", nullptr},
      {"select into", "select * into copia from filas", nullptr},
      {"exec", "exec sp_IncrementaValor 'x'", nullptr},
  };
  const char* commands[] = {"SQL_JSON", "SQL_JSON_TEMP", "SQL_QUERY"};
  for (const Case& c : cases) {
    for (const char* comando : commands) {
      SCOPED_TRACE(std::string(c.name) + " / " + comando);
      auto client = Connect();
      ASSERT_TRUE(client);
      const bool cipher = std::string(comando) == "SQL_QUERY";
      ASSERT_TRUE(client->Send(NewRequest(comando, cipher ? "" : c.sql)));
      if (cipher) {
        EXPECT_EQ(ReadCheckedFrame(*client), "GET_SQL_QUERY");
        ASSERT_TRUE(client->SendCipherFrame(c.sql));
      }
      if (c.first_row_id == nullptr) {
        EXPECT_TRUE(client->WaitForClose());
        EXPECT_EQ(CountRows("filas"), 2500);
        EXPECT_EQ(CanaryValue(home_.dir()), 7);
        continue;
      }
      std::optional<std::string> first = ReadCheckedFrame(*client);
      EXPECT_TRUE(first == "SQL_JSON_TEMP_OK" || first == "SQL_QUERY_OK" ||
                  first.value_or("").find("\"RecordCount\":\"1\"") != std::string::npos)
          << first.value_or("(nada)");
      std::string rows;
      while (std::optional<std::string> frame = ReadCheckedFrame(*client)) {
        rows += *frame;
        if (*frame == "SQL_JSON_END" || frame->find("data_row") != std::string::npos ||
            frame->find("{\"1\":") == 0) {
          break;
        }
      }
      const std::string id = c.first_row_id;
      EXPECT_TRUE(rows.find("\"1\":\"" + id + "\"") != std::string::npos ||
                  rows.find("<value>" + id + "</value>") != std::string::npos)
          << rows;
    }
  }
  EXPECT_EQ(CountRows("filas"), 2500);
  EXPECT_EQ(CountRows("canario"), 1);
  ExpectGoodDeviceServed();
  EXPECT_EQ(GoodDevice(*bystander), "");
}

// The server keeps open database handles between requests: a # table, were a device ever to get
// one created, must go with the request. Every way of asking for one is refused, and requests of
// other devices at the same moment (more of them than handles kept, so every kept handle serves
// one) find no temporary table and no # table by name.
TEST_F(HostileE2eTest, NoRequestSeesATemporaryTableOfAnother) {
  const std::pair<const char*, std::string> attempts[] = {
      {"SQL_JSON_TEMP", "select * into #robo from filas"},
      {"SQL_JSON_TEMP", "select id into #robo from filas where id < 3"},
      {"SQL_JSON", "create table #robo (id int)"},
      {"SQL_JSON_TEMP", "select id from filas where id = 1; create table #robo (id int)"},
  };
  for (const auto& [comando, sql] : attempts) {
    SCOPED_TRACE(sql);
    auto client = Connect();
    ASSERT_TRUE(client && client->Send(NewRequest(comando, sql)));
    EXPECT_TRUE(client->WaitForClose());
  }
  constexpr int kOthers = 12;
  std::vector<std::string> seen(kOthers);
  std::vector<std::thread> others;
  for (int i = 0; i < kOthers; ++i) {
    others.emplace_back([&, i] {
      auto client = Connect();
      if (!client ||
          !client->Send(NewRequest("SQL_JSON_TEMP", "select name from sqlite_temp_master"))) {
        seen[i] = "sin conexión";
        return;
      }
      seen[i] = ReadCheckedFrame(*client).value_or("(nada)");
    });
  }
  for (std::thread& t : others)
    t.join();
  for (const std::string& answer : seen)
    EXPECT_EQ(answer, "SQL_JSON_TEMP_CERO");
  auto reader = Connect();
  ASSERT_TRUE(reader && reader->Send(NewRequest("SQL_JSON_TEMP", "select * from #robo")));
  EXPECT_TRUE(reader->WaitForClose());  // no such table: the statement fails
  ExpectGoodDeviceServed();
}

}  // namespace
}  // namespace mg::e2e

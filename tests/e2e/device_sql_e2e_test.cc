// Device-sent SQL against the real server: only one read-only query runs, whichever command
// carries it; everything else closes the connection and changes nothing.

#include "tests/e2e/hostile_fixture.h"

namespace mg::e2e {
namespace {

// Device-sent SQL runs only as one read-only query: every other text closes the connection
// without an answer and changes nothing, whichever command carries it; a single query whose
// literals hold semicolons, quotes or comment marks is answered.
TEST_F(HostileE2eTest, DeviceSqlRunsOnlyAsOneReadOnlyQuery) {
  struct Case {
    const char* name;
    const char* sql;
    const char* first_row_id;  // nullptr: refused
  };
  const Case cases[] = {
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
}

}  // namespace
}  // namespace mg::e2e

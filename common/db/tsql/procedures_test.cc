// The stand-in id procedures: installed per database, never handing out a value twice, even to
// concurrent connections, and keeping a value consumed when the caller rolls back.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "common/db/tsql/test_support.h"

namespace mg::tsql {
namespace {

using testing::Database;
using testing::Rows;
using testing::TempFolder;

// The script gives known maxima, GVA14 at 5 and SBA04 at 40, and declares both procedures. The
// expected ids show that exec returns the next id and not the body's SELECT 0.
constexpr const char* kInstall = R"sql(
create table GVA14 (ID_GVA14 int not null, cod_client varchar(6) primary key)
create table SBA04 (N_INTERNO int not null)
insert into GVA14 values (5, 'A'), (3, 'B')
insert into SBA04 values (40)
GO
CREATE PROCEDURE dbo.P_ProviderId_Serializable @tabla varchar(100), @cantidad int AS
BEGIN
  SET NOCOUNT ON
  SELECT 0
END
GO
CREATE PROCEDURE sp_ZRGetIncrementalValue_Serializable AS RETURN 0
)sql";

// Returns the first value of the result as an integer; at(0) throws if the exec yields nothing.
int64_t Id(Database& db, const std::string& exec) { return std::stoll(db.Query(exec).at(0)); }

TEST(ProceduresTest, AppearOnlyWhereInstalled) {
  TempFolder folder;
  // Both databases share the folder, but the procedures are installed only in the first, so the
  // second must not see them.
  Database with(folder.path(), "empresa");
  Database without(folder.path(), "empresa2");
  with.Query(kInstall);
  const char* probe =
      "SELECT count(*) as TT FROM sysobjects WHERE name='P_ProviderId_Serializable' ";
  EXPECT_EQ(with.Query(probe), Rows{"1"});
  EXPECT_EQ(with.Query("SELECT count(*) FROM sysobjects WHERE name = "
                       "'p_GetIncrementalValue_Serializable' and xtype = 'P'"),
            Rows{"0"});
  EXPECT_EQ(without.Query(probe), Rows{"0"});
  EXPECT_EQ(without.Error("exec P_ProviderId_Serializable 'GVA14', 1"),
            "Could not find stored procedure 'P_ProviderId_Serializable'.");
  // Running the script a second time fails because the objects already exist.
  EXPECT_NE(with.Error(kInstall).find("already"), std::string::npos);

  with.Query("DROP PROCEDURE P_ProviderId_Serializable");
  EXPECT_EQ(with.Query(probe), Rows{"0"});
  EXPECT_NE(with.Error("DROP PROCEDURE P_ProviderId_Serializable"), "");
  // With IF EXISTS, dropping a procedure that is gone raises no error.
  EXPECT_EQ(with.Error("DROP PROCEDURE IF EXISTS P_ProviderId_Serializable"), "");
}

TEST(ProceduresTest, HandsOutTheNextFreeIdAndNeverReusesOne) {
  TempFolder folder;
  Database db(folder.path(), "empresa");
  db.Query(kInstall);
  const std::string next = "exec P_ProviderId_Serializable 'GVA14', 1";
  // 5 is MAX(ID_GVA14), the column name formed from the table name.
  EXPECT_EQ(Id(db, next), 6);  // MAX(ID_GVA14) + 1
  EXPECT_EQ(Id(db, next), 7);  // the counter moved on although no row holds 6
  db.Query("insert into GVA14 values (50, 'C')");
  // max(last 7, MAX 50) + 1 = 51: the highest id stored in the table lifts the counter.
  EXPECT_EQ(Id(db, next), 51);  // rows written with other ids are skipped

  // Consumed even when the caller's transaction rolls back.
  sqlite3_exec(db.db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  // The id is reserved inside the caller's open transaction; the rollback that follows must not
  // give 52 back.
  EXPECT_EQ(Id(db, next), 52);
  sqlite3_exec(db.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  EXPECT_EQ(Id(db, next), 53);

  // A new connection, as after a restart, continues from the counter file.
  Database again(folder.path(), "empresa");
  // A new connection reads the counter file, where 53 was the last value stored, so it continues
  // at 54.
  EXPECT_EQ(Id(again, next), 54);

  // This procedure names the column explicitly, starting from MAX(N_INTERNO) = 40; the lower-case
  // call on the next line hits the same counter.
  EXPECT_EQ(Id(db, "exec sp_ZRGetIncrementalValue_Serializable 'SBA04', 'N_INTERNO', 1"), 41);
  EXPECT_EQ(Id(db, "exec sp_ZRGetIncrementalValue_Serializable 'sba04', 'n_interno', 1"), 42);
}

TEST(ProceduresTest, RejectsBadCalls) {
  TempFolder folder;
  Database db(folder.path(), "empresa");
  db.Query(kInstall);
  struct Case {
    const char* exec;
    const char* message;
  };
  const Case cases[] = {
      {"exec P_ProviderId_Serializable 'NO_EXISTE', 1", "Invalid object name 'NO_EXISTE'."},
      {"exec P_ProviderId_Serializable 'SBA04', 1", "Invalid column name 'ID_SBA04'."},
      {"exec P_ProviderId_Serializable 'GVA14'", "too many or too few arguments"},
      {"exec P_ProviderId_Serializable 'GVA14', 'x'", "Conversion failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exec);
    EXPECT_NE(db.Error(c.exec).find(c.message), std::string::npos) << db.Error(c.exec);
  }
}

// Two connections posting at once: every posting reserves an id and writes its row in its own
// transaction; no id is ever given to both.
TEST(ProceduresTest, ConcurrentConnectionsNeverShareAnId) {
  TempFolder folder;
  {
    Database setup(folder.path(), "empresa");
    setup.Query(kInstall);
    // WAL is set on the main database before the worker threads open their own connections to it.
    sqlite3_exec(setup.db(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  }
  constexpr int kPerThread = 40;
  std::vector<std::vector<int64_t>> got(2);
  std::vector<std::string> errors(2);
  auto work = [&](int t) {
    try {
      Database db(folder.path(), "empresa");
      for (int i = 0; i < kPerThread; ++i) {
        // As in a real posting, each reservation happens inside the caller's open write
        // transaction.
        sqlite3_exec(db.db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        int64_t id = Id(db, "exec P_ProviderId_Serializable 'GVA14', 1");
        db.Query("insert into GVA14 values (" + std::to_string(id) + ", 'T" +
                 std::to_string(t * 100 + i) + "')");
        // Every other posting fails after taking its id.
        sqlite3_exec(db.db(), i % 2 ? "ROLLBACK" : "COMMIT", nullptr, nullptr, nullptr);
        got[t].push_back(id);
      }
    } catch (const std::exception& e) {
      errors[t] = e.what();
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  std::set<int64_t> all;
  for (const auto& v : got)
    all.insert(v.begin(), v.end());
  // 2 × 40 = 80 distinct values: no id went to both threads, rolled-back postings included.
  EXPECT_EQ(all.size(), 2u * kPerThread);
}

TEST(ProceduresTest, InMemoryDatabasesCountInMemory) {
  sqlite3* raw = nullptr;
  sqlite3_open(":memory:", &raw);
  {
    // The database is in memory, so the reservations exercise counters kept in memory.
    Session session(raw, "", "");
    for (const char* sql :
         {"create table T (ID_T int)", "CREATE PROCEDURE P_ProviderId_Serializable AS SELECT 1"}) {
      sqlite3_stmt* s = session.Prepare(sql);
      // The DDL statements are expected to run within Prepare and return no statement to step.
      EXPECT_EQ(s, nullptr);
    }
    for (int expected : {1, 2}) {
      sqlite3_stmt* s = session.Prepare("exec P_ProviderId_Serializable 'T', 1");
      ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
      // T is empty, so the counter starts from 0 and hands out 1, then 2.
      EXPECT_EQ(sqlite3_column_int(s, 0), expected);
      sqlite3_finalize(s);
    }
  }
  sqlite3_close(raw);
}

}  // namespace
}  // namespace mg::tsql

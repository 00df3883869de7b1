#include "common/db/sqlite_pool.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/db/connection.h"
#include "common/db/sqlite_connection.h"
#include "common/db/tsql/session.h"

namespace mg::db {
namespace {

namespace fs = std::filesystem;

// Connections of one database file share a reserve of open handles; each handle comes back
// only clean, and only while its file is still the one it opened.
class SqlitePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_pool_test_XXXXXX";
    dir_ = mkdtemp(tmpl);
    SetConnectionPool(2, 60);
    auto c = Open();
    c->Execute("create table t (id int identity(1,1) primary key, n varchar(10))");
    c->Execute("insert into t (n) values ('uno')");
  }
  void TearDown() override {
    SetConnectionPool(0, 0);
    fs::remove_all(dir_);
  }
  std::unique_ptr<Connection> Open(const std::string& db = "empresa") {
    ConnectionParams p;
    p.server = "sqlite:" + dir_;
    p.database = db;
    p.create_if_missing = true;
    auto c = CreateConnection(p);
    c->Open();
    return c;
  }
  static size_t Idle() { return SqlitePool::Instance().IdleCount(); }

  std::string dir_;
};

TEST_F(SqlitePoolTest, HandlesAreReusedAndComeBackClean) {
  EXPECT_EQ(Idle(), 1u);  // the fixture's connection gave its handle back
  {
    auto a = Open();
    EXPECT_EQ(Idle(), 0u);  // taken, not opened anew
    a->Execute("create table #tmp (x int); insert into #tmp values (1)");
    a->Execute("insert into t (n) values ('dos')");
    EXPECT_EQ(a->ReadScalar("select SCOPE_IDENTITY()"), Variant(int64_t{2}));
  }
  EXPECT_EQ(Idle(), 1u);
  auto b = Open();  // the same handle
  EXPECT_EQ(Idle(), 0u);
  EXPECT_THROW(b->Query("select * from #tmp"), DbError);  // dropped
  b.reset();  // that failure keeps the handle out of the pool
  EXPECT_EQ(Idle(), 0u);
  auto c = Open();
  EXPECT_TRUE(c->ReadScalar("select SCOPE_IDENTITY()")->IsNull());
}

TEST_F(SqlitePoolTest, OnlyCleanHandlesGoBack) {
  {
    auto a = Open();
    a->BeginTransaction();
    a->Execute("insert into t (n) values ('x')");
  }  // closed in its transaction: rolled back and closed
  EXPECT_EQ(Idle(), 0u);
  {
    auto a = Open();
    EXPECT_THROW(a->Execute("insert into nada values (1)"), DbError);
  }
  EXPECT_EQ(Idle(), 0u);
  {
    auto a = Open(), b = Open(), c = Open();  // more connections than the pool holds
  }
  EXPECT_EQ(Idle(), 2u);
  auto d = Open();
  EXPECT_EQ(d->ReadScalar("select count(*) from t"), Variant(1));
  SetConnectionPool(0, 0);  // off: idle handles are closed, and no more are kept
  EXPECT_EQ(Idle(), 0u);
  d.reset();
  EXPECT_EQ(Idle(), 0u);
}

TEST_F(SqlitePoolTest, AReplacedOrDeletedFileIsNeverReadThroughAnOldHandle) {
  SetConnectionPool(0, 0);  // the new file is written and closed completely
  {
    auto other = Open("otra");
    other->Execute("create table t (id int, n varchar(10))");
    other->Execute("insert into t values (7, 'siete')");
  }
  SetConnectionPool(2, 60);
  Open().reset();
  ASSERT_EQ(Idle(), 1u);  // a handle of the old file
  fs::rename(dir_ + "/otra.db", dir_ + "/empresa.db");
  fs::remove(dir_ + "/empresa.db-wal");
  fs::remove(dir_ + "/empresa.db-shm");
  {
    auto a = Open();
    EXPECT_EQ(a->ReadScalar("select n from t"), Variant("siete"));
  }
  fs::remove(dir_ + "/empresa.db");
  ConnectionParams p;
  p.server = "sqlite:" + dir_;
  p.database = "empresa";
  auto gone = CreateConnection(p);
  try {
    gone->Open();
    ADD_FAILURE() << "opened a deleted database";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot open database"), std::string::npos) << e.what();
  }
}

// What a handle compiled stays compiled from one connection to the next: the kept INSERT of a
// row shape runs again as it is, instead of being compiled anew (with its table's triggers) by
// every connection that takes the handle. Each connection also asks the catalogue, as postings
// do before they write: its views stay with the handle, since creating them again would change
// the handle's schema and expire what it keeps.
TEST_F(SqlitePoolTest, AReusedHandleKeepsItsCompiledStatements) {
  const std::string catalogue =
      "select count(*) from sys.tables t inner join sys.columns c on t.object_id = c.object_id "
      "where c.name = 'n' and t.name = 't'";
  {
    auto c = Open();
    c->Execute("create table lineas (id int identity(1,1) primary key, n varchar(10))");
    EXPECT_EQ(c->ReadScalar(catalogue), Variant(int64_t{1}));
  }
  for (const char* n : {"dos", "tres", "cuatro"}) {
    auto c = Open();
    EXPECT_EQ(c->ReadScalar(catalogue), Variant(int64_t{1}));
    c->Execute(std::string("insert into lineas (n) values ('") + n + "')");
  }
  ConnectionParams p;
  p.server = "sqlite:" + dir_;
  p.database = "empresa";
  std::optional<PooledHandle> h = SqlitePool::Instance().Take(SqliteConnection(p).FilePath());
  ASSERT_TRUE(h);
  bool found = false;
  for (sqlite3_stmt* s = sqlite3_next_stmt(h->db, nullptr); s; s = sqlite3_next_stmt(h->db, s)) {
    if (std::string(sqlite3_sql(s)).rfind("INSERT INTO", 0) != 0)
      continue;
    found = true;
    EXPECT_GE(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_RUN, 0), 3) << sqlite3_sql(s);
    EXPECT_EQ(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0), 0) << sqlite3_sql(s);
  }
  EXPECT_TRUE(found);
  CloseHandle(*h);
}

// Many more connections at once than handles kept: nobody waits for the reserve, nothing fails,
// and no handle serves two connections at once (each creates the same # table on its own handle).
TEST_F(SqlitePoolTest, ManyConnectionsAtOnceNeitherWaitNorShareAHandle) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        try {
          auto a = Open(), b = Open();
          a->Execute("create table #mia (x int)");
          b->Execute("create table #mia (x int)");
          if (a->ReadScalar("select count(*) from t") != Variant(1) ||
              b->ReadScalar("select count(*) from #mia") != Variant(0)) {
            ++failures;
          }
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Idle(), 2u);
}

// Open files of this process.
int OpenFiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

TEST_F(SqlitePoolTest, IdleHandlesCloseAfterTheIdleTimeWithoutFurtherUse) {
  SetConnectionPool(0, 0);
  const int at_rest = OpenFiles();
  SetConnectionPool(2, 1);
  {
    auto a = Open(), b = Open();
    a->Query("select * from t");
    b->Query("select * from t");
  }
  ASSERT_EQ(Idle(), 2u);
  EXPECT_GT(OpenFiles(), at_rest);
  // Nobody takes or gives a handle any more: the sweeper alone closes them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Idle() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Idle(), 0u);
  EXPECT_EQ(OpenFiles(), at_rest);
  // A handle given back later is swept again (the sweeper slept meanwhile, with the reserve empty).
  Open().reset();
  ASSERT_EQ(Idle(), 1u);
  while (Idle() > 0 && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Idle(), 0u);
  EXPECT_EQ(OpenFiles(), at_rest);
}

}  // namespace
}  // namespace mg::db

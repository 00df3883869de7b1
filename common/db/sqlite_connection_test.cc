#include "common/db/sqlite_connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "common/db/testing.h"
#include "common/home.h"

namespace mg::db {
namespace {

namespace fs = std::filesystem;

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_sqlite_test_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  ConnectionParams Params(const std::string& db = "empresa", bool create = true) {
    ConnectionParams p;
    p.server = "sqlite:" + dir_;
    p.database = db;
    p.create_if_missing = create;
    p.timeout_seconds = 30;
    return p;
  }
  std::unique_ptr<Connection> Open(const std::string& db = "empresa") {
    auto c = CreateConnection(Params(db));
    c->Open();
    return c;
  }

  std::string dir_;
};

TEST(DeclaredTypeTest, MapsSqlServerTypesToFields) {
  const struct {
    const char* declared;
    FieldType type;
    int size;
  } cases[] = {
      {"varchar(30)", FieldType::kString, 30}, {"NVARCHAR (8)", FieldType::kString, 8},
      {"varchar(max)", FieldType::kMemo, 0},   {"char(6)", FieldType::kFixedChar, 6},
      {"text", FieldType::kMemo, 0},           {"int", FieldType::kInteger, 0},
      {"INTEGER", FieldType::kInteger, 0},     {"smallint", FieldType::kSmallInt, 0},
      {"tinyint", FieldType::kWord, 0},        {"bigint", FieldType::kLargeInt, 0},
      {"bit", FieldType::kBoolean, 0},         {"decimal(18, 4)", FieldType::kBcd, 4},
      {"numeric", FieldType::kBcd, 0},         {"money", FieldType::kCurrency, 0},
      {"float", FieldType::kFloat, 0},         {"real", FieldType::kFloat, 0},
      {"datetime", FieldType::kDateTime, 0},   {"smalldatetime", FieldType::kDateTime, 0},
      {"date", FieldType::kDate, 0},           {"image", FieldType::kBlob, 0},
      {"varbinary(max)", FieldType::kBlob, 0}, {"uniqueidentifier", FieldType::kGuid, 0},
      {"sql_variant", FieldType::kOther, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declared);
    auto f = FieldFromDeclaredType("x", c.declared);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, c.type);
    EXPECT_EQ(f->size, c.size);
  }
  EXPECT_FALSE(FieldFromDeclaredType("x", ""));
}

// Concurrent device downloads each allocate as they step; with SQLite's memory statistics on,
// every allocation of every connection queues on one process-wide lock.
TEST_F(SqliteTest, ConnectionsKeepNoProcessWideMemoryStatistics) {
  auto conn = Open();
  conn->Execute("create table t (a varchar(10))");
  conn->Execute("insert into t values ('x')");
  EXPECT_EQ(conn->Query("select a from t")->RecordCount(), 1u);
  EXPECT_EQ(sqlite3_memory_used(), 0);
}

TEST_F(SqliteTest, MissingDatabaseFailsUnlessCreated) {
  auto c = CreateConnection(Params("nada", false));
  try {
    c->Open();
    FAIL() << "opened a database that does not exist";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot open database \"nada\""), std::string::npos);
  }
  EXPECT_FALSE(c->IsOpen());
  EXPECT_FALSE(fs::exists(dir_ + "/nada.db"));
  Open("nueva");
  EXPECT_TRUE(fs::exists(dir_ + "/nueva.db"));
}

// "master" is the server's own database: it opens whenever the server (the folder) is there and
// lists the folder's databases; neither it nor an unnamed database opens on a server that is not.
TEST_F(SqliteTest, MasterAndUnnamedOpenOnlyOnAnExistingServer) {
  Open("diccionario");
  Open("empresa");
  for (const char* name : {"master", "MASTER", ""}) {
    SCOPED_TRACE(name);
    auto c = CreateConnection(Params(name, false));
    c->Open();
    auto list = c->Query("exec sp_oledb_database");
    EXPECT_EQ(list->RecordCount(), 2u);
    EXPECT_FALSE(fs::exists(dir_ + "/" + std::string(name) + ".db"));

    ConnectionParams missing = Params(name, false);
    missing.server = "sqlite:" + dir_ + "/no_existe";
    auto m = CreateConnection(missing);
    EXPECT_THROW(m->Open(), DbError);
    EXPECT_FALSE(m->IsOpen());
  }
}

TEST_F(SqliteTest, RelativeFolderIsUnderHome) {
  SetHomeFolder(dir_);
  fs::create_directory(dir_ + "/datos");
  ConnectionParams p = Params();
  p.server = "sqlite:datos";
  SqliteConnection c(p);
  c.Open();
  EXPECT_EQ(c.FilePath(), dir_ + "/datos/empresa.db");
  EXPECT_TRUE(fs::exists(c.FilePath()));
  SetHomeFolder("");
}

TEST_F(SqliteTest, ResultColumnsCarryDeclaredTypesAndValues) {
  auto c = Open();
  c->Execute(
      "create table t (cod varchar(6), n int, importe decimal(18,4), activo bit, "
      "fecha datetime, dato image, r float)");
  c->Execute(
      "insert into t values ('A''1', 7, 12.3456, 1, '2024-01-31 17:05:00.000', 0x0102, 0.5);"
      "insert into t values (null, null, null, null, null, null, null);");
  auto ds = c->Query("select * from t");
  ASSERT_EQ(ds->RecordCount(), 2u);
  const auto& f = ds->fields();
  EXPECT_EQ(f[0].type, FieldType::kString);
  EXPECT_EQ(f[0].size, 6);
  EXPECT_EQ(f[2].type, FieldType::kBcd);
  EXPECT_EQ(f[3].type, FieldType::kBoolean);
  EXPECT_EQ(f[4].type, FieldType::kDateTime);
  EXPECT_EQ(ds->Value("cod"), Variant("A'1"));
  EXPECT_EQ(ds->Value("N"), Variant(7));
  EXPECT_EQ(ds->Value("importe"), Variant(*Decimal::Parse("12.3456")));
  EXPECT_EQ(ds->Value("activo"), Variant(true));
  EXPECT_EQ(ds->Value("fecha").ToText(), "2024-01-31 17:05:00");
  EXPECT_EQ(ds->Value("dato"), Variant(Bytes{1, 2}));
  EXPECT_EQ(ds->Value("r"), Variant(0.5));
  ds->Next();
  for (size_t i = 0; i < f.size(); ++i)
    EXPECT_TRUE(ds->Value(i).IsNull()) << f[i].name;
}

// A handle keeps the columns of the tables it typed; a change of the schema, by any handle, or of
// its own # tables, types the next query by the new columns. (Expressions: plain columns carry
// their declared types from the database itself.)
TEST_F(SqliteTest, ResultTypesFollowSchemaChangesOfAnyHandle) {
  auto a = Open();
  a->Execute("create table t (cod varchar(6), importe decimal(18,2))");
  a->Execute("insert into t values ('x', 1.25)");
  a->Execute("create table #tmp (n int)");
  using V = std::vector<std::pair<FieldType, int>>;
  auto types = [&](const std::string& sql) {
    auto ds = a->Query(sql);
    V out;
    for (size_t i = 0; i < ds->fields().size(); ++i)
      out.emplace_back(ds->fields()[i].type, ds->fields()[i].size);
    return out;
  };
  const std::string of_t = "select IsNull(cod, '') as c, importe * 2 as m from t";
  const std::string of_tmp = "select IsNull(n, n) as m from #tmp";
  EXPECT_EQ(types(of_t), (V{{FieldType::kString, 6}, {FieldType::kBcd, 2}}));
  EXPECT_EQ(types(of_tmp), (V{{FieldType::kInteger, 0}}));
  {
    auto b = Open();
    b->Execute("drop table t");
    b->Execute("create table t (cod char(3), importe int)");
    b->Execute("insert into t values ('y', 2)");
  }
  EXPECT_EQ(types(of_t), (V{{FieldType::kFixedChar, 3}, {FieldType::kInteger, 0}}));
  a->Execute("drop table #tmp");
  a->Execute("create table #tmp (n varchar(5))");
  EXPECT_EQ(types(of_tmp), (V{{FieldType::kString, 5}}));
}

// Which tables have an identity column is known per handle until any handle changes the schema.
TEST_F(SqliteTest, ScopeIdentityFollowsTablesRecreatedByAnotherHandle) {
  auto a = Open();
  a->Execute("create table t (id int identity(1,1) primary key, n int)");
  a->Execute("insert into t (n) values (1)");
  EXPECT_EQ(a->ReadScalar("select SCOPE_IDENTITY()"), Variant(int64_t{1}));
  Open()->Execute(
      "drop table t; create table t (id int primary key, n int); "
      "insert into t values (100, 0); insert into t values (101, 0)");
  a->Execute("insert into t (id, n) values (7, 2)");  // no identity: the last one stays
  EXPECT_EQ(a->ReadScalar("select SCOPE_IDENTITY()"), Variant(int64_t{1}));
  Open()->Execute("drop table t; create table t (id int identity(5,1) primary key, n int)");
  a->Execute("insert into t (n) values (3)");
  EXPECT_EQ(a->ReadScalar("select SCOPE_IDENTITY()"), Variant(int64_t{5}));
}

TEST_F(SqliteTest, IdentityColumnsAreAutoIncrement) {
  auto c = Open();
  c->Execute("create table t (id int identity(1, 1), n int)");
  c->Execute("insert into t (n) values (5)");
  auto ds = c->Query("select id, n, id + 1 as m from t");
  EXPECT_EQ(ds->fields()[0].type, FieldType::kAutoInc);
  EXPECT_EQ(ds->fields()[1].type, FieldType::kInteger);
  EXPECT_EQ(ds->fields()[2].type, FieldType::kInteger);
  EXPECT_EQ(ds->Value("id"), Variant(1));
}

TEST_F(SqliteTest, LiteralColumnsTakeSqlServersTypes) {
  auto c = Open();
  auto ds = c->Query("select 42 as n, 'abc' as s, 1.5 as f, 5000000000 as big, null as z");
  const struct {
    const char* name;
    FieldType type;
  } cases[] = {{"n", FieldType::kInteger},
               {"s", FieldType::kString},
               {"f", FieldType::kBcd},
               {"big", FieldType::kBcd},
               {"z", FieldType::kString}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ds->fields()[ds->fields().IndexOrThrow(k.name)].type, k.type);
  }
  auto repeated = c->Query("select 1 as id, 2 as ID");
  ASSERT_EQ(repeated->fields().size(), 2u);
  EXPECT_EQ(repeated->fields()[1].name, "ID");
  EXPECT_EQ(repeated->Value("id"), Variant(1));
  EXPECT_EQ(repeated->Value(1), Variant(2));
  EXPECT_EQ(c->ReadScalar("select count(*) from (select 1 where 0)"), Variant(0));
  EXPECT_EQ(c->ReadScalar("select 1 where 0"), std::nullopt);
}

// Expression columns take the type SQL Server gives them, whatever the first row holds: the
// first article is at 21 % (stored as a whole number) and must not cut the 10.5 % of the next
// one, and a first NULL must not turn a number column into text.
TEST_F(SqliteTest, ExpressionColumnsTakeSqlServersTypesWhateverTheFirstRow) {
  auto c = Open();
  c->Execute(
      "create table iva (cod int, porcentaje decimal(5,2));"
      "insert into iva values (1, 21); insert into iva values (2, 10.5);"
      "create table art (cod varchar(10), cod_iva int, precio money, cant int, peso float, "
      "  nombre varchar(20));"
      "insert into art values ('A', 1, 10, 3, 0.5, 'uno');"
      "insert into art values ('B', 2, 2.25, 4, 1.25, 'dos');"
      "insert into art values ('C', 9, 7, 0, 2, null);"
      "create table vto (cli varchar(6), importe decimal(18,2), pagado decimal(18,2));"
      "insert into vto values ('X', 5, null); insert into vto values ('Y', 8, 8);");
  const std::string from = " from art a left join iva i on i.cod = a.cod_iva order by a.cod";
  const struct {
    const char* expr;
    FieldType type;
    std::vector<std::string> rows;  // the three articles in order; "null" for NULL
  } cases[] = {
      {"IsNull(i.porcentaje, 0)", FieldType::kBcd, {"21", "10.5", "0"}},
      {"coalesce(i.porcentaje, a.cant)", FieldType::kBcd, {"21", "10.5", "0"}},
      {"case when a.cant > 3 then i.porcentaje else 0 end", FieldType::kBcd, {"0", "10.5", "0"}},
      {"case when a.cant > 3 then 'x' else null end", FieldType::kString, {"null", "x", "null"}},
      {"a.cant * i.porcentaje", FieldType::kBcd, {"63", "42", "null"}},
      {"a.cant / 2", FieldType::kInteger, {"1", "2", "0"}},
      {"a.peso + a.cant", FieldType::kFloat, {"3.5", "5.25", "2"}},
      {"a.precio * 2", FieldType::kCurrency, {"20", "4.5", "14"}},
      {"cast(a.cant as decimal(18,4))", FieldType::kBcd, {"3", "4", "0"}},
      {"convert(varchar(10), a.cant)", FieldType::kString, {"3", "4", "0"}},
      {"IsNull(a.nombre, '')", FieldType::kString, {"uno", "dos", ""}},
      {"0", FieldType::kInteger, {"0", "0", "0"}},
      {"0.5", FieldType::kBcd, {"0.5", "0.5", "0.5"}},
      {"(select max(porcentaje) from iva)", FieldType::kBcd, {"21", "21", "21"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.expr);
    auto ds = c->Query(std::string("select ") + k.expr + " as v" + from);
    EXPECT_EQ(ds->fields()[0].type, k.type);
    std::vector<std::string> got;
    for (ds->First(); !ds->Eof(); ds->Next())
      got.push_back(ds->Value(0).IsNull() ? "null" : ds->Value(0).ToText());
    EXPECT_EQ(got, k.rows);
  }
  const struct {
    const char* sql;
    FieldType type;
    std::string value;
  } aggregates[] = {
      {"select sum(porcentaje) from iva", FieldType::kBcd, "31.5"},
      {"select avg(porcentaje) from iva", FieldType::kBcd, "15.75"},
      {"select count(*) from iva", FieldType::kInteger, "2"},
      {"select min(porcentaje) from iva", FieldType::kBcd, "10.5"},
      {"select max(precio) from art", FieldType::kCurrency, "10"},
      {"select sum(cant) from art", FieldType::kInteger, "7"},
      // A derived table's columns carry their types outward; nothing overdue gives NULL, a
      // number, not text.
      {"select c.saldo from (select saldo = sum(importe - IsNull(pagado, 0)) from vto "
       "where cli = 'Y') as c",
       FieldType::kBcd, "0"},
      {"select c.saldo from (select cli, sum(importe) as saldo from vto group by cli) c "
       "where c.cli = 'Z'",
       FieldType::kBcd, "none"},
      {"select x.n from (select 1 as n union all select 2.5) x order by x.n desc", FieldType::kBcd,
       "2.5"},
  };
  for (const auto& k : aggregates) {
    SCOPED_TRACE(k.sql);
    auto ds = c->Query(k.sql);
    EXPECT_EQ(ds->fields()[0].type, k.type);
    EXPECT_EQ(ds->Eof() ? "none" : ds->Value(0).ToText(), k.value);
  }
}

// Decimal and money arithmetic is exact, with SQL Server's result scales: the stand-in holds
// decimals in SQLite's integers and doubles, where 0.80 - 0.70 - 0.10 is 1.1E-16 and a whole
// decimal(18,4) divided by 4 would be an integer division.
TEST_F(SqliteTest, DecimalArithmeticIsExact) {
  auto c = Open();
  c->Execute(
      "create table vto (n int, importe_vt decimal(18,2), import_can decimal(18,2), "
      "  cuatro decimal(18,4), precio money, entero int);"
      "insert into vto values (1, 0.80, 0.70, 10, 10, 7);"
      "insert into vto values (2, 0, 0.10, 10.5, 33.33, 2);");
  for (int i = 0; i < 10; ++i)
    c->Execute("insert into vto (n, importe_vt) values (10, 0.1)");
  const struct {
    const char* sql;
    std::string value;  // the value as text; "error: ..." for an error's start
  } cases[] = {
      {"select sum(importe_vt) - sum(import_can) from vto where n < 10", "0"},
      {"select case when sum(importe_vt) - sum(import_can) > 0 then 'pendiente' else 'pagado' "
       "end from vto where n < 10",
       "pagado"},
      {"select count(*) from vto where n = 10 having sum(importe_vt) = 1", "10"},
      {"select sum(importe_vt) from vto where n = 10", "1"},
      {"select avg(importe_vt) from vto where n = 10", "0.1"},
      {"select 3 * precio from vto where n = 2", "99.99"},
      {"select 3 * precio - 99.99 from vto where n = 2", "0"},
      {"select importe_vt * 3 - 2.4 from vto where n = 1", "0"},
      {"select import_can * import_can * 100 from vto where n = 1", "49"},
      {"select cuatro / 4 from vto where n = 1", "2.5"},
      {"select precio / 3 from vto where n = 1", "3.3333"},
      {"select cast(7 as decimal(18,4)) / 2", "3.5"},
      {"select cast(entero as decimal(18,2)) / 4 from vto where n = 1", "1.75"},
      {"select entero / 2 from vto where n = 1", "3"},  // int / int stays integer division
      {"select cast(cuatro as varchar) from vto where n = 2", "10.5000"},
      {"select cast(importe_vt as varchar(10)) from vto where n = 1", "0.80"},
      {"select convert(varchar(20), precio) from vto where n = 1", "10.00"},
      {"select importe_vt / 0 from vto where n = 1", "error: Divide by zero"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sql);
    std::string got;
    try {
      auto ds = c->Query(k.sql);
      got = ds->Eof() ? "none" : ds->Value(0).ToText();
    } catch (const DbError& e) {
      got = std::string("error: ") + e.what();
    }
    if (k.value.rfind("error: ", 0) == 0)
      EXPECT_EQ(got.substr(0, k.value.size()), k.value);
    else
      EXPECT_EQ(got, k.value);
  }
}

TEST_F(SqliteTest, ExecuteRunsBatchesAndReportsChanges) {
  auto c = Open();
  c->Execute("create table t (a int)");
  c->Execute("insert into t values (1); insert into t values (2)");
  EXPECT_EQ(c->Execute("update t set a = a + 10"), 2);
  EXPECT_EQ(c->ReadScalar("select sum(a) from t"), Variant(23));
  EXPECT_THROW(c->Execute("insert into nada values (1)"), DbError);
  EXPECT_THROW(c->Execute("selec 1"), DbError);
  EXPECT_THROW(c->OpenCursor("delete from t"), DbError);  // no rows to return
}

TEST_F(SqliteTest, CursorWalksRowsForwardOnly) {
  auto c = Open();
  c->Execute("create table t (a int)");
  c->BeginTransaction();
  for (int i = 1; i <= 2500; ++i)
    c->Execute("insert into t values (" + std::to_string(i) + ")");
  c->Commit();
  auto cur = c->OpenCursor("select a from t order by a");
  int64_t expected = 1;
  for (; !cur->Eof(); cur->Next())
    EXPECT_EQ(cur->Value(0), Variant(expected++));
  EXPECT_EQ(expected, 2501);
  cur->Next();  // past the end stays at the end
  EXPECT_TRUE(cur->Eof());
}

TEST_F(SqliteTest, TransactionsCommitAndRollBack) {
  auto c = Open();
  c->Execute("create table t (a int)");
  EXPECT_FALSE(c->InTransaction());
  c->BeginTransaction();
  EXPECT_TRUE(c->InTransaction());
  EXPECT_THROW(c->BeginTransaction(), DbError);
  c->Execute("insert into t values (1)");
  c->Rollback();
  EXPECT_FALSE(c->InTransaction());
  EXPECT_EQ(c->ReadScalar("select count(*) from t"), Variant(0));
  c->BeginTransaction();
  c->Execute("insert into t values (1)");
  c->Commit();
  EXPECT_EQ(c->ReadScalar("select count(*) from t"), Variant(1));
  EXPECT_THROW(c->Commit(), DbError);  // none open
  // Closing with a transaction open discards it.
  c->BeginTransaction();
  c->Execute("insert into t values (2)");
  c->Close();
  c->Open();
  EXPECT_EQ(c->ReadScalar("select count(*) from t"), Variant(1));
}

// Two postings of one series, on two connections in two threads: each reads the next number,
// stores a document with it and moves the series on, inside one transaction. The write lock taken
// by BeginTransaction makes the second wait, so no number is handed out twice and none fails.
TEST_F(SqliteTest, TwoPostingsOfOneSeriesWaitForEachOther) {
  {
    auto c = Open();
    c->Execute("create table serie (id int primary key, proximo int)");
    c->Execute("create table doc (numero int)");
    c->Execute("insert into serie values (1, 1)");
  }
  constexpr int kPerThread = 40;
  std::atomic<int> failures{0};
  auto post = [&] {
    try {
      auto c = Open();
      for (int i = 0; i < kPerThread; ++i) {
        c->BeginTransaction();
        auto n = c->ReadScalar("select proximo from serie where id = 1")->ToInt();
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // widen the window
        c->Execute("insert into doc values (" + std::to_string(n) + ")");
        c->Execute("update serie set proximo = " + std::to_string(n + 1) + " where id = 1");
        c->Commit();
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      ++failures;
    }
  };
  std::thread a(post), b(post);
  a.join();
  b.join();
  ASSERT_EQ(failures, 0);
  auto c = Open();
  auto ds = c->Query("select numero from doc");
  std::set<int64_t> numbers;
  for (; !ds->Eof(); ds->Next())
    numbers.insert(ds->Value(0).ToInt());
  EXPECT_EQ(ds->RecordCount(), 2u * kPerThread);
  EXPECT_EQ(numbers.size(), 2u * kPerThread);
  EXPECT_EQ(c->ReadScalar("select proximo from serie"), Variant(2 * kPerThread + 1));
}

// A write outside a transaction (a device's activity mark) queues with the transactions of the
// process for the write lock. Polling for the lock instead, it would find it free only in the
// instants between one posting's commit and the next one's start, and would give up after its
// wait bound while postings keep the lock busy.
TEST_F(SqliteTest, WritesOutsideATransactionTakeTheirTurnWithTheTransactions) {
  {
    auto c = Open();
    c->Execute("create table serie (id int primary key, proximo int)");
    c->Execute("create table marca (id int primary key, veces int)");
    c->Execute("insert into serie values (1, 1)");
    c->Execute("insert into marca values (1, 0)");
  }
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  auto post = [&] {
    try {
      auto c = Open();
      while (!done) {
        c->BeginTransaction();
        c->Execute("update serie set proximo = proximo + 1 where id = 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        c->Commit();
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      ++failures;
    }
  };
  std::vector<std::thread> postings;
  for (int i = 0; i < 3; ++i)
    postings.emplace_back(post);
  ConnectionParams p = Params();
  p.lock_wait_seconds = 2;
  auto marks = CreateConnection(p);
  marks->Open();
  int written = 0;
  try {
    for (; written < 20; ++written)
      marks->Execute("update marca set veces = veces + 1 where id = 1");
  } catch (const DbError& e) {
    ADD_FAILURE() << "after " << written << " marks: " << e.what();
  }
  done = true;
  for (auto& t : postings)
    t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(marks->ReadScalar("select veces from marca"), Variant(written));
  EXPECT_EQ(written, 20);
}

// A writer behind another connection's transaction waits only the lock wait bound (not the
// 30-minute statement timeout) and then fails saying what it waited for; the holder's work is
// untouched and the waiter's nothing was written. Reads never wait (WAL).
TEST_F(SqliteTest, LockWaitIsBoundedAndNamed) {
  auto holder = Open();
  holder->Execute("create table t (a int)");
  holder->BeginTransaction();
  holder->Execute("insert into t values (1)");

  ConnectionParams p = Params();
  p.lock_wait_seconds = 1;
  auto waiter = CreateConnection(p);
  waiter->Open();
  EXPECT_EQ(waiter->ReadScalar("select count(*) from t"), Variant(0));
  struct Case {
    const char* name;
    std::function<void()> write;
  } cases[] = {
      {"statement", [&] { waiter->Execute("insert into t values (2)"); }},
      {"begin", [&] { waiter->BeginTransaction(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.write();
      ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string(kDatabaseBusy) +
                    "el bloqueo de escritura de la base empresa, tras esperarlo 1 s");
    }
    EXPECT_FALSE(waiter->InTransaction());
  }
  holder->Commit();
  waiter->Execute("insert into t values (2)");  // free again
  EXPECT_EQ(holder->ReadScalar("select count(*) from t"), Variant(2));
}

// A file system layer over the default one that watches the write-ahead logs: every write to a
// log gets a number (one sequence for the process), each thread remembers the number of its last
// write to each log, and each log keeps the highest number a finished sync of it covers (the
// writes done before that sync began). A commit is on disk when every log write of its thread is
// covered.
class LogWatch {
 public:
  static void Install() {
    static std::once_flag once;
    std::call_once(once, [] {
      base_ = sqlite3_vfs_find(nullptr);
      vfs_ = *base_;
      vfs_.zName = "mg_log_watch";
      vfs_.szOsFile = static_cast<int>(kOffset) + base_->szOsFile;
      vfs_.xOpen = &Open;
      sqlite3_vfs_register(&vfs_, 1);
    });
  }

  // The logs this thread wrote to whose last write no finished sync covers yet.
  static std::vector<std::string> UnsyncedOfThisThread() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [path, write] : Mine())
      if (Covered()[path] < write)
        out.push_back(path);
    return out;
  }

 private:
  struct File {
    sqlite3_file base;
    std::string log;  // the log's path; empty for other files
    sqlite3_file* real;
  };
  static constexpr size_t kOffset = (sizeof(File) + 15) / 16 * 16;

  static std::map<std::string, uint64_t>& Mine() {
    thread_local std::map<std::string, uint64_t> mine;
    return mine;
  }
  static std::map<std::string, uint64_t>& Covered() {
    static std::map<std::string, uint64_t> covered;
    return covered;
  }
  static File* F(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
  static sqlite3_file* R(sqlite3_file* f) { return F(f)->real; }

  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    File* file = new (f) File{{nullptr}, {}, nullptr};
    file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kOffset);
    if ((flags & SQLITE_OPEN_WAL) && name)
      file->log = name;
    const int rc = base_->xOpen(base_, name, file->real, flags, out);
    if (file->real->pMethods)
      file->base.pMethods = &kMethods;
    else
      file->~File();
    return rc;
  }
  static int Close(sqlite3_file* f) {
    const int rc = R(f)->pMethods->xClose(R(f));
    F(f)->~File();
    return rc;
  }
  static int Write(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
    const int rc = R(f)->pMethods->xWrite(R(f), data, n, at);
    if (!F(f)->log.empty()) {
      std::lock_guard lock(mutex_);
      Mine()[F(f)->log] = ++writes_;
    }
    return rc;
  }
  static int Sync(sqlite3_file* f, int flags) {
    uint64_t start;
    {
      std::lock_guard lock(mutex_);
      start = writes_;
    }
    const int rc = R(f)->pMethods->xSync(R(f), flags);
    if (rc == SQLITE_OK && !F(f)->log.empty()) {
      std::lock_guard lock(mutex_);
      uint64_t& covered = Covered()[F(f)->log];
      covered = std::max(covered, start);
    }
    return rc;
  }
  // Every other method goes straight to the file underneath.
  static int Read(sqlite3_file* f, void* d, int n, sqlite3_int64 at) {
    return R(f)->pMethods->xRead(R(f), d, n, at);
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 n) {
    return R(f)->pMethods->xTruncate(R(f), n);
  }
  static int Size(sqlite3_file* f, sqlite3_int64* n) { return R(f)->pMethods->xFileSize(R(f), n); }
  static int Lock(sqlite3_file* f, int l) { return R(f)->pMethods->xLock(R(f), l); }
  static int Unlock(sqlite3_file* f, int l) { return R(f)->pMethods->xUnlock(R(f), l); }
  static int Reserved(sqlite3_file* f, int* r) {
    return R(f)->pMethods->xCheckReservedLock(R(f), r);
  }
  static int Control(sqlite3_file* f, int op, void* a) {
    return R(f)->pMethods->xFileControl(R(f), op, a);
  }
  static int Sector(sqlite3_file* f) { return R(f)->pMethods->xSectorSize(R(f)); }
  static int Device(sqlite3_file* f) { return R(f)->pMethods->xDeviceCharacteristics(R(f)); }
  static int ShmMap(sqlite3_file* f, int i, int n, int w, void volatile** p) {
    return R(f)->pMethods->xShmMap(R(f), i, n, w, p);
  }
  static int ShmLock(sqlite3_file* f, int o, int n, int fl) {
    return R(f)->pMethods->xShmLock(R(f), o, n, fl);
  }
  static void ShmBarrier(sqlite3_file* f) { R(f)->pMethods->xShmBarrier(R(f)); }
  static int ShmUnmap(sqlite3_file* f, int d) { return R(f)->pMethods->xShmUnmap(R(f), d); }
  static int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
    return R(f)->pMethods->xFetch(R(f), at, n, p);
  }
  static int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    return R(f)->pMethods->xUnfetch(R(f), at, p);
  }
  static constexpr sqlite3_io_methods kMethods = {
      3,        &Close,      &Read,     &Write,   &Truncate, &Sync,   &Size,
      &Lock,    &Unlock,     &Reserved, &Control, &Sector,   &Device, &ShmMap,
      &ShmLock, &ShmBarrier, &ShmUnmap, &Fetch,   &Unfetch};

  static inline sqlite3_vfs* base_ = nullptr;
  static inline sqlite3_vfs vfs_{};
  static inline std::mutex mutex_;
  static inline uint64_t writes_ = 0;
};

// A commit returns only once it is on disk, while other connections commit at the same moment:
// a transaction's commit, a statement's own outside a transaction, and the identifiers a stand-in
// procedure hands out inside a transaction (their counter file commits apart).
TEST_F(SqliteTest, CommitsReturnOnlyOnceOnDisk) {
  LogWatch::Install();
  {
    auto c = Open();
    c->Execute("create table t (id int identity(1,1) primary key, hilo int)");
    c->Execute("create table fila (ID_FILA int)");
    c->Execute(
        "CREATE PROCEDURE P_ProviderId_Serializable @tabla varchar(100), @cantidad int AS "
        "SELECT 0");
  }
  struct Case {
    const char* name;
    std::function<void(Connection&, const std::string&)> commit;
  };
  const Case cases[] = {
      {"transaction",
       [](Connection& c, const std::string& insert) {
         c.BeginTransaction();
         c.Execute(insert);
         c.Execute(insert);
         c.Commit();
       }},
      {"statement", [](Connection& c, const std::string& insert) { c.Execute(insert); }},
      {"identifier",
       [](Connection& c, const std::string& insert) {
         c.BeginTransaction();
         const int64_t id = c.ReadScalar("exec P_ProviderId_Serializable 'FILA', 1")->ToInt();
         c.Execute("insert into fila values (" + std::to_string(id) + ")");
         c.Execute(insert);
         c.Commit();
       }},
  };
  constexpr int kThreads = 4, kEach = 15;
  std::vector<std::thread> threads;
  for (int h = 0; h < kThreads; ++h) {
    threads.emplace_back([&, h] {
      try {
        auto c = Open();
        const std::string insert = "insert into t (hilo) values (" + std::to_string(h) + ")";
        for (int i = 0; i < kEach; ++i) {
          const Case& k = cases[(h + i) % 3];
          k.commit(*c, insert);
          for (const std::string& log : LogWatch::UnsyncedOfThisThread())
            ADD_FAILURE() << k.name << ": returned before " << log << " was on disk";
        }
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  auto c = Open();
  EXPECT_EQ(c->ReadScalar("select count(distinct ID_FILA) from fila"),
            c->ReadScalar("select count(*) from fila"));
  EXPECT_GT(c->ReadScalar("select count(*) from fila")->ToInt(), 0);
}

// Commits copy the log into the database file once it is long (outside the commit itself, so
// that other writers do not wait behind the copy's syncs): the log is reused from its start
// instead of growing with every commit, and the data reaches the database file.
TEST_F(SqliteTest, TheLogIsCopiedIntoTheDatabaseFileAsItGrows) {
  auto c = Open();
  c->Execute("create table grande (id int identity(1,1) primary key, texto varchar(2000))");
  const std::string fila = "('" + std::string(1500, 'x') + "')";
  std::string insert = "insert into grande (texto) values " + fila;
  for (int i = 1; i < 80; ++i)
    insert += ", " + fila;
  for (int i = 0; i < 60; ++i) {  // about 30 pages each, 1,800 in all
    c->BeginTransaction();
    c->Execute(insert);
    c->Commit();
  }
  EXPECT_EQ(c->ReadScalar("select count(*) from grande"), Variant(int64_t{4800}));
  const auto db = fs::file_size(dir_ + "/empresa.db"),
             log = fs::file_size(dir_ + "/empresa.db-wal");
  EXPECT_GT(db, 4u << 20) << "the log was never copied into the database file";
  EXPECT_LT(log, 6u << 20) << "the log grew with every commit";
}

// An identity value is never given twice: not after a rollback (also of another connection, or
// of a connection closed in its transaction), not after a failed insert, and not in a copy of the
// database file. SCOPE_IDENTITY and @@IDENTITY keep the last identity inserted.
TEST_F(SqliteTest, IdentityValuesAreNeverGivenTwice) {
  auto a = Open();
  a->Execute("create table t (id int identity(1,1) primary key, n varchar(5) not null)");
  a->Execute("create table u (x int)");
  auto ids = [&](Connection& c) {
    std::vector<int64_t> out;
    for (auto ds = c.Query("select id from t order by id"); !ds->Eof(); ds->Next())
      out.push_back(ds->Value(0).ToInt());
    return out;
  };
  auto current = [](Connection& c) { return c.ReadScalar("select IDENT_CURRENT('t')")->ToInt(); };

  a->Execute("insert into t (n) values ('uno')");  // 1
  a->BeginTransaction();
  a->Execute("insert into t (n) values ('dos')");  // 2, rolled back
  a->Rollback();
  EXPECT_EQ(current(*a), 2);                                             // never backwards
  a->Execute("insert into t (n) values ('tres')");                       // 3
  EXPECT_THROW(a->Execute("insert into t (n) values (NULL)"), DbError);  // 4 used up
  EXPECT_EQ(current(*a), 4);
  a->BeginTransaction();
  EXPECT_THROW(a->Execute("insert into t (n) values ('seiscientos')"), DbError);  // 5, too long
  a->Execute("insert into t (n) values ('seis')");                                // 6
  a->Commit();

  auto b = Open();
  b->BeginTransaction();
  b->Execute("insert into t (n) values ('siete')");  // 7, rolled back by another connection
  b->Rollback();
  b->BeginTransaction();
  b->Execute("insert into t (n) values ('ocho')");  // 8, lost with the closed connection
  b->Close();
  a->Execute("insert into t (n) values ('nueve')");
  EXPECT_EQ(ids(*a), (std::vector<int64_t>{1, 3, 6, 9}));

  // The last identity inserted, whatever is inserted into a table without identity after it.
  a->Execute("insert into t (n) values ('diez'); insert into u values (1)");
  auto last = a->Query("select SCOPE_IDENTITY(), @@IDENTITY");
  EXPECT_EQ(last->Value(0).ToInt(), 10);
  EXPECT_EQ(last->Value(1).ToInt(), 10);

  // A copy of the file carries the values used up so far.
  a->BeginTransaction();
  a->Execute("insert into t (n) values ('once')");
  a->Rollback();
  a->Close();
  fs::copy_file(dir_ + "/empresa.db", dir_ + "/copia.db");
  auto c = Open("copia");
  c->Execute("insert into t (n) values ('doce')");
  EXPECT_EQ(ids(*c), (std::vector<int64_t>{1, 3, 6, 9, 10, 12}));
}

TEST(LockWaitSettingTest, DefaultIsThirtySecondsAndZeroRestoresIt) {
  EXPECT_EQ(DefaultLockWaitSeconds(), 30);
  SetDefaultLockWaitSeconds(5);
  EXPECT_EQ(DefaultLockWaitSeconds(), 5);
  SetDefaultLockWaitSeconds(0);
  EXPECT_EQ(DefaultLockWaitSeconds(), 30);
}

}  // namespace
}  // namespace mg::db

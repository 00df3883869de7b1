// Database layer throughput on the SQLite stand-in: streaming a large result through a cursor
// against materialising it in a DataSet, name lookups per row, and serialised postings.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/dataset.h"
#include "common/db/connection.h"

namespace {

namespace fs = std::filesystem;

// Row count of the cli table, also used as the items processed per iteration.
constexpr int kRows = 100'000;

// A database with kRows customer-like rows, built once per process in a temporary folder.
struct TempFolder {
  std::string path;
  // The static instance's destructor removes the folder at process exit.
  ~TempFolder() { fs::remove_all(path); }
};

mg::db::ConnectionParams Database() {
  // A function-local static, so the database is built on the first call only and later benchmarks
  // reuse it.
  static const TempFolder folder = [] {
    char tmpl[] = "/tmp/mg_db_bench_XXXXXX";
    std::string d = mkdtemp(tmpl);
    // Differs from the parameters returned below only in its last field.
    mg::db::ConnectionParams p{"sqlite:" + d, "bench", "", "", false, "", 1800, true};
    auto c = mg::db::CreateConnection(p);
    c->Open();
    c->Execute(
        "create table cli (id int, cod varchar(6), nombre varchar(60), saldo decimal(18,4), "
        "alta datetime, activo bit)");
    // All inserts share one transaction, so the load commits once.
    c->BeginTransaction();
    // Batches of 1000 rows per statement: first takes 1, 1001, …, 99001, giving 100 statements.
    // The inner bound i <= kRows cuts a last partial batch.
    for (int first = 1; first <= kRows; first += 1000) {
      std::string sql = "insert into cli values ";
      for (int i = first; i < first + 1000 && i <= kRows; ++i) {
        char code[8];
        // Zero-pads to six digits (42 becomes "000042"). The 8-byte buffer holds the six digits
        // plus the terminator.
        std::snprintf(code, sizeof code, "%06d", i);
        if (i != first)
          sql += ", ";
        // For i = 3 this appends (3, '000003', 'Cliente número 3', 3.25, '20240131 10:00:00', 1).
        sql += "(" + std::to_string(i) + ", '" + code + "', 'Cliente número " + std::to_string(i) +
               "', " + std::to_string(i) + ".25, '20240131 10:00:00', " + std::to_string(i % 2) +
               ")";
      }
      c->Execute(sql);
    }
    c->Commit();
    return TempFolder{d};
  }();
  // Each benchmark opens its own connection from these parameters on the shared folder.
  return {"sqlite:" + folder.path, "bench", "", "", false, "", 1800, false};
}

void BM_CursorStream(benchmark::State& state) {
  auto c = mg::db::CreateConnection(Database());
  c->Open();
  for (auto _ : state) {
    auto cur = c->OpenCursor("select * from cli");
    int64_t n = 0;
    for (; !cur->Eof(); cur->Next())
      n += cur->Value(0).AsIntPtr() ? 1 : 0;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CursorStream)->Unit(benchmark::kMillisecond);

void BM_QueryIntoDataSet(benchmark::State& state) {
  auto c = mg::db::CreateConnection(Database());
  c->Open();
  for (auto _ : state) {
    // Query materialises every row before RecordCount, unlike the cursor stream above.
    auto ds = c->Query("select * from cli");
    benchmark::DoNotOptimize(ds->RecordCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_QueryIntoDataSet)->Unit(benchmark::kMillisecond);

void BM_DataSetValueByName(benchmark::State& state) {
  auto c = mg::db::CreateConnection(Database());
  c->Open();
  // Materialised once outside the timed loop; each iteration rewinds with First, so only the walk
  // and the lookups are timed.
  auto ds = c->Query("select * from cli");
  for (auto _ : state) {
    int64_t active = 0;
    for (ds->First(); !ds->Eof(); ds->Next())
      active += ds->Value("ACTIVO").ToBool() ? 1 : 0;
    benchmark::DoNotOptimize(active);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DataSetValueByName)->Unit(benchmark::kMillisecond);

// One posting's worth of series work: write lock, read the number, store, move on, commit.
void BM_SeriesTransaction(benchmark::State& state) {
  auto c = mg::db::CreateConnection(Database());
  c->Open();
  // Guarded with "if not exists" because the benchmark function may run more than once in a
  // process while the database persists.
  c->Execute(
      "if not exists (select * from sysobjects where name = 'serie') "
      "create table serie (id int primary key, proximo int)");
  c->Execute(
      "if not exists (select * from sysobjects where name = 'doc') create table doc (numero int)");
  // Seeds the series row only on the first run; later runs continue from the stored proximo.
  c->Execute("if not exists (select * from serie) insert into serie values (1, 1)");
  for (auto _ : state) {
    c->BeginTransaction();
    // Each iteration reads the value the previous one stored, so doc receives 1, 2, 3, … and serie
    // advances by one per commit.
    int64_t n = c->ReadScalar("select proximo from serie where id = 1")->ToInt();
    c->Execute("insert into doc values (" + std::to_string(n) + ")");
    c->Execute("update serie set proximo = " + std::to_string(n + 1) + " where id = 1");
    c->Commit();
  }
  // One posting per iteration.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeriesTransaction);

}  // namespace

BENCHMARK_MAIN();

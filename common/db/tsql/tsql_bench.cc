// Cost of the T-SQL layer: translating statements, running a keyed read, and the write
// normalisers on inserts (compared with the same insert into a table without them).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "common/db/tsql/session.h"

namespace {

// The key matches one of the 1000 rows BM_KeyedRead inserts, so each timed read finds exactly one
// row by primary key.
const char* kShort = "select * from gva14 where cod_client = '000001'";
// A long statement with joins, a grouped subquery and the functions IsNull, GETDATE and CAST,
// which makes the translation cost grow with statement size.
const char* kLong =
    "select sta11.cod_articu, sta11.descripcio, unidad_med = MEDIDA.SIGLA_MEDIDA, porc_iva = "
    "IsNull(iva.porcentaje,0), cantidad = IsNull(stock.cantidad,0) from sta11 inner join MEDIDA on "
    "MEDIDA.ID_MEDIDA = STA11.ID_MEDIDA_STOCK left join GVA41 iva ON iva.cod_alicuo = "
    "sta11.cod_iva "
    "left join ( select cod_articu, sum(cant_stock) as cantidad from sta19 where cod_deposi = '01' "
    "group by cod_articu ) as stock on stock.cod_articu = sta11.cod_articu where sta11.perfil in "
    "('V', 'A') and CAST( GETDATE() AS Date ) >= sta11.promodesde and ( CAST( GETDATE() AS Date ) "
    "<= "
    "sta11.promohasta or sta11.promohasta <= '19000101' ) and IsNull(sta11.descripcio,'') <> '' "
    "order by sta11.cod_articu";

void BM_TranslateShort(benchmark::State& state) {
  // DoNotOptimize keeps the translated result alive, so the compiler cannot drop the Translate
  // call from the timed loop.
  for (auto _ : state)
    benchmark::DoNotOptimize(mg::tsql::Translate(kShort, {"empresa"}));
}
BENCHMARK(BM_TranslateShort);

void BM_TranslateLong(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(mg::tsql::Translate(kLong, {"empresa"}));
}
BENCHMARK(BM_TranslateLong);

// An in-memory database with a Session bound to it. Every statement goes through Session::Prepare,
// so it is translated before it runs.
struct Db {
  sqlite3* db = nullptr;
  std::unique_ptr<mg::tsql::Session> session;
  Db() {
    sqlite3_open(":memory:", &db);
    session = std::make_unique<mg::tsql::Session>(db, "", "empresa");
  }
  ~Db() {
    // The session is destroyed first, so whatever it keeps on the handle is gone before
    // sqlite3_close. sqlite3_close refuses a handle that still has unfinalized statements.
    session.reset();
    sqlite3_close(db);
  }
  // Steps through every row and discards them, so a query costs its full evaluation. A null
  // statement from Prepare is skipped without stopping the benchmark.
  void Run(const std::string& sql) {
    sqlite3_stmt* s = session->Prepare(sql);
    if (s) {
      while (sqlite3_step(s) == SQLITE_ROW) {
      }
      sqlite3_finalize(s);
    }
  }
};

// Each column gets a leading comma so it can follow the id column. For example, Columns(20, 2,
// "float") gives ", c20 float, c21 float".
std::string Columns(int from, int n, const char* type) {
  std::string cols;
  for (int i = from; i < from + n; ++i)
    cols += ", c" + std::to_string(i) + " " + type;
  return cols;
}

void BM_KeyedRead(benchmark::State& state) {
  Db d;
  d.Run(
      "create table gva14 (cod_client varchar(6) primary key, razon_soci varchar(60), saldo_cc "
      "decimal(18,2), fecha_alta datetime)");
  for (int i = 0; i < 1000; ++i) {
    char code[8];
    // %06d pads the codes to six digits: 0 becomes "000000" and 999 becomes "000999". code[8]
    // holds these six digits and the terminating NUL.
    std::snprintf(code, sizeof code, "%06d", i);
    d.Run(std::string("insert into gva14 values ('") + code + "', 'Cliente', 10.5, '20240131')");
  }
  // The table setup above runs outside this loop, so only the keyed reads are timed.
  for (auto _ : state)
    d.Run(kShort);
}
BENCHMARK(BM_KeyedRead);

// Builds an insert of 80 values in four groups of 20, in the same order as the column groups
// BM_InsertWideRow declares.
std::string WideInsert() {
  std::string cols, values;
  for (int i = 0; i < 80; ++i) {
    cols += std::string(i ? ", " : "") + "c" + std::to_string(i);
    // The value depends on the column number: column 5 gets 'texto', column 25 gets 12.3456,
    // column 45 gets -1 and column 65 gets the datetime text.
    const char* v = i < 20 ? "'texto'" : i < 40 ? "12.3456" : i < 60 ? "-1" : "'20240131 10:00:00'";
    values += std::string(i ? ", " : "") + v;
  }
  return "insert into t (" + cols + ") values (" + values + ")";
}

void BM_TranslateWideInsert(benchmark::State& state) {
  const std::string insert = WideInsert();
  for (auto _ : state)
    benchmark::DoNotOptimize(mg::tsql::Translate(insert, {"empresa"}));
}
BENCHMARK(BM_TranslateWideInsert);

// An 80-column row written through the layer, with (range(0) = 1) and without normalisers.
void BM_InsertWideRow(benchmark::State& state) {
  Db d;
  const bool normalised = state.range(0) == 1;
  // The insert names only c0 to c79, so id is always left to the identity.
  d.Run("create table t (id int identity(1,1) primary key" +
        Columns(0, 20, normalised ? "varchar(30)" : "text") +
        Columns(20, 20, normalised ? "decimal(18,4)" : "float") +
        Columns(40, 20, normalised ? "bit" : "float") +
        Columns(60, 20, normalised ? "datetime" : "text") + ")");
  const std::string insert = WideInsert();
  // One explicit transaction around the loop means no insert commits on its own. The timed cost is
  // the statement, not a commit per row.
  sqlite3_exec(d.db, "BEGIN", nullptr, nullptr, nullptr);
  for (auto _ : state)
    d.Run(insert);
  sqlite3_exec(d.db, "COMMIT", nullptr, nullptr, nullptr);
}
BENCHMARK(BM_InsertWideRow)->Arg(0)->Arg(1);

// The stock update every document line makes: a keyed UPDATE of three of eight columns, compiled
// each time (its literals change), with (range(0) = 1) and without normalisers.
void BM_UpdateStockRow(benchmark::State& state) {
  Db d;
  const bool normalised = state.range(0) == 1;
  const char* text = normalised ? "varchar(20)" : "text";
  const char* number = normalised ? "decimal(18,4)" : "float";
  d.Run(std::string("create table sta19 (filler ") + text + " null default '', cod_articu " + text +
        " not null, cod_deposi " + text + " not null, cant_stock " + number +
        " null default 0, cant_stock_2 " + number + " null default 0, cant_comp " + number +
        " null default 0, cant_comp_2 " + number + " null default 0, fecha_ant " +
        (normalised ? "datetime" : "text") + " null, primary key (cod_articu, cod_deposi))");
  // Keys 800000 to 800099 with deposit '01'; every other column takes its declared default.
  for (int i = 0; i < 100; ++i)
    d.Run("insert into sta19 (cod_articu, cod_deposi) values ('" + std::to_string(800000 + i) +
          "', '01')");
  sqlite3_exec(d.db, "BEGIN", nullptr, nullptr, nullptr);
  int i = 0;
  for (auto _ : state) {
    // The amount subtracted is 1 + i % 7 followed by ".5", so i = 8 subtracts 2.5. The key 800000
    // + i % 100 cycles through the 100 rows, so every update finds a row.
    d.Run("update sta19 set cant_stock = cant_stock - " + std::to_string(1 + i % 7) +
          ".5, cant_stock_2 = cant_stock_2 - 0, fecha_ant = '20240515 00:00:00' where "
          "cod_articu = '" +
          std::to_string(800000 + i % 100) + "' and cod_deposi = '01'");
    ++i;
  }
  sqlite3_exec(d.db, "COMMIT", nullptr, nullptr, nullptr);
}
BENCHMARK(BM_UpdateStockRow)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

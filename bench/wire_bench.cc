// Cost of a synchronisation download: RowJson + page building + frame compression over a
// 100,000-row result, as SQL_JSON and SYNC_ENDPOINT answer it.
//
//   build/bench/wire_bench --benchmark_counters_tabular=true
//
// items_per_second is rows per second; deflate_share is the part of the answer's time spent
// compressing frames (level 9), measured inside the compressed run. guard_share is the part of a
// SQL_JSON answer's time spent deciding that the device's text is one read-only query, for the
// demo's 300 customers (a small answer, so the guard's share is at its largest).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "common/dataset.h"
#include "server/sql_guard.h"
#include "server/wire/frames.h"
#include "server/wire/pages.h"

namespace mg {
namespace {

constexpr size_t kRows = 100000;

// A customer-like table: code, name, address, price, balance date, active flag, stock.
DataSet SyncTable(size_t rows) {
  DataSet data(Fields({{"COD_CLIENT", FieldType::kString, 6, ""},
                       {"RAZON_SOCI", FieldType::kString, 60, ""},
                       {"DOMICILIO", FieldType::kString, 30, ""},
                       {"PRECIO", FieldType::kBcd, 4, ""},
                       {"FECHA_ALTA", FieldType::kDateTime, 0, ""},
                       {"HABILITADO", FieldType::kBoolean, 0, ""},
                       {"STOCK", FieldType::kInteger, 0, ""}}));
  data.Reserve(rows);
  const DateTime base = *DateTime::FromDate(2020, 1, 1);
  for (size_t i = 0; i < rows; ++i) {
    const auto n = static_cast<int64_t>(i);
    data.AppendRow({Variant(std::to_string(100000 + i)),
                    Variant("Cliente n\xC2\xBA " + std::to_string(i) + " S.R.L."),
                    Variant("Av. Siempre Viva " + std::to_string(i % 5000)),
                    Variant(Decimal::FromRaw(n * 1237 % 100000000)),
                    Variant(base.AddDays(n % 1500)), Variant(i % 7 != 0), Variant(n % 250 - 20)});
  }
  return data;
}

const DataSet& Table() {
  static const DataSet table = SyncTable(kRows);
  return table;
}

void BM_PagesWithoutCompression(benchmark::State& state) {
  DataSet data = Table();
  PagedAnswer answer;
  size_t bytes = 0;
  for (auto _ : state) {
    answer.Send(data, [&](std::string_view text, AnswerFrame) { bytes += text.size(); });
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_PagesWithCompression(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  DataSet data = Table();
  PagedAnswer answer;
  FrameEncoder encoder;
  std::string frame;
  Clock::duration deflating{};
  Clock::duration total{};
  size_t wire_bytes = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    answer.Send(data, [&](std::string_view text, AnswerFrame) {
      const Clock::time_point before = Clock::now();
      encoder.Encode(text, frame);
      deflating += Clock::now() - before;
      wire_bytes += frame.size();
    });
    total += Clock::now() - start;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
  state.counters["deflate_share"] =
      total.count() > 0 ? static_cast<double>(deflating.count()) / total.count() : 0;
  state.counters["wire_bytes_per_answer"] =
      static_cast<double>(wire_bytes) / static_cast<double>(state.iterations());
}

// A device's customer query as the synchronisation sends it: joins, literals, a comment.
constexpr const char* kDeviceQuery =
    "select c.COD_CLIENT, c.RAZON_SOCI, c.DOMICILIO, c.LOCALIDAD, c.C_POSTAL, c.TELEFONO_1, "
    "c.E_MAIL, c.CUIT, c.COD_VENDED, c.COD_ZONA, c.NRO_LISTA, c.COND_VTA, c.CUPO_CREDI, "
    "isnull(s.SALDO, 0) as SALDO, c.FECHA_ALTA, c.HABILITADO -- cliente habilitado\r\n"
    "from GVA14 c with (nolock) left join (select COD_CLIENT, sum(IMPORTE) as SALDO "
    "from GVA12 where ESTADO <> 'ANU' and T_COMP in ('FAC', 'N/D', 'N/C') group by COD_CLIENT) s "
    "on s.COD_CLIENT = c.COD_CLIENT where c.COD_VENDED = '01' and c.HABILITADO = 1 "
    "and c.RAZON_SOCI not like '%[BAJA]%' /* solo activos */ order by c.RAZON_SOCI";

// The guard and the answer it lets through, timed apart in the same run.
void BM_GuardShareOfSqlJsonAnswer(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  static const DataSet customers = SyncTable(300);
  DataSet data = customers;
  PagedAnswer answer;
  FrameEncoder encoder;
  std::string frame;
  Clock::duration guarding{};
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    SqlVerdict verdict = CheckReadOnlySql(kDeviceQuery);
    benchmark::DoNotOptimize(verdict);
    guarding += Clock::now() - start;
    answer.Send(data, [&](std::string_view text, AnswerFrame) { encoder.Encode(text, frame); });
    total += Clock::now() - start;
  }
  state.counters["guard_share"] =
      total.count() > 0 ? static_cast<double>(guarding.count()) / total.count() : 0;
}

// The guard alone, on a text of `state.range(0)` copies of the query's select list: linear.
void BM_GuardOnLongText(benchmark::State& state) {
  std::string sql = "select 1 a";
  while (sql.size() < static_cast<size_t>(state.range(0)))
    sql += ", c.COD_CLIENT, 'x -- /* ;', [a]]b] /* c */ -- d\r\n";
  for (auto _ : state)
    benchmark::DoNotOptimize(CheckReadOnlySql(sql));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sql.size()));
}

BENCHMARK(BM_GuardShareOfSqlJsonAnswer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuardOnLongText)->Arg(1 << 10)->Arg(1 << 16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PagesWithoutCompression)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagesWithCompression)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mg

BENCHMARK_MAIN();

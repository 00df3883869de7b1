// Cost of a synchronisation download: RowJson + page building + frame compression over a
// 100,000-row result, as SQL_JSON and SYNC_ENDPOINT answer it.
//
//   build/bench/wire_bench --benchmark_counters_tabular=true
//
// items_per_second is rows per second; deflate_share is the part of the answer's time spent
// compressing frames (level 9), measured inside the compressed run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "common/dataset.h"
#include "server/wire/frames.h"
#include "server/wire/pages.h"

namespace mg {
namespace {

constexpr size_t kRows = 100000;

// A customer-like table: code, name, address, price, balance date, active flag, stock.
DataSet SyncTable() {
  DataSet data(Fields({{"COD_CLIENT", FieldType::kString, 6, ""},
                       {"RAZON_SOCI", FieldType::kString, 60, ""},
                       {"DOMICILIO", FieldType::kString, 30, ""},
                       {"PRECIO", FieldType::kBcd, 4, ""},
                       {"FECHA_ALTA", FieldType::kDateTime, 0, ""},
                       {"HABILITADO", FieldType::kBoolean, 0, ""},
                       {"STOCK", FieldType::kInteger, 0, ""}}));
  data.Reserve(kRows);
  const DateTime base = *DateTime::FromDate(2020, 1, 1);
  for (size_t i = 0; i < kRows; ++i) {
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
  static const DataSet table = SyncTable();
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

BENCHMARK(BM_PagesWithoutCompression)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagesWithCompression)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mg

BENCHMARK_MAIN();

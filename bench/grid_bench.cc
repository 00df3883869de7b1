// Grids and reports on a customer-sized table: the spreadsheet report against the same cells
// written with bare libxlsxwriter calls, and the DataSet operations behind the grids (sorting by
// a title, an incremental search, a filter text). Run from the build tree: build/bench/grid_bench.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <string>

#include "common/dataset.h"
#include "common/xlsx_export.h"

namespace mg {
namespace {

constexpr int kRows = 100000;
constexpr int kTextColumns = 8;    // code, name, address...: texts
constexpr int kNumberColumns = 6;  // balances and limits: decimals with a display format
                                   // plus a zone (integer) and a date: 16 columns in all

const DataSet& Customers() {
  static const DataSet ds = [] {
    DataSet d;
    for (int c = 0; c < kTextColumns; ++c)
      d.AddField("t" + std::to_string(c), FieldType::kString, 40);
    for (int c = 0; c < kNumberColumns; ++c) {
      d.AddField("n" + std::to_string(c), FieldType::kBcd, 2);
      d.SetDisplayFormat("n" + std::to_string(c), "0.00");
    }
    d.AddField("zona", FieldType::kInteger);
    d.AddField("alta", FieldType::kDateTime);
    d.Reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
      std::vector<Variant> row;
      for (int c = 0; c < kTextColumns; ++c)
        row.emplace_back("CLIENTE " + std::to_string((r * 7919 + c * 104729) % 1000003));
      for (int c = 0; c < kNumberColumns; ++c)
        row.emplace_back(Decimal::FromRaw(int64_t{r} * 12345 + c));
      row.emplace_back(int64_t{r % 50});
      row.emplace_back(DateTime::FromMs(int64_t{45000 + r % 365} * DateTime::kMsPerDay));
      d.AppendRow(std::move(row));
    }
    return d;
  }();
  return ds;
}

std::string OutFile() {
  return (std::filesystem::temp_directory_path() /
          ("mg-grid-bench-" + std::to_string(::getpid()) + ".xlsx"))
      .string();
}

// The floor: the same cells, formats and widths written straight through the library.
void BM_BareLibxlsxwriter(benchmark::State& state) {
  const DataSet& ds = Customers();
  std::string file = OutFile();
  std::string tmp = std::filesystem::temp_directory_path().string();
  for (auto _ : state) {
    lxw_workbook_options o{};
    o.constant_memory = LXW_TRUE;
    o.tmpdir = tmp.data();
    lxw_workbook* wb = workbook_new_opt(file.c_str(), &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Informe");
    lxw_format* header = workbook_add_format(wb);
    format_set_bold(header);
    format_set_font_color(header, LXW_COLOR_RED);
    lxw_format* num = workbook_add_format(wb);
    format_set_num_format(num, "#,##0.00;[Red]-#,##0.00");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy hh:mm");
    for (size_t c = 0; c < ds.fields().size(); ++c)
      worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), ds.fields()[c].name.c_str(), header);
    for (size_t r = 0; r < ds.RecordCount(); ++r) {
      RowRef row = ds.RowAt(r);
      auto out = static_cast<lxw_row_t>(r + 1);
      lxw_col_t c = 0;
      for (int k = 0; k < kTextColumns; ++k, ++c)
        worksheet_write_string(ws, out, c, row.Value(c).AsTextPtr()->c_str(), nullptr);
      for (int k = 0; k < kNumberColumns; ++k, ++c)
        worksheet_write_number(ws, out, c, row.Value(c).AsDecimalPtr()->ToDouble(), num);
      worksheet_write_number(ws, out, c, static_cast<double>(*row.Value(c).AsIntPtr()), nullptr);
      ++c;
      DateParts p = row.Value(c).AsDateTimePtr()->Parts();
      lxw_datetime dt{p.year, p.month, p.day, p.hour, p.minute, static_cast<double>(p.second)};
      worksheet_write_datetime(ws, out, c, &dt, date);
    }
    for (lxw_col_t c = 0; c < ds.fields().size(); ++c)
      worksheet_set_column(ws, c, c, 20, nullptr);
    workbook_close(wb);
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_BareLibxlsxwriter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EscribirInforme(benchmark::State& state) {
  const DataSet& ds = Customers();
  std::vector<ColumnaInforme> columns;
  for (size_t c = 0; c < ds.fields().size(); ++c)
    columns.push_back({c, ds.fields()[c].name});
  std::string file = OutFile();
  for (auto _ : state)
    EscribirInforme(file, ds, columns, {"", true});
  std::filesystem::remove(file);
}
BENCHMARK(BM_EscribirInforme)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SetIndexFieldNames(benchmark::State& state) {
  DataSet ds = Customers();
  bool desc = false;
  for (auto _ : state) {
    ds.SetIndexFieldNames(desc ? "[t1] DESC" : "[t1] ASC");
    desc = !desc;
  }
}
BENCHMARK(BM_SetIndexFieldNames)->Unit(benchmark::kMillisecond);

void BM_LocatePartial(benchmark::State& state) {
  DataSet ds = Customers();
  ds.SetIndexFieldNames("t1");
  for (auto _ : state)
    benchmark::DoNotOptimize(ds.Locate("t1", {Variant("CLIENTE 99")}, {true, true}));
}
BENCHMARK(BM_LocatePartial)->Unit(benchmark::kMicrosecond);

void BM_FilterText(benchmark::State& state) {
  DataSet ds = Customers();
  for (auto _ : state) {
    ds.SetFilterText("[t1] like '%CLIENTE 12%'");
    ds.SetFilterText("");
  }
}
BENCHMARK(BM_FilterText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mg

BENCHMARK_MAIN();

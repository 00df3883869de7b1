// Cost of the data requests on the demo company: building the server data object, and the
// statement of an endpoint (which builds the object again) against running that statement and
// writing its rows as JSON, the work the server does per synchronised table.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "common/db/tzr_conn.h"
#include "common/tables/serialization.h"
#include "server/data/tzr_server_tcp.h"
#include "server/wire/envelope.h"
#include "tools/erpgen/init_demo.h"

namespace {

namespace fs = std::filesystem;

// The demo home, built once per process in a temporary folder.
const std::string& DemoHome() {
  static const struct Home {
    std::string path;
    Home() {
      char tmpl[] = "/tmp/mg_data_bench_XXXXXX";
      path = mkdtemp(tmpl);
      mg::erpgen::InitDemo(path, 0, true);  // the demo company
    }
    ~Home() { fs::remove_all(path); }
  } home;
  return home.path;
}

std::unique_ptr<mg::TZRConn> Connect() {
  auto conn = std::make_unique<mg::TZRConn>();
  conn->Servidor = "sqlite:" + DemoHome() + "/data";
  conn->BaseDatos = mg::erpgen::kDemoCompanyDatabase;
  if (!conn->Conectar(true))
    throw std::runtime_error("no se pudo abrir la empresa de demostración");
  return conn;
}

mg::Envelope Request(const std::string& path) {
  mg::Envelope e;
  e.usuario = "01";
  e.datos = path;
  return e;
}

// A whole DATOS_SERVIDOR_JSON answer: the object with the print templates.
void BM_GetDatosServidor(benchmark::State& state) {
  auto conn = Connect();
  for (auto _ : state) {
    mg::TZRServerTCP data(*conn, {});
    benchmark::DoNotOptimize(data.GetDatosServidor(Request("")));
  }
}
BENCHMARK(BM_GetDatosServidor)->Unit(benchmark::kMillisecond);

// What one SYNC_ENDPOINT costs before its statement runs.
void BM_GetEndpointSql(benchmark::State& state) {
  auto conn = Connect();
  for (auto _ : state) {
    mg::TZRServerTCP data(*conn, {});
    benchmark::DoNotOptimize(data.GetEndpointSql(Request("/articulos")));
  }
}
BENCHMARK(BM_GetEndpointSql)->Unit(benchmark::kMillisecond);

// Running an endpoint's statement and writing every row as JSON, for comparison.
void BM_StatementRows(benchmark::State& state, const char* path) {
  auto conn = Connect();
  const std::string sql = mg::TZRServerTCP(*conn, {}).GetEndpointSql(Request(path));
  std::string out;
  int64_t rows = 0;
  for (auto _ : state) {
    auto cursor = conn->AbrirCursor(sql);
    mg::RowJsonWriter writer(cursor->fields());
    for (; !cursor->Eof(); cursor->Next()) {
      out.clear();
      writer.Append(*cursor, out);
      ++rows;
    }
  }
  state.counters["filas"] = benchmark::Counter(static_cast<double>(rows) / state.iterations());
}
BENCHMARK_CAPTURE(BM_StatementRows, articulos, "/articulos")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StatementRows, clientes, "/clientes")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StatementRows, precios, "/precios")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StatementRows, talonarios, "/talonarios")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

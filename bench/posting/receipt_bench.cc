// receipt_bench: receipt intakes posted as the server posts them (TZRComprobante::ProcesarRecibos
// with the parts built by the devicesim library), each figure a ratio against a floor measured
// in the same run.
//
//   receipt_ratio        intakes of 1-3 receipts with 2 values and 1-3 applications each, on the
//                        demo company, over the statements those intakes issued (captured from
//                        the SQL trace) replayed on a fresh copy through one db::Connection, one
//                        transaction per intake. Goal <= 1.5.
//   receipt_scale_ratio  time per receipt on a generated company of --escala customers (100,000)
//                        over the demo's. Goal <= 2: no statement reads all of gva07 or sba05.
//
// The intakes keep database handles between them as the server does with its default settings
// (ConexionesEnReserva, SegundosReserva): each intake opens its connections, and an open takes a
// kept handle instead of reading the company's schema again.
//
// Usage: receipt_bench [--intakes N] [--escala N]. Prints "name: value (goal ...)" lines.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/capture/sentencias.h"
#include "common/config.h"
#include "common/db/connection.h"
#include "common/series_codec.h"
#include "posting/tzr_comprobante.h"
#include "tools/devicesim/receipt_parts.h"
#include "tools/erpgen/demo_company.h"

namespace mg {
namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

double Segundos(Reloj::duration d) { return std::chrono::duration<double>(d).count(); }

// A company built once into a template and copied for each run.
class Empresa {
 public:
  Empresa(const std::string& nombre, int escala) : folder_(Temporal(nombre)) {
    auto conn = Abrir("plantilla");
    erpgen::BuildCompany(*conn, erpgen::OptionsForScale(escala, *DateTime::FromDate(2024, 5, 15)),
                         [](int64_t n) { return EncriptarNumero(n); });
    // The server's parameters the receipts read: cash on account 1, cheques on 2, series 40.
    conn->Execute(
        "create table ZRPm_Param (id int, talonario_recibo int, cuenta_efectivo float, "
        "cuenta_cheque float, cuenta_fondo1 float, cuenta_fondo2 float)");
    conn->Execute("insert into ZRPm_Param values (1, 40, 1, 2, 3, 4)");
    conn->Execute("create table ZRPm_Vendedor (cod_vended varchar(10))");
  }
  ~Empresa() { fs::remove_all(folder_); }

  // A fresh copy of the template under `nombre`. Kept handles are let go first: they belong to
  // the file the copy replaces.
  std::string Copiar(const std::string& nombre) const {
    const Config por_omision;
    db::SetConnectionPool(0, 0);
    db::SetConnectionPool(por_omision.ConexionesEnReserva, por_omision.SegundosReserva);
    for (const char* sufijo : {"-wal", "-shm", "-journal"})
      fs::remove(fs::path(folder_) / (nombre + ".db" + sufijo));
    fs::copy_file(fs::path(folder_) / "plantilla.db", fs::path(folder_) / (nombre + ".db"),
                  fs::copy_options::overwrite_existing);
    return nombre;
  }
  std::unique_ptr<db::Connection> Abrir(const std::string& nombre) const {
    db::ConnectionParams params;
    params.server = "sqlite:" + folder_;
    params.database = nombre;
    params.create_if_missing = true;
    auto conn = db::CreateConnection(params);
    conn->Open();
    return conn;
  }
  const std::string& folder() const { return folder_; }

 private:
  static std::string Temporal(const std::string& nombre) {
    fs::path p = fs::temp_directory_path() /
                 ("mg_receipt_bench_" + nombre + "_" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
  }
  std::string folder_;
};

// The intakes of a run: intake i has 1 + i % 3 receipts, each of another customer with pending
// due dates, paying 1 to 3 of them (half in cash, the rest by cheque, a little short of their
// balance so every one is applied).
std::vector<std::vector<std::string>> ArmarIntakes(const Empresa& empresa, int intakes,
                                                   int* recibos) {
  auto conn = empresa.Abrir("plantilla");
  auto filas = conn->Query(
      "select top 3000 gva12.cod_client, gva46.t_comp, gva46.n_comp, gva46.fecha_vto, "
      "gva46.importe_vt from gva46 inner join gva12 on gva12.t_comp = gva46.t_comp and "
      "gva12.n_comp = gva46.n_comp left join gva07 on gva07.t_comp = gva46.t_comp and "
      "gva07.n_comp = gva46.n_comp where gva46.estado_vto = 'PEN' and gva07.n_comp is null "
      "order by gva12.cod_client, gva46.fecha_vto");
  std::map<std::string, std::vector<devicesim::ReciboSimulado::Imputacion>> por_cliente;
  std::map<std::string, Decimal> importes;
  for (filas->First(); !filas->Eof(); filas->Next()) {
    const std::string cliente = filas->Value(size_t{0}).ToText();
    if (por_cliente[cliente].size() == 3)
      continue;
    por_cliente[cliente].push_back({filas->Value(1).ToText(), filas->Value(2).ToText(),
                                    filas->Value(3).ToDateTime().Format("dd/mm/yyyy")});
    importes[cliente] += filas->Value(4).ToDecimal();
  }
  std::vector<std::vector<std::string>> out;
  auto cliente = por_cliente.begin();
  *recibos = 0;
  for (int i = 0; i < intakes && cliente != por_cliente.end(); ++i) {
    // One intake sends its receipts together: build them as one upload of several rows.
    std::vector<devicesim::ReciboSimulado> grupo;
    for (int k = 0; k < 1 + i % 3 && cliente != por_cliente.end(); ++k, ++cliente) {
      devicesim::ReciboSimulado r;
      r.uuid = "bench-" + std::to_string(i) + "-" + std::to_string(k);
      r.cod_client = cliente->first;
      r.fecha = "15/05/2024";
      const Decimal total = importes[cliente->first] - Decimal::FromRaw(10000);
      const Decimal mitad = (total / Decimal::FromInt(2)).Redondear(2);
      r.efectivo = mitad.ToString();
      r.cheque = (total - mitad).ToString();
      const size_t aplicaciones = 1 + (i + k) % 3;
      for (size_t a = 0; a < cliente->second.size() && a < aplicaciones; ++a)
        r.imputaciones.push_back(cliente->second[a]);
      grupo.push_back(std::move(r));
      ++*recibos;
    }
    out.push_back(devicesim::PartesRecibos(grupo));
  }
  return out;
}

bool Postear(const Empresa& empresa, const std::string& base, const std::vector<std::string>& p) {
  TZRComprobante comprobante(
      [&] {
        auto c = std::make_unique<TZRConn>();
        c->Servidor = "sqlite:" + empresa.folder();
        c->BaseDatos = base;
        return c;
      },
      {});
  return comprobante.ProcesarRecibos(p[0], p[1]);
}

struct Medida {
  double segundos_por_recibo = 0, floor_por_recibo = 0, sentencias_por_recibo = 0;
};

Medida Medir(const Empresa& empresa, int intakes) {
  int recibos = 0;
  const auto envios = ArmarIntakes(empresa, intakes, &recibos);
  Medida m;
  // The posting, timed.
  empresa.Copiar("postear");
  Postear(empresa, "postear", envios[0]);  // warm: connection, caches
  empresa.Copiar("postear");
  bench::SettleDisk();
  const auto inicio = Reloj::now();
  for (const auto& envio : envios) {
    if (!Postear(empresa, "postear", envio))
      std::fprintf(stderr, "recibo rechazado en la medición\n");
  }
  m.segundos_por_recibo = Segundos(Reloj::now() - inicio) / recibos;
  // The same intakes traced on another copy, then their statements replayed bare.
  empresa.Copiar("trazar");
  std::vector<std::vector<std::string>> sentencias;
  size_t total = 0;
  for (const auto& envio : envios) {
    sentencias.push_back(bench::CapturarSentencias([&] { Postear(empresa, "trazar", envio); }));
    total += sentencias.back().size();
  }
  m.sentencias_por_recibo = double(total) / recibos;
  empresa.Copiar("floor");
  auto floor = empresa.Abrir("floor");
  bench::SettleDisk();
  const auto inicio_floor = Reloj::now();
  for (const auto& s : sentencias) {
    floor->BeginTransaction();
    bench::ReproducirSentencias(*floor, s);
    floor->Commit();
  }
  m.floor_por_recibo = Segundos(Reloj::now() - inicio_floor) / recibos;
  return m;
}

}  // namespace
}  // namespace mg

int main(int argc, char** argv) {
  int intakes = 60, escala = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opcion = argv[i];
    if (opcion == "--intakes")
      intakes = std::atoi(argv[i + 1]);
    else if (opcion == "--escala")
      escala = std::atoi(argv[i + 1]);
  }
  mg::Empresa demo("demo", 0);
  const mg::Medida chica = mg::Medir(demo, intakes);
  std::printf("demo: %.3f ms por recibo, %.1f sentencias por recibo, floor %.3f ms\n",
              chica.segundos_por_recibo * 1e3, chica.sentencias_por_recibo,
              chica.floor_por_recibo * 1e3);
  std::printf("receipt_ratio: %.2f (goal <= 1.5)\n",
              chica.segundos_por_recibo / chica.floor_por_recibo);
  std::fflush(stdout);
  mg::Empresa grande("grande", escala);
  const mg::Medida larga = mg::Medir(grande, intakes);
  std::printf("%d clientes: %.3f ms por recibo, %.1f sentencias por recibo, floor %.3f ms\n",
              escala, larga.segundos_por_recibo * 1e3, larga.sentencias_por_recibo,
              larga.floor_por_recibo * 1e3);
  std::printf("receipt_scale_ratio: %.2f (goal <= 2)\n",
              larga.segundos_por_recibo / chica.segundos_por_recibo);
  return 0;
}

// faults_bench: figures of posting under faults and load, measured against the real server on
// copies of the demo company (scripts/bench runs it with the server it builds). Each figure is a
// row of kFiguras: it prints its own report lines and returns its value; the figure lines
// ("name: value") come together at the end.
//
//   lost_or_partial_kill  documents lost, posted twice or left partial, uploads not recorded as
//                         posted, and series or stock balances that disagree, while the server is
//                         killed with SIGKILL at random moments under load (goal 0)
//
//   posting_scaling_10    orders per second with 10 devices sending at once over one device
//                         alone, each device with its own seller, series and customer (goal >= 1.5
//                         on 2 cores); the median of --repeat runs of --orders orders per device
//   duplicates_20         documents posted twice and numbers given twice when 20 devices send
//                         each upload twice at the same moment to one server, and each to two
//                         server processes on one company at the same moment (goal 0)
//
//   faults_bench --server PATH [--kill-seconds S] [--devices N] [--orders N] [--repeat N]
//                [--only NAME]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/faults/concurrencia.h"
#include "bench/faults/muertes_al_azar.h"
#include "bench/sync/report.h"

namespace {

struct Opciones {
  std::string servidor;
  double segundos_muertes = 30;
  int dispositivos = 5;
  int pedidos = 60;
  int repeticiones = 5;
  std::string solo;
};

struct Figura {
  const char* nombre;
  std::function<std::string(const Opciones&)> medir;
};

std::string PerdidosOParciales(const Opciones& o) {
  mg::faults::OpcionesMuertes m;
  m.programa = o.servidor;
  m.dispositivos = o.dispositivos;
  m.segundos = o.segundos_muertes;
  const mg::faults::ResultadoMuertes r = mg::faults::MuertesAlAzar(m);
  std::printf("  %d dispositivos, %.0f s: %d muertes, %d documentos grabados, %d reenvíos\n%s",
              o.dispositivos, o.segundos_muertes, r.muertes, r.documentos, r.reintentos,
              r.detalle.c_str());
  return std::to_string(r.perdidos_o_parciales);
}

std::string Escalado(const Opciones& o) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%.2f",
                mg::faults::EscaladoPedidos(o.servidor, o.pedidos, o.repeticiones));
  return texto;
}

std::string Duplicados(const Opciones& o) {
  return std::to_string(mg::faults::DuplicadosVeinte(o.servidor));
}

const std::vector<Figura> kFiguras = {
    {"posting_scaling_10", Escalado},
    {"duplicates_20", Duplicados},
    {"lost_or_partial_kill", PerdidosOParciales},
};

}  // namespace

int main(int argc, char** argv) {
  Opciones o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--server")
      o.servidor = argv[i + 1];
    else if (a == "--kill-seconds")
      o.segundos_muertes = std::atof(argv[i + 1]);
    else if (a == "--devices")
      o.dispositivos = std::atoi(argv[i + 1]);
    else if (a == "--orders")
      o.pedidos = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--repeat")
      o.repeticiones = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--only")
      o.solo = argv[i + 1];
  }
  if (o.servidor.empty()) {
    std::fprintf(stderr,
                 "uso: faults_bench --server RUTA [--kill-seconds S] [--devices N] [--orders N] "
                 "[--repeat N] [--only FIGURA]\n");
    return 2;
  }
  std::vector<std::string> lineas;
  int errores = 0;
  for (const Figura& f : kFiguras) {
    if (!o.solo.empty() && o.solo != f.nombre)
      continue;
    std::printf("== %s (carga: %s)\n", f.nombre, mg::bench::LoadAverage().c_str());
    std::fflush(stdout);
    try {
      lineas.push_back(std::string(f.nombre) + ": " + f.medir(o));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "faults_bench: %s: %s\n", f.nombre, e.what());
      lineas.push_back(std::string(f.nombre) + ": error");
      ++errores;
    }
    std::fflush(stdout);
  }
  for (const std::string& l : lineas)
    std::printf("%s\n", l.c_str());
  return errores == 0 ? 0 : 1;
}

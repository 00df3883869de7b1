// visor_bench: the order log viewer's two costs, each a ratio against a baseline measured in the
// same run on copies of the demo company (offscreen windows).
//
//   visor_carga_ratio   loading an order log of 1,000 documents and 20,000 lines in the window
//                       (file read, XML blocks parsed, every header checked against the ERP and
//                       the intake record, grids attached) over XmlToDataSet of its four blocks
//                       plus the same check statements run bare on the same connection.
//                       Goal <= 1.3.
//   visor_grabar_ratio  "Grabar" in the window (datasets back to upload parts, the re-post on its
//                       worker thread, every message shown, the view cleared) over the re-post
//                       operation called directly with the log's upload. Goal <= 1.1.
//
// Usage: visor_bench [--rounds N] [--documentos N] [--renglones N] [--grabar N]
// (defaults 5 rounds; 1,000 documents of 20 lines to load; 20 documents of 5 lines to post: a
// posting waits for the disk at every commit, so more documents only lengthen the run).
// Prints "name: value (goal ...)" lines; exit 1 when a run does not do what it measures.
#include <stdlib.h>

#include <QApplication>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "admin/log_pedidos.h"
#include "common/config.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "common/tables/serialization.h"
#include "common/text.h"
#include "gui/widgets/app_look.h"
#include "gui/widgets/dataset_model.h"
#include "gui/widgets/operator_dialogs.h"
#include "posting/document_hash.h"
#include "posting/intake.h"
#include "posting/posting_log.h"
#include "server/startup.h"
#include "tools/devicesim/pedido_desc.h"
#include "tools/erpgen/init_demo.h"

namespace mg::gui {
namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

double Segundos(Reloj::duration d) { return std::chrono::duration<double>(d).count(); }

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// An order upload of `documentos` orders of `renglones` lines. With `revisar`, each order carries
// its device-typed number (so its number is checked) and every tenth names a new customer
// carried in the upload (so its tax number is checked too).
std::vector<std::string> Partes(int documentos, int renglones, bool revisar,
                                const std::string& prefijo) {
  static const char* kClientes[] = {"800101", "800102", "800103", "800104", "800105"};
  static const char* kArticulos[] = {"800101", "800103"};
  std::string d;
  std::string nuevos;
  for (int i = 0; i < documentos; ++i) {
    std::string cliente = kClientes[i % 5];
    if (revisar && i % 10 == 9) {
      cliente = prefijo + "U" + std::to_string(i);
      nuevos += "cliente " + cliente + " estado=N cuit=30-" + std::to_string(70000000 + i) +
                "-1 razon=\"Cliente " + std::to_string(i) + "\" domicilio=\"Calle " +
                std::to_string(i) + "\"\n";
    }
    d += "pedido " + prefijo + std::to_string(i) + " cliente=" + cliente +
         " vendedor=01 fecha=15/05/2024";
    if (revisar) {
      char n_comp[32];
      std::snprintf(n_comp, sizeof n_comp, "X00011%08d", 500000 + i);
      d += std::string(" talonario=11 n_comp=") + n_comp;
    }
    d += "\n";
    for (int r = 0; r < renglones; ++r) {
      d += std::string("renglon ") + kArticulos[r % 2] + " cantidad=" + std::to_string(1 + r % 4) +
           " precio=" + std::to_string(100 + r) + ".5\n";
    }
  }
  devicesim::PartesPedido p = devicesim::PartesDesdeDescripcion(d + nuevos);
  return {p.pedidos, p.renglones, p.textos, p.clientes};
}

std::string Texto(const RowView& row, std::string_view campo) {
  int i = row.fields().IndexOf(campo);
  return i < 0 ? std::string() : Trim(row.Value(static_cast<size_t>(i)).ToText());
}

// The statements the viewer's checks run for `partes` from `device_id`, in their order: the
// upload's record lookup, the intake record in groups of 100, then per header the customer, the
// new customer's tax number and the typed number.
std::vector<std::string> Sentencias(const std::vector<std::string>& partes,
                                    const std::string& device_id) {
  std::vector<std::string> s;
  s.push_back("select top 1 device_id from ZRPm_Ingreso where tipo = 'PEDIDO' and hash = " +
              QuotedStr(HashEnvio(partes)) + " order by id desc");
  DataSet p = *XmlToDataSet(partes[0], {}, {});
  std::optional<DataSet> nuevos;
  if (!partes[3].empty())
    nuevos = XmlToDataSet(partes[3], {}, {});
  std::string lista;
  size_t en_lista = 0;
  auto cerrar = [&] {
    s.push_back("select nro_pedido, t_comp, n_comp from ZRPm_IngresoComp where device_id = " +
                QuotedStr(device_id) + " and tipo = 'PEDIDO' and nro_pedido in (" + lista +
                ") order by id");
    lista.clear();
    en_lista = 0;
  };
  for (p.First(); !p.Eof(); p.Next()) {
    lista += (lista.empty() ? "" : ", ") + QuotedStr(Texto(p, "nro_pedido"));
    if (++en_lista == 100)
      cerrar();
  }
  if (en_lista > 0)
    cerrar();
  for (p.First(); !p.Eof(); p.Next()) {
    const std::string cliente = Texto(p, "cod_client");
    s.push_back("select * from gva14 where cod_client = " + QuotedStr(cliente));
    if (nuevos && nuevos->Locate("uuid_cliente", {Variant(cliente)})) {
      s.push_back("select count(*) as TT from gva14 where CUIT = " +
                  QuotedStr(Texto(*nuevos, "cuit")));
    }
    s.push_back("select * from gva21 where talon_ped = " + Texto(p, "talon_ped") +
                "  and nro_pedido = " + QuotedStr(Texto(p, "n_comp")));
  }
  return s;
}

class Banco {
 public:
  Banco() {
    char tmpl[] = "/tmp/mg_visor_bench_XXXXXX";
    dir_ = mkdtemp(tmpl);
    modelo_ = dir_ + "/modelo";
    erpgen::InitDemo(modelo_, 0, true);
    setenv("MOBILEGATE_REGISTRY", (dir_ + "/registry.ini").c_str(), 1);
    dialogs_ = std::make_shared<ScriptedOperatorDialogs>();
    dialogs_->default_answer = true;
    SetDialogs(dialogs_);
  }
  ~Banco() {
    CerrarBasesModulo();
    SetDialogs(nullptr);
    SetHomeFolder("");
    fs::remove_all(dir_);
  }

  // A fresh copy of the demo company as this process's home, its databases open.
  std::string Copia() {
    CerrarBasesModulo();
    std::string home = dir_ + "/h" + std::to_string(++copias_);
    fs::copy(modelo_, home, fs::copy_options::recursive);
    SetHomeFolder(home);
    LoadServerConfig({});
    if (!AbrirBaseDiccionario() || !AbrirBaseEmpresa())
      throw std::runtime_error("la copia de la empresa no abre: " + home);
    return home;
  }

  std::string Log(const std::string& home, const std::vector<std::string>& partes,
                  const std::string& nombre) {
    CabeceraLog c;
    c.empresa = erpgen::kDemoCompanyName;
    c.sistema = "bench";
    c.version = "3.1.0 [40]";
    c.version_interna = 40;
    c.vendedor = "01";
    c.device = "bench-visor";
    std::string ruta = home + "/log/" + nombre;
    std::ofstream(ruta, std::ios::binary)
        << TextoLogPedidos(c, partes, R"({"comando":"PEDIDO_ERROR","last_comp":""})");
    return ruta;
  }

 private:
  std::string dir_;
  std::string modelo_;
  int copias_ = 0;
  std::shared_ptr<ScriptedOperatorDialogs> dialogs_;
};

// The window loading `ruta`; false when it did not show `documentos` headers.
double CargaVentana(const std::string& ruta, int documentos, bool* ok) {
  TfrmLog form;
  auto inicio = Reloj::now();
  form.CargarArchivo(Q(ruta));
  double t = Segundos(Reloj::now() - inicio);
  *ok = form.GrillaCabeceras()->model()->rowCount() == documentos;
  return t;
}

// The floor of a load: the blocks parsed and the check statements run, nothing else.
double CargaBase(const std::vector<std::string>& partes, const std::vector<std::string>& sql) {
  auto inicio = Reloj::now();
  size_t filas = 0;
  for (const std::string& parte : partes) {
    if (!parte.empty())
      filas += XmlToDataSet(parte, {}, {})->RecordCount();
  }
  for (const std::string& s : sql)
    filas += AbrirConsulta(s)->RecordCount();
  double t = Segundos(Reloj::now() - inicio);
  if (filas == 0)
    std::fprintf(stderr, "la base no leyó nada\n");
  return t;
}

Envio EnvioDeLog(const std::string& ruta) {
  LogLeido log = *LeerLog(ruta, nullptr);
  Envio e;
  e.tipo = "PEDIDO";
  e.device_id = ClaveDeLog(log);
  e.sistema = log.sistema;
  e.version = log.version;
  e.version_interna = std::atoi(log.version_interna.c_str());
  e.vendedor = log.vendedor;
  e.device = log.device;
  e.partes = log.partes;
  return e;
}

// "Grabar" in the window on a loaded log; false unless everything posted and the view cleared.
double GrabarVentana(const std::string& ruta, bool* ok) {
  TfrmLog form;
  form.CargarArchivo(Q(ruta));
  auto inicio = Reloj::now();
  bool grabo = false;
  QObject::connect(&form, &TfrmLog::GrabacionTerminada, [&grabo](bool g) { grabo = g; });
  form.Grabar();
  form.Esperar();
  double t = Segundos(Reloj::now() - inicio);
  *ok = grabo && form.GrillaCabeceras()->model()->rowCount() == 0;
  return t;
}

double GrabarDirecto(const std::string& ruta, bool* ok) {
  Envio envio = EnvioDeLog(ruta);
  OpcionesIngreso opciones;
  opciones.fabrica = FabricaEmpresa();
  opciones.servidor = ServidorActual(CurrentConfig().IdProceso);
  opciones.log = [](const std::string&, bool) {};
  auto inicio = Reloj::now();
  ResultadoIngreso r = Repostear(std::move(envio), 0, std::move(opciones));
  double t = Segundos(Reloj::now() - inicio);
  *ok = r.grabo;
  return t;
}

int Run(int rondas, int documentos, int renglones, int grabar) {
  Banco banco;
  bool ok = true;

  std::string home = banco.Copia();
  const std::vector<std::string> partes = Partes(documentos, renglones, true, "C");
  const std::string log = banco.Log(home, partes, "log_pedidos_carga.txt");
  const std::vector<std::string> sql = Sentencias(partes, EnvioDeLog(log).device_id);
  std::vector<double> ventana, base;
  for (int r = 0; r < rondas; ++r) {
    bool cargo = false;
    ventana.push_back(CargaVentana(log, documentos, &cargo));
    base.push_back(CargaBase(partes, sql));
    ok = ok && cargo;
  }
  if (!ok) {
    std::fprintf(stderr, "la ventana no mostró los %d comprobantes\n", documentos);
    return 1;
  }
  std::printf(
      "visor_carga_ratio: %.3f (goal <= 1.3; window %.1f ms, base %.1f ms, %zu "
      "statements)\n",
      Mediana(ventana) / Mediana(base), Mediana(ventana) * 1000, Mediana(base) * 1000, sql.size());
  std::fflush(stdout);

  const std::vector<std::string> envio = Partes(grabar, 5, false, "G");
  std::vector<double> g_ventana, g_directo;
  for (int r = 0; r < rondas; ++r) {
    // Each side goes first every other round: the first run after a copy meets the disk busier.
    for (int lado = 0; lado < 2; ++lado) {
      bool grabo = false;
      home = banco.Copia();
      const std::string ruta = banco.Log(home, envio, "log_pedidos_grabar.txt");
      if ((lado + r) % 2 == 0)
        g_ventana.push_back(GrabarVentana(ruta, &grabo));
      else
        g_directo.push_back(GrabarDirecto(ruta, &grabo));
      ok = ok && grabo;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "una grabación no grabó todo\n");
    return 1;
  }
  std::printf(
      "visor_grabar_ratio: %.3f (goal <= 1.1; window %.1f ms, direct %.1f ms, %d "
      "documents)\n",
      Mediana(g_ventana) / Mediana(g_directo), Mediana(g_ventana) * 1000, Mediana(g_directo) * 1000,
      grabar);
  return 0;
}

}  // namespace
}  // namespace mg::gui

int main(int argc, char** argv) {
  int rondas = 5, documentos = 1000, renglones = 20, grabar = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0)
      rondas = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--documentos") == 0)
      documentos = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--renglones") == 0)
      renglones = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--grabar") == 0)
      grabar = std::max(1, std::atoi(argv[++i]));
  }
  QApplication app(argc, argv);
  mg::gui::ApplyAppLook(app);
  try {
    return mg::gui::Run(rondas, documentos, renglones, grabar);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

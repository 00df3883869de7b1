// param_bench: what the parameters window adds to the statements it runs, on the demo company
// (offscreen). In one run, alternating:
//   param_open_ratio: the opening proper (Abrir: the parameter row, the units and the sellers
//     read, every field, check and description of the built window filled), against the
//     statements it sends replayed bare through the same connection (goal <= 1.5)
//   param_save_ratio: "Grabar" (GrabarDatos) with 100 sellers in the list, against the save's
//     statements replayed bare in one transaction (goal <= 1.5)
// Each figure is the median of --repeat rounds (default 5) of --loops runs each (default 20),
// and the load average is printed beside them. --open-only measures the opening alone.
//
// Beside the figures, with no goal: what the operator waits for when the window opens (built,
// read and shown up to its first paint) against the same statements, split into its parts
// (building, reading, showing and, of the showing, the first paint; closing and deleting come
// after the operator is done and are printed apart); and the same frame with no field of its own
// (a dialog of the same size with the tool bar, the six tabs and the status bar, built, shown and
// painted), which tells how much of that any window of this frame costs.
#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "admin/param_form.h"
#include "admin/ventana_comun.h"
#include "bench/capture/sentencias.h"
#include "common/config.h"
#include "common/db/connection.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "gui/widgets/app_look.h"
#include "gui/widgets/operator_dialogs.h"
#include "tools/erpgen/init_demo.h"

namespace mg::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kVendedores = 100;

// Records the statements of one connection, letting each run.
class Grabadora : public db::StatementObserver {
 public:
  Action OnStatement(int64_t, std::string_view sql) override {
    sentencias.emplace_back(sql);
    return Action::kRun;
  }
  std::vector<std::string> sentencias;
};

std::vector<std::string> Capturar(const std::function<void()>& trabajo) {
  Grabadora grabadora;
  ConexionEmpresa()->SetObserverForTesting(&grabadora);
  trabajo();
  ConexionEmpresa()->SetObserverForTesting(nullptr);
  return grabadora.sentencias;
}

// The statements as the connection got them, the transaction ones through its own calls.
void Reproducir(db::Connection& conn, const std::vector<std::string>& sentencias) {
  for (const std::string& sql : sentencias) {
    if (sql == "BEGIN TRANSACTION")
      conn.BeginTransaction();
    else if (sql == "COMMIT TRANSACTION")
      conn.Commit();
    else if (sql == "ROLLBACK TRANSACTION")
      conn.Rollback();
    else
      ReproducirSentencias(conn, {sql});
  }
}

// One run's timed part in seconds: a run may set up or tidy away something outside its figure.
using Corrida = std::function<double()>;

double Segundos(const Corrida& corrida, int loops) {
  double total = 0;
  for (int i = 0; i < loops; ++i)
    total += corrida();
  return total;
}

// A run timed whole.
Corrida Entera(std::function<void()> trabajo) {
  return [trabajo = std::move(trabajo)] {
    auto start = Clock::now();
    trabajo();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
}

double Ms(Clock::time_point desde, Clock::time_point hasta) {
  return std::chrono::duration<double, std::milli>(hasta - desde).count();
}

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Carga() {
  std::ifstream file("/proc/loadavg");
  std::string a, b, c;
  file >> a >> b >> c;
  return a + " " + b + " " + c;
}

// One figure: `ventana` against `bare`, alternated, `repeat` rounds of `loops` runs.
struct Cifra {
  double ventana_ms;
  double bare_ms;
  double ratio;
};

Cifra Medir(const Corrida& ventana, const Corrida& bare, int repeat, int loops) {
  ventana();  // warm both paths (statement caches, fonts, styles)
  bare();
  std::vector<double> ratios, ventanas, bares;
  for (int r = 0; r < repeat; ++r) {
    double v = Segundos(ventana, loops);
    double b = Segundos(bare, loops);
    ventanas.push_back(v * 1000 / loops);
    bares.push_back(b * 1000 / loops);
    ratios.push_back(v / b);
  }
  return {Mediana(ventanas), Mediana(bares), Mediana(ratios)};
}

void Imprimir(const char* nombre, const Cifra& c, const std::string& detalle) {
  std::cout << nombre << "_window_ms: " << c.ventana_ms << "\n"
            << nombre << "_statements_ms: " << c.bare_ms << " (" << detalle << ")\n"
            << nombre << "_ratio: " << c.ratio << " (goal <= 1.5)" << std::endl;
}

// The frame of "Parámetros" alone, made of the same pieces: tool bar with its three actions, the
// six tabs (empty), the status bar, at the window's size. Built, shown and painted; the time of
// one run in seconds (closing and deleting it not counted).
double MarcoVacio() {
  auto start = Clock::now();
  auto form = std::make_unique<QDialog>();
  form->setModal(true);
  QToolBar* tools = gui::NuevaBarraHerramientas(form.get());
  gui::NuevaAccionGrabar(form.get(), tools);
  gui::NuevaAccion(form.get(), tools, "GeneralCancel", "Cancelar", "",
                   QStyle::SP_DialogCancelButton);
  gui::NuevaAccion(form.get(), tools, "GeneralVistas", "Generar Vistas", "",
                   QStyle::SP_BrowserReload);
  auto* paginas = new QTabWidget(form.get());
  for (const char* titulo : {"Comprobantes", "Generales", "Tesorería", "Dispositivos", "Servidor",
                             "Opciones por Vendedor"}) {
    paginas->addTab(new QWidget, titulo);
  }
  QStatusBar* status = gui::NuevaBarraEstado(form.get());
  auto* root = new QVBoxLayout(form.get());
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(tools);
  root->addWidget(paginas, 1);
  root->addWidget(status);
  form->resize(960, 560);
  form->show();
  QApplication::processEvents();
  double segundos = std::chrono::duration<double>(Clock::now() - start).count();
  form->close();
  return segundos;
}

// Sellers S001..S100 in the ERP and in the seller options, each with lists, zones and series.
void CienVendedores() {
  for (int i = 1; i <= kVendedores; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "S%03d", i);
    Ejecutar("insert into gva23 (id_gva23, cod_vended, nombre_ven) values (" +
             std::to_string(1000 + i) + ", '" + code + "', 'Vendedor de prueba " + code + "')");
    Ejecutar(std::string("insert into ZRPm_Vendedor (cod_vended, cod_deposi, listas, "
                         "talonario_remito, talonario_comp, zonas, clientes_todos, ingreso_comp, "
                         "cod_perfil, talonario_cotizacion, recibo_edita_fecha, talonarios_recibo, "
                         "talonario_recibo) values ('") +
             code + "', '01', '1,2', 30, " + (i % 2 ? "11" : "23") +
             ", '01,02', 'S', 'N', '', 0, 'N', '40', 40)");
  }
}

// "Grabar" with 100 more sellers in the list against the save's statements replayed.
void MedirGrabacion(db::Connection& conn, int repeat, int loops) {
  CienVendedores();
  gui::TfrmParam form;
  form.Abrir();
  auto grabar = [&form] {
    if (!form.GrabarDatos())
      throw std::runtime_error("la grabación falló");
  };
  std::vector<std::string> grabacion = Capturar(grabar);
  Cifra save = Medir(Entera(grabar), Entera([&] { Reproducir(conn, grabacion); }), repeat, loops);
  Imprimir("param_save", save,
           std::to_string(grabacion.size()) + " statements, " + std::to_string(kVendedores + 3) +
               " sellers");
}

int Run(int repeat, int loops, bool solo_apertura) {
  char tmpl[] = "/tmp/param_bench_XXXXXX";
  const std::string home = mkdtemp(tmpl);
  setenv("MOBILEGATE_REGISTRY", (home + "/registry.ini").c_str(), 1);
  erpgen::InitDemo(home, 0, true);
  SetHomeFolder(home);
  LoadStartupConfig(ConfigPath(), {});
  gui::SetDialogs(std::make_shared<gui::ScriptedOperatorDialogs>());
  if (!AbrirBaseDiccionario() || !AbrirBaseEmpresa()) {
    std::cerr << "La empresa de demostración no abre en " << home << std::endl;
    return 1;
  }
  db::Connection& conn = *ConexionEmpresa();

  // The opening proper: reading the parameters, the units and the sellers into a window already
  // built, and filling its fields and their descriptions (Abrir), against the statements it
  // sends. Both sides run in the same place: a new window is built before the timed part and
  // shown, painted and closed after it, so the statements replayed bare meet the processor's
  // caches as the window's own reads do, cold from building the window. Building, showing and
  // closing cost the same whatever the window reads, and are printed below.
  auto en_ventana = [](const std::function<void(gui::TfrmParam&)>& medido) {
    auto form = std::make_unique<gui::TfrmParam>();
    auto start = Clock::now();
    medido(*form);
    double segundos = std::chrono::duration<double>(Clock::now() - start).count();
    form->show();
    QApplication::processEvents();
    form->close();
    return segundos;
  };
  auto abrir = [&] { return en_ventana([](gui::TfrmParam& form) { form.Abrir(); }); };
  std::vector<std::string> apertura = Capturar([&] { abrir(); });
  Cifra open = Medir(
      abrir, [&] { return en_ventana([&](gui::TfrmParam&) { Reproducir(conn, apertura); }); },
      repeat, loops);
  Imprimir("param_open", open, std::to_string(apertura.size()) + " statements");
  // What the operator waits for, with no goal: the window built, read and shown up to its first
  // paint, against the same statements; and its parts. Closing and deleting it comes after the
  // operator is done with it and is printed apart.
  {
    double borrar_ms = 0;
    auto entera = [&] {
      auto start = Clock::now();
      auto form = std::make_unique<gui::TfrmParam>();
      form->Abrir();
      form->show();
      QApplication::processEvents();
      double segundos = std::chrono::duration<double>(Clock::now() - start).count();
      auto cierre = Clock::now();
      form->close();
      form.reset();
      borrar_ms += Ms(cierre, Clock::now());
      return segundos;
    };
    Cifra shown = Medir(entera, Entera([&] { Reproducir(conn, apertura); }), repeat, loops);
    std::cout << "param_open_shown_ms: " << shown.ventana_ms << " (" << shown.ratio
              << " x the statements; built, read and shown up to its first paint)" << std::endl;
    double crear = 0, leer = 0, mostrar = 0, pintar = 0, cerrar = 0;
    for (int i = 0; i < loops; ++i) {
      auto t0 = Clock::now();
      auto form = std::make_unique<gui::TfrmParam>();
      auto t1 = Clock::now();
      form->Abrir();
      auto t2 = Clock::now();
      form->show();
      auto visible = Clock::now();
      QApplication::processEvents();
      auto t3 = Clock::now();
      form->close();
      form.reset();
      auto t4 = Clock::now();
      crear += Ms(t0, t1);
      leer += Ms(t1, t2);
      mostrar += Ms(t2, t3);
      pintar += Ms(visible, t3);
      cerrar += Ms(t3, t4);
    }
    const int corridas = repeat * loops + 1;  // Medir warms up with one run
    std::cout << "param_open_parts_ms: build " << crear / loops << ", read " << leer / loops
              << ", show " << mostrar / loops << " (first paint " << pintar / loops
              << " of it); close and delete (not timed above) " << cerrar / loops << " ("
              << borrar_ms / corridas << " in the timed runs)" << std::endl;
  }
  // The frame alone against the same statements, alternated the same way (no goal).
  {
    Cifra marco = Medir(MarcoVacio, Entera([&] { Reproducir(conn, apertura); }), repeat, loops);
    std::cout << "param_open_frame_ms: " << marco.ventana_ms << " (" << marco.ratio
              << " x the statements; the same tool bar, tabs and status bar with no field)"
              << std::endl;
  }
  if (!solo_apertura) {
    MedirGrabacion(conn, repeat, loops);
  }
  std::cout << "load_average: " << Carga() << std::endl;

  gui::SetDialogs(nullptr);
  CerrarBasesModulo();
  SetHomeFolder("");
  std::filesystem::remove_all(home);
  return 0;
}

}  // namespace
}  // namespace mg::bench

int main(int argc, char** argv) {
  int repeat = 5;
  int loops = 20;
  bool solo_apertura = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--open-only")
      solo_apertura = true;
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--repeat")
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (std::string(argv[i]) == "--loops")
      loops = std::max(1, std::atoi(argv[++i]));
  }
  // The offscreen platform warns on every window shown; the report stays readable without it.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    if (!text.contains("propagateSizeHints"))
      std::cerr << qPrintable(text) << std::endl;
  });
  QApplication app(argc, argv);
  mg::gui::ApplyAppLook(app);
  try {
    return mg::bench::Run(repeat, loops, solo_apertura);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}

// posting_bench: order and invoice uploads posted by the real headless server (GRABAR_PEDIDO
// through the device client) against the same statements replayed straight through one database
// connection, in one run on a generated company.
//
//   posting_bench --server PATH [--work DIR] [--key K] [--scale 2000] [--intakes 20]
//                 [--orders 10] [--lines 20] [--invoices 20]
//
// posting_ratio  --intakes uploads of --orders orders × --lines lines (customers with and without
//                perceptions and CUIT, so copies into the second company; both price lists; stock
//                committed; a text on every fifth line) over their statements replayed on a fresh
//                copy, one transaction per order and database. Goal <= 1.5.
// invoice_ratio  --invoices uploads of one 20-line cash invoice with its stock movement, typed
//                number in the devices' invoice series, over their statements replayed with the
//                server's transactions (the intake's record on its own, the invoice in one).
//                Goal <= 1.5. Then invoices per
//                second with 1, 2 and 10 devices sending at once (with the errors, goal 0).
//
// Statements are captured in a first run on a copy of the company (the SQL trace of applog.txt,
// DebugLevel 4 | 16); the timed run posts the same uploads on a fresh copy with the trace off.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/capture/sentencias.h"
#include "bench/sync/bench_home.h"
#include "bench/sync/child_server.h"
#include "common/db/connection.h"
#include "common/db/tzr_conn.h"
#include "common/series_codec.h"
#include "tools/devicesim/device_client.h"
#include "tools/devicesim/pedido_desc.h"
#include "tools/devicesim/upload.h"
#include "tools/erpgen/init_demo.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Upload = std::vector<std::string>;

struct Args {
  std::string server;
  std::string work = "bench-work";
  std::string key = "posting";  // the generated company's fingerprint (scripts/bench's key)
  int scale = 2000;
  int intakes = 20, orders = 10, lines = 20, invoices = 20;
};

bool Parse(int argc, char** argv, Args& a) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--server")
      a.server = value;
    else if (name == "--work")
      a.work = value;
    else if (name == "--key")
      a.key = "posting " + value;
    else if (name == "--scale")
      a.scale = std::stoi(value);
    else if (name == "--intakes")
      a.intakes = std::stoi(value);
    else if (name == "--orders")
      a.orders = std::stoi(value);
    else if (name == "--lines")
      a.lines = std::stoi(value);
    else if (name == "--invoices")
      a.invoices = std::stoi(value);
    else
      return false;
  }
  return !a.server.empty() && argc % 2 == 1;
}

const char* const kArticulos[] = {"800101", "800102", "800103", "800104",
                                  "800105", "800106", "800107"};
// Unit prices in list 1 (without taxes) and list 2 (VAT and internal taxes included).
const char* const kPrecios[2][7] = {{"1000", "500", "300", "800", "400", "6000", "700"},
                                    {"1210", "552.5", "300", "1032", "484", "7260", "847"}};

Upload Parts(const std::string& description) {
  const mg::devicesim::PartesPedido p = mg::devicesim::PartesDesdeDescripcion(description);
  return {p.pedidos, p.renglones, p.textos, p.clientes};
}

// The order uploads: customers with and without perceptions and CUIT (copies into the second
// company), both price lists, committed stock (the demo's parameter), a text on every fifth line.
std::vector<Upload> OrderUploads(const Args& a) {
  static const char* kClientes[] = {"800101", "800102", "800103", "800104", "800105"};
  std::vector<Upload> uploads;
  for (int i = 0; i < a.intakes; ++i) {
    std::string d;
    for (int o = 0; o < a.orders; ++o) {
      const int lista = (i + o) % 2;
      d += "pedido B" + std::to_string(i) + "-" + std::to_string(o) +
           " cliente=" + kClientes[(i + o) % 5] +
           " vendedor=03 fecha=15/05/2024 lista=" + std::to_string(lista + 1) +
           " descuento=" + (o % 3 ? "0" : "5") + "\n";
      for (int l = 0; l < a.lines; ++l) {
        const int art = (o + l) % 7;
        d += std::string("renglon ") + kArticulos[art] + " cantidad=" + std::to_string(1 + l % 4) +
             " precio=" + kPrecios[lista][art] + (l % 5 == 4 ? " texto=\"Entrega parcial\"" : "") +
             "\n";
      }
    }
    uploads.push_back(Parts(d));
  }
  return uploads;
}

// `count` uploads of one 20-line cash invoice of seller 02 in the devices' invoice series 23,
// numbered from `first` on.
std::vector<Upload> InvoiceUploads(int first, int count) {
  std::vector<Upload> uploads;
  for (int i = first; i < first + count; ++i) {
    char numero[32];
    std::snprintf(numero, sizeof numero, "B00021%08d", 70000000 + i);
    std::string d = "factura F" + std::to_string(i) + " cliente=800102 vendedor=02 " +
                    "fecha=15/05/2024 lista=1 n_comp=" + numero + " leyenda1=Contado\n";
    for (int l = 0; l < 20; ++l) {
      const int art = (i + l) % 7;
      d += std::string("renglon ") + kArticulos[art] + " cantidad=" + std::to_string(1 + l % 3) +
           " precio=" + kPrecios[0][art] + (l % 5 == 4 ? " texto=\"Entrega parcial\"" : "") + "\n";
    }
    uploads.push_back(Parts(d));
  }
  return uploads;
}

// A fresh copy of the company's home.
std::string Copy(const mg::bench::BenchHome& home, const std::string& to) {
  fs::remove_all(to);
  fs::copy(home.folder, to, fs::copy_options::recursive);
  return to;
}

void SetDebugLevel(const std::string& folder, int level) {
  std::ifstream in(folder + "/config.ini");
  std::string text, line;
  bool set = false;
  while (std::getline(in, line)) {
    if (line.starts_with("DebugLevel="))
      continue;
    text += line + "\n";
    if (line == "[Tango]") {
      text += "DebugLevel=" + std::to_string(level) + "\n";
      set = true;
    }
  }
  if (!set)
    text += "[Tango]\nDebugLevel=" + std::to_string(level) + "\n";
  std::ofstream(folder + "/config.ini") << text;
}

// The statements of the home's SQL trace (applog.txt).
std::vector<std::string> Traced(const std::string& folder) {
  return mg::bench::LeerSentenciasTraza(folder + "/log/applog.txt");
}

// How many documents of type `t_comp` an answer lists, counting each device identifier once
// (an order is listed once per database it went into).
int Posted(const std::string& answer, const std::string& t_comp, std::set<std::string>* seen) {
  const std::string clave = "{\"nro_pedido\":\"";
  int n = 0;
  for (size_t at = 0; (at = answer.find(clave, at)) != std::string::npos;) {
    at += clave.size();
    const std::string id = answer.substr(at, answer.find('"', at) - at);
    const size_t tipo = answer.find("\"t_comp\":\"", at);
    if (tipo != std::string::npos && answer.compare(tipo + 10, t_comp.size(), t_comp) == 0 &&
        seen->insert(id).second)
      ++n;
  }
  return n;
}

// A server on a home folder for one measurement.
class Server {
 public:
  Server(const Args& a, const std::string& folder)
      : process_(a.server, {"--headless", "--home", folder, "--port", "0", "--udp-port", "0"}) {
    port_ = process_.WaitForTcpPort(120000).value_or(0);
    if (port_ == 0)
      throw std::runtime_error("el servidor no inició");
  }
  ~Server() { process_.Stop(); }

  // Sends one upload as device `device` of seller `usuario`; the answer ("" when none came).
  std::string Send(const Upload& upload, const std::string& usuario, const std::string& device) {
    std::string error;
    auto client = mg::devicesim::DeviceClient::Connect("127.0.0.1", port_, &error, 120000);
    if (!client)
      return "";
    mg::devicesim::Request r;
    r.usuario = usuario;
    r.device_id = device;
    return mg::devicesim::UploadPedido(*client, r, upload, &error).value_or("");
  }

 private:
  mg::bench::ChildServer process_;
  uint16_t port_ = 0;
};

struct Run {
  double seconds = 0;
  int posted = 0;
  // With the trace on: the statements of each upload.
  std::vector<std::vector<std::string>> statements;
};

// Uploads one after the other to a server on `folder`; with `capture` the trace is on and each
// upload's statements are kept.
Run PostAll(const Args& a, const std::string& folder, const std::vector<Upload>& uploads,
            const std::string& usuario, const std::string& t_comp, bool capture) {
  if (capture)
    SetDebugLevel(folder, 4 | 16);
  Server server(a, folder);
  size_t traced = capture ? Traced(folder).size() : 0;
  Run run;
  std::set<std::string> seen;
  mg::bench::SettleDisk();
  const auto start = Clock::now();
  for (size_t i = 0; i < uploads.size(); ++i) {
    run.posted +=
        Posted(server.Send(uploads[i], usuario, "bench-" + std::to_string(i)), t_comp, &seen);
    if (capture) {
      std::vector<std::string> all = Traced(folder);
      run.statements.emplace_back(all.begin() + std::ptrdiff_t(traced), all.end());
      traced = all.size();
    }
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return run;
}

// Runs one statement, reading its rows as the server does.
void Execute(mg::db::Connection& conn, const std::string& s) {
  auto cursor = conn.Run(s);
  for (; cursor && !cursor->Eof(); cursor->Next()) {
  }
}

mg::db::ConnectionParams Company(const std::string& folder) {
  mg::db::ConnectionParams params;
  params.server = "sqlite:" + folder + "/data";
  params.database = mg::erpgen::kDemoCompanyDatabase;
  return params;
}

// An order's transaction opens with the read of its series row under lock and ends before the
// next header's, database's or upload's first read.
bool OpensOrder(const std::string& s) {
  return s.starts_with("select proximo, tipo, sucursal from gva43 WITH (UPDLOCK");
}
bool EndsOrder(const std::string& s) {
  return s.starts_with("select max(cotiz)") || s.starts_with("select * from gva10 where") ||
         s.starts_with("update ZRPm_Ingreso ") || s.starts_with("select max(cast(version");
}

// The orders' statements replayed on one connection, one transaction per order and database.
double ReplayOrders(const std::string& folder,
                    const std::vector<std::vector<std::string>>& uploads) {
  auto conn = mg::db::CreateConnection(Company(folder));
  conn->Open();
  mg::bench::SettleDisk();
  const auto start = Clock::now();
  for (const auto& statements : uploads) {
    for (const std::string& s : statements) {
      if (conn->InTransaction() && EndsOrder(s))
        conn->Commit();
      if (OpensOrder(s) && !conn->InTransaction())
        conn->BeginTransaction();
      Execute(*conn, s);
    }
    if (conn->InTransaction())
      conn->Commit();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The intake's own bookkeeping (the device's export time, the stored upload and its final
// state) is committed on its own before and after the documents, as the server does.
bool IntakeBookkeeping(const std::string& s) {
  return s.starts_with("update ZRPm_Device ") || s.starts_with("insert into ZRPm_Ingreso ") ||
         s.starts_with("update ZRPm_Ingreso ");
}

// Each upload's statements replayed with the server's transactions: the bookkeeping writes on
// their own, everything between them in one transaction (an invoice intake posts all its
// invoices in one).
double ReplayUploads(const std::string& folder,
                     const std::vector<std::vector<std::string>>& uploads) {
  auto conn = mg::db::CreateConnection(Company(folder));
  conn->Open();
  mg::bench::SettleDisk();
  const auto start = Clock::now();
  for (const auto& statements : uploads) {
    for (const std::string& s : statements) {
      const bool own = IntakeBookkeeping(s);
      if (own && conn->InTransaction())
        conn->Commit();
      if (!own && !conn->InTransaction())
        conn->BeginTransaction();
      Execute(*conn, s);
    }
    if (conn->InTransaction())
      conn->Commit();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

size_t Count(const std::vector<std::vector<std::string>>& groups) {
  size_t n = 0;
  for (const auto& g : groups)
    n += g.size();
  return n;
}

// The copies' order numbers and tax row ids are far from the company's, so that the replay,
// which runs every database's statements on one connection, never meets a taken number or id.
void SeparateSecondCompany(const mg::bench::BenchHome& home) {
  mg::TZRConn segunda;
  segunda.Servidor = "sqlite:" + home.data;
  segunda.BaseDatos = mg::erpgen::kDemoSecondDatabase;
  if (!segunda.Conectar(true))
    throw std::runtime_error("no se puede abrir la segunda empresa");
  segunda.Ejecutar("delete from proveedor_id where tabla = 'PEDIDO_IMPUESTO'");
  segunda.Ejecutar("insert into proveedor_id (tabla, ultimo) values ('PEDIDO_IMPUESTO', 50000000)");
  segunda.Ejecutar("delete from PEDIDO_IMPUESTO where ID_PEDIDO_IMPUESTO = 50000000");
  segunda.Ejecutar("insert into PEDIDO_IMPUESTO (ID_PEDIDO_IMPUESTO) values (50000000)");
  segunda.Ejecutar("update gva43 set proximo = '" + mg::EncriptarNumero(5000000) +
                   "' where talonario = 10");
}

bool MeasureOrders(const Args& a, const mg::bench::BenchHome& home) {
  const auto uploads = OrderUploads(a);
  const Run capture =
      PostAll(a, Copy(home, a.work + "/posting-captura"), uploads, "03", "PED", true);
  const Run measured =
      PostAll(a, Copy(home, a.work + "/posting-medida"), uploads, "03", "PED", false);
  const double replay =
      ReplayOrders(Copy(home, a.work + "/posting-repeticion"), capture.statements);
  const int orders = a.intakes * a.orders;
  std::printf("posting_ratio: %.2f (goal <= 1.5)\n", measured.seconds / replay);
  std::printf("orders_per_second: %.1f (%d of %d orders posted, %.2f s; replay %.2f s)\n",
              measured.posted / measured.seconds, measured.posted, orders, measured.seconds,
              replay);
  std::printf("statements_per_order: %.1f\n", double(Count(capture.statements)) / orders);
  std::fflush(stdout);
  return measured.posted == orders && capture.posted == orders;
}

// Invoices per second with `devices` devices sending `each` invoices at once; `errors` counts
// the invoices not posted.
double InvoicesAtOnce(const Args& a, Server& server, int devices, int each, int* first,
                      int* errors) {
  std::vector<std::thread> threads;
  std::atomic<int> posted{0};
  mg::bench::SettleDisk();
  const auto start = Clock::now();
  for (int d = 0; d < devices; ++d) {
    const auto uploads = InvoiceUploads(*first, each);
    *first += each;
    threads.emplace_back([&server, &posted, uploads, d, devices] {
      std::set<std::string> seen;
      for (const Upload& u : uploads) {
        posted += Posted(
            server.Send(u, "02", "bench-" + std::to_string(devices) + "-" + std::to_string(d)),
            "FAC", &seen);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  *errors += devices * each - posted;
  (void)a;
  return posted / seconds;
}

bool MeasureInvoices(const Args& a, const mg::bench::BenchHome& home) {
  const auto uploads = InvoiceUploads(0, a.invoices);
  const Run capture =
      PostAll(a, Copy(home, a.work + "/factura-captura"), uploads, "02", "FAC", true);
  const Run measured =
      PostAll(a, Copy(home, a.work + "/factura-medida"), uploads, "02", "FAC", false);
  const double replay =
      ReplayUploads(Copy(home, a.work + "/factura-repeticion"), capture.statements);
  std::printf("invoice_ratio: %.2f (goal <= 1.5)\n", measured.seconds / replay);
  std::printf("ms_per_invoice: %.1f (replay %.1f; %d of %d invoices posted)\n",
              1e3 * measured.seconds / a.invoices, 1e3 * replay / a.invoices, measured.posted,
              a.invoices);
  std::printf("statements_per_invoice: %.1f\n", double(Count(capture.statements)) / a.invoices);
  std::fflush(stdout);

  Server server(a, Copy(home, a.work + "/factura-concurrencia"));
  int first = 1000, errors = 0;
  for (int devices : {1, 2, 10}) {
    const double rate = InvoicesAtOnce(a, server, devices, 20 / devices, &first, &errors);
    std::printf("invoices_per_second_%d: %.1f\n", devices, rate);
    std::fflush(stdout);
  }
  std::printf("invoice_errors: %d (goal 0)\n", errors);
  return measured.posted == a.invoices && errors == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  if (!Parse(argc, argv, a)) {
    std::cerr
        << "Uso: posting_bench --server MOBILEGATE [--work CARPETA] [--key K] [--scale 2000]\n"
           "                    [--intakes 20] [--orders 10] [--lines 20] [--invoices 20]\n";
    return 2;
  }
  try {
    // Absolute: generating the company sets the process's home folder, against which the
    // connections of the replays would read a relative database folder.
    a.work = fs::absolute(a.work).lexically_normal().string();
    const mg::bench::BenchHome home =
        mg::bench::PrepareHome(a.work + "/posting-" + std::to_string(a.scale), a.scale, a.key);
    SeparateSecondCompany(home);
    bool ok = a.intakes <= 0 || MeasureOrders(a, home);
    ok = (a.invoices <= 0 || MeasureInvoices(a, home)) && ok;
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "posting_bench: " << e.what() << "\n";
    return 1;
  }
}

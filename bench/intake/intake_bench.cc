// intake_bench: what the exactly-once intake adds around posting, each figure a ratio against a
// baseline measured in the same run, on a stand-in company in a temporary folder.
//
//   intake_ratio  an order upload of N orders of 10 lines through the request handler (cipher
//                 frames, parsing, checks, document hashes, the upload stored and ended, the
//                 record consulted, the answer, the order log) over the same posting stub called
//                 on the already parsed datasets. The stub writes one row and its mark per
//                 document, each in its own transaction. Reported for 1, 20 and 200 orders; the
//                 goal is for 200.
//   replay_ratio  an identical replay of a 200-order upload (the stored answer) over the first
//                 upload.
//
// Usage: intake_bench [--rounds N]. Prints "name: value (goal ...)" lines.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/home.h"
#include "common/log_sink.h"
#include "common/text.h"
#include "posting/test_payloads.h"
#include "posting/tzr_comprobante.h"
#include "server/request_handler.h"
#include "server/test_stream.h"
#include "server/wire/frames.h"
#include "server/wire/tea.h"

namespace mg {
namespace {

using namespace testpayloads;
using Strings = std::vector<std::string>;
using Reloj = std::chrono::steady_clock;

double Segundos(Reloj::duration d) { return std::chrono::duration<double>(d).count(); }

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

class QuietSink : public LogSink {
 protected:
  void Write(const std::string&) override {}
};

// One row and its mark per header, each in its own transaction: the part of posting that the
// intake wraps.
bool Stub(TZRComprobante& c) {
  DataSet& pedidos = *c.Pedidos;
  for (pedidos.First(); !pedidos.Eof(); pedidos.Next()) {
    std::string nro = Trim(pedidos.Value("nro_pedido").ToText());
    if (c.YaGrabado("PEDIDO", nro))
      continue;
    GuardaTransaccion transaccion(*c.Conn);
    c.Conn->Ejecutar("insert into posted (nro) values (" + QuotedStr(nro) + ")");
    c.MarcarGrabado(*c.Conn, "PEDIDO", nro, "PED", nro);
    transaccion.Confirmar();
    c.AgregarComprobante(nro, "PED", nro);
    c.UltimoComprobante = nro;
  }
  return true;
}

class Banco {
 public:
  Banco() {
    char tmpl[] = "/tmp/mg_intake_bench_XXXXXX";
    dir_ = mkdtemp(tmpl);
    SetHomeFolder(dir_);
    SetLogSink(std::make_shared<QuietSink>());
    auto c = Company();
    db::ConnectionParams params;
    params.server = "sqlite:" + dir_;
    params.database = "empresa";
    params.create_if_missing = true;
    auto setup = db::CreateConnection(params);
    setup->Open();
    setup->Execute("create table ZRPm_Param (id int, version varchar(20))");
    setup->Execute("insert into ZRPm_Param (id, version) values (1, '101000')");
    setup->Execute("create table ZRPm_Vendedor (cod_vended varchar(10))");
    setup->Execute("create table posted (nro varchar(40))");
    std::ifstream f(std::string(MG_SOURCE_DIR) + "/sql/de100000a101000.sql");
    std::string line, statement;
    while (std::getline(f, line)) {
      if (line.rfind("/*", 0) == 0)
        continue;
      statement += line + "\n";
      if (!line.empty() && line.back() == ';') {
        setup->Execute(statement);
        statement.clear();
      }
    }
    services_.company_connection = [this] { return Company(); };
    services_.postings = std::make_shared<Postings>(Postings{nullptr, Stub, nullptr});
  }
  ~Banco() {
    SetLogSink(nullptr);
    SetHomeFolder("");
    std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<TZRConn> Company() {
    auto conn = std::make_unique<TZRConn>();
    conn->Servidor = "sqlite:" + dir_;
    conn->BaseDatos = "empresa";
    return conn;
  }

  // An upload of `pedidos` orders of 10 lines whose identifiers start with `prefijo`.
  static Strings Partes(int pedidos, const std::string& prefijo) {
    std::vector<Row> cabeceras;
    for (int i = 0; i < pedidos; ++i)
      cabeceras.push_back(Pedido(prefijo + std::to_string(i)));
    return PedidoParts(cabeceras, 10);
  }

  // The request through the handler; seconds and the answer.
  double Handler(const Strings& partes, const std::string& device, std::string* respuesta) {
    std::string input = R"({"comando":"GRABAR_PEDIDO","usuario":"7","sistema":"bench",)"
                        R"("version":"3.1.0 [40]","device_id":")" +
                        device + "\"}\n";
    for (const std::string& p : partes)
      input += BuildInboundFrame(TTea().EncipherText(p));
    testutil::ScriptedStream stream(input);
    RequestHandler handler(stream, services_);
    auto inicio = Reloj::now();
    handler.HandleRequest();
    double t = Segundos(Reloj::now() - inicio);
    Strings answers = testutil::SplitAnswers(stream.written);
    *respuesta = answers.size() == 2 ? answers[1] : "";
    return t;
  }

  // The stub alone on the parsed datasets, with the mark written as under an intake.
  double Base(const Strings& partes, const std::string& device) {
    TZRComprobante c([this] { return Company(); }, nullptr);
    c.CargarPedidos(partes[0], partes[1], partes[3], partes[2]);
    c.Conn->Conectar(true);
    ContextoIngreso contexto;
    contexto.id_ingreso = 1;
    contexto.device_id = device;
    c.SetContexto(contexto);
    auto inicio = Reloj::now();
    Stub(c);
    return Segundos(Reloj::now() - inicio);
  }

 private:
  std::string dir_;
  RequestServices services_;
};

}  // namespace
}  // namespace mg

int main(int argc, char** argv) {
  int rondas = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0)
      rondas = std::max(1, std::atoi(argv[++i]));
  }
  mg::Banco banco;
  int serie = 0;
  double ratio200 = 0;
  for (int pedidos : {1, 20, 200}) {
    std::vector<double> handler, base;
    for (int r = 0; r < rondas; ++r) {
      std::string device = "bench-" + std::to_string(++serie);
      mg::Strings partes = mg::Banco::Partes(pedidos, device + "-");
      std::string respuesta;
      handler.push_back(banco.Handler(partes, device, &respuesta));
      if (respuesta.find("PEDIDO_OK") == std::string::npos) {
        std::fprintf(stderr, "respuesta inesperada: %s\n", respuesta.c_str());
        return 1;
      }
      base.push_back(banco.Base(mg::Banco::Partes(pedidos, device + "-base-"), device + "-base"));
    }
    double ratio = mg::Mediana(handler) / mg::Mediana(base);
    std::printf("intake_ratio_%d: %.3f (handler %.2f ms, base %.2f ms)\n", pedidos, ratio,
                mg::Mediana(handler) * 1000, mg::Mediana(base) * 1000);
    if (pedidos == 200)
      ratio200 = ratio;
  }
  std::printf("intake_ratio: %.3f (goal <= 1.25)\n", ratio200);

  std::vector<double> primero, repeticion;
  for (int r = 0; r < rondas; ++r) {
    std::string device = "replay-" + std::to_string(r);
    mg::Strings partes = mg::Banco::Partes(200, device + "-");
    std::string a, b;
    primero.push_back(banco.Handler(partes, device, &a));
    repeticion.push_back(banco.Handler(partes, device, &b));
    if (a != b) {
      std::fprintf(stderr, "la repetición no dio la misma respuesta\n");
      return 1;
    }
  }
  std::printf("replay_ratio: %.3f (goal <= 0.1)\n", mg::Mediana(repeticion) / mg::Mediana(primero));
  return 0;
}

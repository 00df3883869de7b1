// Label soak. Ten paired devices for MG_SOAK_SEGUNDOS seconds (default 600) against one server:
// every round each device checks its registration and synchronises (the server data and three
// tables, a different three each round), then uploads a document, in turn an order, an invoice
// with its typed number, a delivery note and a quotation, and a receipt every third round. No
// answer may fail; after the warm-up (the first fifth) the server's resident memory and open
// handles stay flat, and the company's write-ahead log stays bounded: synchronisation reads must
// not keep it from being checkpointed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "bench/faults/hogar_demo.h"
#include "tools/devicesim/device_registration.h"
#include "tools/devicesim/receipt_parts.h"
#include "tools/devicesim/sync_command.h"
#include "tools/erpgen/init_demo.h"

namespace mg::faults {
namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

constexpr int kDispositivos = 10;
constexpr const char* kCodigoEnLog = "Pedido Registro - Ingresar en Dispositivo: ";

struct Dispositivo {
  devicesim::Request request;
  DeviceIdentity identidad;
  std::string clave;  // the key the server issued last
};

int HandlesAbiertos(pid_t pid) {
  int n = 0;
  std::error_code error;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != fs::directory_iterator(); it.increment(error))
    ++n;
  return n;
}

// The pairing code the server logged for the `n`-th request (from 1); "" after 20 s.
std::string CodigoDeEmparejamiento(bench::ChildServer& servidor, int n) {
  for (int i = 0; i < 1000; ++i) {
    int vistos = 0;
    for (const std::string& l : servidor.Lines()) {
      const size_t at = l.find(kCodigoEnLog);
      if (at != std::string::npos && ++vistos == n)
        return l.substr(at + strlen(kCodigoEnLog));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

// The document of round `ronda` of device `d`.
Envio Documento(int d, int ronda) {
  const std::string id = "S" + std::to_string(d) + "R" + std::to_string(ronda);
  const std::string device = "soak-" + std::to_string(d);
  const std::string cantidad = std::to_string(1 + ronda % 3);
  switch (ronda % 4) {
    case 0:
      return EnvioDeDescripcion("pedido " + id +
                                    " cliente=800105 vendedor=01 fecha=15/05/2024 lista=1\n"
                                    "renglon 800101 cantidad=" +
                                    cantidad + " precio=100\nrenglon 800103 cantidad=1 precio=10\n",
                                device);
    case 1: {
      char numero[32];
      std::snprintf(numero, sizeof(numero), "B00021%08d", 30000000 + d * 100000 + ronda);
      return EnvioDeDescripcion(
          "factura " + id + " cliente=800302 vendedor=02 fecha=15/05/2024 n_comp=" + numero +
              "\nrenglon 800102 cantidad=" + cantidad + " precio=500\n",
          device, "02");
    }
    case 2:
      return EnvioDeDescripcion("remito " + id +
                                    " cliente=800105 vendedor=01 fecha=15/05/2024\nrenglon 800102 "
                                    "cantidad=" +
                                    cantidad + " precio=500\n",
                                device);
    default:
      return EnvioDeDescripcion("cotizacion " + id +
                                    " cliente=800103 vendedor=01 fecha=15/05/2024\nrenglon 800104 "
                                    "cantidad=" +
                                    cantidad + " precio=1000\n",
                                device);
  }
}

Envio Recibo(int d, int ronda) {
  devicesim::ReciboSimulado recibo;
  recibo.uuid = "S" + std::to_string(d) + "R" + std::to_string(ronda);
  recibo.cod_client = "800201";
  recibo.fecha = "15/05/2024";
  recibo.efectivo = "1";
  return EnvioDeRecibos(devicesim::PartesRecibos({recibo}), "soak-" + std::to_string(d));
}

// A value sampled after the warm-up: the highest of the first and of the second half of the
// samples. A leak shows as a second half above the first.
struct Muestras {
  std::vector<int64_t> valores;
  int64_t MaximoPrimeraMitad() const {
    return *std::max_element(valores.begin(), valores.begin() + long(valores.size() / 2));
  }
  int64_t MaximoSegundaMitad() const {
    return *std::max_element(valores.begin() + long(valores.size() / 2), valores.end());
  }
};

TEST(SoakTest, TenDevicesSynchroniseAndUploadMixedDocuments) {
  const char* variable = std::getenv("MG_SOAK_SEGUNDOS");
  const double segundos = variable ? std::atof(variable) : 600.0;
  HogarDemo hogar;
  uint16_t puerto = 0;
  auto servidor = Arrancar(MG_MOBILEGATE_PATH, hogar, &puerto);
  ASSERT_TRUE(servidor) << "el servidor no inició";

  // Pairing, one device at a time: the code the operator reads in the log.
  std::vector<Dispositivo> dispositivos(kDispositivos);
  for (int d = 0; d < kDispositivos; ++d) {
    Dispositivo& disp = dispositivos[size_t(d)];
    disp.request.usuario = "01";
    disp.request.device_id = "soak-" + std::to_string(d);
    disp.identidad = devicesim::NewDeviceIdentity("Tableta " + std::to_string(d));
    std::string error;
    auto cliente = devicesim::DeviceClient::Connect("127.0.0.1", puerto, &error, 10000);
    ASSERT_TRUE(cliente) << error;
    devicesim::Request p1 = disp.request;
    p1.comando = "REG_APP_P1";
    ASSERT_TRUE(devicesim::RequestPairing(*cliente, p1));
    const std::string codigo = CodigoDeEmparejamiento(*servidor, d + 1);
    ASSERT_FALSE(codigo.empty());
    devicesim::Request p2 = disp.request;
    p2.comando = "REG_APP_P2";
    const devicesim::CheckOutcome r =
        devicesim::CheckRegistrationWith(*cliente, p2, codigo, disp.identidad);
    ASSERT_EQ(r.kind, devicesim::CheckOutcome::Kind::kCorrect) << r.frame;
    disp.clave = r.answer->secretkey;
  }

  std::atomic<bool> fin{false};
  std::atomic<int> fallas{0}, respuestas{0}, sincronizaciones{0};
  std::mutex mutex;
  std::vector<std::string> detalle;
  auto fallo = [&](const std::string& texto) {
    ++fallas;
    std::lock_guard<std::mutex> lock(mutex);
    if (detalle.size() < 20)
      detalle.push_back(texto);
  };
  auto trabajar = [&](int d) {
    Dispositivo& disp = dispositivos[size_t(d)];
    const std::vector<std::string>& rutas = devicesim::SyncPaths();
    for (int ronda = 0; !fin; ++ronda) {
      const std::string id = "S" + std::to_string(d) + "R" + std::to_string(ronda);
      std::string error;
      auto cliente = devicesim::DeviceClient::Connect("127.0.0.1", puerto, &error, 60000);
      if (!cliente) {
        fallo(id + ": sin conexión: " + error);
        continue;
      }
      devicesim::Request sync = disp.request;
      sync.comando = "DATOS_SERVIDOR_JSON";
      const devicesim::CheckOutcome r =
          devicesim::CheckRegistrationWith(*cliente, sync, disp.clave, disp.identidad);
      if (r.kind != devicesim::CheckOutcome::Kind::kCorrect) {
        fallo(id + ": registro " + r.frame);
        continue;
      }
      disp.clave = r.answer->secretkey;
      if (!cliente->ReadFrame()) {
        fallo(id + ": sin datos del servidor");
        continue;
      }
      for (size_t i = 0; i < 3; ++i) {
        devicesim::Request tabla = disp.request;
        tabla.comando = "SYNC_ENDPOINT";
        tabla.datos = rutas[(size_t(ronda) * 3 + i) % rutas.size()];
        if (!devicesim::DownloadTable(*cliente, tabla, {}).complete)
          fallo(id + ": " + tabla.datos + " incompleta");
      }
      cliente.reset();
      ++sincronizaciones;
      const std::optional<std::string> a = Subir(puerto, Documento(d, ronda), 60000);
      if (!a || !RespuestaGrabada(*a))
        fallo(id + ": " + a.value_or("sin respuesta"));
      ++respuestas;
      if (ronda % 3 == 0) {
        const std::optional<std::string> b = Subir(puerto, Recibo(d, ronda), 60000);
        if (b != "RECIBO_OK")
          fallo(id + ": recibo " + b.value_or("sin respuesta"));
        ++respuestas;
      }
    }
  };
  std::vector<std::thread> hilos;
  for (int d = 0; d < kDispositivos; ++d)
    hilos.emplace_back(trabajar, d);

  const auto inicio = Reloj::now();
  const auto calentado = inicio + std::chrono::duration<double>(segundos / 5);
  const auto hasta = inicio + std::chrono::duration<double>(segundos);
  const std::string wal = hogar.Datos() + "/" + erpgen::kDemoCompanyDatabase + ".db-wal";
  Muestras rss, handles;
  int64_t wal_max = 0;
  while (Reloj::now() < hasta) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::error_code error;
    const uintmax_t tamano = fs::file_size(wal, error);
    if (!error)
      wal_max = std::max(wal_max, int64_t(tamano));
    if (Reloj::now() < calentado)
      continue;
    rss.valores.push_back(servidor->StatusKib("VmRSS").value_or(0));
    handles.valores.push_back(HandlesAbiertos(servidor->Pid()));
  }
  fin = true;
  for (std::thread& h : hilos)
    h.join();
  EXPECT_EQ(servidor->Stop(), 0);

  std::string texto;
  for (const std::string& d : detalle)
    texto += d + "\n";
  EXPECT_EQ(fallas.load(), 0) << texto;
  EXPECT_GT(sincronizaciones.load(), kDispositivos);
  EXPECT_GT(respuestas.load(), kDispositivos);
  ASSERT_GE(rss.valores.size(), 4u);
  // Flat: some slack for the allocator and for connections in flight, none for a leak that grows
  // with the requests.
  EXPECT_LE(rss.MaximoSegundaMitad(), rss.MaximoPrimeraMitad() * 11 / 10 + 4096)
      << "KiB residentes tras el calentamiento";
  EXPECT_LE(handles.MaximoSegundaMitad(), handles.MaximoPrimeraMitad() + 4)
      << "handles abiertos tras el calentamiento";
  // The log restarts from its beginning once a checkpoint has copied it back and no reader still
  // needs it: with readers that let go, it stays at a few checkpoints' worth of pages.
  EXPECT_LE(wal_max, int64_t(16) << 20) << "bytes del registro de escritura anticipada";
  std::printf(
      "[ soak ] %.0f s: %d sincronizaciones, %d respuestas, RSS %lld-%lld KiB, handles "
      "%lld-%lld, WAL máx. %lld bytes\n",
      segundos, sincronizaciones.load(), respuestas.load(), (long long)rss.MaximoPrimeraMitad(),
      (long long)rss.MaximoSegundaMitad(), (long long)handles.MaximoPrimeraMitad(),
      (long long)handles.MaximoSegundaMitad(), (long long)wal_max);
}

}  // namespace
}  // namespace mg::faults

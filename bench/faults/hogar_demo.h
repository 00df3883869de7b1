#pragma once

// The real server as a process for the fault runs (the crash loop, the soak and faults_bench):
// demo homes copied from one built per program, the server started on them, uploads sent by a
// device that may see the server die, and reads of the company's rows. No test framework here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/sync/child_server.h"
#include "posting/ingreso.h"

namespace mg::faults {

// The time every server of these runs reads (through MOBILEGATE_TEST_CLOCK): the demo's data are
// built for 15 May 2024.
inline constexpr const char* kAhora = "20240515 11:00:00";

// A copy of the demo home (built once per program) in a new temporary folder, with the clock
// file; removed on destruction. `datos`, when given, points config.ini at another home's data
// folder (two servers on one company) and `proceso` sets the process number. Raises
// std::runtime_error when the demo cannot be built or copied. The first one must be made on the
// main thread before other threads run (the demo is built through the process-wide module
// connections).
class HogarDemo {
 public:
  explicit HogarDemo(const std::string& datos = "", int proceso = 1000);
  ~HogarDemo();
  HogarDemo(const HogarDemo&) = delete;
  HogarDemo& operator=(const HogarDemo&) = delete;

  const std::string& dir() const { return dir_; }
  const std::string& Datos() const { return datos_; }
  std::string Reloj() const { return dir_ + "/reloj.txt"; }
  // The arguments that start a server on this home (ports chosen by the system).
  std::vector<std::string> Argumentos() const;
  // Sets a key of config.ini (e.g. {"sqlserver", "SegundosReserva"}).
  void Configurar(const std::string& seccion, const std::string& clave, const std::string& valor);

 private:
  std::string dir_;
  std::string datos_;
};

// Name and value pairs of the environment a server is started with.
using Entorno = std::vector<std::pair<std::string, std::string>>;

// Starts `programa` on `hogar` as Arrancar does, without waiting for it to listen.
std::unique_ptr<bench::ChildServer> Lanzar(const std::string& programa, const HogarDemo& hogar,
                                           const Entorno& entorno = {});

// Starts `programa` on `hogar` with the home's test clock and `entorno` added to its environment;
// sets `puerto`. nullptr when it gives no port within 30 s (it is then stopped). Thread-safe.
std::unique_ptr<bench::ChildServer> Arrancar(const std::string& programa, const HogarDemo& hogar,
                                             uint16_t* puerto, const Entorno& entorno = {});

// Sends the upload on a new connection; the answer, or nullopt when the connection failed or the
// server went away before answering.
std::optional<std::string> Subir(uint16_t puerto, const Envio& envio, int timeout_ms = 30000);

// Whether an answer says the upload was posted whole.
bool RespuestaGrabada(const std::string& respuesta);

// An order upload from its short description (tools/devicesim/pedido_desc.h) by `device` for
// seller `vendedor`; a receipt upload of `partes` (devicesim::PartesRecibos).
Envio EnvioDeDescripcion(const std::string& descripcion, const std::string& device,
                         const std::string& vendedor = "01");
Envio EnvioDeRecibos(std::vector<std::string> partes, const std::string& device,
                     const std::string& vendedor = "01");

// Rows of `sql` on the company database of a data folder, values trimmed and joined by "|".
// Raises std::runtime_error when the database does not open or the query fails.
std::vector<std::string> LeerFilas(const std::string& carpeta_datos, const std::string& sql);

}  // namespace mg::faults

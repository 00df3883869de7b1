/*
 * Makes throwaway server homes by copying one demo home, built once per process, into a new
 * temporary folder, and starts the server program on them. Lanzar and Arrancar run the program
 * through env with the home's clock file, and Arrancar waits for its TCP port. Subir sends an
 * Envio as one device connection would, and RespuestaGrabada reads the answer. LeerFilas opens the
 * company database of a data folder directly. Plantilla must finish before the first copy is made.
 */
#include "bench/faults/hogar_demo.h"

#include <stdlib.h>  // mkdtemp
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/db/tzr_conn.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "tools/devicesim/pedido_desc.h"
#include "tools/devicesim/upload.h"
#include "tools/erpgen/init_demo.h"

namespace mg::faults {

namespace fs = std::filesystem;

namespace {

// The demo home every HogarDemo copies, built on first use and removed at exit.
const std::string& Plantilla() {
  // A function-local static is built on the first call only. Its destructor deletes the folder at
  // program exit. The pid in the name keeps two running programs from sharing a template.
  static const struct Dir {
    std::string path;
    Dir() {
      path =
          (fs::temp_directory_path() / ("mg_fallas_demo_" + std::to_string(::getpid()))).string();
      // Clears a folder left behind by an earlier process that had the same pid.
      fs::remove_all(path);
      erpgen::InitDemo(path, 0, false, *DateTime::FromParts({2024, 5, 15, 10, 0, 0, 0}));
    }
    ~Dir() { fs::remove_all(path); }
  } dir;
  return dir.path;
}

Envio EnvioBase(const std::string& tipo, const std::string& device, const std::string& vendedor) {
  Envio envio;
  envio.tipo = tipo;
  envio.device_id = device;
  envio.device = device;
  envio.sistema = "fallas";
  envio.version = "3.1.0 [40]";
  envio.version_interna = 40;
  envio.vendedor = vendedor;
  return envio;
}

}  // namespace

HogarDemo::HogarDemo(const std::string& datos, int proceso) {
  const std::string& plantilla = Plantilla();
  std::string tmpl = (fs::temp_directory_path() / "mg_fallas_XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside tmpl's own buffer, so tmpl then holds the name of the
  // folder it created.
  if (!mkdtemp(tmpl.data()))
    throw std::runtime_error("no se pudo crear la carpeta temporal");
  dir_ = tmpl;
  datos_ = datos.empty() ? dir_ + "/data" : datos;
  fs::copy(plantilla, dir_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // This clock file is what Lanzar hands the server through MOBILEGATE_TEST_CLOCK.
  std::ofstream(Reloj()) << kAhora << "\n";
  // When another home's data folder is given, this copy's own data is deleted and ServerName
  // points at the shared folder. Two servers then post to one database.
  if (!datos.empty()) {
    fs::remove_all(dir_ + "/data");
    Configurar("sqlserver", "ServerName", "sqlite:" + datos);
  }
  // 1000 is the default, and only other values are written to IDProceso.
  if (proceso != 1000)
    Configurar("Tango", "IDProceso", std::to_string(proceso));
}

HogarDemo::~HogarDemo() {
  std::error_code error;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(dir_, error);
}

std::vector<std::string> HogarDemo::Argumentos() const {
  // Port 0 lets the system pick both ports, and Arrancar reads the TCP port back from the child.
  return {"--headless", "--home", dir_, "--port", "0", "--udp-port", "0"};
}

void HogarDemo::Configurar(const std::string& seccion, const std::string& clave,
                           const std::string& valor) {
  // Each call loads, changes and saves the whole file, so earlier keys are kept.
  const std::string archivo = dir_ + "/config.ini";
  IniFile ini = IniFile::Load(archivo);
  ini.WriteString(seccion, clave, valor);
  ini.SaveToFile(archivo);
}

std::unique_ptr<bench::ChildServer> Lanzar(const std::string& programa, const HogarDemo& hogar,
                                           const Entorno& entorno) {
  // The variables go through env(1), so that this process's own environment is never changed
  // while other threads may read it.
  std::vector<std::string> argumentos = {"MOBILEGATE_TEST_CLOCK=" + hogar.Reloj()};
  for (const auto& [nombre, valor] : entorno)
    argumentos.push_back(nombre + "=" + valor);
  argumentos.push_back(programa);
  for (const std::string& a : hogar.Argumentos())
    argumentos.push_back(a);
  return std::make_unique<bench::ChildServer>("/usr/bin/env", argumentos);
}

std::unique_ptr<bench::ChildServer> Arrancar(const std::string& programa, const HogarDemo& hogar,
                                             uint16_t* puerto, const Entorno& entorno) {
  auto servidor = Lanzar(programa, hogar, entorno);
  *puerto = servidor->WaitForTcpPort(30000).value_or(0);
  if (*puerto == 0)
    return nullptr;
  return servidor;
}

std::optional<std::string> Subir(uint16_t puerto, const Envio& envio, int timeout_ms) {
  std::string error;
  auto cliente = devicesim::DeviceClient::Connect("127.0.0.1", puerto, &error, timeout_ms);
  if (!cliente)
    return std::nullopt;
  devicesim::Request r;
  r.usuario = envio.vendedor;
  r.sistema = envio.sistema;
  r.version = envio.version;
  r.device_id = envio.device;
  // Only "RECIBO" takes the receipt path. Orders, invoices and delivery notes built from
  // descriptions all go as order uploads.
  if (envio.tipo == "RECIBO")
    return devicesim::UploadRecibo(*cliente, r, envio.partes, &error);
  return devicesim::UploadPedido(*cliente, r, envio.partes, &error);
}

bool RespuestaGrabada(const std::string& respuesta) {
  if (respuesta == "RECIBO_OK")
    return true;
  // An order upload is posted whole when it names its last document or posted none at all
  // (every order already posted before).
  return respuesta.find("\"comando\":\"PEDIDO_OK\"") != std::string::npos &&
         respuesta.find("\"last_comp\":\"\"") == std::string::npos;
}

Envio EnvioDeDescripcion(const std::string& descripcion, const std::string& device,
                         const std::string& vendedor) {
  const devicesim::PartesPedido partes = devicesim::PartesDesdeDescripcion(descripcion);
  Envio envio = EnvioBase("PEDIDO", device, vendedor);
  envio.partes = {partes.pedidos, partes.renglones, partes.textos, partes.clientes};
  return envio;
}

Envio EnvioDeRecibos(std::vector<std::string> partes, const std::string& device,
                     const std::string& vendedor) {
  Envio envio = EnvioBase("RECIBO", device, vendedor);
  envio.partes = std::move(partes);
  return envio;
}

std::vector<std::string> LeerFilas(const std::string& carpeta_datos, const std::string& sql) {
  TZRConn conn;
  conn.Servidor = "sqlite:" + carpeta_datos;
  // The database is always the demo company's, whichever folder is passed.
  conn.BaseDatos = erpgen::kDemoCompanyDatabase;
  if (!conn.Conectar(true))
    throw std::runtime_error("no se pudo abrir la empresa de " + carpeta_datos);
  std::vector<std::string> filas;
  std::unique_ptr<DataSet> d = conn.AbrirConsulta(sql);
  for (d->First(); !d->Eof(); d->Next()) {
    std::string fila;
    for (size_t i = 0; i < d->FieldCount(); ++i)
      fila += (i ? "|" : "") + Trim(d->Value(i).ToText());
    filas.push_back(std::move(fila));
  }
  return filas;
}

}  // namespace mg::faults

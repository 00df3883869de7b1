/*
 * Builds or reuses the generated company that a measurement reads, and derives from it what the
 * servers and the floor measurement need. PrepareHome fills the BenchHome that the other two
 * functions read. ModeHome copies its config.ini, with one mode's keys, into a sibling folder for
 * a server to run from. EndpointStatementFor asks the server's data code, on a fresh connection to
 * the same database, for the SQL an endpoint runs.
 */
#include "bench/sync/bench_home.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/db/tzr_conn.h"
#include "common/ini_file.h"
#include "server/data/tzr_server_tcp.h"
#include "server/wire/envelope.h"
#include "tools/erpgen/init_demo.h"

namespace mg::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyFile = "bench-key.txt";

// A missing or unreadable file cannot match, since a stamp always holds "escala " and the scale.
std::string ReadKey(const fs::path& folder) {
  std::ifstream file(folder / kKeyFile);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::unique_ptr<TZRConn> Connect(const BenchHome& home) {
  auto conn = std::make_unique<TZRConn>();
  conn->Servidor = "sqlite:" + home.data;
  conn->BaseDatos = home.database;
  if (!conn->Conectar(true))
    throw std::runtime_error("no se puede abrir " + home.database);
  return conn;
}

}  // namespace

BenchHome PrepareHome(const std::string& folder, int scale, const std::string& key) {
  BenchHome home;
  home.folder = fs::absolute(folder).lexically_normal().string();
  home.data = home.folder + "/data";
  home.database = erpgen::kDemoCompanyDatabase;
  // For scale 1000 and key "k7" the stamp is "escala 1000 k7"; reuse needs config.ini and a key
  // file holding exactly this text.
  const std::string stamp = "escala " + std::to_string(scale) + " " + key;
  if (fs::exists(fs::path(home.folder) / "config.ini") && ReadKey(home.folder) == stamp) {
    home.reused = true;
    return home;
  }
  const auto start = std::chrono::steady_clock::now();
  // The key goes away first, so that a build cut short is never taken as complete.
  fs::remove(fs::path(home.folder) / kKeyFile);
  try {
    erpgen::InitDemo(home.folder, scale, true);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("no se puede crear la empresa: ") + e.what());
  }
  std::unique_ptr<TZRConn> conn = Connect(home);
  // Runs before the key is written: if it fails, no key is left and the next call builds again.
  conn->Ejecutar("update ZRPm_Param set cliente_vendedor = 0 where id = 1");
  conn->Desconectar();
  std::ofstream(fs::path(home.folder) / kKeyFile) << stamp;
  // Covers generation and the update; a reused home keeps 0.
  home.build_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return home;
}

ServerMode NewMode() { return ServerMode{"nuevo", "libdeflate", -1, -1}; }

ServerMode BaselineMode() { return ServerMode{"base", "zlib", 0, 0}; }

ServerMode InlineCompressionMode() { return ServerMode{"sin-hilos", "libdeflate", -1, 0}; }

std::string ModeHome(const BenchHome& home, const ServerMode& mode) {
  // For home /b/h and mode "base" this is /b/h-base, removed first so that nothing of an earlier
  // run lingers.
  const fs::path folder = home.folder + "-" + mode.name;
  try {
    fs::remove_all(folder);
    fs::create_directories(folder / "log");
    for (const char* shared : {"sql", "Typ"}) {
      if (fs::exists(fs::path(home.folder) / shared))
        fs::create_directory_symlink(fs::path(home.folder) / shared, folder / shared);
    }
    IniFile ini = IniFile::Load(home.folder + "/config.ini");
    ini.WriteString("sqlserver", "ServerName", "sqlite:" + home.data);
    ini.WriteString("PDA", "Compresion", mode.compresion);
    // Negative values write no key, so the server default holds: NewMode writes only Compresion,
    // while BaselineMode also writes ConexionesEnReserva and HilosCompresion as 0.
    if (mode.conexiones_en_reserva >= 0)
      ini.WriteString("sqlserver", "ConexionesEnReserva",
                      std::to_string(mode.conexiones_en_reserva));
    if (mode.hilos_compresion >= 0)
      ini.WriteString("PDA", "HilosCompresion", std::to_string(mode.hilos_compresion));
    ini.SaveToFile((folder / "config.ini").string());
  } catch (const std::exception& e) {
    throw std::runtime_error("no se puede preparar " + folder.string() + ": " + e.what());
  }
  return folder.string();
}

std::string EndpointStatementFor(const BenchHome& home, const std::string& usuario,
                                 const std::string& path) {
  TZRServerTCP data(Connect(home), LogCallback());
  Envelope envelope;
  envelope.comando = "SYNC_ENDPOINT";
  envelope.usuario = usuario;
  envelope.datos = path;
  std::string sql = data.GetEndpointSql(envelope);
  if (sql.empty())
    throw std::runtime_error("sin sentencia para " + path);
  return sql;
}

}  // namespace mg::bench

/*
 * Extracts the SQL statements a process traces into applog.txt and replays them on a connection.
 * CapturarSentencias points the home folder at a fresh temporary folder and turns the trace level
 * on. It then runs the work, restores both settings, and parses the applog.txt left there through
 * LeerSentenciasTraza and SentenciasDeTraza. ReproducirSentencias runs a captured list and counts
 * the rows read, and EsEscritura sorts a statement by its leading keyword.
 */
#include "bench/capture/sentencias.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/config.h"
#include "common/home.h"
#include "common/text.h"

namespace mg::bench {
namespace {

namespace fs = std::filesystem;

// Marker before the statement in a trace line. Only its first occurrence splits the line, so a
// later copy inside the SQL text stays part of the statement.
constexpr std::string_view kMensaje = "\tMensaje: ";

}  // namespace

std::vector<std::string> SentenciasDeTraza(const std::string& texto_applog) {
  std::vector<std::string> sentencias;
  std::istringstream in(texto_applog);
  std::string linea;
  while (std::getline(in, linea)) {
    // Strips the carriage return of CRLF line ends, so the same statement compares equal whichever
    // line ends the file used.
    if (!linea.empty() && linea.back() == '\r')
      linea.pop_back();
    size_t pos = linea.find(kMensaje);
    if (pos == std::string::npos)
      continue;
    sentencias.push_back(linea.substr(pos + kMensaje.size()));
  }
  return sentencias;
}

std::vector<std::string> LeerSentenciasTraza(const std::string& archivo_applog) {
  std::ifstream in(archivo_applog, std::ios::binary);
  // A file that cannot be opened, for example one never written, gives an empty list rather than
  // an error.
  if (!in)
    return {};
  std::ostringstream texto;
  texto << in.rdbuf();
  return SentenciasDeTraza(texto.str());
}

std::vector<std::string> CapturarSentencias(const std::function<void()>& trabajo) {
  // Combined with the process id, this gives each call its own folder, within one process and
  // between processes.
  static std::atomic<int> contador{0};
  const fs::path carpeta = fs::temp_directory_path() / ("mg_captura_" + std::to_string(::getpid()) +
                                                        "_" + std::to_string(contador++));
  // Clears whatever an earlier process with the same id may have left under this name.
  fs::remove_all(carpeta);
  fs::create_directories(carpeta);
  const std::string home_anterior = HomeFolder();
  const int nivel_anterior = CurrentDebugLevel();
  SetHomeFolder(carpeta.string());
  // Replaces the whole level with 20 (4 | 16): any other bits stay off until restaurar.
  UpdateCurrentConfig([](Config& c) { c.DebugLevel = 4 | 16; });
  auto restaurar = [&] {
    UpdateCurrentConfig([&](Config& c) { c.DebugLevel = nivel_anterior; });
    SetHomeFolder(home_anterior);
  };
  // On an exception the settings are restored and the partial trace is discarded before
  // rethrowing.
  try {
    trabajo();
  } catch (...) {
    restaurar();
    fs::remove_all(carpeta);
    throw;
  }
  // Restores before reading, so nothing more is logged into the folder while it is parsed and
  // removed.
  restaurar();
  auto sentencias = LeerSentenciasTraza((carpeta / "applog.txt").string());
  fs::remove_all(carpeta);
  return sentencias;
}

int64_t ReproducirSentencias(db::Connection& conn, const std::vector<std::string>& sentencias) {
  int64_t filas = 0;
  for (const std::string& sql : sentencias) {
    auto cursor = conn.Run(sql);
    // A null cursor, which is what a statement that returns no rows gives here, adds nothing to
    // the count.
    if (!cursor)
      continue;
    for (; !cursor->Eof(); cursor->Next())
      ++filas;
  }
  return filas;
}

bool EsEscritura(const std::string& sentencia) {
  // Trims and lowercases first, so "  INSERT into" still matches. rfind at position 0 is a
  // starts-with test, so any statement beginning with one of these words counts.
  const std::string t = LowerAscii(TrimLeft(sentencia));
  for (const char* inicio : {"insert", "update", "delete", "exec"}) {
    if (t.rfind(inicio, 0) == 0)
      return true;
  }
  return false;
}

void SettleDisk() { ::sync(); }

}  // namespace mg::bench

/*
 * Brings a company database up to a target version. It reads the stored version from the row of a
 * table whose key field is 1, and collects the scripts in the home folder's "sql" directory whose
 * names carry a higher version, plus view scripts when asked. It runs them in sorted order, then
 * writes the target version into that row. Script errors gather in errores_ and make Actualizar
 * return false, as does a failure to store the version.
 */
#include "common/schema/update_sys.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/db/campos.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "common/text.h"

namespace mg {

namespace {

namespace fs = std::filesystem;

// A script whose first line, trimmed and upper-cased, equals this header runs in one piece; any
// other script runs statement by statement.
constexpr std::string_view kCabeceraCompleto = "/* SCRIPT COMPLETO */";

// File name patterns as the platform's file search matches them: without regard to case.
bool Matches(std::string_view name, std::string_view prefix) {
  // Only the name is lower-cased, so callers must pass the prefix in lower case.
  const std::string lower = LowerAscii(name);
  return lower.starts_with(prefix) && lower.ends_with(".sql");
}

// Binary mode plus removing a trailing CR reads CRLF and LF files alike. A file that cannot be
// opened gives an empty list.
std::vector<std::string> LeerLineas(const std::string& ruta) {
  std::ifstream file(ruta, std::ios::binary);
  std::vector<std::string> lineas;
  std::string linea;
  while (std::getline(file, linea)) {
    if (!linea.empty() && linea.back() == '\r')
      linea.pop_back();
    lineas.push_back(std::move(linea));
  }
  return lineas;
}

}  // namespace

std::string VersionDeScript(std::string_view nombre_archivo) {
  // The version is the text between the first lower-case 'a' and the last four characters.
  // "de0a123456.sql" gives "123456". A name without 'a', or with 'a' inside the last four
  // characters, gives an empty text.
  const size_t a = nombre_archivo.find('a');
  if (a == std::string_view::npos || nombre_archivo.size() < 4 ||
      a + 1 > nombre_archivo.size() - 4) {
    return {};
  }
  return std::string(nombre_archivo.substr(a + 1, nombre_archivo.size() - 4 - (a + 1)));
}

std::vector<std::string> ScriptsPendientes(const std::string& carpeta, std::string_view version,
                                           bool vistas) {
  std::vector<std::string> rutas;
  std::error_code ec;
  // With an error code, a folder that cannot be read yields no entries instead of raising.
  for (const fs::directory_entry& entry : fs::directory_iterator(carpeta, ec)) {
    if (entry.is_directory(ec))
      continue;
    const std::string nombre = entry.path().filename().string();
    if (Matches(nombre, "de")) {
      const std::string v = VersionDeScript(nombre);
      // Versions compare as text; for digit strings of equal width such as "000000" this matches
      // numeric order. View scripts are taken whatever the version.
      if (!v.empty() && v > version)
        rutas.push_back(carpeta + "/" + nombre);
    } else if (vistas && Matches(nombre, "vista")) {
      rutas.push_back(carpeta + "/" + nombre);
    }
  }
  // Sorting by lower-cased path runs "de" scripts before "vista" scripts, each group in name
  // order.
  std::sort(rutas.begin(), rutas.end(), [](const std::string& a, const std::string& b) {
    return LowerAscii(a) < LowerAscii(b);
  });
  return rutas;
}

TZRUpdateSys::TZRUpdateSys(std::string tabla, bool vistas, std::string campo_clave,
                           std::string version)
    : tabla_(std::move(tabla)),
      vistas_(vistas),
      campo_clave_(std::move(campo_clave)),
      version_(std::move(version)) {}

std::string TZRUpdateSys::DefaultVersion() { return VersionCompacta(); }

std::string TZRUpdateSys::VersionAlmacenada() const {
  // The row whose key field equals 1 holds the version.
  return LeerTexto("select version from [" + tabla_ + "] where [" + campo_clave_ + "] = 1",
                   "000000");
}

bool TZRUpdateSys::EstaActualizado() const { return VersionAlmacenada() == version_; }

bool TZRUpdateSys::Actualizar() {
  const std::string almacenada = VersionAlmacenada();
  const std::vector<std::string> scripts =
      ScriptsPendientes(HomeFolder() + "/sql", almacenada, vistas_);
  errores_.clear();
  for (const std::string& ruta : scripts) {
    std::error_code ec;
    // The file may have gone between listing and running, so it is checked again.
    if (!fs::exists(ruta, ec))
      continue;
    if (progreso_)
      progreso_("Procesando " + ruta);
    const std::vector<std::string> lineas = LeerLineas(ruta);
    if (!lineas.empty() && UpperAscii(Trim(lineas.front())) == kCabeceraCompleto) {
      EjecutarScript(lineas, errores_, true);
    } else {
      EjecutarScriptPorSentencias(lineas, errores_);
    }
  }
  // The version is stored even when scripts failed: they are not retried at the next start.
  db::Connection* conexion = ConexionEmpresa();
  try {
    if (conexion == nullptr)
      throw std::runtime_error("La base de la empresa no está abierta");
    // Joins a transaction that is already open, and commits only one it began itself.
    const bool propia = !conexion->InTransaction();
    if (propia)
      conexion->BeginTransaction();
    // The key field appears both as a value to write and as the condition that selects the row.
    TCampos campos, claves;
    campos.Agregar("version", Variant(version_));
    campos.Agregar(campo_clave_, Variant(1));
    claves.Agregar(campo_clave_, Variant(1));
    ActualizarTabla(campos, claves, tabla_);
    if (propia)
      conexion->Commit();
  } catch (const std::exception& error) {
    // The failure is logged and false returned, whatever the scripts did.
    RegistrarError(error, true, "ClaseActualizarSis.GrabarDatos", true);
    return false;
  }
  // True only when storing the version succeeded and no script reported an error.
  return errores_.empty();
}

}  // namespace mg

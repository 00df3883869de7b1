#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

// The schema update at start: runs the SQL scripts of the home folder's "sql" subfolder that are
// newer than the version stored in the company database, then stores the program's version there.
//
// Version scripts are the files "de*.sql" whose version text (between the first lower-case "a" of
// the name and the 4-character extension) is above the stored version in a byte-wise text
// comparison (so "990" is above "102003" and "0990" below it); view scripts "vista*.sql" run
// on every update when views are included. A script whose first line is "/* SCRIPT COMPLETO */"
// runs as one batch, any other statement by statement; errors are collected and do not stop the
// other scripts.
//
// Works on the module-level company connection (main thread only; not thread-safe).
class TZRUpdateSys {
 public:
  // `tabla` holds the stored version in its column `version`, in the row whose `campo_clave` is
  // 1 (for the server: ZRPm_Param, id). `version` is the program's compact version.
  TZRUpdateSys(std::string tabla, bool vistas, std::string campo_clave,
               std::string version = DefaultVersion());

  // Optional receiver of progress texts ("Procesando " + script path).
  void SetProgreso(std::function<void(const std::string&)> progreso) {
    progreso_ = std::move(progreso);
  }

  // The stored version; "000000" when the row is missing, the value empty or the read fails.
  std::string VersionAlmacenada() const;
  // Whether the stored version equals the program's.
  bool EstaActualizado() const;
  // Runs the pending scripts and stores the program's version, also after script errors (so a
  // failed script is not tried again at the next start). True when no script reported an error
  // and the version was stored; Errores() then lists what failed. A failure to store the version
  // is reported through RegistrarError (rollback, dialog) and gives false.
  bool Actualizar();
  // The messages of the last Actualizar.
  const std::vector<std::string>& Errores() const { return errores_; }

  // The program's compact version (VersionCompacta).
  static std::string DefaultVersion();

 private:
  std::string tabla_;
  bool vistas_;
  std::string campo_clave_;
  std::string version_;
  std::function<void(const std::string&)> progreso_;
  std::vector<std::string> errores_;
};

// The version text of a version script's file name: the text between its first lower-case "a"
// and its 4-character extension ("de000000a100000.sql" gives "100000"); empty when the name has
// no "a" there.
std::string VersionDeScript(std::string_view nombre_archivo);

// The scripts of `carpeta` an update runs after stored version `version`, as full paths in run
// order (path text order, case ignored): version scripts above it and, with `vistas`, every view
// script. Directories are skipped; a missing folder gives none.
std::vector<std::string> ScriptsPendientes(const std::string& carpeta, std::string_view version,
                                           bool vistas);

}  // namespace mg

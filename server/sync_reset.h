#pragma once

#include <functional>
#include <string>

#include "common/config.h"

namespace mg {

// What ReiniciarTablasSincronizacion did.
enum class SyncResetResult {
  kNotConnected,  // the company database did not open ("Error al conectar bases" was shown)
  kNothingToDo,   // the change-tracking table was already empty; nothing was asked
  kDeclined,      // the operator answered No
  kDone,          // the table was emptied
  kFailed,        // the delete failed and was rolled back (error shown and logged)
};

// The question asked before the change-tracking table is emptied (five lines).
std::string SyncResetQuestion();

// Empties the change-tracking table ZRCambioEnTablas, which devices read to learn what changed
// since their last synchronisation. Opens its own connection to the company database `server`
// with `config`'s credentials (a failure is shown to the operator, then the warning
// "Error al conectar bases"). When the table has rows, `confirm` is asked SyncResetQuestion() and
// only Yes (true) deletes them, in one transaction. A failing delete is rolled back, shown and
// written to errores.log with the origin "frmMain.GrabarDatos", and logged (verbose) as
// "Error al reiniciar tablas de sincronización: " + message. Never raises. Call from the
// controlling (main) thread: operator messages go through ShowMessage.
SyncResetResult ReiniciarTablasSincronizacion(
    const Config& config, const std::string& server,
    const std::function<bool(const std::string&)>& confirm);

}  // namespace mg

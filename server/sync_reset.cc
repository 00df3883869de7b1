/*
 * Empties the change-tracking table after asking the operator, and reports which of five outcomes
 * happened. A failed connection, an empty or unreadable count, and a No answer each return before
 * anything is deleted.
 */
#include "server/sync_reset.h"

#include <exception>

#include "common/log_sink.h"
#include "server/log_sync.h"
#include "server/startup.h"

namespace mg {

std::string SyncResetQuestion() {
  return "Esta operación reinicia las tablas de sincronización\n"
         "Si aún no ha sincronizado todos los dispositivos móviles\n"
         "no debería realizar este proceso\n"
         "\n"
         "¿Realiza Proceso?";
}

SyncResetResult ReiniciarTablasSincronizacion(
    const Config& config, const std::string& server,
    const std::function<bool(const std::string&)>& confirm) {
  std::unique_ptr<TZRConn> conn = NewCompanyConnection(config, server);
  if (!conn->Conectar(false)) {
    ShowMessage(MessageKind::kWarning, "Error al conectar bases");
    return SyncResetResult::kNotConnected;
  }
  // A count that cannot be read asks nothing and deletes nothing.
  if (conn->LeerEntero("select count(*) as TT from ZRCambioEnTablas", 0) <= 0)
    return SyncResetResult::kNothingToDo;
  // A missing confirm callback counts as No, so nothing is deleted without an answer.
  if (!confirm || !confirm(SyncResetQuestion()))
    return SyncResetResult::kDeclined;
  try {
    db::Connection& connection = conn->Conexion();
    // An exception from the delete skips Commit and lands in the catch, which records the error
    // and returns kFailed.
    connection.BeginTransaction();
    conn->Ejecutar("delete from ZRCambioEnTablas");
    connection.Commit();
  } catch (const std::exception& e) {
    conn->RegistrarError(e, true, "frmMain.GrabarDatos", true);
    LogLine("Error al reiniciar tablas de sincronización: " + std::string(e.what()), false);
    return SyncResetResult::kFailed;
  }
  return SyncResetResult::kDone;
}

}  // namespace mg

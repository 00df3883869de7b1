#pragma once

#include <memory>
#include <string>

#include "common/dataset.h"

// The registered devices as the administrator sees and removes them, on the company connection
// of common/db/modulo_db.h (main thread only).
namespace mg {

// Every row of ZRPm_Device, ordered by id, in a new DataSet owned by the caller. Raises
// "Error al ejecutar sentencia sql: ..." when the statement fails.
std::unique_ptr<DataSet> LeerDispositivos();

// Removes a device's registration: its next synchronisation fails the registration check until
// it pairs again. The id is quoted with its quotes doubled. Raises like Ejecutar.
void BorrarDispositivo(const std::string& id);

}  // namespace mg

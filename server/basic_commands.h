#pragma once

#include "server/request.h"

namespace mg {

// LOGIN: answers the plain line "LOGIN_OK".
void RunLogin(Request& request);
// REFRESH: pushes the line "REFRESH" to every other open connection; nothing to the sender.
void RunRefresh(Request& request);
// PRUEBA_SERVIDOR: answers the frame "PRUEBA_SERVIDOR_OK".
void RunPruebaServidor(Request& request);
// ERROR_SYNC: answers "DATOS_ERROR_SYNC", reads the device's error report (cipher frame) and
// logs "ERROR SINCRONIZACION" and the report, verbose only.
void RunErrorSync(Request& request);

}  // namespace mg

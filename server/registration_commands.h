#pragma once

#include "server/activity_marks.h"
#include "server/request.h"

namespace mg {

// The command rows of device registration. Each creates the request's TRegDevice with its own
// company connection and the settings RegistroDispositivo and DiasVencimientoRegistro, and frees
// it when the row ends.

// REG_APP_P1: a pending row with a new pairing code, shown in the log (forced); no answer.
void RunRegAppP1(Request& request);
// REG_APP_P2: reads the device's token frame and answers the registration answer or
// "REG_APP_CONTROL_ERROR".
void RunRegAppP2(Request& request);
// DATOS_SERVIDOR_JSON: the registration check of REG_APP_P2, then, only when it passed, the
// server data frame.
void RunDatosServidorJson(Request& request);

// Writes the activity mark on the row of the envelope's `device_id` (none without that member).
// A mark that cannot be written does not fail the request.
void MarkDeviceActivity(Request& request, Activity activity);

}  // namespace mg

#pragma once

#include "server/request.h"

namespace mg {

// What a device did, for its row of the registered devices table: it downloaded data (import)
// or sent documents (export).
enum class Activity { kImport, kExport };

// Marks the requesting device's row with the current time for `activity`. Only a request with a
// `device_id` member marks anything. A mark that cannot be written does not fail the request.
void MarkActivity(Request& request, Activity activity);

// The shared row of the command table for GRABAR_PEDIDO, GRABAR_RECIBO and GRABAR_CRM: the
// export mark, which runs before their own rows.
void RunExportMark(Request& request);

}  // namespace mg

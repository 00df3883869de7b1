/*
 * Passes each activity mark on to MarkDeviceActivity; the export row always passes kExport.
 */
#include "server/activity_marks.h"

#include "server/registration_commands.h"

namespace mg {

void MarkActivity(Request& request, Activity activity) { MarkDeviceActivity(request, activity); }

void RunExportMark(Request& request) { MarkActivity(request, Activity::kExport); }

}  // namespace mg

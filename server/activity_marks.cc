#include "server/activity_marks.h"

namespace mg {

void MarkActivity(Request& request, Activity activity) {
  if (!request.envelope().has_device_id) return;
  // Hook: the registration library writes the mark (date_import / date_export and date_sys).
  (void)activity;
}

void RunExportMark(Request& request) { MarkActivity(request, Activity::kExport); }

}  // namespace mg

#pragma once

#include <string>
#include <vector>

namespace mg {

// Appends one line to errores.log in the log folder (LogFolder(): the home folder, or its "log"
// subfolder when that exists), creating the file when missing: the time "yyyy-mm-dd HH:nn" and
// each of `campos`, separated by TABs, and a final TAB (an empty last field). Failures while
// writing are ignored. Thread-safe: lines never mix.
void AgregarErrorLog(const std::vector<std::string>& campos);

}  // namespace mg

#pragma once

#include <string>
#include <vector>

namespace mg {

// The program's home folder: where config.ini, log/, sql/ and Typ/ live ("beside the executable").
//
// Resolved in this order: the folder set with SetHomeFolder (the --home DIR option), the
// MOBILEGATE_HOME environment variable when set and not empty, else the executable's folder.
// Paths are returned without a trailing "/". Thread-safe.
std::string HomeFolder();
// Sets the home folder for the rest of the process; an empty text returns to the automatic choice.
// A relative folder is made absolute against the current directory. Thread-safe.
void SetHomeFolder(const std::string& folder);

// Removes "--home DIR" or "--home=DIR" from the arguments (the program name at index 0 is kept)
// and returns DIR; empty when the option is absent or has no value (then a lone "--home" is also
// removed). The remaining arguments keep their order.
std::string TakeHomeOption(std::vector<std::string>& args);

// The folder for files written beside the executable (posting logs, errores.log, applog.txt):
// HomeFolder() + "/log" when that folder exists, else HomeFolder(). Checked on every call.
std::string LogFolder();

// The running executable's full path (from /proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();
// The executable's file name with its extension ("mobilegate", "setupcfg.exe").
std::string ExecutableFileName();

// The executable's file name up to its first "." ("mobilegate.exe" -> "mobilegate").
std::string NombreAplicacion();
// The text of a file name up to its first "." (the whole name when it has none).
std::string NameBeforeFirstDot(const std::string& file_name);

// The program version as "major.minor.release.build", each a plain whole number ("1.0.0.1").
std::string VersionArchivo();
// Major, then minor in two digits, then release in three digits; the build is left out
// (1.2.3 gives "102003").
std::string VersionCompacta();
std::string FormatVersionCompacta(int major, int minor, int release);

}  // namespace mg

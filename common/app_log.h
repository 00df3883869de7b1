#pragma once

#include <string>
#include <string_view>

namespace mg {

// The application trace applog.txt in the log folder (LogFolder()). Each call appends one line:
// "Fecha/Hora: yyyymmdd HH:nn:ss", "Aplicación: " + the executable's file name, "IDProceso: " +
// the process number, "Terminal: " + the computer name, "Usuario: " + the configured ERP user and
// "Mensaje: " + the message, separated by TABs. The file is created when missing; errors while
// writing are ignored. Thread-safe: lines of different threads never mix.
void LogAplicacion(std::string_view mensaje);

// True when mask AND 127 AND the configured DebugLevel is not 0 (bit 4: every query and
// statement is traced; bit 16: every executed statement). Lock-free.
bool DebugActivo(int mask);

// The line LogAplicacion appends for a message (without the line end), at the current time.
std::string AppLogLine(std::string_view mensaje);

}  // namespace mg

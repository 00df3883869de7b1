/*
 * Builds one TAB-separated trace line from the current config, the clock, the executable and the
 * computer name, then appends it to applog.txt in LogFolder(). Any exception or failed open or
 * write is swallowed, so tracing never fails its caller. DebugActivo tests mask bits against the
 * configured level.
 */
#include "common/app_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "common/config.h"
#include "common/datetime.h"
#include "common/home.h"
#include "common/host.h"

namespace mg {
namespace {

// Held around open, write and close so one thread's line is fully written before another starts.
std::mutex g_app_log_mutex;

}  // namespace

std::string AppLogLine(std::string_view mensaje) {
  Config config = CurrentConfig();
  std::string line = "Fecha/Hora: " + Now().Format("yyyymmdd HH:nn:ss");
  line += "\tAplicación: " + ExecutableFileName();
  line += "\tIDProceso: " + std::to_string(config.IdProceso);
  line += "\tTerminal: " + NombreEquipo();
  line += "\tUsuario: " + config.UsuarioTango;
  line += "\tMensaje: ";
  line.append(mensaje);
  return line;
}

void LogAplicacion(std::string_view mensaje) {
  try {
    std::string line = AppLogLine(mensaje) + "\n";
    std::string path = LogFolder() + "/applog.txt";
    std::lock_guard<std::mutex> lock(g_app_log_mutex);
    // O_APPEND puts every write at the file's current end, and O_CREAT makes the file on first
    // use.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
      return;
    size_t done = 0;
    // write may store fewer bytes than asked. EINTR retries, while an error or zero bytes stops
    // the loop and leaves the line partly written.
    while (done < line.size()) {
      ssize_t n = ::write(fd, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  } catch (...) {
    // The trace never disturbs the operation it traces.
  }
}

// Only the low seven bits of mask count: 132 & 127 gives 4, which is active at level 255, while
// mask 128 is never active.
bool DebugActivo(int mask) { return (mask & 127 & CurrentDebugLevel()) != 0; }

}  // namespace mg

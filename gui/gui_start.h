#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/config.h"

namespace mg::gui {

// What the command line gives the start in GUI mode.
struct GuiOptions {
  std::string home;                  // --home (empty: MOBILEGATE_HOME or the executable's folder)
  std::optional<int> tcp_port;       // --port: replaces puerto_tcp
  std::optional<int> udp_port;       // --udp-port: replaces the discovery port
  std::vector<std::string> process;  // the optional process number
};

// Whether a display is there to show windows on: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM set
// and not empty.
bool HasDisplay();

class TfrmSplash;

// The question when the company database does not open at start.
inline constexpr const char* kConfigQuestion = "¡ Error en Parámetros !\n¿Configura Aplicación?";

// The splash path of the start: shows `splash` with "Iniciando Servicios ..." for Delay seconds,
// then "Iniciando Base de Datos ..." while the company database opens, and closes it. When the
// database does not open, asks (warning) "¡ Error en Parámetros !" / "¿Configura Aplicación?".
// False when the start is to end, with `exit_code` set: 0 when a stop signal aborted the wait, 1
// when the database did not open.
// On Yes the first-run window "Configuración Inicial" is the program's only window; the start
// then ends with 0 when it wrote config.ini, 1 otherwise.
bool OpenCompanyWithSplash(const Config& config, TfrmSplash& splash, int* exit_code);

// The login path of the start (config.ini Login): the login window with the last user and
// company of the per-user store; on OK they are remembered and the company chosen is opened
// ("Error al iniciar base: " + name when it does not open). False when the start is to end, with
// `exit_code` set: 0 after "Cancelar", 1 when the database did not open.
bool LoginAndOpenCompany(int* exit_code);

// Runs the server with its windows until "Salir" (or SIGINT / SIGTERM, which act as "Salir"):
// the single-instance guard of the home folder (a second start shows the first window and returns
// 0), config.ini, the dictionary database, the splash window with its Delay and the company
// database (on failure the question "¡ Error en Parámetros !" / "¿Configura Aplicación?"), the
// process number, then the main window. Returns the exit code: 0 after "Salir", 1 when the start
// ends on an error. `argc`/`argv` go to QApplication. Call from main, once.
int RunGui(int& argc, char** argv, const GuiOptions& options);

}  // namespace mg::gui

#include "server/basic_commands.h"

#include "common/encoding.h"
#include "server/log_sync.h"

namespace mg {

void RunLogin(Request& request) { request.SendLine("LOGIN_OK"); }

void RunRefresh(Request& request) { request.BroadcastLine("REFRESH"); }

void RunPruebaServidor(Request& request) { request.Send("PRUEBA_SERVIDOR_OK"); }

void RunErrorSync(Request& request) {
  request.Send("DATOS_ERROR_SYNC");
  // Cipher frame texts are in the device's ANSI code page.
  std::string report = Cp1252ToUtf8(request.ReadCipherFrame());
  LogLine("ERROR SINCRONIZACION", false);
  LogLine(report, false);
}

}  // namespace mg

/*
 * Holds the fixed table of simulator commands: each row pairs a command name with its argument
 * synopsis, one line of help and the function that does the work. RunCli picks the first row whose
 * name equals the command word exactly, so names must differ, and the usage text lists the rows in
 * the order they stand here. Adding a command needs only its function in its own file and one new
 * row, since nothing else refers to the individual entries.
 */
#include <array>

#include "tools/devicesim/basic_commands.h"
#include "tools/devicesim/cli.h"
#include "tools/devicesim/pair_commands.h"
#include "tools/devicesim/sync_command.h"
#include "tools/devicesim/upload_commands.h"

namespace mg::devicesim {
namespace {

// A new command is a file with its function and one row here.
constexpr std::array kCommands = {
    CliCommand{"discover", "", "busca servidores por difusión UDP (o en --host)", CliDiscover},
    CliCommand{"login", "", "envía LOGIN y muestra la respuesta", CliLogin},
    CliCommand{"ping", "", "envía PRUEBA_SERVIDOR y muestra la respuesta", CliPing},
    CliCommand{"sql-json", "\"SELECT ...\"", "consulta paginada en JSON (SQL_JSON)", CliSqlJson},
    CliCommand{"sql-query", "\"SELECT ...\"", "consulta con respuesta en tabla XML (SQL_QUERY)",
               CliSqlQuery},
    CliCommand{"refresh", "", "pide que los demás dispositivos se actualicen (REFRESH)",
               CliRefresh},
    CliCommand{"pair", "[--code N] [--state F] [--device-name N]",
               "empareja el dispositivo (REG_APP_P1, código, REG_APP_P2) y guarda la clave",
               CliPair},
    CliCommand{"check", "[--state F]",
               "verifica el registro con la clave guardada (REG_APP_P2) y guarda la nueva",
               CliCheck},
    CliCommand{"sync", "[--state F] [--out DIR]",
               "sincroniza como un dispositivo: DATOS_SERVIDOR_JSON y cada SYNC_ENDPOINT", CliSync},
    CliCommand{"pedido", "CARPETA | --desc ARCHIVO",
               "envía los pedidos de CARPETA (pedidos.xml, renglones.xml, textos.xml, "
               "clientes.xml), o los descritos en ARCHIVO (pedido, factura, remito, cotizacion, "
               "renglon, cliente), con GRABAR_PEDIDO",
               CliPedido},
    CliCommand{"recibo",
               "CARPETA | --cliente C [--efectivo X] [--cheque X] [--fondo1 X] [--fondo2 X] "
               "[--fecha dd/mm/aaaa] [--talonario N] [--n-comp X] [--leyenda1..5 T] "
               "[--imputar T:N:dd/mm/aaaa,...] [--pagar si]",
               "envía los recibos de CARPETA (recibos.xml, imputaciones.xml), o uno armado con "
               "las opciones, con GRABAR_RECIBO; --pagar imputa las cuotas pendientes del cliente",
               CliRecibo},
};

}  // namespace

// The span views the namespace-level constant array, so it stays valid for the whole run and is
// never copied or rebuilt.
std::span<const CliCommand> CliCommands() { return kCommands; }

}  // namespace mg::devicesim

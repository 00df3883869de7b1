/*
 * Holds the command table as a fixed array of name lists and handlers, and decides whether a row
 * serves a command. CommandTable exposes the array as a span in declared order. RowServes walks a
 * row's blank-separated names, comparing each exactly with the command.
 */
#include "server/command_table.h"

#include <array>

#include "server/activity_marks.h"
#include "server/basic_commands.h"
#include "server/intake_commands.h"
#include "server/registration_commands.h"
#include "server/sql_commands.h"

namespace mg {
namespace {

// Rows run in this order; see CommandTable().
constexpr std::array kCommandTable = {
    CommandRow{"LOGIN", RunLogin},
    CommandRow{"REFRESH", RunRefresh},
    CommandRow{"PRUEBA_SERVIDOR", RunPruebaServidor},
    CommandRow{"REG_APP_P1", RunRegAppP1},
    CommandRow{"REG_APP_P2", RunRegAppP2},
    CommandRow{"DATOS_SERVIDOR_JSON", RunDatosServidorJson},
    CommandRow{"GRABAR_PEDIDO GRABAR_RECIBO GRABAR_CRM", RunExportMark},
    CommandRow{"GRABAR_PEDIDO", RunGrabarPedido},
    CommandRow{"GRABAR_RECIBO", RunGrabarRecibo},
    CommandRow{"SQL_QUERY", RunSqlQuery},
    CommandRow{"SQL_JSON", RunSqlJson},
    CommandRow{"SYNC_ENDPOINT", RunSyncEndpoint},
    CommandRow{"SQL_JSON_TEMP", RunSqlJsonTemp},
    CommandRow{"SQL_XML_TEMP", RunSqlXmlTemp},
    CommandRow{"ERROR_SYNC", RunErrorSync},
};

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommandTable; }

bool RowServes(const CommandRow& row, std::string_view comando) {
  std::string_view names = row.comandos;
  while (!names.empty()) {
    // With no blank left, substr(0, npos) takes the rest of the text, so the last name is compared
    // too.
    size_t blank = names.find(' ');
    if (names.substr(0, blank) == comando)
      return true;
    if (blank == std::string_view::npos)
      break;
    // Drops the name and its blank; for "GRABAR_PEDIDO GRABAR_RECIBO GRABAR_CRM" and comando
    // "GRABAR_RECIBO", the first compare fails, 14 characters go, and the next compare matches.
    names.remove_prefix(blank + 1);
  }
  return false;
}

}  // namespace mg

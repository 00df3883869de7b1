#pragma once

#include "tools/devicesim/cli.h"

namespace mg::devicesim {

// discover: sends FIND_SERVER to --host (broadcast when none is given) on the discovery port
// and prints the answer.
int CliDiscover(CliContext& context);
// login: LOGIN, prints the answer line; 0 when it is LOGIN_OK.
int CliLogin(CliContext& context);
// ping: PRUEBA_SERVIDOR, prints the answer frame; 0 when it is PRUEBA_SERVIDOR_OK.
int CliPing(CliContext& context);
// sql-json SQL: SQL_JSON, prints the header, every page and the end mark, one per line, and the
// row and page counts on the error stream.
int CliSqlJson(CliContext& context);
// sql-query SQL: SQL_QUERY with the statement in a cipher frame; prints the XML table.
int CliSqlQuery(CliContext& context);
// refresh: sends REFRESH (the other connected devices receive the line "REFRESH").
int CliRefresh(CliContext& context);

}  // namespace mg::devicesim

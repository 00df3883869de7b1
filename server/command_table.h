#pragma once

#include <span>
#include <string_view>

#include "server/request.h"

namespace mg {

// Runs one command's work and answers. Raises ConnectionLost, RequestFailed or any error of the
// database layer; the handler then closes the connection.
using CommandFn = void (*)(Request& request);

// One row of the command table: the command names it serves (separated by blanks; most rows
// serve one) and its work.
struct CommandRow {
  std::string_view comandos;
  CommandFn run;
};

// The command table in the order rows are tried. Every row whose names include the request's
// `comando` runs, in table order (the export-mark row serves the three upload commands and sits
// before their own rows). A command of no row gets no answer.
std::span<const CommandRow> CommandTable();

// True when `comando` is one of the row's names (exact, case-sensitive).
bool RowServes(const CommandRow& row, std::string_view comando);

}  // namespace mg

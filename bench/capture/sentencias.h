#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/db/connection.h"

namespace mg::bench {

// Capture and replay of the statements a posting sends, so a benchmark can set the posting
// against the same statements run bare through one db::Connection (its floor).
//
// Statements are captured from the SQL trace of applog.txt (config DebugLevel bits 4 and 16: every
// query and statement TZRConn runs). Transactions are not traced; a replay wraps the statements
// in the transactions the benchmark chooses.

// The statements traced in an applog.txt text, in order (the text after "Mensaje: " of each line).
std::vector<std::string> SentenciasDeTraza(const std::string& texto_applog);
// The same, read from a file; empty when it cannot be read.
std::vector<std::string> LeerSentenciasTraza(const std::string& archivo_applog);

// Runs `trabajo` in this process with the SQL trace on, writing applog.txt into a temporary home
// folder, and returns the statements it traced. The home folder and DebugLevel in force are
// restored after (also when `trabajo` raises, which passes through). Not thread-safe: call it
// while no other thread logs.
std::vector<std::string> CapturarSentencias(const std::function<void()>& trabajo);

// Runs each statement on `conn`, reading every row of those that return rows, and returns the
// rows read. Starts no transaction of its own. Raises db::DbError as the statements do.
int64_t ReproducirSentencias(db::Connection& conn, const std::vector<std::string>& sentencias);

// Statements that write (insert, update, delete, exec): those a replay must run for its cost.
bool EsEscritura(const std::string& sentencia);

// Writes back every dirty page of the machine; call it right before a timed phase starts. The
// phases before it (copies of a company, a capture, the other side's run) leave megabytes
// unwritten, and the kernel writes them back some seconds later, in whichever phase runs then:
// every commit of that phase then waits behind them. Settled first, each side pays only for its
// own writes.
void SettleDisk();

}  // namespace mg::bench

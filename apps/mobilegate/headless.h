#pragma once

#include <string>

#include "apps/mobilegate/app_options.h"

namespace mg {

// Blocks SIGINT and SIGTERM for the whole process so that the headless server receives them by
// waiting for them instead of being ended. Call first thing in main, before any thread starts.
void BlockStopSignals();

// Runs the server without windows: reads config.ini from the home folder, opens the dictionary
// and company databases, checks the process number, reads the parameter row, starts both
// listeners and serves until SIGINT or SIGTERM, then drops every connection, ends every thread
// and returns 0. Every log line goes to standard output with its time; the information text is
// logged as a line. A database that does not open or a process number other than 1000, 1010 or
// 1020 ends it with the operator text on standard error and exit code 1. `why`, when not empty, is
// logged first (why the program runs without windows although --headless was not given).
int RunHeadless(const AppOptions& options, const std::string& why);

// The operator's re-post without windows or listeners (--repost FILE, --repost-ingreso ID): opens
// the databases as the server does, posts the log's upload or the stored upload again (documents
// posted before with the same content are skipped), prints the messages and the answer, and
// returns 0 when the upload ends posted ('G'), 1 otherwise.
int RunRepost(const AppOptions& options);

}  // namespace mg

#pragma once

#include <string>

#include "common/db/tsql/session.h"

namespace mg::tsql {

// The error SQL Server would report for the fault behind an SQLite message ("no such table: x"
// becomes "Invalid object name 'x'." with number 208). Messages the layer's own functions raise
// already read like SQL Server's and keep their text; unknown messages pass through.
TsqlError ErrorFromMessage(const std::string& sqlite_message);

}  // namespace mg::tsql

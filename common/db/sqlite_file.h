#pragma once

#include <memory>
#include <string>

#include "common/db/connection.h"

namespace mg::db {

// Opens a SQLite database file that belongs to another program (a device's database copied to
// this machine) as it stands, for reading only:
//  - immutable and read-only: SQLite takes no lock, writes no journal, never switches the
//    journal mode and never touches the file, so its bytes stay exactly as they were;
//  - plain SQLite: statements are SQLite's own text, with no T-SQL layer in between;
//  - every column of a result is text: the value as SQLite gives it as text (an integer "12",
//    a real "1.5", dates as the device stored them); NULL stays Null. The caller converts.
// Every change and every transaction is refused with DbError. Raises DbError when the file is
// missing or is not a SQLite database. The connection is returned open; one thread at a time.
std::unique_ptr<Connection> AbrirSqliteSoloLectura(const std::string& path);

}  // namespace mg::db

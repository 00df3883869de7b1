#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace mg::tools {

// The mgsql command line:
//   mgsql [--home DIR] [--server NAME] [--db NAME] [--create] ["STATEMENT" ...]
// Connects with config.ini of the home folder (ServerName, DatabaseTango, UserName, Password,
// NTConn), or with --server / --db in their place (--server "sqlite:<folder>" or
// "odbc:<connection string>"). Each STATEMENT argument runs as one batch; without any, standard
// input is read as one batch. The rows of a batch's last row-returning statement are written to
// `out` as tab-separated text with a header line (NULL as "NULL", tabs, line breaks and
// backslashes escaped as \t, \n, \r, \\, blobs as 0x hex). --create makes a missing SQLite
// database file. Errors go to `err`. Returns 0 on success, 1 when a statement failed, 2 on a
// usage or connection error.
int RunMgsql(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err);

}  // namespace mg::tools

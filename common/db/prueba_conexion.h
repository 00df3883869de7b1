#pragma once

#include <string>
#include <string_view>
#include <vector>

// The connection test of the first-run window and of the installation wizard.
namespace mg {

// Connects to the server's own database "master" on `servidor` (with `usuario` and `clave`, or
// integrated authentication when `nt`) through the Connection layer, which quotes every value of
// the connection string, and lists the server's databases ("exec sp_oledb_database") whose name,
// lower-cased, contains `filtro`, in the server's order. The connection is closed again. Raises
// db::DbError with the server's message when it does not connect or the list cannot be read.
std::vector<std::string> BasesDelServidor(const std::string& servidor, const std::string& usuario,
                                          const std::string& clave, bool nt,
                                          std::string_view filtro);

}  // namespace mg

/*
 * Lists the server's databases whose name contains a filter, over a connection opened on "master"
 * and closed once the rows are read.
 */
#include "common/db/prueba_conexion.h"

#include "common/db/connection.h"
#include "common/db/tzr_conn.h"
#include "common/text.h"

namespace mg {

std::vector<std::string> BasesDelServidor(const std::string& servidor, const std::string& usuario,
                                          const std::string& clave, bool nt,
                                          std::string_view filtro) {
  auto conexion = db::CreateConnection(ParametrosConexion(servidor, "master", usuario, clave, nt));
  conexion->Open();
  std::vector<std::string> bases;
  auto filas = conexion->Query("exec sp_oledb_database");
  // The filter is lower-cased once. An empty filter matches every name, since find("") is 0 for
  // any string.
  const std::string buscado = LowerAscii(filtro);
  for (filas->First(); !filas->Eof(); filas->Next()) {
    std::string nombre = filas->Value(size_t{0}).ToText();
    if (LowerAscii(nombre).find(buscado) != std::string::npos)
      bases.push_back(nombre);
  }
  // The row set is dropped before Close, so the cursor does not outlive the connection it reads
  // from.
  filas.reset();
  conexion->Close();
  return bases;
}

}  // namespace mg

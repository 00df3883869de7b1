// The script runners of the module-level operations (declared in modulo_db.h).
#include "common/db/modulo_db.h"
#include "common/text.h"

namespace mg {
namespace {

bool Contiene(std::string_view linea, std::string_view texto) {
  return linea.find(texto) != std::string_view::npos;
}

db::Connection& EmpresaAbierta() {
  db::Connection* c = ConexionEmpresa();
  if (!c || !c->IsOpen())
    throw db::DbError("La conexión no está abierta");
  return *c;
}

void EjecutarSentencia(const std::string& sentencia, std::vector<std::string>& errores) {
  // A "GO" right after a statement ended by ";" leaves nothing to run: that is no error.
  if (Trim(sentencia).empty())
    return;
  // Session options of SQL Server scripts mean nothing to the statement runner.
  if (Contiene(sentencia, "SET QUOTED_IDENTIFIER") || Contiene(sentencia, "SET ANSI_NULLS")) {
    return;
  }
  try {
    EmpresaAbierta().Execute(sentencia);
  } catch (const std::exception& e) {
    errores.push_back(std::string("Error: ") + e.what() + " | Sentencia: " + sentencia);
  }
}

}  // namespace

bool EjecutarScript(const std::vector<std::string>& lineas, std::vector<std::string>& errores,
                    bool exigir_cabecera) {
  if (exigir_cabecera &&
      (lineas.empty() || UpperAscii(Trim(lineas.front())) != "/* SCRIPT COMPLETO */")) {
    return false;
  }
  // Comment lines and batch separators are dropped by a plain, case-sensitive substring test:
  // an upper-case identifier holding "GO" drops its line as well.
  std::string batch;
  for (const auto& linea : lineas) {
    if (Contiene(linea, "/*") || Contiene(linea, "--") || Contiene(linea, "GO"))
      continue;
    if (!batch.empty())
      batch += "\r\n";
    batch += Trim(linea);
  }
  try {
    EmpresaAbierta().Execute(batch);
  } catch (const std::exception& e) {
    errores.push_back(std::string("Error al ejecutar script: ") + e.what());
  }
  return errores.empty();
}

bool EjecutarScriptPorSentencias(const std::vector<std::string>& lineas,
                                 std::vector<std::string>& errores) {
  std::string sentencia;
  bool comentario = false;  // the last line appended holds a "--" comment
  auto agregar = [&](const std::string& linea) {
    // Lines are joined by a blank; after a "--" comment a line break, so the comment does not
    // swallow the rest of the statement.
    sentencia += (comentario ? "\n" : " ") + linea;
    comentario = Contiene(linea, "--");
  };
  for (const auto& linea : lineas) {
    if (Contiene(linea, "/*") || linea.empty())
      continue;
    bool punto_y_coma = Contiene(linea, ";");
    if (!punto_y_coma && !Contiene(linea, "GO")) {
      agregar(linea);
      continue;
    }
    if (punto_y_coma)
      agregar(linea);
    EjecutarSentencia(sentencia, errores);
    sentencia.clear();
    comentario = false;
  }
  if (!sentencia.empty())
    EjecutarSentencia(sentencia, errores);
  return errores.empty();
}

}  // namespace mg

#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "common/dataset.h"
#include "common/db/campos.h"
#include "common/db/connection.h"
#include "common/db/sql_builder.h"

namespace mg {

// One database connection of a worker (request handling, posting, registration, data
// requests): fill in the server, database and credentials, Conectar, work, Desconectar.
//
// The backend follows Servidor: "sqlite:<folder>" opens the embedded stand-in, any other name is a
// SQL Server reached through ODBC. Failures of statements raise db::DbError carrying the system's
// fixed texts ("Error al ejecutar sentencia sql: ..."); the scalar reads never raise. A TZRConn
// belongs to the thread that created it; nothing in it is locked.
class TZRConn {
 public:
  TZRConn() = default;
  ~TZRConn() { Desconectar(); }
  TZRConn(const TZRConn&) = delete;
  TZRConn& operator=(const TZRConn&) = delete;

  std::string Servidor;          // SQL Server name, or "sqlite:<folder>"
  std::string BaseDatos;         // database; empty: none named (three-part names reach them)
  std::string Usuario;           // SQL login
  std::string Clave;             // its password, plain
  bool AutenticacionNT = false;  // Windows integrated authentication instead of the login
  int VersionERP = 0;            // cached by the ERP lookups; 0 until first read

  // Closes an open connection, connects with the fields above and returns whether it is open.
  // On failure returns false and, unless `silencioso`, shows the operator "Error: " + message
  // as a warning. Connection threads pass true.
  bool Conectar(bool silencioso);
  // Closes the connection if open (rolling back an open transaction). Never raises.
  void Desconectar();
  bool Conectado() const { return conexion_ && conexion_->IsOpen(); }

  // The open connection, for transactions and direct use. Raises db::DbError when not connected.
  db::Connection& Conexion();

  // Runs a query and returns all its rows in a new DataSet owned by the caller, positioned on
  // the first row. Raises "Error al ejecutar sentencia sql: " + sql + " - Error: " + message.
  std::unique_ptr<DataSet> AbrirConsulta(std::string_view sql);
  // The same rows as a forward-only cursor holding one row at a time (large answers). The cursor
  // must be destroyed before the next statement on this connection. Same error as AbrirConsulta.
  std::unique_ptr<RowCursor> AbrirCursor(std::string_view sql);
  // Runs a statement; true. Raises "Error al ejecutar sentencia sql: " + sql + " - Error: " + msg.
  bool Ejecutar(std::string_view sql);

  // First column of the first row as an integer: no row or NULL gives 0; any error (a failing
  // statement, a value that is no number) gives `defecto`.
  int64_t LeerEntero(std::string_view sql, int64_t defecto);
  // First column as text when the result has exactly one row, otherwise `defecto`; an empty
  // text or NULL in that row gives `defecto` too. Any error gives an EMPTY text, not the default.
  std::string LeerTexto(std::string_view sql, std::string_view defecto);
  // First column of the first row as a float: no row, NULL or a text that is no number give 0;
  // an error gives `defecto`.
  double LeerNumero(std::string_view sql, double defecto);
  // As LeerNumero, exactly, for amounts.
  Decimal LeerDecimal(std::string_view sql, Decimal defecto);

  static std::string FechaSQL(DateTime fecha) { return mg::FechaSQL(fecha); }
  static std::string NumeroSQL(double numero) { return mg::NumeroSQL(numero); }

  // The statement builders (texts in sql_builder.h); each raises like Ejecutar.
  void Insertar(const TCampos& campos, std::string_view tabla);
  void Modificar(const TCampos& campos, const TCampos& claves, std::string_view tabla);
  // UPDATE when exactly one row matches the keys, otherwise (none, several, a failed count)
  // INSERT. Raises "Error al ejecutar actualizar tabla: " + tabla + " - " + message.
  bool ActualizarTabla(const TCampos& campos, const TCampos& claves, std::string_view tabla);

  // Reports an error: shows "Error: " + message + " | Sub: " + origen when `mostrar`, rolls back
  // an open transaction when `deshacer` (errors ignored), and appends the time, BaseDatos, the
  // message and origen to errores.log. Never raises.
  void RegistrarError(const std::exception& error, bool deshacer, std::string_view origen,
                      bool mostrar);
  // The same for a message text, shown as a warning, without rollback. Never raises.
  void RegistrarMensaje(std::string_view mensaje, std::string_view origen, bool mostrar);

  // Whether a table named `tabla` (ignoring case) exists in database `base` of `conexion`.
  // Errors propagate (db::DbError with the database's message).
  static bool ExisteTabla(db::Connection& conexion, std::string_view base, std::string_view tabla);
  bool ExisteTabla(std::string_view base, std::string_view tabla) {
    return ExisteTabla(Conexion(), base, tabla);
  }
  // Whether `tabla` of the connected database has a column `columna`; false on any error.
  bool ExisteColumna(std::string_view tabla, std::string_view columna);

  // Empties an in-memory dataset; nothing when none is given.
  static void VaciarDatos(DataSet* datos) {
    if (datos)
      datos->EmptyDataSet();
  }

 private:
  std::unique_ptr<db::Connection> conexion_;
};

// Builds the connection parameters of a server, database and credentials (ODBC driver from
// db::DefaultOdbcDriver()).
db::ConnectionParams ParametrosConexion(const std::string& servidor, const std::string& base,
                                        const std::string& usuario, const std::string& clave,
                                        bool autenticacion_nt);

// Reads the first column of a result as an integer under the LeerEntero rules; nullopt on a
// value that does not convert. Shared with the module-level reads.
std::optional<int64_t> EnteroDeResultado(const std::optional<Variant>& valor);

}  // namespace mg

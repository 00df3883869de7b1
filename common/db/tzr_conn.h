#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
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
  bool SoloLectura = false;      // the database refuses changes (db::ConnectionParams::read_only)
  int SegundosLimite = 0;        // statement timeout in seconds; 0: the connection's default
  int VersionERP = 0;            // cached by the ERP lookups; 0 until first read
  std::string VersionERPBase;    // the BaseDatos VersionERP was read in

  // Closes an open connection, connects with the fields above and returns whether it is open.
  // On failure returns false and, unless `silencioso`, shows the operator "Error: " + message
  // as a warning. Connection threads pass true. The failure's message stays in ErrorConexion()
  // until the next Conectar, so a silent caller can still say why.
  bool Conectar(bool silencioso);
  const std::string& ErrorConexion() const { return error_conexion_; }
  // Closes the connection if open (rolling back an open transaction). Never raises.
  void Desconectar();

  // Whether the database holds the stored procedure `nombre` (sysobjects). Inside a transaction
  // it is read once for the transaction: a posting asks before each identifier it takes from the
  // ERP's procedures. Raises as LeerEnteroEstricto.
  bool ExisteProcedimiento(std::string_view nombre);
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
  // As Ejecutar, returning the rows the statement itself changed (db::Connection::Execute): 0
  // for an UPDATE or DELETE that matched no row. Raises exactly as Ejecutar.
  int64_t EjecutarFilas(std::string_view sql);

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

  // Strict reads: the first column of the first row, for every read whose failure must not pass
  // for "none" (amounts, balances, counts, numbers read inside a posting). No row or NULL gives 0
  // or an empty text. A failing statement raises "Error al ejecutar sentencia sql: " + sql +
  // " - Error: " + message, the text AbrirConsulta raises; so does a value that is not a number
  // of the kind asked (LeerEnteroEstricto of "abc" or 2.5, LeerDecimalEstricto of "abc").
  // db::StatementStopped from a test observer passes through unchanged.
  int64_t LeerEnteroEstricto(std::string_view sql);
  Decimal LeerDecimalEstricto(std::string_view sql);
  std::string LeerTextoEstricto(std::string_view sql);

  // Transactions of a worker. Postings hold theirs with a GuardaTransaccion (below), which
  // commits or rolls back only a transaction it began.
  //
  // Begins a transaction when none is open on the connection and returns true: the caller owns
  // it and ends it with ConfirmarTransaccion or CancelarTransaccion. Returns false, doing
  // nothing, when one is already open: the caller then runs inside it and ends nothing. Raises
  // "Error al iniciar transacción: " + message when the database refuses (on the stand-in, when
  // the lock wait runs out) or when not connected.
  bool IniciarTransaccion();
  // Whether a transaction is open on the connection (by its own account; never raises).
  bool TransaccionAbierta() const { return conexion_ && conexion_->InTransaction(); }
  // Commits the open transaction. First checks that the database still holds it: when the
  // database ended it by itself (SQLite on a full disk or an I/O error, SQL Server rolling back
  // a deadlock victim) whatever ran afterwards is rolled back and nothing is committed. Raises
  // "Error al confirmar transacción: " + message on that, on a failed commit and when no
  // transaction is open; the transaction is over in every case.
  void ConfirmarTransaccion();
  // Rolls back the open transaction; returns whether one was open. Never raises: a rollback that
  // fails is left to the database, which ends the transaction when the connection closes.
  bool CancelarTransaccion();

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
  std::string error_conexion_;  // why the last Conectar failed; empty after a success
  // What ExisteProcedimiento read in the transaction open now (emptied when one begins or ends).
  std::map<std::string, bool, std::less<>> procedimientos_;
  // The first column of the first row (nullopt: no row); raises the AbrirConsulta text.
  std::optional<Variant> LeerEstricto(std::string_view sql);

  std::unique_ptr<db::Connection> conexion_;
};

// The transaction of one posting on a TZRConn, ended on every path.
//
// The constructor begins a transaction when none is open and then owns it (Propia()). Confirmar
// commits an owned transaction (raising as TZRConn::ConfirmarTransaccion); a transaction still
// open when the guard is destroyed, by an exception unwinding or an early return, is rolled
// back. Inside a transaction the caller already holds, the guard begins, commits and rolls back
// nothing: the owner learns of a failure from the exception and ends its own transaction. The
// TZRConn must outlive the guard; same thread as the TZRConn.
class GuardaTransaccion {
 public:
  // Raises as TZRConn::IniciarTransaccion.
  explicit GuardaTransaccion(TZRConn& conexion)
      : conexion_(conexion), propia_(conexion.IniciarTransaccion()) {}
  ~GuardaTransaccion();
  GuardaTransaccion(const GuardaTransaccion&) = delete;
  GuardaTransaccion& operator=(const GuardaTransaccion&) = delete;

  bool Propia() const { return propia_; }
  // Commits the owned transaction (nothing when the guard does not own one). After it, the
  // guard has nothing left to roll back, whether the commit succeeded or raised.
  void Confirmar();

 private:
  TZRConn& conexion_;
  bool propia_;
  bool terminada_ = false;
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

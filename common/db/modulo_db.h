#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dataset.h"
#include "common/db/campos.h"
#include "common/db/connection.h"
#include "common/db/sql_builder.h"

// The module-level database operations over the shared connections of the user-interface
// thread: the company connection (config DatabaseTango) and the ERP dictionary connection
// (DiccionarioTango). Server, credentials and database names come from CurrentConfig().
//
// Not thread-safe: used from the main thread only (start-up, login, administration windows, the
// setup wizard). Worker threads use their own TZRConn instead.
namespace mg {

// Opens the dictionary connection, or confirms it is open. The first time, the dictionary
// server is set to the company server. Errors are swallowed: false.
bool AbrirBaseDiccionario();
// The server that hosts the company database `base`, as the dictionary names it (either
// dictionary layout); when the dictionary names one it becomes the company server. Returns the
// company server, or an empty text when the dictionary cannot be opened. Query errors propagate.
std::string ServidorDeEmpresa(std::string_view base);
// (Re)opens the company connection on the server ServidorDeEmpresa gives. Errors are swallowed
// (false, no message).
bool AbrirBaseEmpresa();

// The shared connections (nullptr until opened) and the servers they use.
db::Connection* ConexionEmpresa();
db::Connection* ConexionDiccionario();
std::string ServidorEmpresa();
std::string ServidorDiccionario();
// Closes both shared connections and forgets the servers (program end, tests).
void CerrarBasesModulo();
// Installs an open connection as the company connection (tools that connect by other means,
// tests); the previous one is closed.
void UsarConexionEmpresa(std::unique_ptr<db::Connection> conexion);

// A query on the company connection, all rows in a new DataSet owned by the caller (read-only
// and control flags are accepted for the callers' sake; results are always in-memory copies).
// Raises "Error al ejecutar sentencia sql: " + sql + CR LF + "Error: " + message.
std::unique_ptr<DataSet> AbrirConsulta(std::string_view sql, bool solo_lectura = true,
                                       bool sin_controles = true);
// Runs a statement on the company connection; true. Raises "Error al ejecutar sentencia sql: " +
// sql + " - Error: " + message.
bool Ejecutar(std::string_view sql);

// Scalar reads on the company connection with the TZRConn rules, except that every error gives
// `defecto` (LeerTexto too). LeerTexto reads on `conexion` when one is given.
int64_t LeerEntero(std::string_view sql, int64_t defecto);
double LeerNumero(std::string_view sql, double defecto);
std::string LeerTexto(std::string_view sql, std::string_view defecto,
                      db::Connection* conexion = nullptr);

// The statement builders on the company connection (keys written in brackets); they raise like
// Ejecutar. ActualizarTabla raises "Error al ejecutar actualizar tabla: " + tabla +
// " - Error: " + message.
void Insertar(const TCampos& campos, std::string_view tabla);
void Modificar(const TCampos& campos, const TCampos& claves, std::string_view tabla);
bool ActualizarTabla(const TCampos& campos, const TCampos& claves, std::string_view tabla);

// As TZRConn::RegistrarError on the company connection: warning "Error: " + message +
// " | Sub: " + origen when `mostrar`, rollback only when a transaction is open, and a line in
// errores.log without the database name. Never raises.
void RegistrarError(const std::exception& error, bool deshacer, std::string_view origen,
                    bool mostrar);

// Whether database `base` of `conexion` has a table `tabla` (ignoring case). Errors propagate.
bool ExisteTabla(db::Connection& conexion, std::string_view base, std::string_view tabla);

// The companies user `usuario` may open, as columns Empresa, EmpresaDB, EmpresaID, read on
// `conexion` (the dictionary). With the current dictionary layout and `todas`, every company;
// the older layout ignores `todas`. The user name is quoted with its quotes doubled. Raises
// db::DbError when the query fails.
std::unique_ptr<DataSet> ListaEmpresas(std::string_view usuario, db::Connection& conexion,
                                       bool todas);

// Runs a script as one batch on the company connection. With `exigir_cabecera` the first line,
// trimmed and upper-cased, must be "/* SCRIPT COMPLETO */" (else false, nothing runs). Lines
// containing "/*", "--" or "GO" anywhere are dropped, the rest trimmed and joined. A failure adds
// "Error al ejecutar script: " + message to `errores`. True when `errores` is empty.
bool EjecutarScript(const std::vector<std::string>& lineas, std::vector<std::string>& errores,
                    bool exigir_cabecera);
// Runs a script statement by statement on the company connection: lines with "/*" and empty
// lines are skipped; a line with ";" ends a statement (and belongs to it), a line with "GO" and no
// ";" ends it without belonging to it; statements with "SET QUOTED_IDENTIFIER" or
// "SET ANSI_NULLS" are skipped. Each failure adds "Error: " + message + " | Sentencia: " +
// statement to `errores` and the run goes on. True when `errores` is empty.
bool EjecutarScriptPorSentencias(const std::vector<std::string>& lineas,
                                 std::vector<std::string>& errores);

}  // namespace mg

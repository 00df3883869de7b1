#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/dataset.h"
#include "common/db/connection.h"
#include "common/db/tzr_conn.h"

namespace mg {

// The window-free pieces of the server's start: which databases to open, the checks that end the
// program, and the reading of the parameter row. Used by the headless program and the windows.

// A worker's connection object for the company database (`DatabaseTango`) on `server` (the
// company server the dictionary names) with the configured credentials; not yet connected.
std::unique_ptr<TZRConn> NewCompanyConnection(const Config& config, const std::string& server);

// The settings of a start: config.ini of the home folder, then the ERP's tango.ini when it asks
// for it, then the command-line process number (`process`: the arguments after the options, at
// most one). An ODBC driver named in config.ini becomes the default, its frame compression
// (Compresion, NivelCompresion) that of every outbound frame, and HilosCompresion the size of the
// shared page compression pool. Installs the result as the current
// settings and returns it. Never raises.
Config LoadServerConfig(const std::vector<std::string>& process);

// The uploads this server left being posted when it stopped (state 'P' under its name) become
// quarantined ('E', "Interrumpido"), so a device's resend or the operator takes them up again.
// Run at start, before the listeners. Failures are logged (forced), never raised.
void QuarantineInterruptedUploads(const Config& config, const std::string& server);

// The read-only connection object for the statements a device sends (device SQL) or chooses
// (synchronisation endpoints), on the same server and database: the device-query login
// (UsuarioConsultas) when configured, else the company login; the database refuses its writes
// (on the stand-in always; on SQL Server as far as the login's rights go). With `device_text`
// each statement is bounded by SegundosConsultaDispositivo.
std::unique_ptr<TZRConn> NewQueryConnection(const Config& config, const std::string& server,
                                            bool device_text);

// The line written at start when device queries run with the company login on SQL Server, which
// can write; empty when they run without write rights.
std::string DeviceQueryRightsWarning(const Config& config, const std::string& server);

// True for the process numbers that run the server: 1000, 1010 and 1020.
bool IsServerProcess(int id_proceso);

// The operator texts when a database does not open at start.
std::string DictionaryOpenError(
    const Config& config);                           // "Error al iniciar base diccionario: " + name
std::string CompanyOpenError(const Config& config);  // "Error al iniciar base: " + name

// The parameter row and its TCP port.
inline constexpr const char* kParamRowSql = "select * from ZRPm_Param where id = 1";
inline constexpr int kPuertoTcpWithoutRow = 5000;
inline constexpr int kPuertoTcpWhenZero = 5510;
// `puerto_tcp` of the parameter row: 5000 when there is no row, 5510 when the stored value is 0
// or empty, else the stored value.
int PuertoTcp(const DataSet& param_row);

// Removes the per-seller options of sellers that no longer exist in the ERP's seller table
// (gva23). A seller whose count cannot be read is kept: only a count that reads 0 removes a row.
// Returns the number of rows removed; raises db::DbError when the options cannot be listed.
int DropOptionsOfMissingSellers(db::Connection& company);

}  // namespace mg

#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/datetime.h"

namespace mg {

// Start-up settings read from config.ini in the home folder, plus the values the program sets
// while it runs. Member names are the file's key names. Passwords are held in plain text here
// and are scrambled only in the file.
struct Config {
  // [sqlserver]
  bool LeerTangoIni = false;    // take server, user and dictionary from the ERP's tango.ini
  std::string ServerName;       // SQL Server instance ("sqlite:<folder>" selects the stand-in)
  std::string UserName = "sa";  // SQL Server login
  std::string Password;         // its password
  bool NTConn = false;          // integrated authentication instead of login and password
  std::string OdbcDriver;       // ODBC driver for SQL Server; empty: the platform's default
  // Login for the statements devices send or choose (only db_datareader on the company
  // database); empty: UserName, with write rights.
  std::string UsuarioConsultas;
  std::string ClaveConsultas;            // its password
  int SegundosConsultaDispositivo = 60;  // statement timeout of device-sent SQL; 0 or less: 60
  // Seconds a statement on the SQLite stand-in waits for another connection's write lock before
  // it fails with "Base de datos ocupada: ..."; 0 or less: 30.
  int EsperaBloqueo = 30;
  // Open database handles kept per database between requests, and the seconds an unused one is
  // kept (SQLite stand-in). 0 handles keeps none: every request opens its own.
  int ConexionesEnReserva = 8;
  int SegundosReserva = 60;
  // [Tango]
  std::string DiccionarioTango;  // ERP dictionary database
  std::string EmpresaTango;      // company name (status bar, posting logs)
  std::string DatabaseTango;     // company database every device request uses
  std::string UsuarioTango;      // ERP user name
  std::string PWD;               // ERP user password
  int IdProceso = 0;             // process number: the main window opens for 1000, 1010, 1020
  bool Login = false;            // show the login window instead of the splash start
  bool VerboseMode = false;      // initial state of the verbose log flag
  int DebugLevel = 0;            // SQL trace bits of applog.txt (4: queries, 16: statements)
  // [PDA]
  int Delay = 0;                    // seconds to wait on the splash window
  int RegistroDispositivo = 0;      // kind of device key issued at registration
  int DiasVencimientoRegistro = 0;  // registration validity in days; 0 means 15
  bool Tesoreria = true;            // treasury option of receipt posting
  bool AppMinimized = false;        // start hidden in the tray
  // Outbound frame compression: "zlib" selects zlib, anything else (or nothing) libdeflate; the
  // level is brought into the engine's range (libdeflate 1 to 12, zlib 1 to 9).
  std::string Compresion;
  int NivelCompresion = 9;
  // Threads shared by all connections that compress the pages of table answers: below 0 (or
  // absent) one less than the machine's hardware threads, 0 none (each connection compresses its
  // own pages), at most the hardware threads.
  int HilosCompresion = -1;

  // Not in config.ini: the name of the ERP installation key below the ERP's configuration keys
  // (login caption, LeerTangoIni). Filled at start when the system-wide location holds exactly
  // one installation.
  std::string LlaveTango;
};

// Raised when config.ini cannot be written; the text names the file and the reason.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// HomeFolder() + "/config.ini".
std::string ConfigPath();

// Reads the [sqlserver], [Tango] and [PDA] sections of a config.ini. Every key that is absent,
// or whose value does not convert, keeps its default; a missing, unreadable or garbled file is
// read as far as it goes and never raises. Passwords are descrambled.
Config ReadConfig(const std::string& path);

// The command-line process number: an optional first argument (after the program name at index
// 0) replaces IdProceso; a text that is not a whole number reads as 0.
void ApplyCommandLine(Config& config, const std::vector<std::string>& args);

// The values the installation wizard (and the first-run window) collect; passwords in plain text.
struct WizardValues {
  std::string ServerName, UserName, Password;
  bool NTConn = false;
  std::string DiccionarioTango, EmpresaTango, DatabaseTango, UsuarioTango, PWD;
};

// The lines of the config.ini the installation wizard writes, in order, passwords scrambled and
// the creation time as "dd/mm/yyyy HH:nn".
std::vector<std::string> WizardConfigLines(const WizardValues& values, DateTime created);
// Creates or replaces the file with WizardConfigLines (an existing file is replaced entirely).
// Raises ConfigError when it cannot be written.
void WriteWizardConfig(const std::string& path, const WizardValues& values, DateTime created);

// Writes the first-run window's keys ([sqlserver] ServerName, UserName, Password, NTConn;
// [Tango] DiccionarioTango, EmpresaTango, DatabaseTango, UsuarioTango, PWD) into the file,
// leaving every other line as it was (creating the file when missing). Raises ConfigError.
void WriteFirstRunConfig(const std::string& path, const WizardValues& values);

// Writes [PDA] Delay and AppMinimized (as 1 or 0), leaving every other line as it was.
// Raises ConfigError.
void WritePdaKeys(const std::string& path, int delay, bool app_minimized);

// The process-wide settings. Written by the main thread at start (and for the few values that
// change at run time: server name, Delay, AppMinimized, ERP user and company after login), read
// by every thread. Reads return a copy taken under a lock; thread-safe.
Config CurrentConfig();
void SetCurrentConfig(const Config& config);
// Runs `change` on the settings under the lock (keep it short; do not call back in).
void UpdateCurrentConfig(const std::function<void(Config&)>& change);
// The start-up sequence: reads `path`, finds the ERP installation key name (LlaveTangoUnica),
// takes server, user and dictionary from the ERP's tango.ini when LeerTangoIni asks for it,
// applies the command line, sets the verbose flag from VerboseMode and installs the result as the
// current settings, which it returns. Never raises.
Config LoadStartupConfig(const std::string& path, const std::vector<std::string>& args);

// DebugLevel of the current settings, without copying them (read on every SQL statement).
int CurrentDebugLevel();

}  // namespace mg

/*
 * Reads, writes and holds the program's config.ini settings. ReadConfig maps the three sections
 * onto a Config, descrambles the passwords and brings bad timeouts and pool sizes back to the
 * struct defaults. The writers either edit the file in place through IniFile or replace it whole,
 * and each converts IniError into ConfigError. LoadStartupConfig chains the read, the
 * installation-key lookup, the optional tango.ini overlay and the command line, then installs the
 * result as the process-wide copy. That copy is guarded by g_config_mutex, with DebugLevel
 * mirrored in an atomic so CurrentDebugLevel avoids the lock.
 */
#include "common/config.h"

#include <atomic>
#include <charconv>
#include <fstream>
#include <mutex>

#include "common/home.h"
#include "common/ini_file.h"
#include "common/log_sink.h"
#include "common/scramble.h"
#include "common/settings_store.h"
#include "common/text.h"

namespace mg {
namespace {

// Guards g_config; every read or write of it in this file takes this lock.
std::mutex g_config_mutex;
Config g_config;
// Mirror of g_config.DebugLevel, stored by each setter while the lock is held. Relaxed order is
// enough because readers need only this one value, not other data published with it.
std::atomic<int> g_debug_level{0};

// An int64 outside the int range falls back instead of being truncated by the cast, so 99999999999
// does not wrap into a small number.
int ReadInt(const IniFile& ini, const char* section, const char* key, int fallback) {
  int64_t v = ini.ReadInteger(section, key, fallback);
  return v < INT32_MIN || v > INT32_MAX ? fallback : static_cast<int>(v);
}

// A whole number in decimal with an optional sign; anything else is 0.
int WholeNumberOrZero(std::string_view text) {
  // The whole trimmed text must be consumed, so "10x" gives 0. An overflowing value such as
  // 99999999999 makes from_chars report an error and also gives 0.
  std::string t = Trim(text);
  std::string_view s = t;
  // from_chars accepts a leading minus but not a plus, so a single plus is stripped first.
  if (!s.empty() && s.front() == '+')
    s.remove_prefix(1);
  int v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size())
    return 0;
  return v;
}

// Loads the file, lets `edit` change it and saves it back, so lines the edit does not touch stay
// as they were. Only the save is wrapped, turning IniError into ConfigError with the same text.
template <typename Fn>
void EditIni(const std::string& path, Fn&& edit) {
  IniFile ini = IniFile::Load(path);
  edit(ini);
  try {
    ini.SaveToFile(path);
  } catch (const IniError& e) {
    throw ConfigError(e.what());
  }
}

}  // namespace

std::string ConfigPath() { return HomeFolder() + "/config.ini"; }

Config ReadConfig(const std::string& path) {
  IniFile ini = IniFile::Load(path);
  Config c;
  c.LeerTangoIni = ini.ReadBool("sqlserver", "LeerTangoIni", c.LeerTangoIni);
  c.ServerName = ini.ReadString("sqlserver", "ServerName", c.ServerName);
  c.UserName = ini.ReadString("sqlserver", "UserName", c.UserName);
  // Passwords are stored scrambled; Descifrar turns them back into the plain text Config holds.
  c.Password = Descifrar(ini.ReadString("sqlserver", "Password", ""));
  c.NTConn = ini.ReadBool("sqlserver", "NTConn", c.NTConn);
  c.OdbcDriver = ini.ReadString("sqlserver", "OdbcDriver", c.OdbcDriver);
  c.UsuarioConsultas = ini.ReadString("sqlserver", "UsuarioConsultas", c.UsuarioConsultas);
  c.ClaveConsultas = Descifrar(ini.ReadString("sqlserver", "ClaveConsultas", ""));
  // No bound at all would let a device hold locks for as long as it likes.
  c.SegundosConsultaDispositivo =
      ReadInt(ini, "sqlserver", "SegundosConsultaDispositivo", c.SegundosConsultaDispositivo);
  // A fresh Config{} supplies the default, so 0 or -5 both become 60.
  if (c.SegundosConsultaDispositivo <= 0)
    c.SegundosConsultaDispositivo = Config{}.SegundosConsultaDispositivo;
  c.EsperaBloqueo = ReadInt(ini, "sqlserver", "EsperaBloqueo", c.EsperaBloqueo);
  if (c.EsperaBloqueo <= 0)
    c.EsperaBloqueo = Config{}.EsperaBloqueo;
  c.ConexionesEnReserva = ReadInt(ini, "sqlserver", "ConexionesEnReserva", c.ConexionesEnReserva);
  // Here 0 is accepted (no pooled handles); only negatives fall back to 8.
  if (c.ConexionesEnReserva < 0)
    c.ConexionesEnReserva = Config{}.ConexionesEnReserva;
  c.SegundosReserva = ReadInt(ini, "sqlserver", "SegundosReserva", c.SegundosReserva);
  if (c.SegundosReserva <= 0)
    c.SegundosReserva = Config{}.SegundosReserva;

  c.DiccionarioTango = ini.ReadString("Tango", "DiccionarioTango", c.DiccionarioTango);
  c.EmpresaTango = ini.ReadString("Tango", "EmpresaTango", c.EmpresaTango);
  c.DatabaseTango = ini.ReadString("Tango", "DatabaseTango", c.DatabaseTango);
  c.UsuarioTango = ini.ReadString("Tango", "UsuarioTango", c.UsuarioTango);
  c.PWD = Descifrar(ini.ReadString("Tango", "PWD", ""));
  c.IdProceso = ReadInt(ini, "Tango", "IdProceso", c.IdProceso);
  c.Login = ini.ReadBool("Tango", "Login", c.Login);
  c.VerboseMode = ini.ReadBool("Tango", "VerboseMode", c.VerboseMode);
  // This value reaches g_debug_level only when the Config is installed through SetCurrentConfig or
  // UpdateCurrentConfig.
  c.DebugLevel = ReadInt(ini, "Tango", "DebugLevel", c.DebugLevel);

  // The [PDA] numbers are taken as read, apart from the int range check in ReadInt.
  c.Delay = ReadInt(ini, "PDA", "Delay", c.Delay);
  c.RegistroDispositivo = ReadInt(ini, "PDA", "RegistroDispositivo", c.RegistroDispositivo);
  c.DiasVencimientoRegistro =
      ReadInt(ini, "PDA", "DiasVencimientoRegistro", c.DiasVencimientoRegistro);
  c.Tesoreria = ini.ReadBool("PDA", "Tesoreria", c.Tesoreria);
  c.AppMinimized = ini.ReadBool("PDA", "AppMinimized", c.AppMinimized);
  c.Compresion = ini.ReadString("PDA", "Compresion", c.Compresion);
  c.NivelCompresion = ReadInt(ini, "PDA", "NivelCompresion", c.NivelCompresion);
  c.HilosCompresion = ReadInt(ini, "PDA", "HilosCompresion", c.HilosCompresion);
  return c;
}

// Index 0 is the program name; only args[1] is used and later arguments are ignored. A non-number
// replaces IdProceso with 0 rather than keeping it.
void ApplyCommandLine(Config& config, const std::vector<std::string>& args) {
  if (args.size() > 1)
    config.IdProceso = WholeNumberOrZero(args[1]);
}

// The keys "Servername" and "IDProceso" are spelt differently from the names ReadConfig asks for,
// and they still read back because INI keys match whatever their case. IdProceso 1000 and Login 1
// are fixed here rather than taken from the values.
std::vector<std::string> WizardConfigLines(const WizardValues& v, DateTime created) {
  return {
      "; Archivo de Configuración",
      ";  Fecha Creación: " + created.Format("dd/mm/yyyy HH:nn"),
      ";  NOTA: No modifique este archivo en forma manual",
      "",
      "[sqlserver]",
      "Servername = " + v.ServerName,
      "UserName = " + v.UserName,
      "Password = " + Cifrar(v.Password),
      v.NTConn ? "NTConn = 1" : "NTConn = 0",
      "",
      "[Tango]",
      "DiccionarioTango = " + v.DiccionarioTango,
      "EmpresaTango = " + v.EmpresaTango,
      "DatabaseTango = " + v.DatabaseTango,
      "UsuarioTango = " + v.UsuarioTango,
      "PWD = " + Cifrar(v.PWD),
      "IDProceso = 1000",
      "Login = 1",
      "VerboseMode = 0",
  };
}

void WriteWizardConfig(const std::string& path, const WizardValues& values, DateTime created) {
  std::string text;
  // The lines are joined with LF and parsed by IniFile::FromText, so the file is written by
  // SaveToFile with the same error conversion as the other writers.
  for (const auto& line : WizardConfigLines(values, created)) {
    // A value typed with a line break must not start a line of its own in the file.
    text += ReplaceAll(ReplaceAll(line, "\r", " "), "\n", " ");
    text += '\n';
  }
  IniFile ini = IniFile::FromText(text);
  try {
    ini.SaveToFile(path);
  } catch (const IniError& e) {
    throw ConfigError(e.what());
  }
}

// Only the nine first-run keys are written through EditIni, so IdProceso, Login, any [PDA] keys
// and comments already in the file remain.
void WriteFirstRunConfig(const std::string& path, const WizardValues& v) {
  EditIni(path, [&](IniFile& ini) {
    ini.WriteString("sqlserver", "ServerName", v.ServerName);
    ini.WriteString("sqlserver", "UserName", v.UserName);
    ini.WriteString("sqlserver", "Password", Cifrar(v.Password));
    ini.WriteBool("sqlserver", "NTConn", v.NTConn);
    ini.WriteString("Tango", "DiccionarioTango", v.DiccionarioTango);
    ini.WriteString("Tango", "EmpresaTango", v.EmpresaTango);
    ini.WriteString("Tango", "DatabaseTango", v.DatabaseTango);
    ini.WriteString("Tango", "UsuarioTango", v.UsuarioTango);
    ini.WriteString("Tango", "PWD", Cifrar(v.PWD));
  });
}

void WritePdaKeys(const std::string& path, int delay, bool app_minimized) {
  // Keys that already hold these values leave the file alone: every "Grabar" of the parameters
  // window comes here, and rewriting the file means syncing it to disk.
  IniFile actual = IniFile::Load(path);
  // The comparison is on the stored text, so "Delay = 09" or "AppMinimized = true" do not match
  // and lead to a rewrite.
  if (actual.ReadString("PDA", "Delay", "") == std::to_string(delay) &&
      actual.ReadString("PDA", "AppMinimized", "") == (app_minimized ? "1" : "0")) {
    return;
  }
  // Both keys are written whenever either differs.
  EditIni(path, [&](IniFile& ini) {
    ini.WriteInteger("PDA", "Delay", delay);
    ini.WriteBool("PDA", "AppMinimized", app_minimized);
  });
}

Config CurrentConfig() {
  std::lock_guard<std::mutex> lock(g_config_mutex);
  // A copy is returned, so the caller keeps a consistent snapshot after the lock is released.
  return g_config;
}

void SetCurrentConfig(const Config& config) {
  std::lock_guard<std::mutex> lock(g_config_mutex);
  g_config = config;
  // Storing while the lock is held keeps the atomic in the same order of updates as g_config.
  g_debug_level.store(config.DebugLevel, std::memory_order_relaxed);
}

void UpdateCurrentConfig(const std::function<void(Config&)>& change) {
  std::lock_guard<std::mutex> lock(g_config_mutex);
  // `change` runs with the mutex held; calling CurrentConfig, SetCurrentConfig or
  // UpdateCurrentConfig from it would lock the non-recursive std::mutex again.
  change(g_config);
  g_debug_level.store(g_config.DebugLevel, std::memory_order_relaxed);
}

Config LoadStartupConfig(const std::string& path, const std::vector<std::string>& args) {
  Config config = ReadConfig(path);
  // The installation key is looked up first because LeerTangoIni relies on it.
  config.LlaveTango = LlaveTangoUnica();
  if (config.LeerTangoIni)
    LeerTangoIni(config);  // a missing tango.ini keeps config.ini's values
  // The command line is applied after the files are read, so its process number replaces
  // config.ini's.
  ApplyCommandLine(config, args);
  SetVerbose(config.VerboseMode);
  SetCurrentConfig(config);
  return config;
}

int CurrentDebugLevel() { return g_debug_level.load(std::memory_order_relaxed); }

}  // namespace mg

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"

namespace mg {

// Per-user values kept under registry-style key paths ("\Software\Orvane\mobilegate\IDProceso1000")
// in a small INI store: one section per key path (without the leading "\"), one line per value.
// The file is $MOBILEGATE_REGISTRY when set, else $XDG_CONFIG_HOME/mobilegate/registry.ini, else
// ~/.config/mobilegate/registry.ini. Key paths and value names match without regard to case.
// Every call reads the file afresh; writes hold a lock across processes and threads.

// The per-user store's file name, as chosen above.
std::string RegistryPath();

// "\Software\Orvane\" + NombreAplicacion() + "\IDProceso" + the configured IdProceso.
std::string ClaveRegistro();

// The string value, or `defecto` when the key path or the value is missing or empty.
// Never raises; thread-safe.
std::string LeerRegistro(std::string_view clave, std::string_view valor, std::string_view defecto);

// Writes the string value, creating the key path (and the file and its folder) when missing.
// Values are kept exactly, blanks and quotes included; line breaks become blanks. Returns false
// when the store cannot be written. Thread-safe.
bool GrabarRegistro(std::string_view clave, std::string_view valor, std::string_view texto);

// The system-wide location standing in for the ERP's own configuration keys: an INI file whose
// sections are key paths such as "SOFTWARE\axoft\Tango2000\llaves\<installation>" holding the
// value ConfigDir (the folder of the ERP's tango.ini). $MOBILEGATE_ERP_KEYS when set, else
// /etc/mobilegate/erp-keys.ini.
std::string ErpKeysPath();

// The key path below which the ERP lists its installations.
inline constexpr std::string_view kLlavesTango = "SOFTWARE\\axoft\\Tango2000\\llaves\\";

// The installation names below kLlavesTango, in file order.
std::vector<std::string> InstalacionesTango();
// The name of the only installation, or empty when there is none or more than one.
std::string LlaveTangoUnica();

// Reads the ERP's tango.ini of installation `config.LlaveTango` into `config`: section DataBase,
// ServerName -> ServerName, UserName (default "sa") -> UserName, DataBaseName -> DiccionarioTango.
// Returns false and changes nothing when the installation key, its ConfigDir or the file is
// missing. Never raises.
bool LeerTangoIni(Config& config);
// The same on the process-wide settings.
bool LeerTangoIni();

// Clears `lista`; when exactly one installation exists and its tango.ini is found, adds the lines
// "ServerName=...", "UserName=..." and "DataBaseName=..." (empty when missing) and returns true.
// Otherwise returns false. Never raises.
bool DatosTangoIni(std::vector<std::string>& lista);

}  // namespace mg

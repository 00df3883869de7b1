#include "common/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "common/home.h"
#include "common/ini_file.h"
#include "common/text.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

std::mutex g_registry_mutex;

// Section name of a key path: backslashes as given, no leading or trailing one.
std::string SectionOf(std::string_view key_path) {
  std::string s = Trim(key_path);
  while (!s.empty() && s.front() == '\\')
    s.erase(s.begin());
  while (!s.empty() && s.back() == '\\')
    s.pop_back();
  return s;
}

// Holds an exclusive lock on "<file>.lock" so that two programs never interleave their writes.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    // O_CREAT makes the lock file at first use. When open fails the write goes ahead without the
    // cross-program lock.
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0)
      ::flock(fd_, LOCK_EX);
  }
  // Closing the descriptor releases the flock.
  ~FileLock() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// The tango.ini of a ConfigDir folder; the name is matched without regard to case, as the ERP's
// own platform does.
std::string FindTangoIni(const std::string& config_dir) {
  std::string dir = config_dir;
  // Stops at one character so that the root "/" is kept rather than emptied.
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
    dir.pop_back();
  if (dir.empty())
    return "";
  std::error_code ec;
  fs::path exact = fs::path(dir) / "tango.ini";
  // The exact name is tried first, so the folder is listed only when it is not found.
  if (fs::is_regular_file(exact, ec))
    return exact.string();
  // With an error_code, a folder that cannot be read ends the loop quietly and gives "".
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualsIgnoreCase(it->path().filename().string(), "tango.ini") && it->is_regular_file(ec)) {
      return it->path().string();
    }
  }
  return "";
}

// The tango.ini of an installation, or empty when its key, ConfigDir or file is missing.
std::string TangoIniOf(const std::string& installation) {
  if (installation.empty())
    return "";
  IniFile keys = IniFile::Load(ErpKeysPath());
  auto config_dir = keys.Get(SectionOf(std::string(kLlavesTango) + installation), "ConfigDir");
  if (!config_dir)
    return "";
  return FindTangoIni(*config_dir);
}

}  // namespace

std::string RegistryPath() {
  if (const char* env = std::getenv("MOBILEGATE_REGISTRY"); env != nullptr && *env != '\0') {
    return env;
  }
  std::string base;
  // XDG_CONFIG_HOME is used only when it is an absolute path; otherwise ~/.config, and the home
  // folder as a last resort.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.config";
  } else {
    base = HomeFolder();
  }
  return base + "/mobilegate/registry.ini";
}

std::string ClaveRegistro() {
  // One key per application and process id, so two processes of the same program keep separate
  // settings.
  return "\\Software\\Orvane\\" + NombreAplicacion() + "\\IDProceso" +
         std::to_string(CurrentConfig().IdProceso);
}

std::string LeerRegistro(std::string_view clave, std::string_view valor, std::string_view defecto) {
  try {
    std::string path = RegistryPath();
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    auto value = IniFile::Load(path).Get(SectionOf(clave), Trim(valor));
    // An empty stored value counts as missing and gives the default.
    return value && !value->empty() ? *value : std::string(defecto);
  } catch (const std::exception&) {
    return std::string(defecto);
  }
}

bool GrabarRegistro(std::string_view clave, std::string_view valor, std::string_view texto) {
  try {
    std::string path = RegistryPath();
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    FileLock file_lock(path);
    // Loading only after the file lock is held keeps another program's write, made meanwhile, from
    // being overwritten.
    IniFile ini = IniFile::Load(path);
    // Quoted, so that blanks and quotes at either end survive the reader's trimming.
    ini.WriteString(SectionOf(clave), Trim(valor), "\"" + std::string(texto) + "\"");
    ini.SaveToFile(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string ErpKeysPath() {
  if (const char* env = std::getenv("MOBILEGATE_ERP_KEYS"); env != nullptr && *env != '\0') {
    return env;
  }
  return "/etc/mobilegate/erp-keys.ini";
}

std::vector<std::string> InstalacionesTango() {
  std::vector<std::string> names;
  std::string prefix = SectionOf(kLlavesTango) + "\\";
  for (const auto& section : IniFile::Load(ErpKeysPath()).Sections()) {
    std::string s = SectionOf(section);
    if (!StartsWithIgnoreCase(s, prefix))
      continue;
    // Only the keys right below: "llaves\A" counts, "llaves\A\B" belongs to A.
    std::string rest = s.substr(prefix.size());
    // For "<prefix>A\B" the rest is "A\B" and the name is "A".
    std::string name = rest.substr(0, rest.find('\\'));
    // An empty name, from a section equal to the prefix, is skipped, and names that differ only in
    // case are kept once, with the first spelling seen.
    bool seen = name.empty();
    for (const auto& n : names)
      seen = seen || EqualsIgnoreCase(n, name);
    if (!seen)
      names.push_back(name);
  }
  return names;
}

std::string LlaveTangoUnica() {
  std::vector<std::string> names = InstalacionesTango();
  // Zero or several installations both give "", and TangoIniOf("") then finds no file.
  return names.size() == 1 ? names.front() : "";
}

bool LeerTangoIni(Config& config) {
  try {
    std::string file = TangoIniOf(config.LlaveTango);
    if (file.empty())
      return false;
    IniFile tango = IniFile::Load(file);
    if (!tango.exists())
      return false;
    config.ServerName = tango.ReadString("DataBase", "ServerName", "");
    // When the key is absent UserName falls back to "sa" here, whereas DatosTangoIni reports it as
    // empty.
    config.UserName = tango.ReadString("DataBase", "UserName", "sa");
    config.DiccionarioTango = tango.ReadString("DataBase", "DataBaseName", "");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool LeerTangoIni() {
  // Works on a copy, so a failed read leaves the current configuration unchanged; only the three
  // connection fields are copied back.
  Config config = CurrentConfig();
  if (!LeerTangoIni(config))
    return false;
  UpdateCurrentConfig([&](Config& c) {
    c.ServerName = config.ServerName;
    c.UserName = config.UserName;
    c.DiccionarioTango = config.DiccionarioTango;
  });
  return true;
}

bool DatosTangoIni(std::vector<std::string>& lista) {
  // Cleared first, so on false the list is always empty.
  lista.clear();
  try {
    std::string file = TangoIniOf(LlaveTangoUnica());
    if (file.empty())
      return false;
    IniFile tango = IniFile::Load(file);
    if (!tango.exists())
      return false;
    lista.push_back("ServerName=" + tango.ReadString("DataBase", "ServerName", ""));
    lista.push_back("UserName=" + tango.ReadString("DataBase", "UserName", ""));
    lista.push_back("DataBaseName=" + tango.ReadString("DataBase", "DataBaseName", ""));
    return true;
  } catch (const std::exception&) {
    lista.clear();
    return false;
  }
}

}  // namespace mg

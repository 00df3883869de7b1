/*
 * Resolves the program's home and log folders, names the executable and formats the program
 * version. The home folder comes from a mutex-guarded override, then the environment, then the
 * folder of /proc/self/exe. LogFolder derives from HomeFolder on each call, and TakeHomeOption
 * pulls the command-line value that the caller is expected to pass to SetHomeFolder.
 */
#include "common/home.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace mg {
namespace {

namespace fs = std::filesystem;

std::mutex g_home_mutex;
// Guarded by g_home_mutex.
std::string g_home;  // set by SetHomeFolder; empty means automatic

// The size > 1 test keeps a lone "/" so that the root stays a valid path.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

}  // namespace

std::string ExecutablePath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string ExecutableFileName() { return fs::path(ExecutablePath()).filename().string(); }

std::string HomeFolder() {
  {
    std::lock_guard<std::mutex> lock(g_home_mutex);
    if (!g_home.empty())
      return g_home;
  }
  const char* env = std::getenv("MOBILEGATE_HOME");
  if (env != nullptr && *env != '\0') {
    std::error_code ec;
    fs::path abs = fs::absolute(env, ec);
    // If absolute() fails, the variable's text is used as given.
    return WithoutTrailingSlash(ec ? std::string(env) : abs.string());
  }
  std::string exe = ExecutablePath();
  if (exe.empty())
    return ".";
  return fs::path(exe).parent_path().string();
}

void SetHomeFolder(const std::string& folder) {
  std::string value;
  if (!folder.empty()) {
    std::error_code ec;
    fs::path abs = fs::absolute(folder, ec);
    // Unlike the environment path, the override is lexically normalised: "/d/opt/" becomes
    // "/d/opt/" and then "/d/opt".
    value = WithoutTrailingSlash(ec ? folder : abs.lexically_normal().string());
  }
  std::lock_guard<std::mutex> lock(g_home_mutex);
  g_home = value;
}

std::string TakeHomeOption(std::vector<std::string>& args) {
  std::string home;
  // The loop starts at 1 to skip the program name, and it advances only when nothing is erased, so
  // every occurrence is removed and the last value wins.
  for (size_t i = 1; i < args.size();) {
    if (args[i] == "--home") {
      // A trailing "--home" with no value is removed alone and does not change home.
      size_t n = i + 1 < args.size() ? 2 : 1;
      if (n == 2)
        home = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i + n));
    } else if (args[i].rfind("--home=", 0) == 0) {
      // 7 is the length of "--home=".
      home = args[i].substr(7);
      args.erase(args.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  return home;
}

std::string LogFolder() {
  std::string home = HomeFolder();
  std::error_code ec;
  // A filesystem error counts as "not a directory", which falls back to the home folder.
  if (fs::is_directory(fs::path(home) / "log", ec))
    return home + "/log";
  return home;
}

std::string NameBeforeFirstDot(const std::string& file_name) {
  return file_name.substr(0, file_name.find('.'));
}

std::string NombreAplicacion() { return NameBeforeFirstDot(ExecutableFileName()); }

std::string VersionArchivo() {
  return std::to_string(MG_VERSION_MAJOR) + "." + std::to_string(MG_VERSION_MINOR) + "." +
         std::to_string(MG_VERSION_RELEASE) + "." + std::to_string(MG_VERSION_BUILD);
}

std::string FormatVersionCompacta(int major, int minor, int release) {
  char buf[48];
  // The widths pad but never truncate: (10, 12, 345) gives "10", "12", "345", that is "1012345".
  std::snprintf(buf, sizeof buf, "%d%02d%03d", major, minor, release);
  return buf;
}

std::string VersionCompacta() {
  return FormatVersionCompacta(MG_VERSION_MAJOR, MG_VERSION_MINOR, MG_VERSION_RELEASE);
}

}  // namespace mg

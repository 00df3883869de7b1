#include "common/db/error_log.h"

#include <fstream>
#include <mutex>

#include "common/datetime.h"
#include "common/home.h"

namespace mg {

void AgregarErrorLog(const std::vector<std::string>& campos) {
  static std::mutex mutex;
  try {
    std::string line = Now().Format("yyyy-mm-dd HH:nn");
    for (const auto& c : campos)
      line += "\t" + c;
    line += "\t\n";
    std::lock_guard lock(mutex);
    std::ofstream out(LogFolder() + "/errores.log", std::ios::app | std::ios::binary);
    out << line;
  } catch (...) {
    // The error log never turns one failure into another.
  }
}

}  // namespace mg

// mobilegate_fallas: the server as shipped, plus a hook for the crash tests that kills the
// process with SIGKILL just before a chosen statement reaches the database. Never installed;
// built for the tests only.
//
//   MG_FALLAS_DESDE=TEXT      counting starts at the first statement containing TEXT
//                             (default "insert into ZRPm_Ingreso": the first statement of an
//                             intake)
//   MG_FALLAS_MATAR_EN=N      dies before the N-th statement counted (from 1)
//   MG_FALLAS_MATAR_EN_TEXTO  dies before the first counted statement containing TEXT
// Texts are compared ignoring case.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apps/mobilegate/app_options.h"
#include "apps/mobilegate/headless.h"
#include "common/db/connection.h"
#include "common/file_clock.h"
#include "common/text.h"

namespace {

class Muerte : public mg::db::StatementObserver {
 public:
  Muerte(std::string desde, int64_t en, std::string texto)
      : desde_(mg::LowerAscii(desde)), en_(en), texto_(mg::LowerAscii(texto)) {}

  Action OnStatement(int64_t, std::string_view sql) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string s = mg::LowerAscii(sql);
    if (!contando_ && s.find(desde_) != std::string::npos)
      contando_ = true;
    if (!contando_)
      return Action::kRun;
    ++contadas_;
    if ((en_ > 0 && contadas_ == en_) || (!texto_.empty() && s.find(texto_) != std::string::npos)) {
      const std::string aviso = "mobilegate_fallas: muere antes de la sentencia " +
                                std::to_string(contadas_) + ": " + std::string(sql) + "\n";
      (void)!::write(2, aviso.data(), aviso.size());
      ::kill(::getpid(), SIGKILL);
    }
    return Action::kRun;
  }

 private:
  std::mutex mutex_;
  std::string desde_;
  int64_t en_;
  std::string texto_;
  bool contando_ = false;
  int64_t contadas_ = 0;
};

const char* Variable(const char* nombre) {
  const char* valor = std::getenv(nombre);
  return valor && *valor ? valor : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  mg::BlockStopSignals();
  mg::InstallTestClockFromEnvironment();
  const char* en = Variable("MG_FALLAS_MATAR_EN");
  const char* texto = Variable("MG_FALLAS_MATAR_EN_TEXTO");
  static std::unique_ptr<Muerte> muerte;
  if (en || texto) {
    const char* desde = Variable("MG_FALLAS_DESDE");
    muerte = std::make_unique<Muerte>(desde ? desde : "insert into ZRPm_Ingreso",
                                      en ? std::atoll(en) : 0, texto ? texto : "");
    mg::db::SetObserverForAllConnectionsForTesting(muerte.get());
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  mg::AppOptions options = mg::ParseAppOptions(args);
  if (!options.error.empty()) {
    std::cerr << options.error << "\n";
    return 2;
  }
  if (options.repost || options.repost_ingreso)
    return mg::RunRepost(options);
  return mg::RunHeadless(options, "");
}

#include "admin/admin_test_home.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "common/config.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "gui/widgets/exportar.h"
#include "tools/erpgen/init_demo.h"

namespace mg::gui {
namespace {

namespace fs = std::filesystem;

// The demo company is built once per test program; each test works on its own copy.
const std::string& DemoModelo() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/mg_admin_demo_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    erpgen::InitDemo(dir, 0, true);
    std::atexit([] { fs::remove_all(DemoModelo()); });
    return dir;
  }();
  return folder;
}

}  // namespace

AdminTestHome::AdminTestHome() {
  const std::string& modelo = DemoModelo();
  char tmpl[] = "/tmp/mg_admin_home_XXXXXX";
  folder_ = mkdtemp(tmpl);
  fs::copy(modelo, folder_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  setenv("MOBILEGATE_REGISTRY", (folder_ + "/registry.ini").c_str(), 1);
  setenv("MG_EXPORT_DIR", (folder_ + "/excel").c_str(), 1);
  SetHomeFolder(folder_);
  LoadStartupConfig(ConfigPath(), {});
  UpdateCurrentConfig([](Config& c) { c.UsuarioTango = "admin"; });
  if (!AbrirBaseDiccionario() || !AbrirBaseEmpresa())
    throw std::runtime_error("la empresa de demostración no abre en " + folder_);
  dialogs_ = std::make_shared<ScriptedOperatorDialogs>();
  SetDialogs(dialogs_);
  SetMessageSink(std::make_shared<DialogMessageSink>());
  SetAbrirInforme([](const QString&) { return true; });
}

AdminTestHome::~AdminTestHome() {
  SetAbrirInforme(nullptr);
  SetMessageSink(nullptr);
  SetDialogs(nullptr);
  CerrarBasesModulo();
  SetHomeFolder("");
  unsetenv("MOBILEGATE_REGISTRY");
  unsetenv("MG_EXPORT_DIR");
  fs::remove_all(folder_);
}

std::string AdminTestHome::Scalar(const std::string& sql) { return LeerTexto(sql, "?"); }

}  // namespace mg::gui

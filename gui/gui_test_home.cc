/*
 * Builds a throwaway demo home for GUI tests. The constructor makes a temporary folder, points the
 * per-user store into it, generates the demo company there, loads the settings and opens both
 * databases, then installs scripted dialogs and the message sink. The destructor undoes these in
 * reverse order and deletes the folder.
 */
#include "gui/gui_test_home.h"

#include <stdlib.h>

#include <QTcpServer>
#include <filesystem>
#include <stdexcept>

#include "common/db/connection.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "server/startup.h"
#include "tools/erpgen/init_demo.h"

namespace mg::gui {

GuiTestHome::GuiTestHome() {
  char tmpl[] = "/tmp/mg_gui_test_XXXXXX";
  // mkdtemp replaces the trailing XXXXXX of `tmpl` in place and creates that folder.
  folder_ = mkdtemp(tmpl);
  // Set before the demo is built and the home is chosen, so every store read or write lands in the
  // test folder.
  setenv("MOBILEGATE_REGISTRY", (folder_ + "/registry.ini").c_str(), 1);
  erpgen::InitDemo(folder_, 0, true);
  SetHomeFolder(folder_);
  LoadServerConfig({});
  if (!AbrirBaseDiccionario() || !AbrirBaseEmpresa())
    throw std::runtime_error("la empresa de demostración no abre en " + folder_);
  dialogs_ = std::make_shared<ScriptedOperatorDialogs>();
  SetDialogs(dialogs_);
  SetMessageSink(std::make_shared<DialogMessageSink>());
}

GuiTestHome::~GuiTestHome() {
  // The sinks go before the databases close and the folder is removed.
  SetMessageSink(nullptr);
  SetDialogs(nullptr);
  CerrarBasesModulo();
  SetHomeFolder("");
  std::filesystem::remove_all(folder_);
}

void GuiTestHome::Execute(const std::string& sql) { Ejecutar(sql); }

std::string GuiTestHome::Scalar(const std::string& sql) { return LeerTexto(sql, ""); }

// Port 0 lets the system choose a free port; the probe closes when the function returns, so the
// port is free only at the moment it is read.
int FreeTcpPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::Any, 0);
  return probe.serverPort();
}

}  // namespace mg::gui

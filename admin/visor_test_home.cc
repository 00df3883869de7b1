/*
 * Builds a throwaway home for the log viewer tests and wires this process to it. The constructor
 * sets the environment, generates the demo company in a new temporary folder, starts a headless
 * server on it, opens this process's module databases there and installs scripted dialogs. The
 * destructor undoes those steps in reverse and then deletes the folder. Uploads go to the server's
 * port and report the newest matching log, queries read the demo company, and AnswerSelection
 * drives a modal selection window from the event loop.
 */
#include "admin/visor_test_home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/db/modulo_db.h"
#include "common/home.h"
#include "common/text.h"
#include "gui/widgets/exportar.h"
#include "gui/widgets/sele_form.h"
#include "server/startup.h"
#include "tests/e2e/e2e_support.h"
#include "tools/erpgen/init_demo.h"

namespace mg::gui {

namespace fs = std::filesystem;

VisorTestHome::VisorTestHome() {
  // mkdtemp needs a writable array ending in six X characters, which it rewrites with the name of
  // the folder it creates.
  char tmpl[] = "/tmp/mg_visor_test_XXXXXX";
  folder_ = mkdtemp(tmpl);
  // Both variables are set before the demo is generated and the server started, and are unset only
  // after the server is gone.
  setenv("MOBILEGATE_REGISTRY", (folder_ + "/registry.ini").c_str(), 1);
  setenv("MG_EXPORT_DIR", (folder_ + "/excel").c_str(), 1);
  erpgen::InitDemo(folder_, 0, true);
  // Port 0 for TCP and UDP leaves the choice of free ports to the server, so several test homes
  // can run at once.
  server_ = std::make_unique<e2e::ServerProcess>(
      e2e::MobilegatePath(),
      std::vector<std::string>{"--headless", "--home", folder_, "--port", "0", "--udp-port", "0"});
  // The port the server reports is used by every upload; when it reports none this is 0.
  port_ = server_->WaitForTcpPort().value_or(0);
  // This process then opens the same databases the server serves, so whatever a window posts is
  // seen by both.
  SetHomeFolder(folder_);
  LoadServerConfig({});
  if (!AbrirBaseDiccionario() || !AbrirBaseEmpresa())
    throw std::runtime_error("la empresa de demostración no abre en " + folder_);
  dialogs_ = std::make_shared<ScriptedOperatorDialogs>();
  SetDialogs(dialogs_);
  SetMessageSink(std::make_shared<DialogMessageSink>());
  // No report is opened: the hook answers true for any name.
  SetAbrirInforme([](const QString&) { return true; });
}

// Hooks go first, then the module databases and the server process, so nothing still uses the
// folder when it is removed.
VisorTestHome::~VisorTestHome() {
  SetAbrirInforme(nullptr);
  SetMessageSink(nullptr);
  SetDialogs(nullptr);
  CerrarBasesModulo();
  server_.reset();
  SetHomeFolder("");
  unsetenv("MG_EXPORT_DIR");
  unsetenv("MOBILEGATE_REGISTRY");
  fs::remove_all(folder_);
}

devicesim::Request VisorTestHome::Device(const std::string& device_id, const std::string& usuario) {
  devicesim::Request r;
  r.usuario = usuario;
  r.sistema = "visor";
  r.version = "3.1.0 [40]";
  r.device_id = device_id;
  return r;
}

// Names are sorted as strings, so the last one is the newest only when a sortable timestamp
// follows the prefix; no match gives an empty string. For seller "7" the prefix "log_pedidos_7_"
// does not match "log_pedidos_70_…", thanks to the trailing underscore.
std::string VisorTestHome::NewestLog(const std::string& prefix) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_ + "/log")) {
    std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0)
      names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.back();
}

std::string VisorTestHome::UploadPedido(const std::vector<std::string>& parts,
                                        const devicesim::Request& request, std::string* log) {
  // A failed upload gives an empty answer; the log is looked up after the server has answered.
  std::string answer = e2e::UploadPedido(port_, parts, request).value_or("");
  if (log)
    *log = NewestLog("log_pedidos_" + request.usuario + "_");
  return answer;
}

std::string VisorTestHome::UploadRecibo(const std::vector<std::string>& parts,
                                        const devicesim::Request& request, std::string* log) {
  std::string answer = e2e::UploadRecibo(port_, parts, request).value_or("");
  if (log)
    *log = NewestLog("log_recibos_" + request.usuario + "_");
  return answer;
}

std::vector<std::string> VisorTestHome::Rows(const std::string& sql) const {
  return e2e::ReadRows(folder_, erpgen::kDemoCompanyDatabase, sql);
}

std::string VisorTestHome::Scalar(const std::string& sql) const {
  std::vector<std::string> rows = Rows(sql);
  return rows.empty() ? std::string() : rows[0];
}

std::string VisorTestHome::WriteFile(const std::string& name, const std::string& text) const {
  std::string path = folder_ + "/" + name;
  // The unnamed stream is closed at the end of the statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::vector<std::string> VisorTestHome::Workbooks() const {
  std::vector<std::string> files;
  // No export folder means nothing has been exported yet; the check keeps directory_iterator from
  // throwing.
  if (!fs::exists(folder_ + "/excel"))
    return files;
  for (const auto& entry : fs::directory_iterator(folder_ + "/excel"))
    files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

void AnswerSelection(const QString& column, const QString& text, bool* opened) {
  // A zero timer runs the answer only once the event loop turns, by which time the caller's modal
  // selection window is expected to be the active modal widget.
  QTimer::singleShot(0, [column, text, opened] {
    auto* form = qobject_cast<TSeleForm*>(QApplication::activeModalWidget());
    if (opened)
      *opened = form != nullptr;
    if (!form)
      return;
    int col = -1;
    // Headers are matched case-insensitively, and the last matching column wins.
    for (int c = 0; c < form->Modelo()->columnCount(); ++c) {
      if (form->Modelo()
              ->headerData(c, Qt::Horizontal)
              .toString()
              .compare(column, Qt::CaseInsensitive) == 0)
        col = c;
    }
    // With no matching column (col is -1) no row is tried.
    for (int r = 0; col >= 0 && r < form->Modelo()->rowCount(); ++r) {
      if (form->Modelo()->CellText(r, col).trimmed() == text) {
        form->Grilla()->setCurrentIndex(form->Modelo()->index(r, col));
        form->AceptarSeleccion();
        return;
      }
    }
    // On no match, the failure lists the headers and each row's cell in the column (column 0 when
    // none matched); rejecting the window then lets the caller's wait end.
    std::string shown;
    for (int c = 0; c < form->Modelo()->columnCount(); ++c)
      shown += form->Modelo()->headerData(c, Qt::Horizontal).toString().toStdString() + " ";
    for (int r = 0; r < form->Modelo()->rowCount(); ++r)
      shown += "\n" + form->Modelo()->CellText(r, std::max(col, 0)).toStdString();
    ADD_FAILURE() << "no hay fila " << text.toStdString() << " en " << shown;
    form->reject();
  });
}

}  // namespace mg::gui

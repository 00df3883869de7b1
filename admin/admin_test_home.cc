/*
 * Sets up and tears down a temporary demo home for the admin window tests. A demo company is built
 * once per test program and copied into a fresh folder. Environment variables send the registry
 * and exports into that folder, the settings and both databases are loaded, and scripted dialogs
 * replace operator prompts. With kConServidor, a headless server process is started on the same
 * folder before the settings are read, and the settings are then loaded as the server loads them.
 * ServerHomeTest shares one such home across a suite, and AnswerSelection scripts the next modal
 * selection window from the event loop.
 */
#include "admin/admin_test_home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/config.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "gui/widgets/exportar.h"
#include "gui/widgets/sele_form.h"
#include "server/startup.h"
#include "tests/e2e/e2e_support.h"
#include "tools/erpgen/init_demo.h"

namespace mg::gui {
namespace {

namespace fs = std::filesystem;

// The demo company is built once per test program; each home works on its own copy. The removal
// at exit is registered once the name is built: registered from inside its initialiser, it ran
// after the name was destroyed and removed nothing, leaving a folder behind per test program.
const std::string& DemoModelo() {
  // The function-local static runs the build on the first call only. mkdtemp rewrites the XXXXXX
  // in place, so the template must be a writable array, not a literal.
  static const std::string folder = [] {
    char tmpl[] = "/tmp/mg_admin_demo_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    erpgen::InitDemo(dir, 0, true);
    return dir;
  }();
  static const bool borrar_al_salir = [] {
    std::atexit([] { fs::remove_all(DemoModelo()); });
    return true;
  }();
  (void)borrar_al_salir;
  return folder;
}

}  // namespace

// The environment variables are set before the server process is launched, so they are already in
// place when it starts. The settings are loaded only after the server is up and SetHomeFolder has
// run.
AdminTestHome::AdminTestHome(Servidor servidor) {
  const std::string& modelo = DemoModelo();
  char tmpl[] = "/tmp/mg_admin_home_XXXXXX";
  folder_ = mkdtemp(tmpl);
  // The recursive copy fills the empty folder that mkdtemp just made with the whole demo tree, so
  // each home starts from the same company state.
  fs::copy(modelo, folder_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  setenv("MOBILEGATE_REGISTRY", (folder_ + "/registry.ini").c_str(), 1);
  setenv("MG_EXPORT_DIR", (folder_ + "/excel").c_str(), 1);
  if (servidor == Servidor::kConServidor) {
    server_ = std::make_unique<e2e::ServerProcess>(
        e2e::MobilegatePath(), std::vector<std::string>{"--headless", "--home", folder_, "--port",
                                                        "0", "--udp-port", "0"});
    // value_or(0) turns a server that never reported a port into port 0, which
    // ServerHomeTest::SetUp then refuses.
    port_ = server_->WaitForTcpPort().value_or(0);
  }
  SetHomeFolder(folder_);
  // With a server, the settings are loaded the way the server loads them. Without one, the startup
  // config file is read instead.
  if (server_)
    LoadServerConfig({});
  else
    LoadStartupConfig(ConfigPath(), {});
  // Forces the ERP user to "admin" whatever the copied settings hold. The tests compare the user
  // panel against this value.
  UpdateCurrentConfig([](Config& c) { c.UsuarioTango = "admin"; });
  // Both the dictionary and the company database must open. Otherwise the constructor throws, and
  // no half-opened home is handed out.
  if (!AbrirBaseDiccionario() || !AbrirBaseEmpresa())
    throw std::runtime_error("la empresa de demostración no abre en " + folder_);
  // Kept as a shared_ptr so that tests reach the same scripted instance through dialogs() after it
  // has been installed.
  dialogs_ = std::make_shared<ScriptedOperatorDialogs>();
  SetDialogs(dialogs_);
  SetMessageSink(std::make_shared<DialogMessageSink>());
  // Report opening is replaced by a stub that reports success, so no viewer is launched.
  SetAbrirInforme([](const QString&) { return true; });
}

// Undoes the constructor in reverse order. The hooks are cleared first, the module databases are
// closed before the server stops, and the folder is removed only once both processes are done with
// it.
AdminTestHome::~AdminTestHome() {
  SetAbrirInforme(nullptr);
  SetMessageSink(nullptr);
  SetDialogs(nullptr);
  CerrarBasesModulo();
  server_.reset();
  SetHomeFolder("");
  unsetenv("MOBILEGATE_REGISTRY");
  unsetenv("MG_EXPORT_DIR");
  fs::remove_all(folder_);
}

std::string AdminTestHome::Scalar(const std::string& sql) { return LeerTexto(sql, "?"); }

// Reads on a connection of its own to the copied demo database, so it also sees what the server
// process wrote there.
std::vector<std::string> AdminTestHome::Rows(const std::string& sql) const {
  return e2e::ReadRows(folder_, erpgen::kDemoCompanyDatabase, sql);
}

std::string AdminTestHome::FirstRow(const std::string& sql) const {
  std::vector<std::string> rows = Rows(sql);
  return rows.empty() ? std::string() : rows[0];
}

devicesim::Request AdminTestHome::Device(const std::string& device_id, const std::string& usuario) {
  devicesim::Request r;
  r.usuario = usuario;
  r.sistema = "visor";
  r.version = "3.1.0 [40]";
  r.device_id = device_id;
  return r;
}

// Log names are matched by prefix and sorted as full paths, and the lexicographically last one is
// taken as newest. Names sharing a prefix must therefore order by time as text. directory_iterator
// throws when folder_/log does not exist.
std::string AdminTestHome::NewestLog(const std::string& prefix) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_ + "/log")) {
    std::string name = entry.path().filename().string();
    // rfind with position 0 looks for a match only at the start, so this is a starts-with test.
    if (name.rfind(prefix, 0) == 0)
      names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.back();
}

std::string AdminTestHome::UploadPedido(const std::vector<std::string>& parts,
                                        const devicesim::Request& request, std::string* log) {
  // A failed upload gives an empty answer, and the log is still looked up. Example: usuario "V01"
  // picks the newest name starting with "log_pedidos_V01_".
  std::string answer = e2e::UploadPedido(port_, parts, request).value_or("");
  if (log)
    *log = NewestLog("log_pedidos_" + request.usuario + "_");
  return answer;
}

std::string AdminTestHome::UploadRecibo(const std::vector<std::string>& parts,
                                        const devicesim::Request& request, std::string* log) {
  std::string answer = e2e::UploadRecibo(port_, parts, request).value_or("");
  if (log)
    *log = NewestLog("log_recibos_" + request.usuario + "_");
  return answer;
}

std::string AdminTestHome::WriteFile(const std::string& name, const std::string& text) const {
  std::string path = folder_ + "/" + name;
  // The temporary ofstream is flushed and closed at the end of this statement, so the file is
  // complete before its path is returned. Binary mode keeps line endings exactly as given.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::vector<std::string> AdminTestHome::Workbooks() const {
  std::vector<std::string> files;
  // Before the first export there is no folder, so an empty list is returned rather than letting
  // directory_iterator throw.
  if (!fs::exists(folder_ + "/excel"))
    return files;
  for (const auto& entry : fs::directory_iterator(folder_ + "/excel"))
    files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Without MG_SHOT_DIR the widget is not even shown. With it, events are processed after show() so
// the widget is laid out before it is grabbed.
void AdminTestHome::Shot(QWidget& w, const char* name) {
  if (const char* dir = std::getenv("MG_SHOT_DIR")) {
    w.show();
    QApplication::processEvents();
    w.grab().save(QString::fromUtf8(dir) + "/" + name);
  }
}

// A raw static pointer, so the home, and with it the server, is built once per suite in
// SetUpTestSuite rather than once per test.
AdminTestHome* ServerHomeTest::home_ = nullptr;

void ServerHomeTest::SetUpTestSuite() {
  home_ = new AdminTestHome(AdminTestHome::Servidor::kConServidor);
}

void ServerHomeTest::TearDownTestSuite() {
  delete home_;
  home_ = nullptr;
}

void ServerHomeTest::SetUp() {
  // The ASSERT in SetUp stops the current test before its body runs when the server reported no
  // port.
  ASSERT_NE(home_->port(), 0) << "el servidor no inició";
  // The home is shared across the suite, so queued answers, recorded prompts and file replies are
  // cleared to keep one test from leaking into the next.
  home_->dialogs().shown.clear();
  home_->dialogs().answers.clear();
  home_->dialogs().files.clear();
  home_->dialogs().file_requests.clear();
}

// singleShot(0) defers the work until the event loop runs. By then the caller has opened the modal
// window, whose exec() would otherwise block before the answer could be given.
void AnswerSelection(const QString& column, const QString& text, bool* opened) {
  QTimer::singleShot(0, [column, text, opened] {
    // Any other kind of modal widget counts as no selection window, so opened is set to false.
    auto* form = qobject_cast<TSeleForm*>(QApplication::activeModalWidget());
    if (opened)
      *opened = form != nullptr;
    if (!form)
      return;
    // The last header matching case-insensitively wins. -1 means no match, which skips the row
    // search and goes straight to the failure report.
    int col = -1;
    for (int c = 0; c < form->Modelo()->columnCount(); ++c) {
      if (form->Modelo()
              ->headerData(c, Qt::Horizontal)
              .toString()
              .compare(column, Qt::CaseInsensitive) == 0)
        col = c;
    }
    for (int r = 0; col >= 0 && r < form->Modelo()->rowCount(); ++r) {
      // Cells are trimmed before comparing, so a padded "  12" matches "12".
      if (form->Modelo()->CellText(r, col).trimmed() == text) {
        form->Grilla()->setCurrentIndex(form->Modelo()->index(r, col));
        form->AceptarSeleccion();
        return;
      }
    }
    // With no match, the failure message lists the headers and the searched column's values,
    // falling back to column 0 when the header was not found.
    std::string shown;
    for (int c = 0; c < form->Modelo()->columnCount(); ++c)
      shown += form->Modelo()->headerData(c, Qt::Horizontal).toString().toStdString() + " ";
    for (int r = 0; r < form->Modelo()->rowCount(); ++r)
      shown += "\n" + form->Modelo()->CellText(r, std::max(col, 0)).toStdString();
    ADD_FAILURE() << "no hay fila " << text.toStdString() << " en " << shown;
    // Rejecting the window lets the caller's exec() return instead of waiting forever.
    form->reject();
  });
}

}  // namespace mg::gui

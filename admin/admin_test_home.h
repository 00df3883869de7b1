#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/operator_dialogs.h"
#include "tests/e2e/server_process.h"
#include "tools/devicesim/device_client.h"

class QString;
class QWidget;

namespace mg::gui {

// A fresh demo home for one test or one suite: the demo company (built once per test program and
// copied) in a temporary folder, the per-user store redirected into it, the settings loaded, both
// databases open, scripted operator dialogs and the windows' message sink installed, and reports
// never opened. With kConServidor the real `mobilegate --headless` serves the same home on a free
// port, so a window posts where the server does. Everything is undone when it goes.
class AdminTestHome {
 public:
  enum class Servidor { kSin, kConServidor };

  explicit AdminTestHome(Servidor servidor = Servidor::kSin);
  ~AdminTestHome();
  AdminTestHome(const AdminTestHome&) = delete;
  AdminTestHome& operator=(const AdminTestHome&) = delete;

  const std::string& folder() const { return folder_; }
  // The server's TCP port; 0 without a server (or when it did not start).
  uint16_t port() const { return port_; }
  ScriptedOperatorDialogs& dialogs() { return *dialogs_; }
  // The first column of the first row on this process's company connection, as text ("?" on
  // error).
  std::string Scalar(const std::string& sql);
  // Rows of `sql` read on a connection of their own, each row's values trimmed and joined with
  // "|"; FirstRow is the first of them ("" when there is none).
  std::vector<std::string> Rows(const std::string& sql) const;
  std::string FirstRow(const std::string& sql) const;

  // The request of a device `device_id` sending as seller `usuario`.
  static devicesim::Request Device(const std::string& device_id, const std::string& usuario);
  // Uploads an order (four parts) or receipts to the server and returns the answer; the newest
  // log of `usuario` in `log`.
  std::string UploadPedido(const std::vector<std::string>& parts, const devicesim::Request& request,
                           std::string* log);
  std::string UploadRecibo(const std::vector<std::string>& parts, const devicesim::Request& request,
                           std::string* log);
  // Writes `text` as a file in the home folder and returns its path.
  std::string WriteFile(const std::string& name, const std::string& text) const;
  // Excel workbooks written so far.
  std::vector<std::string> Workbooks() const;
  // Saves `w` as $MG_SHOT_DIR/`name` when that variable is set.
  static void Shot(QWidget& w, const char* name);

 private:
  std::string NewestLog(const std::string& prefix) const;

  std::string folder_;
  std::unique_ptr<e2e::ServerProcess> server_;
  uint16_t port_ = 0;
  std::shared_ptr<ScriptedOperatorDialogs> dialogs_;
};

// A test suite sharing one home served by the real server: started before the suite's first test
// (each test fails at once when it did not start), the scripted dialogs emptied before each test.
class ServerHomeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static AdminTestHome* home_;
};

// Answers the next selection window from the event loop: the row whose column `column` shows
// `text` is accepted (no such row: the window is cancelled). `opened` tells whether one opened.
void AnswerSelection(const QString& column, const QString& text, bool* opened = nullptr);

}  // namespace mg::gui

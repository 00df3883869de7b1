#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/widgets/operator_dialogs.h"
#include "tests/e2e/server_process.h"
#include "tools/devicesim/device_client.h"

class QString;

namespace mg::gui {

// The home of the log viewer tests: the demo company in a temporary folder with the real
// `mobilegate --headless` serving it on a free port, and this process's module connections,
// settings and scripted dialogs on the same databases, so a window posts where the server does.
class VisorTestHome {
 public:
  VisorTestHome();
  ~VisorTestHome();

  const std::string& folder() const { return folder_; }
  uint16_t port() const { return port_; }
  ScriptedOperatorDialogs& dialogs() { return *dialogs_; }

  // The request of a device `device_id` sending as seller `usuario`.
  static devicesim::Request Device(const std::string& device_id, const std::string& usuario);
  // Uploads an order (four parts) and returns the answer; the newest log of `usuario` in `log`.
  std::string UploadPedido(const std::vector<std::string>& parts, const devicesim::Request& request,
                           std::string* log);
  std::string UploadRecibo(const std::vector<std::string>& parts, const devicesim::Request& request,
                           std::string* log);
  // Rows of `sql` on the demo company, each row's values joined with "|".
  std::vector<std::string> Rows(const std::string& sql) const;
  std::string Scalar(const std::string& sql) const;
  // Writes `text` as a file in the home folder and returns its path.
  std::string WriteFile(const std::string& name, const std::string& text) const;
  // Excel workbooks written so far.
  std::vector<std::string> Workbooks() const;

 private:
  std::string NewestLog(const std::string& prefix) const;

  std::string folder_;
  std::unique_ptr<e2e::ServerProcess> server_;
  uint16_t port_ = 0;
  std::shared_ptr<ScriptedOperatorDialogs> dialogs_;
};

// Answers the next selection window from the event loop: the row whose column `column` shows
// `text` is accepted (no such row: the window is cancelled). `opened` tells whether one opened.
void AnswerSelection(const QString& column, const QString& text, bool* opened = nullptr);

}  // namespace mg::gui

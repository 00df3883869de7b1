#pragma once

#include <memory>
#include <string>

#include "common/db/testing.h"

class QWidget;
#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {

// A company database for widget tests: a SQLite file in a temporary home folder, installed as
// the module's company connection, with a small ERP-like catalogue (gva43 series, gva24
// carriers, clientes), the per-user store redirected into the folder, scripted operator dialogs
// and a statement recorder. Everything is undone when it goes.
class WidgetsTestDb {
 public:
  WidgetsTestDb();
  ~WidgetsTestDb();
  WidgetsTestDb(const WidgetsTestDb&) = delete;
  WidgetsTestDb& operator=(const WidgetsTestDb&) = delete;

  void Execute(const std::string& sql);
  const std::string& folder() const { return folder_; }
  ScriptedOperatorDialogs& dialogs() { return *dialogs_; }
  // Statements sent on the company connection since the last call (then forgotten).
  std::vector<std::string> TakeStatements();

 private:
  std::string folder_;
  std::shared_ptr<ScriptedOperatorDialogs> dialogs_;
  db::StatementFaults recorder_;
};

// Saves a picture of the widget as $MG_SHOT_DIR/<name>.png when that variable is set, so the
// windows of a test run can be looked at (run under xvfb-run with QT_QPA_PLATFORM=xcb).
void GuardarCaptura(QWidget* widget, const char* name);

}  // namespace mg::gui

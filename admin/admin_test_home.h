#pragma once

#include <memory>
#include <string>

#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {

// A fresh demo home for one test: the demo company (built once per test program and copied) in
// a temporary folder, the per-user store redirected into it, the settings loaded, both databases
// open, scripted operator dialogs and the windows' message sink installed, and reports never
// opened. Everything is undone when it goes.
class AdminTestHome {
 public:
  AdminTestHome();
  ~AdminTestHome();
  AdminTestHome(const AdminTestHome&) = delete;
  AdminTestHome& operator=(const AdminTestHome&) = delete;

  const std::string& folder() const { return folder_; }
  ScriptedOperatorDialogs& dialogs() { return *dialogs_; }
  // The first column of the first row on the company connection, as text ("?" on error).
  std::string Scalar(const std::string& sql);

 private:
  std::string folder_;
  std::shared_ptr<ScriptedOperatorDialogs> dialogs_;
};

}  // namespace mg::gui

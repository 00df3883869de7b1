#pragma once

#include <memory>
#include <string>

#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {

// A demo home for one test process: the demo company in a temporary folder, the per-user store
// redirected into it, the settings loaded and both databases open, scripted operator dialogs and
// the GUI message sink installed. Everything is undone when it goes.
class GuiTestHome {
 public:
  GuiTestHome();
  ~GuiTestHome();
  GuiTestHome(const GuiTestHome&) = delete;
  GuiTestHome& operator=(const GuiTestHome&) = delete;

  const std::string& folder() const { return folder_; }
  ScriptedOperatorDialogs& dialogs() { return *dialogs_; }
  // Runs a statement on the demo company database through its own connection.
  void Execute(const std::string& sql);
  // The first column of the first row, as text.
  std::string Scalar(const std::string& sql);

 private:
  std::string folder_;
  std::shared_ptr<ScriptedOperatorDialogs> dialogs_;
};

// A TCP port nobody listens on right now.
int FreeTcpPort();

}  // namespace mg::gui

#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <vector>

#include "common/log_sink.h"

class QMessageBox;
class QWidget;

namespace mg::gui {

// The icon of an operator dialog.
enum class DialogIcon { kQuestion, kInformation, kWarning, kError };

// What a file dialog asks for.
struct FileRequest {
  QString caption;
  QString directory;  // where the dialog opens; empty: the current folder
  QString filter;     // Qt filter text, e.g. "Archivos XML (*.xml)"
  bool save = false;  // a save dialog (the file may not exist yet) instead of an open dialog
};

// The few dialogs windows put before the operator: questions, notices and file choices. Windows
// ask through Dialogs() instead of calling QMessageBox or QFileDialog directly, so tests script
// the answers. Main thread only.
class OperatorDialogs {
 public:
  virtual ~OperatorDialogs() = default;
  // A Yes/No question; true for Yes. Closing the box answers No.
  virtual bool Confirm(const QString& text, DialogIcon icon = DialogIcon::kQuestion) = 0;
  // A notice with an OK button.
  virtual void Show(DialogIcon icon, const QString& text) = 0;
  // The chosen file's path, or empty when the operator cancels.
  virtual QString ChooseFile(const FileRequest& request) = 0;

  void Inform(const QString& text) { Show(DialogIcon::kInformation, text); }
  void Warn(const QString& text) { Show(DialogIcon::kWarning, text); }
  void Error(const QString& text) { Show(DialogIcon::kError, text); }
};

// The message box QtOperatorDialogs shows: Yes/No buttons for a question (Yes the default, Escape
// answers No), OK otherwise; the application's title as caption.
std::unique_ptr<QMessageBox> NewMessageBox(DialogIcon icon, const QString& text, bool question,
                                           QWidget* parent);

// Modal Qt message boxes and file dialogs over the active window (or `parent` when given), with
// the application's title as caption.
class QtOperatorDialogs : public OperatorDialogs {
 public:
  bool Confirm(const QString& text, DialogIcon icon) override;
  void Show(DialogIcon icon, const QString& text) override;
  QString ChooseFile(const FileRequest& request) override;
};

// Records every dialog and answers from scripts; for tests. Questions take the queued answers in
// order and then `default_answer`; file choices take the queued paths and then "".
class ScriptedOperatorDialogs : public OperatorDialogs {
 public:
  struct Shown {
    DialogIcon icon;
    QString text;
    bool question = false;  // Confirm (else Show)
  };

  bool Confirm(const QString& text, DialogIcon icon) override;
  void Show(DialogIcon icon, const QString& text) override;
  QString ChooseFile(const FileRequest& request) override;

  std::deque<bool> answers;
  bool default_answer = false;
  std::deque<QString> files;
  std::vector<Shown> shown;
  std::vector<FileRequest> file_requests;
};

// The dialogs in use (Qt's unless another was installed) and the installer (nullptr restores
// Qt's). Main thread only.
OperatorDialogs& Dialogs();
void SetDialogs(std::shared_ptr<OperatorDialogs> dialogs);

// The core's operator messages in a program with windows. On the main thread a message is a
// modal box through Dialogs(); from any other thread (a device connection) it becomes a forced
// log line instead, so no device can stack dialogs on the operator's screen and no connection
// thread ever waits for one. Thread-safe.
class DialogMessageSink : public MessageSink {
 public:
  void ShowMessage(MessageKind kind, const std::string& text) override;
};

// Converts between the core's UTF-8 texts and Qt's; invalid UTF-8 becomes U+FFFD.
inline QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string S(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace mg::gui

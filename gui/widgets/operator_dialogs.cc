/*
 * Implements the operator dialog interface in two ways: QtOperatorDialogs shows modal Qt message
 * boxes and file dialogs over the active window, and ScriptedOperatorDialogs records each request
 * and answers from queues. Dialogs() returns the instance held in a function-local shared pointer,
 * which starts as the Qt one and is replaced by SetDialogs. DialogMessageSink turns core messages
 * into boxes through Dialogs() on the application's thread and into log lines on any other thread.
 */
#include "gui/widgets/operator_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

namespace mg::gui {
namespace {

std::shared_ptr<OperatorDialogs>& Installed() {
  // A shared_ptr lets a test keep its own handle on the installed scripted instance and inspect
  // what it recorded.
  static std::shared_ptr<OperatorDialogs> dialogs = std::make_shared<QtOperatorDialogs>();
  return dialogs;
}

QMessageBox::Icon BoxIcon(DialogIcon icon) {
  switch (icon) {
    case DialogIcon::kQuestion:
      return QMessageBox::Question;
    case DialogIcon::kInformation:
      return QMessageBox::Information;
    case DialogIcon::kWarning:
      return QMessageBox::Warning;
    case DialogIcon::kError:
      return QMessageBox::Critical;
  }
  // Reached only by a value outside the four enumerators, which then gets a box with no icon.
  return QMessageBox::NoIcon;
}

// With no active window the parent is null and the box becomes a top-level window.
QWidget* DialogParent() { return QApplication::activeWindow(); }

QString Caption() { return QApplication::applicationDisplayName(); }

}  // namespace

std::unique_ptr<QMessageBox> NewMessageBox(DialogIcon icon, const QString& text, bool question,
                                           QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(
      BoxIcon(icon), Caption(), text,
      question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
  if (question) {
    box->setDefaultButton(QMessageBox::Yes);
    // Escape, and closing the box, then yield No, so Confirm answers false.
    box->setEscapeButton(QMessageBox::No);
  }
  return box;
}

bool QtOperatorDialogs::Confirm(const QString& text, DialogIcon icon) {
  // The temporary box lives until exec returns and is destroyed at the end of the statement.
  return NewMessageBox(icon, text, true, DialogParent())->exec() == QMessageBox::Yes;
}

void QtOperatorDialogs::Show(DialogIcon icon, const QString& text) {
  NewMessageBox(icon, text, false, DialogParent())->exec();
}

QString QtOperatorDialogs::ChooseFile(const FileRequest& request) {
  // A save dialog accepts a name that does not exist yet; an open dialog requires an existing
  // file.
  if (request.save) {
    return QFileDialog::getSaveFileName(DialogParent(), request.caption, request.directory,
                                        request.filter);
  }
  return QFileDialog::getOpenFileName(DialogParent(), request.caption, request.directory,
                                      request.filter);
}

bool ScriptedOperatorDialogs::Confirm(const QString& text, DialogIcon icon) {
  // Recorded before answering, so `shown` keeps questions and notices together in call order.
  shown.push_back({icon, text, true});
  // When the queue is empty, every further question gets default_answer. For example, answers
  // {true, false} with default true give true, false, true.
  if (answers.empty())
    return default_answer;
  bool answer = answers.front();
  answers.pop_front();
  return answer;
}

void ScriptedOperatorDialogs::Show(DialogIcon icon, const QString& text) {
  shown.push_back({icon, text, false});
}

QString ScriptedOperatorDialogs::ChooseFile(const FileRequest& request) {
  file_requests.push_back(request);
  // An empty path is the same answer a cancelled dialog gives.
  if (files.empty())
    return {};
  QString file = files.front();
  files.pop_front();
  return file;
}

OperatorDialogs& Dialogs() { return *Installed(); }

void SetDialogs(std::shared_ptr<OperatorDialogs> dialogs) {
  // nullptr installs a fresh Qt instance and drops the installer's reference to any scripted one.
  Installed() = dialogs ? std::move(dialogs) : std::make_shared<QtOperatorDialogs>();
}

void DialogMessageSink::ShowMessage(MessageKind kind, const std::string& text) {
  QCoreApplication* app = QCoreApplication::instance();
  // With no application, or on any thread other than the application's, no box is opened; the true
  // argument forces the log line even with verbose mode off, as the tests check.
  if (app == nullptr || QThread::currentThread() != app->thread()) {
    LogEvent(text, true);
    return;
  }
  // Any kind other than error or warning is shown as information.
  DialogIcon icon = kind == MessageKind::kError     ? DialogIcon::kError
                    : kind == MessageKind::kWarning ? DialogIcon::kWarning
                                                    : DialogIcon::kInformation;
  Dialogs().Show(icon, Q(text));
}

}  // namespace mg::gui

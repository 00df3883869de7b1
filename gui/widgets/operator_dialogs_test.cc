/*
 * Covers the message routing of DialogMessageSink and the queued answers of
 * ScriptedOperatorDialogs. Before each test the fixture installs a scripted dialogs object and a
 * collecting log sink, and it restores both defaults afterwards, so boxes and log lines can be
 * counted in isolation. The main-thread test expects one box per message, with the icon that
 * matches its kind, and no log line. The threaded test expects eight log lines and no box, with
 * verbose mode off.
 */
#include "gui/widgets/operator_dialogs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mg::gui {
namespace {

// Guarded by a mutex because the threaded test writes from eight threads at once.
class CollectingLogSink : public LogSink {
 public:
  // Returns a copy taken under the lock, so the caller reads it without racing later writes.
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 protected:
  void Write(const std::string& text) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(text);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class DialogMessageSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_ = std::make_shared<ScriptedOperatorDialogs>();
    // SetDialogs shares ownership, so dialogs_ still sees everything the sink shows.
    SetDialogs(dialogs_);
    log_ = std::make_shared<CollectingLogSink>();
    SetLogSink(log_);
  }
  void TearDown() override {
    // nullptr restores the Qt dialogs and the default log sink for the tests that follow.
    SetDialogs(nullptr);
    SetLogSink(nullptr);
  }

  std::shared_ptr<ScriptedOperatorDialogs> dialogs_;
  std::shared_ptr<CollectingLogSink> log_;
};

TEST_F(DialogMessageSinkTest, MainThreadShowsABoxWithTheKindsIcon) {
  DialogMessageSink sink;
  struct Case {
    MessageKind kind;
    DialogIcon icon;
  } cases[] = {{MessageKind::kInformation, DialogIcon::kInformation},
               {MessageKind::kWarning, DialogIcon::kWarning},
               {MessageKind::kError, DialogIcon::kError}};
  for (const Case& c : cases)
    sink.ShowMessage(c.kind, "Revise Puerto ñ");
  ASSERT_EQ(dialogs_->shown.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(dialogs_->shown[i].icon, cases[i].icon);
    EXPECT_EQ(dialogs_->shown[i].text, QString::fromUtf8("Revise Puerto ñ"));
    EXPECT_FALSE(dialogs_->shown[i].question);
  }
  EXPECT_TRUE(log_->Lines().empty());
}

// Connection threads never open a dialog nor wait for one: their messages become forced log
// lines, whatever verbose mode says.
TEST_F(DialogMessageSinkTest, OtherThreadsLogAForcedLineInstead) {
  // With verbose mode off, only forced lines can reach the sink, so every expected line must be a
  // forced one.
  SetVerbose(false);
  DialogMessageSink sink;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back(
        [&sink, i] { sink.ShowMessage(MessageKind::kError, "Error " + std::to_string(i)); });
  for (std::thread& t : threads)
    t.join();
  EXPECT_TRUE(dialogs_->shown.empty());
  std::vector<std::string> lines = log_->Lines();
  ASSERT_EQ(lines.size(), 8u);
  for (const std::string& line : lines)
    EXPECT_NE(line.find("\tError "), std::string::npos) << line;
}

TEST(ScriptedOperatorDialogsTest, AnswersInOrderThenTheDefault) {
  ScriptedOperatorDialogs dialogs;
  dialogs.answers = {true, false};
  dialogs.default_answer = true;
  dialogs.files = {"/tmp/a.xlsx"};
  // The first two questions take the queued true and false; the third falls back to the default
  // true.
  EXPECT_TRUE(dialogs.Confirm("1", DialogIcon::kQuestion));
  EXPECT_FALSE(dialogs.Confirm("2", DialogIcon::kWarning));
  EXPECT_TRUE(dialogs.Confirm("3", DialogIcon::kQuestion));
  EXPECT_EQ(dialogs.ChooseFile({"Exportar", "", "*.xlsx", true}), "/tmp/a.xlsx");
  // The second file request finds the queue empty and gets an empty path, yet it is still
  // recorded.
  EXPECT_EQ(dialogs.ChooseFile({"Exportar", "", "*.xlsx", true}), "");
  ASSERT_EQ(dialogs.shown.size(), 3u);
  EXPECT_EQ(dialogs.shown[1].icon, DialogIcon::kWarning);
  EXPECT_EQ(dialogs.file_requests.size(), 2u);
}

}  // namespace
}  // namespace mg::gui

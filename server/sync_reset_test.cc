/*
 * Tests ReiniciarTablasSincronizacion against an embedded company database in a temporary
 * directory. That directory is also the home folder, which is where the test expects errores.log
 * to appear. A recording message sink stands in for operator dialogs, and a lambda stands in for
 * the Yes/No question. Each test sees the function's effects through the row count, the questions
 * asked, the texts shown and the error log.
 */
#include "server/sync_reset.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "common/db/connection.h"
#include "common/home.h"
#include "common/log_sink.h"

namespace mg {
namespace {

// Keeps every text shown to the operator in order; the mutex covers messages arriving from other
// threads.
class RecordingMessages : public MessageSink {
 public:
  void ShowMessage(MessageKind, const std::string& text) override {
    std::lock_guard lock(mutex);
    texts.push_back(text);
  }
  std::mutex mutex;
  std::vector<std::string> texts;
};

class SyncResetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_sync_reset_XXXXXX";
    dir_ = mkdtemp(tmpl);
    SetHomeFolder(dir_);
    // DatabaseTango matches params.database, so the function under test and the fixture open the
    // same database.
    config_.DatabaseTango = "empresa";
    db::ConnectionParams params;
    params.server = server();
    params.database = "empresa";
    params.create_if_missing = true;
    company_ = db::CreateConnection(params);
    company_->Open();
    company_->Execute("create table ZRCambioEnTablas (tabla varchar(50), id int)");
    messages_ = std::make_shared<RecordingMessages>();
    SetMessageSink(messages_);
  }
  void TearDown() override {
    // The sink and home folder are reset before the directory goes, so nothing later writes into a
    // removed folder.
    SetMessageSink(nullptr);
    SetHomeFolder("");
    company_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::string server() const { return "sqlite:" + dir_; }
  int64_t Rows() {
    return company_->Query("select count(*) from ZRCambioEnTablas")->Value(0).ToInt();
  }
  // Records each question asked and answers it with `answer`; questions_ then shows whether and
  // what was asked.
  SyncResetResult Reset(bool answer) {
    return ReiniciarTablasSincronizacion(config_, server(), [&](const std::string& question) {
      questions_.push_back(question);
      return answer;
    });
  }
  std::string ErrorLog() {
    std::ifstream in(dir_ + "/errores.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string dir_;
  Config config_;
  std::unique_ptr<db::Connection> company_;
  std::shared_ptr<RecordingMessages> messages_;
  std::vector<std::string> questions_;
};

TEST_F(SyncResetTest, AsksOnlyWhenThereAreRowsAndDeletesOnlyOnYes) {
  const struct {
    const char* name;
    int rows;
    bool answer;
    SyncResetResult result;
    bool asked;
    int64_t rows_after;
  } cases[] = {
      {"empty table", 0, true, SyncResetResult::kNothingToDo, false, 0},
      {"rows, No keeps them", 3, false, SyncResetResult::kDeclined, true, 3},
      {"rows, Yes empties", 3, true, SyncResetResult::kDone, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    questions_.clear();
    // Emptying first keeps rows from one case out of the next.
    company_->Execute("delete from ZRCambioEnTablas");
    for (int i = 0; i < c.rows; ++i)
      company_->Execute("insert into ZRCambioEnTablas values ('clientes', " + std::to_string(i) +
                        ")");
    EXPECT_EQ(Reset(c.answer), c.result);
    EXPECT_EQ(Rows(), c.rows_after);
    // ASSERT stops the case before questions_[0] is read when the count is wrong.
    ASSERT_EQ(questions_.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(questions_[0], SyncResetQuestion());
    }
  }
  // None of these cases shows a message: only a failed connection or delete does.
  EXPECT_TRUE(messages_->texts.empty());
  EXPECT_EQ(SyncResetQuestion(),
            "Esta operación reinicia las tablas de sincronización\n"
            "Si aún no ha sincronizado todos los dispositivos móviles\n"
            "no debería realizar este proceso\n\n¿Realiza Proceso?");
}

TEST_F(SyncResetTest, FailingDeleteRollsBackShowsAndLogsTheError) {
  company_->Execute("insert into ZRCambioEnTablas values ('clientes', 1), ('articulos', 2)");
  // The second row's delete fails after the first has gone: only a rollback brings it back.
  // The embedded backend takes no triggers; the test sets one up on the file directly.
  sqlite3* raw = nullptr;
  // A separate raw handle writes the trigger into the same file the function then opens.
  ASSERT_EQ(sqlite3_open((dir_ + "/empresa.db").c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(raw,
                   "create trigger no_borrar after delete on ZRCambioEnTablas when old.id = 2 "
                   "begin select raise(abort, 'borrado prohibido'); end",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(raw);
  // The trigger aborts on id 2 after id 1 is deleted; Rows is 2 only if that deletion was undone.
  EXPECT_EQ(Reset(true), SyncResetResult::kFailed);
  EXPECT_EQ(Rows(), 2);
  ASSERT_EQ(messages_->texts.size(), 1u);
  EXPECT_NE(messages_->texts[0].find("borrado prohibido"), std::string::npos);
  // The shown text carries the error's origin after " | Sub: ".
  EXPECT_NE(messages_->texts[0].find(" | Sub: frmMain.GrabarDatos"), std::string::npos);
  EXPECT_NE(ErrorLog().find("frmMain.GrabarDatos"), std::string::npos);
}

TEST_F(SyncResetTest, CompanyDatabaseThatDoesNotOpenWarnsAndAsksNothing) {
  // There is no no_existe database in dir_, so the connection fails. Earlier texts may precede the
  // final warning, so only the last one is checked.
  config_.DatabaseTango = "no_existe";
  EXPECT_EQ(Reset(true), SyncResetResult::kNotConnected);
  EXPECT_TRUE(questions_.empty());
  ASSERT_FALSE(messages_->texts.empty());
  EXPECT_EQ(messages_->texts.back(), "Error al conectar bases");
}

}  // namespace
}  // namespace mg

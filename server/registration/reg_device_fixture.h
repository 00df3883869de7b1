/*
 * Gives each registration test its own SQLite company database, created in a temporary folder with
 * the ZRPm_Device table, and a frozen clock installed for the process. Helpers open separate
 * connections to build TRegDevice objects and read rows back as comparable text. Tests move time
 * with Advance and read expected date texts with NowText. Pair runs a full request and
 * verification. TearDown uninstalls the clock and removes the folder.
 */
#pragma once

// A fresh stand-in company database with the registered devices table for each test, and a
// frozen process clock the test moves. Test-only.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/datetime.h"
#include "common/db/sqlite_connection.h"
#include "common/db/testing.h"
#include "common/db/tzr_conn.h"
#include "server/registration/reg_device.h"
#include "server/registration/registration_token.h"

namespace mg {

class FixedClock : public Clock {
 public:
  DateTime Now() const override { return now; }
  // Every test starts at the same instant, so expected date texts are computed from it with
  // NowText.
  DateTime now = *DateTime::Parse("20240131 17:05:00");
};

inline const DeviceIdentity kTablet{"FP-01", "uuid-01", "Tablet Ventas 3"};

// A fresh stand-in company database per test with the registered devices table, and a frozen
// clock that each test moves.
class RegDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep the folders of concurrent test processes and of different
    // tests apart.
    folder_ = std::filesystem::temp_directory_path() /
              ("reg_device_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first clears anything left behind by an earlier run of the same test.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // The clock is installed before any code under test calls Now.
    SetClockForTesting(&clock_);
    db::ConnectionParams params;
    params.server = "sqlite:" + folder_.string();
    params.database = "empresa";
    params.create_if_missing = true;
    db::SqliteConnection setup(params);
    setup.Open();
    setup.Execute(
        "create table ZRPm_Device (id varchar(255) primary key, device_name varchar(255), "
        "secretkey varchar(255), oldkey varchar(255), date datetime, state int, "
        "date_sys datetime, date_import datetime, date_export datetime)");
  }
  void TearDown() override {
    SetClockForTesting(nullptr);
    std::filesystem::remove_all(folder_);
  }

  std::unique_ptr<TZRConn> Connect() {
    auto conn = std::make_unique<TZRConn>();
    conn->Servidor = "sqlite:" + folder_.string();
    conn->BaseDatos = "empresa";
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(conn->Conectar(true));
    return conn;
  }
  // TRegDevice cannot be copied, and the prvalue is built straight into the caller's variable
  // through guaranteed copy elision.
  TRegDevice Reg(int key_kind = 0, int validity_days = 0) {
    return TRegDevice(Connect(), key_kind, validity_days);
  }

  struct Row {
    // Dates are kept as formatted text, with empty text for a null column, so whole rows compare
    // with ==.
    std::string device_name, secretkey, oldkey, date, date_sys, date_import, date_export;
    // -1 is also the fallback passed to ToInt, and the state of the empty Row that RowOf returns
    // on failure.
    int64_t state = -1;
    bool operator==(const Row&) const = default;
  };
  std::optional<Row> ReadRow(const std::string& id) {
    auto conn = Connect();
    // Reads through a separate connection rather than the one held by the TRegDevice under test.
    auto rows = conn->AbrirConsulta("select * from ZRPm_Device where id = '" + id + "'");
    if (rows->RecordCount() != 1) {
      return std::nullopt;
    }
    auto date = [&](const char* name) {
      const Variant& v = rows->Value(name);
      return v.IsNull() ? std::string() : v.ToDateTime().Format("yyyymmdd HH:nn:ss");
    };
    return Row{rows->Value("device_name").ToText(),
               rows->Value("secretkey").ToText(),
               rows->Value("oldkey").ToText(),
               date("date"),
               date("date_sys"),
               date("date_import"),
               date("date_export"),
               rows->Value("state").ToInt(-1)};
  }

  // The row of `id`, which must exist.
  Row RowOf(const std::string& id) {
    auto row = ReadRow(id);
    if (!row) {
      ADD_FAILURE() << "no row for " << id;
      // The failure is recorded and an empty Row returned, so the test continues and reports its
      // later mismatches too.
      return {};
    }
    return *row;
  }

  // Moves only the frozen clock, in whole seconds; the clock never advances on its own.
  void Advance(int64_t seconds) { clock_.now = DateTime::FromMs(clock_.now.ms() + seconds * 1000); }
  std::string NowText(int64_t plus_seconds = 0) const {
    return DateTime::FromMs(clock_.now.ms() + plus_seconds * 1000).Format("yyyymmdd HH:nn:ss");
  }

  // Pairs `id` and returns the key the server issued.
  std::string Pair(TRegDevice& reg, const std::string& id) {
    std::string code = reg.RequestRegistration(id);
    EXPECT_TRUE(reg.VerifyRegistration(id, MakeRegistrationToken(code, kTablet)));
    // The returned key is the new one issued by the verification, not the pairing code.
    return RowOf(id).secretkey;
  }

  std::filesystem::path folder_;
  FixedClock clock_;
};

}  // namespace mg

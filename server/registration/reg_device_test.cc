#include "server/registration/reg_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "common/datetime.h"
#include "common/db/sqlite_connection.h"
#include "common/db/testing.h"
#include "common/db/tzr_conn.h"
#include "server/crypto/aes_cbc_with_integrity.h"
#include "server/registration/check_registration.h"
#include "server/registration/registration_token.h"
#include "server/wire/envelope.h"

namespace mg {
namespace {

class FixedClock : public Clock {
 public:
  DateTime Now() const override { return now; }
  DateTime now = *DateTime::Parse("20240131 17:05:00");
};

const DeviceIdentity kTablet{"FP-01", "uuid-01", "Tablet Ventas 3"};

// A fresh stand-in company database per test with the registered devices table, and a frozen
// clock that each test moves.
class RegDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("reg_device_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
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
    EXPECT_TRUE(conn->Conectar(true));
    return conn;
  }
  TRegDevice Reg(int key_kind = 0, int validity_days = 0) {
    return TRegDevice(Connect(), key_kind, validity_days);
  }

  struct Row {
    std::string device_name, secretkey, oldkey, date, date_sys, date_import, date_export;
    int64_t state = -1;
    bool operator==(const Row&) const = default;
  };
  std::optional<Row> ReadRow(const std::string& id) {
    auto conn = Connect();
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
      return {};
    }
    return *row;
  }

  void Advance(int64_t seconds) { clock_.now = DateTime::FromMs(clock_.now.ms() + seconds * 1000); }
  std::string NowText(int64_t plus_seconds = 0) const {
    return DateTime::FromMs(clock_.now.ms() + plus_seconds * 1000).Format("yyyymmdd HH:nn:ss");
  }

  // Pairs `id` and returns the key the server issued.
  std::string Pair(TRegDevice& reg, const std::string& id) {
    std::string code = reg.RequestRegistration(id);
    EXPECT_TRUE(reg.VerifyRegistration(id, MakeRegistrationToken(code, kTablet)));
    return RowOf(id).secretkey;
  }

  std::filesystem::path folder_;
  FixedClock clock_;
};

TEST_F(RegDeviceTest, PairingWithinTwoMinutesIssuesAKeyAndAnswersWithIt) {
  auto reg = Reg();
  std::string code = reg.RequestRegistration("dev-1");
  ASSERT_EQ(code.size(), 8u);
  EXPECT_EQ(RowOf("dev-1"), (Row{"dev-1", code, "", NowText(120), NowText(), "", "", 0}));

  Advance(120);  // the last second of the code's life
  ASSERT_TRUE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(code, kTablet)));
  Row paired = RowOf("dev-1");
  EXPECT_EQ(paired.device_name, "Tablet Ventas 3");
  EXPECT_EQ(paired.oldkey, code);
  EXPECT_EQ(paired.state, 1);
  EXPECT_EQ(paired.date, NowText(15 * 86400)) << "validity 0 means 15 days";
  EXPECT_EQ(paired.date_sys, NowText());
  EXPECT_EQ(paired.secretkey.size(), 8u);
  EXPECT_NE(paired.secretkey, code);

  // The answer opens with the code the device just used and carries the new key.
  auto answer = ReadRegistrationAnswer(code, reg.RegistrationAnswer("dev-1"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->device_name, "Tablet Ventas 3");
  EXPECT_EQ(answer->secretkey, paired.secretkey);
  EXPECT_EQ(answer->date, paired.date);
  EXPECT_EQ(ReadRegistrationAnswer(paired.secretkey, reg.RegistrationAnswer("dev-1")),
            std::nullopt);
  EXPECT_EQ(reg.RegistrationAnswer("nobody"), "");
}

TEST_F(RegDeviceTest, CodeExpiresOneSecondAfterTwoMinutes) {
  auto reg = Reg();
  std::string code = reg.RequestRegistration("dev-1");
  Row pending = RowOf("dev-1");
  Advance(121);
  EXPECT_FALSE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(code, kTablet)));
  EXPECT_EQ(RowOf("dev-1"), pending);
}

TEST_F(RegDeviceTest, ChecksRotateTheKeyAndRefuseTheOldOne) {
  auto reg = Reg(0, 30);
  std::string key1 = Pair(reg, "dev-1");
  Advance(3600);
  ASSERT_TRUE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(key1, kTablet)));
  Row second = RowOf("dev-1");
  EXPECT_EQ(second.oldkey, key1);
  EXPECT_NE(second.secretkey, key1);
  EXPECT_EQ(second.date, NowText(30 * 86400));

  // A device that lost the answer still holds key1, which the server has replaced.
  EXPECT_FALSE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(key1, kTablet)));
  EXPECT_EQ(RowOf("dev-1"), second);

  // The registration lapses after the validity days.
  Advance(30 * 86400 + 1);
  EXPECT_FALSE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(second.secretkey, kTablet)));
}

TEST_F(RegDeviceTest, FailedChecksChangeNothing) {
  auto reg = Reg();
  std::string code = reg.RequestRegistration("dev-1");
  Row pending = RowOf("dev-1");
  std::string good = MakeRegistrationToken(code, kTablet);

  // A token whose HMAC256 is in lower case, made the way a device would make it otherwise.
  std::string lower_hmac;
  {
    TAesCbcWithIntegrity aes;
    aes.GenerateKeyFromPassword(code);
    lower_hmac = aes.Encrypt(R"({"FingerPrint":"FP-01","UUID":"uuid-01","HMAC256":")" +
                             HmacSha256Hex("FP-01:uuid-01", code) + R"(","device_name":"x"})");
  }
  auto encrypted = [&](const std::string& plain) {
    TAesCbcWithIntegrity aes;
    aes.GenerateKeyFromPassword(code);
    return aes.Encrypt(plain);
  };
  std::string altered = good;
  altered[30] = altered[30] == 'A' ? 'B' : 'A';

  struct Case {
    const char* name;
    std::string id, token;
  } cases[] = {
      {"wrong code", "dev-1", MakeRegistrationToken("11111111", kTablet)},
      {"lower-case HMAC256", "dev-1", lower_hmac},
      {"altered token", "dev-1", altered},
      {"unknown device", "dev-2", good},
      {"empty token", "dev-1", ""},
      {"not JSON", "dev-1", encrypted("{FingerPrint}")},
      {"member missing", "dev-1", encrypted(R"({"FingerPrint":"FP-01","UUID":"uuid-01"})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(reg.VerifyRegistration(c.id, c.token));
    EXPECT_EQ(RowOf("dev-1"), pending);
  }
  EXPECT_EQ(ReadRow("dev-2"), std::nullopt);
}

TEST_F(RegDeviceTest, RequestResetsAPairedDevice) {
  auto reg = Reg();
  std::string key = Pair(reg, "dev-1");
  std::string code = reg.RequestRegistration("dev-1");
  Row row = RowOf("dev-1");
  EXPECT_EQ(row, (Row{"dev-1", code, "", NowText(120), NowText(), "", "", 0}));
  EXPECT_FALSE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(key, kTablet)));
  EXPECT_TRUE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(code, kTablet)));
}

TEST_F(RegDeviceTest, KeyKinds) {
  struct Case {
    int kind;
    size_t length;
    bool digits;
  } cases[] = {{0, 8, true},   {1, 12, false},  {2, 24, false}, {3, 44, false},
               {4, 88, false}, {5, 172, false}, {6, 8, true},   {-1, 8, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string key = NewDeviceKey(c.kind);
    EXPECT_EQ(key.size(), c.length);
    for (char ch : key) {
      if (c.digits) {
        EXPECT_TRUE(ch >= '0' && ch <= '9') << key;
      } else {
        EXPECT_FALSE(ch >= 'a' && ch <= 'z') << key;
      }
    }
  }
  // Through the table: 8 random bytes give a 12-character upper-case key ending in "=".
  auto reg = Reg(1);
  std::string key = Pair(reg, "dev-1");
  EXPECT_EQ(key.size(), 12u);
  EXPECT_EQ(key.back(), '=');
  EXPECT_TRUE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(key, kTablet)));
}

TEST_F(RegDeviceTest, DeviceNameAndQuotedIdentifiers) {
  auto reg = Reg();
  EXPECT_EQ(reg.DeviceName("O'Brien"), "O'Brien");
  std::string code = reg.RequestRegistration("O'Brien");
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(reg.DeviceName("O'Brien"), "O'Brien");
  DeviceIdentity quoted{"FP", "U", "Tablet 'A'"};
  ASSERT_TRUE(reg.VerifyRegistration("O'Brien", MakeRegistrationToken(code, quoted)));
  EXPECT_EQ(reg.DeviceName("O'Brien"), "Tablet 'A'");
}

TEST_F(RegDeviceTest, DeviceNamesInUtf8OrInTheAnsiCodePage) {
  auto reg = Reg();
  struct Case {
    const char* name;
    std::string sent, stored;
  } cases[] = {
      {"UTF-8",
       "Tableta Pe\xc3\xb1"
       "a",
       "Tableta Pe\xc3\xb1"
       "a"},
      {"Windows-1252",
       "Tableta Pe\xf1"
       "a",
       "Tableta Pe\xc3\xb1"
       "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string code = reg.RequestRegistration("dev-1");
    ASSERT_TRUE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(code, {"FP", "U", c.sent})));
    EXPECT_EQ(reg.DeviceName("dev-1"), c.stored);
  }
}

TEST_F(RegDeviceTest, MarkActivitySetsItsColumnAndTheChangeTime) {
  auto reg = Reg();
  reg.RequestRegistration("dev-1");
  Advance(10);
  reg.MarkActivity("dev-1", ActivityMark::kImport);
  Row row = RowOf("dev-1");
  EXPECT_EQ(row.date_import, NowText());
  EXPECT_EQ(row.date_export, "");
  EXPECT_EQ(row.date_sys, NowText());
  Advance(10);
  reg.MarkActivity("dev-1", ActivityMark::kExport);
  row = RowOf("dev-1");
  EXPECT_EQ(row.date_import, NowText(-10));
  EXPECT_EQ(row.date_export, NowText());
  EXPECT_EQ(row.date_sys, NowText());
}

TEST_F(RegDeviceTest, DatabaseFailuresGiveTheQuietResults) {
  auto conn = Connect();
  conn->Ejecutar("drop table ZRPm_Device");
  auto reg = Reg();
  EXPECT_EQ(reg.RequestRegistration("dev-1"), "");
  EXPECT_FALSE(reg.VerifyRegistration("dev-1", MakeRegistrationToken("12345678", kTablet)));
  EXPECT_EQ(reg.RegistrationAnswer("dev-1"), "");
  EXPECT_EQ(reg.DeviceName("dev-1"), "dev-1");
  EXPECT_ANY_THROW(reg.MarkActivity("dev-1", ActivityMark::kExport));
}

// The handler's steps: what is sent and logged for each outcome.
TEST_F(RegDeviceTest, CheckRegistrationAnswersAndLogs) {
  auto reg = Reg();
  std::vector<std::string> sent;
  std::vector<std::pair<std::string, bool>> logged;
  SendFrameFn send = [&](const std::string& text) { sent.push_back(text); };
  LogCallback log = [&](const std::string& text, bool force) { logged.emplace_back(text, force); };
  auto frame = [](std::optional<std::string> token) {
    return ReadPlainFrameFn([token] { return token; });
  };

  RequestRegistrationStep(reg, "dev-1", log);
  std::string code = RowOf("dev-1").secretkey;
  EXPECT_TRUE(sent.empty());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], std::pair("Pedido Registro - Ingresar en Dispositivo: " + code, true));

  // A failed check answers the fixed text and names the device by its identifier.
  logged.clear();
  EXPECT_EQ(CheckRegistration(reg, "dev-1", frame("junk"), send, log), CheckResult::kError);
  EXPECT_EQ(sent, std::vector<std::string>{"REG_APP_CONTROL_ERROR"});
  EXPECT_EQ(logged,
            (std::vector<std::pair<std::string, bool>>{{"Registro [dev-1] con ERROR", true}}));

  // No token at all: nothing is sent and the request must fail.
  sent.clear();
  logged.clear();
  EXPECT_EQ(CheckRegistration(reg, "dev-1", frame(std::nullopt), send, log), CheckResult::kAborted);
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(logged.empty());

  // Success: the answer, then the server data when there is a provider.
  EXPECT_EQ(DatosServidorStep(reg, "dev-1", frame(MakeRegistrationToken(code, kTablet)), send, log,
                              [] { return std::string("{\"datos\":1}"); }),
            CheckResult::kCorrect);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(ReadRegistrationAnswer(code, sent[0])->device_name, "Tablet Ventas 3");
  EXPECT_EQ(sent[1], "{\"datos\":1}");
  EXPECT_EQ(logged, (std::vector<std::pair<std::string, bool>>{
                        {"Verificación Registro [Tablet Ventas 3] CORRECTO", true}}));

  // Without a provider nothing follows the answer; a failed check never reaches the provider.
  std::string key = RowOf("dev-1").secretkey;
  sent.clear();
  EXPECT_EQ(DatosServidorStep(reg, "dev-1", frame(MakeRegistrationToken(key, kTablet)), send, log,
                              nullptr),
            CheckResult::kCorrect);
  EXPECT_EQ(sent.size(), 1u);
  sent.clear();
  EXPECT_EQ(DatosServidorStep(reg, "dev-1", frame(MakeRegistrationToken(key, kTablet)), send, log,
                              [] { return std::string("datos"); }),
            CheckResult::kError);
  EXPECT_EQ(sent, std::vector<std::string>{"REG_APP_CONTROL_ERROR"});
}

TEST_F(RegDeviceTest, EnvelopeRules) {
  auto reg = Reg();
  reg.RequestRegistration("dev-1");
  Row before = RowOf("dev-1");
  Envelope without_id;
  without_id.datos = "dev-1";
  EXPECT_EQ(RegistrationDeviceId(without_id), "dev-1");
  Advance(5);
  MarkActivityOf(reg, without_id, ActivityMark::kExport);
  EXPECT_EQ(RowOf("dev-1"), before) << "no device_id member: no mark";

  Envelope with_id;
  with_id.datos = "other";
  with_id.device_id = "dev-1";
  with_id.has_device_id = true;
  EXPECT_EQ(RegistrationDeviceId(with_id), "dev-1");
  MarkActivityOf(reg, with_id, ActivityMark::kExport);
  EXPECT_EQ(RowOf("dev-1").date_export, NowText());
}

}  // namespace
}  // namespace mg

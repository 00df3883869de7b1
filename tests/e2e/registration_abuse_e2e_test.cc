// Attacks on device registration against the real server on loopback: guessing pairing codes,
// replaying a token seen on the wire, presenting one device's token for another, and quotes in
// the device identifier meant to reach another device's row. The server's clock is frozen in a
// file the test moves, so code lifetimes are exact and nothing sleeps.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "common/db/connection.h"
#include "common/file_clock.h"
#include "server/registration/registration_token.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tests/e2e/test_home.h"

namespace mg::e2e {
namespace {

using devicesim::DeviceClient;

const DeviceIdentity kTablet{"FP-abuse", "6b1d2c3e-0000-4a5b-9c8d-7e6f5a4b3c2d", "Tablet Norte"};
const DeviceIdentity kIntruder{"FP-intruso", "00000000-1111-2222-3333-444444444444", "Intruso"};

class RegistrationAbuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.CreateStandard(3);
    home_.Execute("empresa", {"create table ZRPm_Device (id varchar(255) not null primary key, "
                              "device_name varchar(255), secretkey varchar(255), oldkey "
                              "varchar(255), date datetime, state int, date_sys datetime, "
                              "date_import datetime, date_export datetime)"});
    clock_file_ = home_.dir() + "/clock.txt";
    SetClock(*DateTime::Parse("20250301 09:00:00"));
    setenv(kTestClockVariable, clock_file_.c_str(), 1);
    server_ = std::make_unique<ServerProcess>(
        MobilegatePath(),
        std::vector<std::string>{"--headless", "--home", home_.dir(), "--port", "0"});
    unsetenv(kTestClockVariable);
    port_ = server_->WaitForTcpPort().value_or(0);
    ASSERT_NE(port_, 0) << "el servidor no inició";
    client_ = ConnectDevice(port_);
    ASSERT_TRUE(client_);
  }

  void SetClock(DateTime when) {
    now_ = when;
    std::ofstream(clock_file_, std::ios::trunc) << when.Format("yyyymmdd HH:nn:ss") << "\n";
  }
  void Advance(int64_t seconds) { SetClock(DateTime::FromMs(now_.ms() + seconds * 1000)); }

  devicesim::Request Envelope(const std::string& comando, const std::string& device_id) {
    devicesim::Request request = NewRequest(comando);
    request.device_id = device_id;
    return request;
  }

  // REG_APP_P1 for `device_id`; returns the code the server shows its operator.
  std::string RequestCode(const std::string& device_id) {
    EXPECT_TRUE(client_->Send(Envelope("REG_APP_P1", device_id)));
    return NextCode();
  }

  // The pairing code of the next "Pedido Registro" line of the server's log.
  std::string NextCode() {
    const std::string mark = "Pedido Registro - Ingresar en Dispositivo: ";
    int count = 0;
    const int already = codes_shown_++;
    auto line = server_->WaitForLine([&](const std::string& l) {
      return l.find(mark) != std::string::npos && count++ == already;
    });
    EXPECT_TRUE(line.has_value());
    return line ? line->substr(line->size() - 8) : std::string();
  }

  // Sends `comando` for `device_id` followed by `token`; returns the answer frame's text.
  std::string SendToken(const std::string& device_id, const std::string& token,
                        const std::string& comando = "REG_APP_P2") {
    EXPECT_TRUE(client_->Send(Envelope(comando, device_id)));
    EXPECT_TRUE(client_->SendPlainFrame(token));
    return ReadCheckedFrame(*client_).value_or("(sin respuesta)");
  }

  // Checks with a token keyed by `password`; returns the new key, or empty text when refused.
  std::string Check(const std::string& device_id, const std::string& password,
                    const DeviceIdentity& identity = kTablet) {
    std::string answer = SendToken(device_id, MakeRegistrationToken(password, identity));
    if (answer == "REG_APP_CONTROL_ERROR")
      return {};
    auto fields = ReadRegistrationAnswer(password, answer);
    EXPECT_TRUE(fields.has_value()) << answer;
    return fields ? fields->secretkey : std::string();
  }

  std::string Pair(const std::string& device_id) {
    std::string key = Check(device_id, RequestCode(device_id));
    EXPECT_FALSE(key.empty()) << "emparejamiento de " << device_id;
    return key;
  }

  // The device's row as texts; empty when there is not exactly one.
  std::map<std::string, std::string> Row(const std::string& device_id) {
    db::ConnectionParams params;
    params.server = "sqlite:" + home_.dir() + "/data";
    params.database = "empresa";
    auto conn = db::CreateConnection(params);
    conn->Open();
    std::string quoted = "'";
    for (char c : device_id)
      quoted += c == '\'' ? std::string("''") : std::string(1, c);
    auto rows = conn->Query("select * from ZRPm_Device where id = " + quoted + "'");
    std::map<std::string, std::string> row;
    for (size_t i = 0; rows->RecordCount() == 1 && i < rows->FieldCount(); ++i) {
      row[rows->fields()[i].name] = rows->Value(i).ToText();
    }
    return row;
  }

  TestHome home_;
  std::string clock_file_;
  DateTime now_;
  std::unique_ptr<ServerProcess> server_;
  uint16_t port_ = 0;
  std::unique_ptr<DeviceClient> client_;
  int codes_shown_ = 0;
};

// A code seen on the wire (or a key) works once: the same token bytes sent again are refused,
// whether replayed on the pairing or on a later synchronisation start.
TEST_F(RegistrationAbuseTest, ReplayedTokenIsRefused) {
  const std::string code = RequestCode("tab-1");
  const std::string pairing_token = MakeRegistrationToken(code, kTablet);
  const std::string first = SendToken("tab-1", pairing_token);
  auto fields = ReadRegistrationAnswer(code, first);
  ASSERT_TRUE(fields.has_value()) << first;

  const std::string sync_token = MakeRegistrationToken(fields->secretkey, kTablet);
  ASSERT_NE(SendToken("tab-1", sync_token), "REG_APP_CONTROL_ERROR");
  const auto row = Row("tab-1");
  Advance(30);
  EXPECT_EQ(SendToken("tab-1", pairing_token), "REG_APP_CONTROL_ERROR");
  EXPECT_EQ(SendToken("tab-1", sync_token, "DATOS_SERVIDOR_JSON"), "REG_APP_CONTROL_ERROR");
  EXPECT_TRUE(client_->NothingArrives(200)) << "no server data after a refused check";
  EXPECT_EQ(Row("tab-1"), row);
}

// Keys belong to one device: a token keyed by another device's key, or sent under another
// device's identifier, is refused and changes neither row.
TEST_F(RegistrationAbuseTest, TokenOfAnotherDeviceIsRefused) {
  const std::string key_a = Pair("tab-a");
  const std::string key_b = Pair("tab-b");
  const auto row_a = Row("tab-a");
  const auto row_b = Row("tab-b");

  EXPECT_EQ(Check("tab-a", key_b), "");
  EXPECT_EQ(Check("tab-b", key_a, kIntruder), "");
  EXPECT_EQ(Check("tab-c", key_a), "") << "a device with no row";
  EXPECT_EQ(Row("tab-a"), row_a);
  EXPECT_EQ(Row("tab-b"), row_b);
  EXPECT_FALSE(Check("tab-a", key_a).empty());
}

// Quotes, backslashes and SQL in the device identifier (the `device_id` member, or `datos` of
// older devices) and in the device name of the token are stored and matched as plain text: they
// never reach another row, and the device they name pairs like any other.
TEST_F(RegistrationAbuseTest, QuotesInIdentifiersAndNamesAreMatchedLiterally) {
  const std::string victim_key = Pair("victima");
  const auto victim = Row("victima");
  const std::string hostile_ids[] = {
      "x' or id = 'victima",
      "x'); delete from ZRPm_Device; --",
      R"(barra\' or '1'='1)",
      "comillas \"dobles\" y 'simples'",
  };
  for (const std::string& id : hostile_ids) {
    SCOPED_TRACE(id);
    // The victim's key presented under an identifier built to select the victim's row.
    EXPECT_EQ(Check(id, victim_key), "");
    const std::string key = Pair(id);
    EXPECT_EQ(Row(id)["secretkey"], key);
    EXPECT_EQ(Row(id)["id"], id);
  }
  // An older device naming itself in `datos`, and a device name full of quotes.
  devicesim::Request old_style = Envelope("REG_APP_P1", "");
  old_style.omit_device_id = true;
  old_style.datos = "viejo' or '1'='1";
  ASSERT_TRUE(client_->Send(old_style));
  EXPECT_EQ(NextCode().size(), 8u);
  EXPECT_EQ(Row("viejo' or '1'='1")["state"], "0");
  const DeviceIdentity quoted{"FP'", "u\\'", "Tablet 'O''Brien' \\ \"x\"; drop table filas"};
  EXPECT_FALSE(Check("nombre-raro", RequestCode("nombre-raro"), quoted).empty());
  EXPECT_EQ(Row("nombre-raro")["device_name"], quoted.device_name);
  // Activity marks find their row by the same quoted identifier.
  devicesim::Request download = Envelope("SQL_JSON_TEMP", "x' or id = 'victima");
  download.datos = "select id from filas";
  ASSERT_TRUE(client_->Send(download));
  EXPECT_EQ(ReadCheckedFrame(*client_), "SQL_JSON_TEMP_OK");
  EXPECT_TRUE(ReadCheckedFrame(*client_).has_value()) << "header";
  EXPECT_TRUE(ReadCheckedFrame(*client_).has_value()) << "rows";
  EXPECT_EQ(Row("victima"), victim);
}

// Guessing: each wrong code costs the guesser one of a few tries. Once a device has had five
// failed checks within the life of its code, that code is void, so even the right code then
// fails; a new pairing request issues a new code that works.
TEST_F(RegistrationAbuseTest, GuessingPairingCodesVoidsThePendingCode) {
  const std::string code = RequestCode("tab-g");
  for (int guess = 0; guess < 5; ++guess) {
    std::string wrong = std::to_string(10000000 + (std::stoi(code) + 1 + guess) % 89999999);
    EXPECT_EQ(Check("tab-g", wrong), "") << wrong;
  }
  EXPECT_EQ(Check("tab-g", code), "") << "the right code after five wrong guesses";
  EXPECT_EQ(Row("tab-g")["state"], "0");

  Advance(60);
  EXPECT_FALSE(Check("tab-g", RequestCode("tab-g")).empty()) << "a new code after a new request";
  EXPECT_EQ(Row("tab-g")["state"], "1");
}

// Guessing across devices from one address: after twenty failed checks within two minutes the
// address gets no check at all (even a right code fails) until those two minutes have passed.
TEST_F(RegistrationAbuseTest, GuessingFromOneAddressIsBounded) {
  for (int device = 0; device < 20; ++device) {
    const std::string id = "lote-" + std::to_string(device);
    const std::string code = RequestCode(id);
    EXPECT_EQ(Check(id, code == "12345678" ? "87654321" : "12345678"), "") << id;
  }
  const std::string code = RequestCode("honesta");
  EXPECT_EQ(Check("honesta", code), "") << "checks from this address are suspended";
  Advance(121);
  EXPECT_FALSE(Check("honesta", RequestCode("honesta")).empty()) << "the suspension ends";
}

}  // namespace
}  // namespace mg::e2e

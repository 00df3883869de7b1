// Pairing, registration checks and activity marks against the real server on loopback, with the
// server's clock frozen in a file the test moves (MOBILEGATE_TEST_CLOCK), so expiry is exact and
// nothing sleeps.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/db/connection.h"
#include "common/file_clock.h"
#include "server/crypto/aes_cbc_with_integrity.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tests/e2e/test_home.h"
#include "tools/devicesim/device_registration.h"

namespace mg::e2e {
namespace {

using devicesim::CheckOutcome;
using devicesim::DeviceClient;

// The identity every Check presents; its device name "Tablet Ruta 7" is what the server echoes in
// the answer and names in its CORRECTO log line.
const DeviceIdentity kTablet{"FP-e2e", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "Tablet Ruta 7"};
// Start of the frozen clock; the server's start-up line must report exactly this instant as
// 2024-01-31 17:05:00.
const DateTime kStart = *DateTime::Parse("20240131 17:05:00");

// Each test calls StartServer first; every other helper relies on the home, clock file, server
// process and port it sets up.
class RegistrationE2eTest : public ::testing::Test {
 protected:
  // Starts the server on a fresh home with `pda_lines` added to its [PDA] section.
  void StartServer(const std::vector<std::string>& pda_lines = {}) {
    // A fresh home per test, so device rows, log lines and clock state never carry over between
    // tests.
    home_.CreateStandard(3);
    // Opened in append mode so the [PDA] section lands after whatever the standard home already
    // wrote; the section header is written even when `pda_lines` is empty.
    std::ofstream config(home_.dir() + "/config.ini", std::ios::app);
    config << "\n[PDA]\n";
    for (const std::string& line : pda_lines) {
      config << line << "\n";
    }
    // Closed before the server starts, so the appended lines are on disk when it reads its
    // configuration.
    config.close();
    // The device table the server pairs into; its columns are the ones Row reads back (secretkey,
    // oldkey, state and the date marks).
    home_.Execute("empresa",
                  {"create table ZRPm_Device (id varchar(255) not null primary key, "
                   "device_name varchar(255), secretkey varchar(255), oldkey varchar(255), "
                   "date datetime, state int, date_sys datetime, date_import datetime, "
                   "date_export datetime)"});
    clock_file_ = home_.dir() + "/clock.txt";
    // The clock file must exist before the server starts, so its first reading of the time is
    // kStart.
    SetClock(kStart);
    // Set only around the spawn: the server process inherits the variable, and programs started
    // later by the test (the devicesim runs) are launched after it is unset.
    setenv(kTestClockVariable, clock_file_.c_str(), 1);
    server_ = std::make_unique<ServerProcess>(
        MobilegatePath(), std::vector<std::string>{"--headless", "--home", home_.dir(), "--port",
                                                   "0", "--udp-port", "0"});
    unsetenv(kTestClockVariable);
    port_ = server_->WaitForTcpPort().value_or(0);
    // On a failed start, the server's stderr then stdout go into the message; FAIL() only leaves
    // this function, which is why tests wrap StartServer in ASSERT_NO_FATAL_FAILURE.
    if (port_ == 0) {
      std::string why;
      for (const std::string& line : server_->StderrLines()) {
        why += line + "\n";
      }
      for (const std::string& line : server_->StdoutLines()) {
        why += line + "\n";
      }
      FAIL() << "el servidor no inició:\n" << why;
    }
  }

  // Rewrites the whole file each time; `now_` mirrors it so Advance and NowText compute from the
  // same instant the server reads.
  void SetClock(DateTime when) {
    now_ = when;
    std::ofstream(clock_file_, std::ios::trunc) << when.Format("yyyymmdd HH:nn:ss") << "\n";
  }
  // For example, Advance(120) from 17:05:00 moves the server's clock to 17:07:00 without sleeping.
  void Advance(int64_t seconds) { SetClock(DateTime::FromMs(now_.ms() + seconds * 1000)); }
  // Uses the same "yyyymmdd HH:nn:ss" format as Row gives datetime columns, so the two compare as
  // plain text; from kStart plus 120 seconds, NowText(15 * 86400) is "20240215 17:07:00".
  std::string NowText(int64_t plus_seconds = 0) const {
    return DateTime::FromMs(now_.ms() + plus_seconds * 1000).Format("yyyymmdd HH:nn:ss");
  }

  devicesim::Request Envelope(const std::string& comando, const std::string& device_id) {
    devicesim::Request request = NewRequest(comando);
    request.device_id = device_id;
    return request;
  }

  // Waits for the next log line holding `text` after the `already` lines seen before.
  std::optional<std::string> NextLogLine(const std::string& text) {
    // A reference into `seen_`, so the count of lines already consumed for this text persists
    // across calls.
    int& already = seen_[text];
    int count = 0;
    // The predicate skips the first `already` matching lines, so successive waits for the same
    // text return successive occurrences; a second RequestCode gets the second "Pedido Registro"
    // line, not the first again.
    auto line = server_->WaitForLine([&](const std::string& l) {
      return l.find(text) != std::string::npos && ++count > already;
    });
    // Only bumped on success, so a wait that times out does not make the next call skip a line.
    if (line) {
      ++already;
    }
    return line;
  }

  // REG_APP_P1 for `device_id`; returns the code the server logs. The device receives nothing.
  std::string RequestCode(DeviceClient& client, const std::string& device_id) {
    // The code is never sent to the device; it is read from the server log's last eight
    // characters, as an operator would read it off the screen.
    EXPECT_TRUE(devicesim::RequestPairing(client, Envelope("REG_APP_P1", device_id)));
    auto line = NextLogLine("Pedido Registro - Ingresar en Dispositivo: ");
    EXPECT_TRUE(line.has_value());
    EXPECT_TRUE(client.NothingArrives(200));
    return line ? line->substr(line->size() - 8) : std::string();
  }

  // Always presents kTablet; `comando` lets the same check run as a pairing (REG_APP_P2) or as a
  // synchronisation start.
  CheckOutcome Check(DeviceClient& client, const std::string& device_id,
                     const std::string& password, const std::string& comando = "REG_APP_P2") {
    return devicesim::CheckRegistrationWith(client, Envelope(comando, device_id), password,
                                            kTablet);
  }

  // Pairs `device_id` and returns the issued key.
  std::string Pair(DeviceClient& client, const std::string& device_id) {
    // Uses EXPECT rather than ASSERT, so a failed pairing still returns, with an empty key.
    CheckOutcome outcome = Check(client, device_id, RequestCode(client, device_id));
    EXPECT_EQ(outcome.kind, CheckOutcome::Kind::kCorrect) << outcome.frame;
    return outcome.answer ? outcome.answer->secretkey : std::string();
  }

  // The device's row as text columns; empty map when there is none.
  std::map<std::string, std::string> Row(const std::string& device_id) {
    db::ConnectionParams params;
    params.server = "sqlite:" + home_.dir() + "/data";
    params.database = "empresa";
    auto conn = db::CreateConnection(params);
    conn->Open();
    auto rows = conn->Query("select * from ZRPm_Device where id = '" + device_id + "'");
    std::map<std::string, std::string> row;
    // A missing device gives an empty map, so a lookup such as row["state"] then reads as "".
    if (rows->RecordCount() != 1) {
      return row;
    }
    for (size_t i = 0; i < rows->FieldCount(); ++i) {
      const Variant& v = rows->Value(i);
      // Datetime columns are formatted like NowText; all others use their text form, e.g. state
      // "0" or "1".
      row[rows->fields()[i].name] = v.kind() == Variant::Kind::kDateTime
                                        ? v.ToDateTime().Format("yyyymmdd HH:nn:ss")
                                        : v.ToText();
    }
    return row;
  }

  // Each call opens a separate device connection to the server started by StartServer.
  std::unique_ptr<DeviceClient> Connect() { return ConnectDevice(port_); }

  TestHome home_;
  std::string clock_file_;
  DateTime now_;
  std::unique_ptr<ServerProcess> server_;
  uint16_t port_ = 0;
  // Per log text, how many matching lines NextLogLine has already returned.
  std::map<std::string, int> seen_;
};

TEST_F(RegistrationE2eTest, PairingPassesWithinTwoMinutesAndFailsOneSecondLater) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  // A server on the test clock says so at start, with the time it reads.
  EXPECT_TRUE(
      NextLogLine("Reloj de prueba activo: " + clock_file_ + " (ahora 2024-01-31 17:05:00)"));
  auto client = Connect();
  ASSERT_TRUE(client);

  std::string code = RequestCode(*client, "tab-1");
  ASSERT_EQ(code.size(), 8u);
  EXPECT_EQ(Row("tab-1")["state"], "0");
  // Exactly 120 seconds after the code was issued, which must still be accepted.
  Advance(120);
  CheckOutcome outcome = Check(*client, "tab-1", code);
  ASSERT_EQ(outcome.kind, CheckOutcome::Kind::kCorrect) << outcome.frame;
  EXPECT_EQ(outcome.answer->device_name, "Tablet Ruta 7");
  // Expiry of the registration is now plus 15 days with no [PDA] settings; compare 30 days when
  // DiasVencimientoRegistro=30.
  EXPECT_EQ(outcome.answer->date, NowText(15 * 86400));
  auto row = Row("tab-1");
  EXPECT_EQ(row["secretkey"], outcome.answer->secretkey);
  // After pairing, oldkey holds the pairing code and secretkey the newly issued key.
  EXPECT_EQ(row["oldkey"], code);
  EXPECT_EQ(row["state"], "1");
  EXPECT_TRUE(NextLogLine("Verificación Registro [Tablet Ruta 7] CORRECTO"));

  std::string late = RequestCode(*client, "tab-2");
  // One second past the two minutes, so the code for tab-2 must be refused and the row stays at
  // state 0.
  Advance(121);
  outcome = Check(*client, "tab-2", late);
  EXPECT_EQ(outcome.kind, CheckOutcome::Kind::kRefused);
  EXPECT_EQ(outcome.frame, "REG_APP_CONTROL_ERROR");
  EXPECT_TRUE(NextLogLine("Registro [tab-2] con ERROR"));
  EXPECT_EQ(Row("tab-2")["state"], "0");
}

TEST_F(RegistrationE2eTest, ChecksRotateTheKeyAndTheOldKeyFails) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  auto client = Connect();
  ASSERT_TRUE(client);
  std::string key1 = Pair(*client, "tab-1");
  // An hour later the issued key is still valid, so it is not expired by time alone.
  Advance(3600);

  // A synchronisation start checks the key like REG_APP_P2 and then sends the server data.
  CheckOutcome second = Check(*client, "tab-1", key1, "DATOS_SERVIDOR_JSON");
  ASSERT_EQ(second.kind, CheckOutcome::Kind::kCorrect) << second.frame;
  std::string key2 = second.answer->secretkey;
  EXPECT_NE(key2, key1);
  EXPECT_TRUE(ReadCheckedFrame(*client).has_value()) << "server data frame";
  auto row = Row("tab-1");
  EXPECT_EQ(row["oldkey"], key1);
  EXPECT_EQ(row["secretkey"], key2);

  // A device still holding key1 is refused, and a refused synchronisation gets nothing more.
  CheckOutcome stale = Check(*client, "tab-1", key1, "DATOS_SERVIDOR_JSON");
  EXPECT_EQ(stale.frame, "REG_APP_CONTROL_ERROR");
  // After the refusal no server data frame may follow, and the row must be byte-for-byte
  // unchanged.
  EXPECT_TRUE(client->NothingArrives(300));
  EXPECT_EQ(Row("tab-1"), row);
  EXPECT_EQ(Check(*client, "tab-1", key2).kind, CheckOutcome::Kind::kCorrect);
}

TEST_F(RegistrationE2eTest, LowerCaseHmacFails) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  auto client = Connect();
  ASSERT_TRUE(client);
  std::string code = RequestCode(*client, "tab-1");
  // Builds the pairing token by hand, encrypted under a key derived from the code, with the HMAC
  // of "FP-e2e:u-1" in the text HmacSha256Hex returns; the server refuses it and the row stays
  // unpaired.
  TAesCbcWithIntegrity aes;
  aes.GenerateKeyFromPassword(code);
  std::string token =
      aes.Encrypt(R"({"FingerPrint":"FP-e2e","UUID":"u-1","HMAC256":")" +
                  HmacSha256Hex("FP-e2e:u-1", code) + R"(","device_name":"Tablet"})");
  ASSERT_TRUE(client->Send(Envelope("REG_APP_P2", "tab-1")));
  ASSERT_TRUE(client->SendPlainFrame(token));
  EXPECT_EQ(ReadCheckedFrame(*client), "REG_APP_CONTROL_ERROR");
  EXPECT_EQ(Row("tab-1")["state"], "0");
}

TEST_F(RegistrationE2eTest, PairingRequestResetsAPairedDevice) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  auto client = Connect();
  ASSERT_TRUE(client);
  // A fresh pairing request on a paired device puts the new code in secretkey, sets state back to
  // 0, resets device_name to the identifier, and voids the earlier key.
  std::string key = Pair(*client, "tab-1");
  std::string code = RequestCode(*client, "tab-1");
  auto row = Row("tab-1");
  EXPECT_EQ(row["state"], "0");
  EXPECT_EQ(row["secretkey"], code);
  EXPECT_EQ(row["device_name"], "tab-1");
  EXPECT_EQ(Check(*client, "tab-1", key).kind, CheckOutcome::Kind::kRefused);
}

TEST_F(RegistrationE2eTest, RandomByteKeysAreUpperCaseBase64) {
  ASSERT_NO_FATAL_FAILURE(StartServer({"RegistroDispositivo=1", "DiasVencimientoRegistro=30"}));
  auto client = Connect();
  ASSERT_TRUE(client);
  std::string key = Pair(*client, "tab-1");
  // Twelve characters ending in '=' is the Base64 length of 8 bytes: 8 bytes give 11 characters
  // plus one padding sign.
  ASSERT_EQ(key.size(), 12u);
  EXPECT_EQ(key.back(), '=');
  for (char c : key) {
    EXPECT_FALSE(c >= 'a' && c <= 'z') << key;
  }
  EXPECT_EQ(Row("tab-1")["date"], NowText(30 * 86400));
  EXPECT_EQ(Check(*client, "tab-1", key).kind, CheckOutcome::Kind::kCorrect);
}

// Uploads leave the export mark, downloads the import mark, on the row of `device_id`; the mark
// is written before anything else of the command, so the test waits for the row to change.
TEST_F(RegistrationE2eTest, CommandsLeaveTheirActivityMark) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  {
    auto client = Connect();
    ASSERT_TRUE(client);
    Pair(*client, "tab-1");
  }
  struct Case {
    const char* comando;
    const char* datos;
    const char* mark;
  } cases[] = {
      {"GRABAR_PEDIDO", "", "date_export"},
      {"GRABAR_RECIBO", "", "date_export"},
      {"GRABAR_CRM", "", "date_export"},
      {"SQL_JSON", "select id from filas", "date_import"},
      {"SYNC_ENDPOINT", "/clientes", "date_import"},
      {"SQL_JSON_TEMP", "select id from filas", "date_import"},
      {"SQL_XML_TEMP", "select id from filas", "date_import"},
  };
  // Each case uses a new connection and reads no answer; the row is polled instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comando);
    // Moving the clock per case gives the new mark a time different from the previous case's, so
    // the wait below can see it change.
    Advance(60);
    std::string other = std::string(c.mark) == "date_export" ? "date_import" : "date_export";
    std::string other_before = Row("tab-1")[other];
    auto client = Connect();
    ASSERT_TRUE(client);
    devicesim::Request request = Envelope(c.comando, "tab-1");
    request.datos = c.datos;
    ASSERT_TRUE(client->Send(request));
    // Polls every 20 ms for at most 10 seconds, since the mark is written by the server while the
    // test is not reading its answer.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Row("tab-1")[c.mark] != NowText() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto row = Row("tab-1");
    EXPECT_EQ(row[c.mark], NowText());
    EXPECT_EQ(row["date_sys"], NowText());
    // Each command touches only its own mark and date_sys; the other mark keeps its earlier value.
    EXPECT_EQ(row[other], other_before);
  }
}

TEST_F(RegistrationE2eTest, RequestWithoutDeviceIdLeavesNoMark) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  auto client = Connect();
  ASSERT_TRUE(client);
  Pair(*client, "tab-1");
  auto before = Row("tab-1");
  Advance(60);
  // Older devices name themselves in `datos`; marks only follow the `device_id` member.
  for (const char* comando : {"GRABAR_CRM", "SQL_JSON_TEMP"}) {
    // Both requests go on one connection; only SQL_JSON_TEMP's answer frames are read here.
    devicesim::Request request = Envelope(comando, "tab-1");
    request.omit_device_id = true;
    request.datos = std::string(comando) == "GRABAR_CRM" ? "tab-1" : "select id from filas";
    ASSERT_TRUE(client->Send(request));
  }
  EXPECT_EQ(ReadCheckedFrame(*client), "SQL_JSON_TEMP_OK");
  EXPECT_TRUE(ReadCheckedFrame(*client).has_value()) << "header";
  EXPECT_TRUE(ReadCheckedFrame(*client).has_value()) << "rows";
  // Requests on one connection run in order: once LOGIN is answered both commands are done.
  ASSERT_TRUE(client->Send(NewRequest("LOGIN")));
  EXPECT_EQ(client->ReadLine(), "LOGIN_OK");
  EXPECT_EQ(Row("tab-1"), before);
}

// The command line: pair with the code the server logged, then two checks, each storing the key
// the server issued in the state file.
TEST_F(RegistrationE2eTest, DevicesimPairAndCheckKeepTheStateFile) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  std::string state = home_.dir() + "/device.json";
  std::vector<std::string> common = {
      "--port", std::to_string(port_), "--device-id", "cli-1", "--state", state};
  // Subcommand arguments come first and the shared port, device and state-file options after them;
  // a non-zero exit fails the test with the program's output.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.end(), common.begin(), common.end());
    std::string output;
    std::optional<int> code = RunProgram(DevicesimPath(), args, &output);
    EXPECT_EQ(code, 0) << output;
    return output;
  };
  auto client = Connect();
  ASSERT_TRUE(client);
  // The code comes from the server log through a separate connection, then is passed to the
  // devicesim pair command.
  std::string code = RequestCode(*client, "cli-1");
  EXPECT_NE(run({"pair", "--code", code, "--device-name", "Tablet CLI"}).find("Registro correcto"),
            std::string::npos);
  auto stored = devicesim::LoadDeviceState(state);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->secretkey, Row("cli-1")["secretkey"]);
  EXPECT_EQ(Row("cli-1")["device_name"], "Tablet CLI");
  // Two checks in a row: each must issue a new key, store it in the state file, and leave the
  // previous one in oldkey.
  for (int i = 0; i < 2; ++i) {
    std::string previous = stored->secretkey;
    run({"check"});
    stored = devicesim::LoadDeviceState(state);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->secretkey, previous);
    EXPECT_EQ(Row("cli-1")["oldkey"], previous);
    EXPECT_EQ(stored->secretkey, Row("cli-1")["secretkey"]);
  }
}

}  // namespace
}  // namespace mg::e2e

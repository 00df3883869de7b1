/*
 * Tests the handler-side registration steps against a fresh table. Each test supplies capturing
 * send and log callbacks and canned token frames, then checks what is sent, what is logged, and
 * what the returned CheckResult is. GuardedCheckTest runs the same checks under a
 * RegistrationGuard. It covers the per-device limit of five failures, the count starting over
 * after success, and the suspension of an address for two minutes after twenty failures.
 */
#include "server/registration/check_registration.h"

#include <gtest/gtest.h>

#include <vector>

#include "server/registration/reg_device_fixture.h"
#include "server/registration/registration_token.h"
#include "server/wire/envelope.h"

namespace mg {
namespace {

using CheckRegistrationTest = RegDeviceTest;

TEST_F(CheckRegistrationTest, CheckRegistrationAnswersAndLogs) {
  auto reg = Reg();
  std::vector<std::string> sent;
  std::vector<std::pair<std::string, bool>> logged;
  SendFrameFn send = [&](const std::string& text) { sent.push_back(text); };
  LogCallback log = [&](const std::string& text, bool force) { logged.emplace_back(text, force); };
  // Builds a reader that always returns the same frame; nullopt stands for a connection that
  // failed mid-frame.
  auto frame = [](std::optional<std::string> token) {
    return ReadPlainFrameFn([token] { return token; });
  };

  RequestRegistrationStep(reg, "dev-1", log);
  // RequestRegistrationStep does not return the code, so it is read from the pending row's
  // secretkey.
  std::string code = RowOf("dev-1").secretkey;
  EXPECT_TRUE(sent.empty());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], std::pair("Pedido Registro - Ingresar en Dispositivo: " + code, true));

  // A failed check answers the fixed text and names the device by its identifier.
  logged.clear();
  // "junk" cannot be decrypted. The row still holds the identifier as its name, so the log names
  // dev-1.
  EXPECT_EQ(CheckRegistration(reg, "dev-1", frame("junk"), send, log), CheckResult::kError);
  EXPECT_EQ(sent, std::vector<std::string>{"REG_APP_CONTROL_ERROR"});
  EXPECT_EQ(logged,
            (std::vector<std::pair<std::string, bool>>{{"Registro [dev-1] con ERROR", true}}));

  // No token at all: nothing is sent and the request must fail.
  sent.clear();
  logged.clear();
  // The aborted check logs nothing either, because it returns before any verification.
  EXPECT_EQ(CheckRegistration(reg, "dev-1", frame(std::nullopt), send, log), CheckResult::kAborted);
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(logged.empty());

  // Success: the answer, then the server data when there is a provider.
  EXPECT_EQ(DatosServidorStep(reg, "dev-1", frame(MakeRegistrationToken(code, kTablet)), send, log,
                              [] { return std::string("{\"datos\":1}"); }),
            CheckResult::kCorrect);
  // One frame for the answer and one for the provider's text, in that order.
  ASSERT_EQ(sent.size(), 2u);
  // The answer opens with the code the device just used, which the successful check stored as
  // oldkey.
  EXPECT_EQ(ReadRegistrationAnswer(code, sent[0])->device_name, "Tablet Ventas 3");
  EXPECT_EQ(sent[1], "{\"datos\":1}");
  EXPECT_EQ(logged, (std::vector<std::pair<std::string, bool>>{
                        {"Verificación Registro [Tablet Ventas 3] CORRECTO", true}}));

  // Without a provider nothing follows the answer; a failed check never reaches the provider.
  std::string key = RowOf("dev-1").secretkey;
  // The success above rotated the key, so key holds the current one for the next check.
  sent.clear();
  // A null provider means nothing follows the answer, hence one frame.
  EXPECT_EQ(DatosServidorStep(reg, "dev-1", frame(MakeRegistrationToken(key, kTablet)), send, log,
                              nullptr),
            CheckResult::kCorrect);
  EXPECT_EQ(sent.size(), 1u);
  sent.clear();
  // The previous call rotated the key again, so key is now the old one. The check fails, and the
  // provider's text is never sent.
  EXPECT_EQ(DatosServidorStep(reg, "dev-1", frame(MakeRegistrationToken(key, kTablet)), send, log,
                              [] { return std::string("datos"); }),
            CheckResult::kError);
  EXPECT_EQ(sent, std::vector<std::string>{"REG_APP_CONTROL_ERROR"});
}

TEST_F(CheckRegistrationTest, EnvelopeRules) {
  auto reg = Reg();
  reg.RequestRegistration("dev-1");
  Row before = RowOf("dev-1");
  Envelope without_id;
  without_id.datos = "dev-1";
  EXPECT_EQ(RegistrationDeviceId(without_id), "dev-1");
  Advance(5);
  // The envelope has no device_id member, so nothing is marked, and the row, including date_sys,
  // stays as it was after five seconds.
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

// Guessing limits: a check refused by a limit answers like a wrong token and changes nothing.
class GuardedCheckTest : public RegDeviceTest {
 protected:
  CheckResult Check(TRegDevice& reg, const std::string& id, const std::string& password,
                    const std::string& address = "10.0.0.9") {
    std::string token = MakeRegistrationToken(password, kTablet);
    return CheckRegistration(
        reg, id, [token] { return std::optional<std::string>(token); },
        [this](const std::string& text) { sent.push_back(text); }, Log(),
        CheckLimits{&guard, address});
  }
  LogCallback Log() {
    return [this](const std::string& text, bool) { logged.push_back(text); };
  }
  // Gives a numeric code that differs from code for small n. For example, code "12345678" with n =
  // 2 gives 10000000 + (2345678 + 3) % 89999999 = "12345681".
  std::string Wrong(const std::string& code, int n) {
    return std::to_string(10000000 + (std::stoi(code) - 10000000 + 1 + n) % 89999999);
  }

  RegistrationGuard guard;
  std::vector<std::string> sent, logged;
};

TEST_F(GuardedCheckTest, FiveFailuresVoidTheDevicesSecretUntilANewCode) {
  auto reg = Reg();
  // The guard is passed here so that its NewSecret bookkeeping starts for dev-1.
  RequestRegistrationStep(reg, "dev-1", Log(), &guard);
  std::string code = RowOf("dev-1").secretkey;
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(Check(reg, "dev-1", Wrong(code, n)), CheckResult::kError);
  }
  // The fifth failure reaches the per-device limit and is logged as voiding the device.
  EXPECT_EQ(logged.back(), "Registro [dev-1] anulado: demasiados intentos fallidos");
  Row pending = RowOf("dev-1");
  // Once voided, even the correct code is refused without verification, so the pending row stays
  // exactly as it was.
  EXPECT_EQ(Check(reg, "dev-1", code), CheckResult::kError) << "the right code, too late";
  EXPECT_EQ(sent.back(), "REG_APP_CONTROL_ERROR");
  EXPECT_EQ(RowOf("dev-1"), pending);

  // A new code through the guarded step lifts the void, and the fresh code then passes.
  RequestRegistrationStep(reg, "dev-1", Log(), &guard);
  EXPECT_EQ(Check(reg, "dev-1", RowOf("dev-1").secretkey), CheckResult::kCorrect);
}

TEST_F(GuardedCheckTest, ASuccessfulCheckStartsTheCountOver) {
  auto reg = Reg();
  RequestRegistrationStep(reg, "dev-1", Log(), &guard);
  std::string key = RowOf("dev-1").secretkey;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Four failures stay below the per-device limit, and using a different address each round
    // keeps every address far below its own limit.
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(Check(reg, "dev-1", Wrong(key, n), "10.0.0." + std::to_string(round)),
                CheckResult::kError);
    }
    ASSERT_EQ(Check(reg, "dev-1", key, "10.0.0." + std::to_string(round)), CheckResult::kCorrect);
    // Success rotated the key and started the count over. Without that reset, round 1 would reach
    // eight failures and be voided.
    key = RowOf("dev-1").secretkey;
  }
}

TEST_F(GuardedCheckTest, TwentyFailuresSuspendAnAddressForTwoMinutes) {
  auto reg = Reg();
  // Twenty devices with one failure each stay below the per-device limit, but all twenty come from
  // 10.0.0.9.
  for (int n = 0; n < 20; ++n) {
    std::string id = "lote-" + std::to_string(n);
    reg.RequestRegistration(id);
    EXPECT_EQ(Check(reg, id, Wrong(RowOf(id).secretkey, 0)), CheckResult::kError);
  }
  EXPECT_EQ(logged.back(), "Registro desde 10.0.0.9 suspendido: demasiados intentos fallidos");
  reg.RequestRegistration("honesta");
  std::string code = RowOf("honesta").secretkey;
  // The correct code is refused because the address is suspended, not because of the device.
  EXPECT_EQ(Check(reg, "honesta", code), CheckResult::kError);
  EXPECT_EQ(Check(reg, "honesta", code, "10.0.0.10"), CheckResult::kCorrect)
      << "other addresses are not suspended";

  reg.RequestRegistration("honesta");
  code = RowOf("honesta").secretkey;
  // At 119 seconds the suspension still holds. At 120 it has ended, and the code, issued at the
  // same moment and valid through its 120th second, still passes.
  Advance(119);
  EXPECT_EQ(Check(reg, "honesta", code), CheckResult::kError);
  Advance(1);
  EXPECT_EQ(Check(reg, "honesta", code), CheckResult::kCorrect);
}

}  // namespace
}  // namespace mg

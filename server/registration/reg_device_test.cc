/*
 * Exercises TRegDevice against a fresh table and a frozen clock. The tests cover the pairing
 * code's two-minute life and key rotation on every check. They also cover the answer's encryption
 * with the previous key, the rejection of bad tokens without row changes, key kinds, quoting,
 * device-name encodings, activity marks, and the quiet results when the table is missing.
 */
#include "server/registration/reg_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "server/crypto/aes_cbc_with_integrity.h"
#include "server/registration/reg_device_fixture.h"
#include "server/registration/registration_token.h"

namespace mg {
namespace {

TEST_F(RegDeviceTest, PairingWithinTwoMinutesIssuesAKeyAndAnswersWithIt) {
  auto reg = Reg();
  std::string code = reg.RequestRegistration("dev-1");
  ASSERT_EQ(code.size(), 8u);
  // The pending row stores the identifier as its name, the code as its key, no oldkey, an expiry
  // 120 seconds ahead, and state 0.
  EXPECT_EQ(RowOf("dev-1"), (Row{"dev-1", code, "", NowText(120), NowText(), "", "", 0}));

  Advance(120);  // the last second of the code's life
  // At exactly 120 seconds, now equals the stored expiry and is not later than it, so the code is
  // still accepted.
  ASSERT_TRUE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(code, kTablet)));
  Row paired = RowOf("dev-1");
  EXPECT_EQ(paired.device_name, "Tablet Ventas 3");
  EXPECT_EQ(paired.oldkey, code);
  EXPECT_EQ(paired.state, 1);
  // 15 * 86400 seconds is the default validity in days.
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
  // The answer does not open with the new key, only with the one the device used.
  EXPECT_EQ(ReadRegistrationAnswer(paired.secretkey, reg.RegistrationAnswer("dev-1")),
            std::nullopt);
  EXPECT_EQ(reg.RegistrationAnswer("nobody"), "");
}

TEST_F(RegDeviceTest, CodeExpiresOneSecondAfterTwoMinutes) {
  auto reg = Reg();
  std::string code = reg.RequestRegistration("dev-1");
  Row pending = RowOf("dev-1");
  // At 121 seconds, now is one second past the expiry, so the check fails before any write.
  Advance(121);
  EXPECT_FALSE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(code, kTablet)));
  EXPECT_EQ(RowOf("dev-1"), pending);
}

TEST_F(RegDeviceTest, ChecksRotateTheKeyAndRefuseTheOldOne) {
  auto reg = Reg(0, 30);
  std::string key1 = Pair(reg, "dev-1");
  Advance(3600);
  // key1 is the key issued at pairing, still valid an hour later under the 30-day validity.
  ASSERT_TRUE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(key1, kTablet)));
  Row second = RowOf("dev-1");
  EXPECT_EQ(second.oldkey, key1);
  EXPECT_NE(second.secretkey, key1);
  EXPECT_EQ(second.date, NowText(30 * 86400));

  // A device that lost the answer still holds key1, which the server has replaced.
  EXPECT_FALSE(reg.VerifyRegistration("dev-1", MakeRegistrationToken(key1, kTablet)));
  // The refused check leaves the second row untouched.
  EXPECT_EQ(RowOf("dev-1"), second);

  // The registration lapses after the validity days.
  Advance(30 * 86400 + 1);
  // The expiry is 30 days after the last check, so one second more puts now past it.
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
  // Changing one character of the encrypted text must make the integrity check reject the token.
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
    // Every case is compared against the same pending row, so no case may write anything.
    EXPECT_EQ(RowOf("dev-1"), pending);
  }
  // A token for an unknown device must not create a row for it.
  EXPECT_EQ(ReadRow("dev-2"), std::nullopt);
}

TEST_F(RegDeviceTest, RequestResetsAPairedDevice) {
  auto reg = Reg();
  std::string key = Pair(reg, "dev-1");
  std::string code = reg.RequestRegistration("dev-1");
  Row row = RowOf("dev-1");
  // The request replaces the paired row with a fresh pending one, dropping its name, old key and
  // expiry.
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
        // Base64 text may contain digits and symbols, so the check is only that no lower-case
        // letter is left.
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
  // With no row yet, the identifier itself is returned.
  EXPECT_EQ(reg.DeviceName("O'Brien"), "O'Brien");
  std::string code = reg.RequestRegistration("O'Brien");
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(reg.DeviceName("O'Brien"), "O'Brien");
  DeviceIdentity quoted{"FP", "U", "Tablet 'A'"};
  // QuotedStr doubles the quotes, so both the identifier and the name with apostrophes survive the
  // SQL text.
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
  // The Windows-1252 byte fails UTF-8 validation and is stored as the two-byte UTF-8 sequence the
  // expectation shows. The UTF-8 name is stored unchanged.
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
  // The import mark stays at its time from ten seconds earlier while export and date_sys move.
  EXPECT_EQ(row.date_import, NowText(-10));
  EXPECT_EQ(row.date_export, NowText());
  EXPECT_EQ(row.date_sys, NowText());
}

TEST_F(RegDeviceTest, DatabaseFailuresGiveTheQuietResults) {
  auto conn = Connect();
  // The table is dropped through a separate connection before the TRegDevice is built, so every
  // one of its statements fails.
  conn->Ejecutar("drop table ZRPm_Device");
  auto reg = Reg();
  EXPECT_EQ(reg.RequestRegistration("dev-1"), "");
  EXPECT_FALSE(reg.VerifyRegistration("dev-1", MakeRegistrationToken("12345678", kTablet)));
  EXPECT_EQ(reg.RegistrationAnswer("dev-1"), "");
  EXPECT_EQ(reg.DeviceName("dev-1"), "dev-1");
  // MarkActivity is the only method here that lets the database error through.
  EXPECT_ANY_THROW(reg.MarkActivity("dev-1", ActivityMark::kExport));
}

// The handler's steps: what is sent and logged for each outcome.

}  // namespace
}  // namespace mg

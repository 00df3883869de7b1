/*
 * Checks the registration cipher and its two primitives against fixed vectors. PBKDF2-HMAC-SHA1
 * and HMAC-SHA256 are checked against standard test vectors, and key derivation and decryption
 * against a text made outside this code. Encrypt and Decrypt are checked for round trips, piece
 * lengths, trimming, and refusal of altered or malformed texts. Each test gets its own
 * TAesCbcWithIntegrity through ForPassword. Decrypt failures are checked as empty text, since
 * Decrypt never raises.
 */
#include "server/crypto/aes_cbc_with_integrity.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

#include "common/base64.h"

namespace mg {
namespace {

// Writes each byte as two lower-case digits, high half first, so expected digests can be compared
// as text; byte 0x3d gives "3d".
std::string Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

TEST(Pbkdf2HmacSha1Test, Rfc6070Vectors) {
  // The std::string members let passwords and salts carry zero bytes that a char pointer would cut
  // short; the last case relies on it.
  struct Case {
    std::string password, salt;
    int iterations;
    size_t length;
    const char* expected;
  } cases[] = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16,
       "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // The length field decides how many derived bytes are compared: 20, 25 or 16, so 40, 50 or 32
    // hex digits.
    EXPECT_EQ(Hex(Pbkdf2HmacSha1(c.password, c.salt, c.iterations, c.length)), c.expected);
  }
}

TEST(HmacSha256HexTest, Rfc4231VectorsInLowerCase) {
  struct Case {
    std::string key, message;
    const char* expected;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      // Empty key and message are still hashed.
      {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Arguments go message first and key second, the reverse of the case fields.
    EXPECT_EQ(HmacSha256Hex(c.message, c.key), c.expected);
  }
}

// Vector computed outside this code base (Python hashlib/hmac and the openssl command line)
// for the password "12345678" and the registration salt.
constexpr char kPassword[] = "12345678";
constexpr char kPlain[] =
    R"({"device_name":"Tablet 3","secretkey":"87654321","date":"20240131 17:05:00"})";
// A fixed IV makes this text reproducible, while Encrypt always draws a random one.
constexpr char kVector[] =
    "AAECAwQFBgcICQoLDA0ODw==:tLpRmyVSsGGmlMDk5xAKSj8B/MOyrFNYcbPGirnFcFM=:"
    "brGMpfgmm7bqDD9GCdIkxBzweA/xqoIsCpEPRNLzr6Q5IiKR0PbltY1ra9Ulc8W17U08Vb4vqR2m6GfrB1JQpZgvgb1Mn"
    "zBv1kjCfKnG2gE=";

TAesCbcWithIntegrity ForPassword(std::string_view password) {
  TAesCbcWithIntegrity aes;
  // Uses the default registration salt, as every text in these tests does.
  aes.GenerateKeyFromPassword(password);
  return aes;
}

TEST(TAesCbcWithIntegrityTest, KeysFromPasswordAndRegistrationSalt) {
  auto aes = ForPassword(kPassword);
  // The confidentiality key is the first 16 derived bytes and the integrity key the next 32, hence
  // 32 and 64 hex digits.
  EXPECT_EQ(Hex(aes.keys().confidentiality_key), "3dcc2df3b68bc5ca717fbcbe2efa9ed2");
  EXPECT_EQ(Hex(aes.keys().integrity_key),
            "6cd842284393820867d36cbaceb6f383c5784564c19c79f491be97ee7d3df907");
  TAesCbcWithIntegrity bad;
  // '*' is outside the base64 alphabet, so the salt fails to decode and GenerateKeyFromPassword
  // raises before deriving anything.
  EXPECT_THROW(bad.GenerateKeyFromPassword(kPassword, "W*4q"), std::invalid_argument);
}

TEST(TAesCbcWithIntegrityTest, DecryptsAnIndependentlyMadeText) {
  auto aes = ForPassword(kPassword);
  EXPECT_EQ(aes.Decrypt(kVector), kPlain);
  EXPECT_EQ(Hex(aes.last_cipher_text().iv), "000102030405060708090a0b0c0d0e0f");
  EXPECT_EQ(aes.last_cipher_text().mac.size(), 32u);
  // The 76-byte plain text plus 4 bytes of padding makes five 16-byte blocks.
  EXPECT_EQ(aes.last_cipher_text().cipher_text.size(), 80u);
}

TEST(TAesCbcWithIntegrityTest, EncryptRoundTripAndShape) {
  auto aes = ForPassword(kPassword);
  struct Case {
    std::string plain;
    // Plain bytes rounded up to the next multiple of 16, with a whole block added when already
    // whole, then 4 characters per 3 bytes rounded up; 15 bytes give 16 cipher bytes and 24
    // characters, and 76 give 80 and 108.
    size_t cipher_base64_chars;
  } cases[] = {
      {std::string(15, 'x'), 24},
      {"0123456789abcdef", 44},  // a whole block still gets a block of padding
      {kPlain, 108},
      {std::string("{\"a\":\"\0\xf1\"}", 10), 24},  // zero and non-ASCII bytes pass through
      {"", 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    std::string text = aes.Encrypt(c.plain);
    size_t first = text.find(':');
    size_t second = text.find(':', first + 1);
    ASSERT_NE(second, std::string::npos);
    // A 16-byte IV always encodes to 24 characters and the 32-byte MAC to 44, so both colons sit
    // at fixed places.
    EXPECT_EQ(first, 24u);
    EXPECT_EQ(second - first - 1, 44u);
    EXPECT_EQ(text.size() - second - 1, c.cipher_base64_chars);
    // A second object derived from the same password decrypts; the zero byte of the fourth case
    // survives because trimming only touches the ends, and each case ends in a byte above 32.
    EXPECT_EQ(ForPassword(kPassword).Decrypt(text), c.plain);
    EXPECT_NE(aes.Encrypt(c.plain), text) << "every text gets a fresh IV";
  }
}

TEST(TAesCbcWithIntegrityTest, DecryptTrimsLowBytesAndBlanksAroundPieces) {
  auto aes = ForPassword(kPassword);
  // Blank, tab, CR, LF and 0x01 are all 32 or less, so they go with the padding.
  EXPECT_EQ(aes.Decrypt(aes.Encrypt(" \t{x}\r\n\x01")), "{x}");
  std::string text = aes.Encrypt("{x}");
  size_t first = text.find(':');
  // Each piece is trimmed before base64 decoding, so blanks around the colons and the trailing
  // CRLF are harmless.
  std::string spaced = " " + text.substr(0, first) + " :\t" + text.substr(first + 1) + "\r\n";
  EXPECT_EQ(aes.Decrypt(spaced), "{x}");
  // Pieces after the third are ignored.
  EXPECT_EQ(aes.Decrypt(text + ":anything"), "{x}");
}

// Every single-character change in any piece must make the text unreadable, including changes
// that only touch the unused bits before the "=" padding.
TEST(TAesCbcWithIntegrityTest, DecryptRefusesEveryChangedCharacter) {
  auto aes = ForPassword(kPassword);
  const std::string text = kVector;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':') {
      continue;
    }
    // 'A' and 'B' change the decoded bytes, '=' breaks the padding and '*' is not base64, so each
    // change fails at decoding or at the MAC.
    for (char replacement : {'A', 'B', '=', '*'}) {
      if (replacement == text[i]) {
        continue;
      }
      std::string changed = text;
      changed[i] = replacement;
      SCOPED_TRACE(changed);
      EXPECT_EQ(aes.Decrypt(changed), "");
    }
  }
  // "Dw==" and "Dx==" decode to the same byte with a lenient reader.
  std::string unused_bits = text;
  // This passes only a lenient decoder; DecodePiece re-encodes the bytes and compares them with
  // the text, which rejects it before the MAC is reached.
  unused_bits.replace(text.find("Dw=="), 4, "Dx==");
  EXPECT_EQ(aes.Decrypt(unused_bits), "");
}

TEST(TAesCbcWithIntegrityTest, DecryptFailuresGiveEmptyText) {
  auto aes = ForPassword(kPassword);
  std::string text = kVector;
  // The cases below cut or rearrange the vector around this second colon.
  size_t second = text.find(':', text.find(':') + 1);
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"two pieces", text.substr(0, second)},
      {"one piece", text.substr(0, text.find(':'))},
      {"empty", ""},
      {"bad base64", "AAECAwQFBgcICQoLDA0ODw==:%%%%:" + text.substr(second + 1)},
      {"cipher text missing", text.substr(0, second + 1)},
      {"truncated cipher text", text.substr(0, text.size() - 4)},
      {"pieces swapped", text.substr(second + 1) + ":" + text.substr(0, second)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(aes.Decrypt(c.text), "");
  }
  // One changed digit gives other keys, so the MAC check fails.
  EXPECT_EQ(ForPassword("12345679").Decrypt(text), "") << "wrong password";
  TAesCbcWithIntegrity no_keys;
  EXPECT_EQ(no_keys.Decrypt(text), "");
  // Without keys, Decrypt answers empty text but Encrypt raises.
  EXPECT_THROW(no_keys.Encrypt("{}"), std::logic_error);
}

// Texts that carry a valid MAC (made here with the derived keys) but cannot be deciphered:
// the MAC alone must not let malformed pieces reach the cipher.
TEST(TAesCbcWithIntegrityTest, AuthenticButMalformedPiecesGiveEmptyText) {
  auto aes = ForPassword(kPassword);
  // Computes a correct MAC directly with the library, so Decrypt gets past the MAC check and only
  // its later checks can refuse the text.
  auto with_mac = [&](const std::string& iv, const std::string& cipher_text) {
    std::string data = iv + cipher_text;
    unsigned char mac[32];
    unsigned int len = 0;
    const std::string& key = aes.keys().integrity_key;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &len);
    return Base64Encode(iv) + ":" +
           Base64Encode(std::string_view(reinterpret_cast<char*>(mac), len)) + ":" +
           Base64Encode(cipher_text);
  };
  // RunCbc deciphers without padding, so 15 bytes that are not a whole block make the library
  // refuse.
  EXPECT_EQ(aes.Decrypt(with_mac(std::string(16, 'i'), std::string(15, 'c'))), "")
      << "cipher text not whole blocks";
  // A 12-byte IV fails the length check that follows parsing.
  EXPECT_EQ(aes.Decrypt(with_mac(std::string(12, 'i'), std::string(16, 'c'))), "") << "short IV";
  EXPECT_EQ(aes.Decrypt(with_mac(std::string(16, 'i'), "")), "") << "no cipher text";
}

}  // namespace
}  // namespace mg

#pragma once

#include <string>
#include <string_view>

namespace mg {

// The two keys derived from a password: 16 bytes for AES-128 (confidentiality) and 32 bytes for
// HMAC-SHA256 (integrity). Byte strings; they may hold zero bytes. Plain value.
struct TSecretKeys {
  std::string confidentiality_key;
  std::string integrity_key;
};

// The parsed pieces of an encrypted text: cipher text (a multiple of 16 bytes when produced
// here), initialisation vector (16 bytes) and MAC (32 bytes). Plain value.
struct TCipherTextIvMac {
  std::string cipher_text;
  std::string iv;
  std::string mac;
};

// Encrypt-then-MAC of short texts exchanged with the devices during registration:
// AES-128-CBC with PKCS#7 padding and an HMAC-SHA256 tag over IV followed by cipher text,
// written as base64(IV) ":" base64(MAC) ":" base64(cipher text) (standard alphabet, "=" padding,
// no line breaks). The device application implements the same scheme, so every byte counts.
//
// One object serves one password: call GenerateKeyFromPassword, then Encrypt/Decrypt. Texts are
// byte strings and pass through unchanged. Not thread-safe; create one per use.
class TAesCbcWithIntegrity {
 public:
  // Base64 text of the salt every registration text uses.
  static constexpr std::string_view kRegistrationSalt = "Wz4q";
  static constexpr int kIterations = 1000;

  // Derives the keys with PBKDF2-HMAC-SHA1 over the password bytes and the base64-decoded salt
  // (1000 iterations, 384 bytes of output; bytes 1-16 and 17-48 are the keys). Raises
  // std::invalid_argument when the salt is not base64, std::runtime_error when the library fails.
  void GenerateKeyFromPassword(std::string_view password,
                               std::string_view salt_base64 = kRegistrationSalt);

  // The encrypted text form of plain_text under a fresh random IV. Raises std::logic_error
  // before GenerateKeyFromPassword and std::runtime_error when the library fails.
  std::string Encrypt(std::string_view plain_text) const;

  // The plain text of an encrypted text form, or empty text when anything is wrong (no keys,
  // fewer than three pieces, bad base64, MAC mismatch, cipher failure). Never raises. Bytes of
  // value 32 or less are trimmed from both ends instead of checking the padding, so leading and
  // trailing blanks of the plain text are lost. Pieces after the third are ignored.
  std::string Decrypt(std::string_view text);

  const TSecretKeys& keys() const { return keys_; }
  // The pieces of the last text Decrypt parsed (empty before, or when it did not split).
  const TCipherTextIvMac& last_cipher_text() const { return last_; }

 private:
  bool has_keys_ = false;
  TSecretKeys keys_;
  TCipherTextIvMac last_;
};

// PBKDF2 with HMAC-SHA1 (RFC 8018): `length` bytes derived from password and salt bytes.
// Thread-safe. Raises std::runtime_error when the library fails.
std::string Pbkdf2HmacSha1(std::string_view password, std::string_view salt, int iterations,
                           size_t length);

// HMAC-SHA256 of message keyed by key, as 64 lower-case hexadecimal digits. Both texts are taken
// as their UTF-8 bytes; an empty message or key is still hashed. Thread-safe. Raises
// std::runtime_error only when the library fails.
std::string HmacSha256Hex(std::string_view message, std::string_view key);

}  // namespace mg

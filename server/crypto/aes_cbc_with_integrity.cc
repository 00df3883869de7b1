#include "server/crypto/aes_cbc_with_integrity.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/base64.h"
#include "server/crypto/random.h"

namespace mg {
namespace {

constexpr size_t kDerivedBytes = 384;
constexpr size_t kConfidentialityKeyBytes = 16;
constexpr size_t kIntegrityKeyBytes = 32;
constexpr size_t kIvBytes = 16;
constexpr size_t kMacBytes = 32;

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::string HmacSha256(std::string_view key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_len = 0;
  // HMAC() with a null key pointer would mean "reuse the previous key"; an empty key must
  // still be an (empty) key.
  // Empty views may carry a null pointer; give the library a real one.
  static const unsigned char kNothing = 0;
  const unsigned char* key_bytes = key.empty() ? &kNothing : Bytes(key);
  const unsigned char* data_bytes = data.empty() ? &kNothing : Bytes(data);
  if (HMAC(EVP_sha256(), key_bytes, static_cast<int>(key.size()), data_bytes, data.size(), mac,
           &mac_len) == nullptr) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return std::string(reinterpret_cast<char*>(mac), mac_len);
}

std::string MacOf(const TSecretKeys& keys, std::string_view iv, std::string_view cipher_text) {
  std::string data;
  data.reserve(iv.size() + cipher_text.size());
  data.append(iv).append(cipher_text);
  return HmacSha256(keys.integrity_key, data);
}

// The AES variant follows the key's length; the key is zero-filled to the cipher's key size in a
// working copy that is wiped when this object goes away.
class AesKey {
 public:
  explicit AesKey(std::string_view key) {
    if (key.size() <= 16) {
      cipher_ = EVP_aes_128_cbc();
      bytes_.assign(16, 0);
    } else if (key.size() <= 24) {
      cipher_ = EVP_aes_192_cbc();
      bytes_.assign(24, 0);
    } else {
      cipher_ = EVP_aes_256_cbc();
      bytes_.assign(32, 0);
    }
    std::copy_n(key.begin(), std::min(key.size(), bytes_.size()), bytes_.begin());
  }
  ~AesKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  AesKey(const AesKey&) = delete;
  AesKey& operator=(const AesKey&) = delete;

  const EVP_CIPHER* cipher() const { return cipher_; }
  const unsigned char* data() const { return bytes_.data(); }

 private:
  const EVP_CIPHER* cipher_;
  std::vector<unsigned char> bytes_;
};

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Runs AES-CBC in one direction. With padding the PKCS#7 bytes are added (encrypting); without
// it the input must be whole blocks. nullopt when the library refuses.
std::optional<std::string> RunCbc(bool encrypt, bool padding, std::string_view key,
                                  std::string_view iv, std::string_view input) {
  AesKey aes(key);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || iv.size() != kIvBytes ||
      EVP_CipherInit_ex(ctx.get(), aes.cipher(), nullptr, aes.data(), Bytes(iv), encrypt ? 1 : 0) !=
          1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) != 1) {
    return std::nullopt;
  }
  std::string out(input.size() + kIvBytes, '\0');
  auto* out_bytes = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  int final_len = 0;
  if (EVP_CipherUpdate(ctx.get(), out_bytes, &len, Bytes(input), static_cast<int>(input.size())) !=
          1 ||
      EVP_CipherFinal_ex(ctx.get(), out_bytes + len, &final_len) != 1) {
    return std::nullopt;
  }
  out.resize(static_cast<size_t>(len + final_len));
  return out;
}

// Trims every byte of value 32 or less from both ends.
std::string_view TrimLow(std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 32) {
    ++begin;
  }
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32) {
    --end;
  }
  return s.substr(begin, end - begin);
}

// Decodes one piece and insists on the canonical encoding: the unused bits before "=" padding
// must be zero, so that every changed character changes the bytes (and so fails the MAC).
// Line breaks and blanks inside are tolerated, as wrapped base64 from a device may carry them.
std::optional<std::string> DecodePiece(std::string_view piece) {
  auto bytes = Base64Decode(piece);
  if (!bytes) {
    return std::nullopt;
  }
  std::string compact;
  for (char c : piece) {
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') {
      compact.push_back(c);
    }
  }
  if (Base64Encode(*bytes) != compact) {
    return std::nullopt;
  }
  return bytes;
}

// Splits at the first three ":" separated pieces, each trimmed and base64-decoded.
std::optional<TCipherTextIvMac> ParseTextForm(std::string_view text) {
  std::string_view pieces[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    if (start > text.size()) {
      return std::nullopt;
    }
    size_t colon = text.find(':', start);
    size_t end = colon == std::string_view::npos ? text.size() : colon;
    pieces[i] = TrimLow(text.substr(start, end - start));
    start = colon == std::string_view::npos ? text.size() + 1 : colon + 1;
  }
  auto iv = DecodePiece(pieces[0]);
  auto mac = DecodePiece(pieces[1]);
  auto cipher_text = DecodePiece(pieces[2]);
  if (!iv || !mac || !cipher_text) {
    return std::nullopt;
  }
  return TCipherTextIvMac{std::move(*cipher_text), std::move(*iv), std::move(*mac)};
}

}  // namespace

void TAesCbcWithIntegrity::GenerateKeyFromPassword(std::string_view password,
                                                   std::string_view salt_base64) {
  auto salt = Base64Decode(salt_base64);
  if (!salt) {
    throw std::invalid_argument("GenerateKeyFromPassword: the salt is not base64");
  }
  std::string derived = Pbkdf2HmacSha1(password, *salt, kIterations, kDerivedBytes);
  keys_.confidentiality_key = derived.substr(0, kConfidentialityKeyBytes);
  keys_.integrity_key = derived.substr(kConfidentialityKeyBytes, kIntegrityKeyBytes);
  OPENSSL_cleanse(derived.data(), derived.size());
  has_keys_ = true;
}

std::string TAesCbcWithIntegrity::Encrypt(std::string_view plain_text) const {
  if (!has_keys_) {
    throw std::logic_error("Encrypt before GenerateKeyFromPassword");
  }
  std::string iv = RandomBytes(kIvBytes);
  auto cipher_text = RunCbc(true, true, keys_.confidentiality_key, iv, plain_text);
  if (!cipher_text) {
    throw std::runtime_error("Encrypt: AES-CBC failed");
  }
  std::string mac = MacOf(keys_, iv, *cipher_text);
  return Base64Encode(iv) + ":" + Base64Encode(mac) + ":" + Base64Encode(*cipher_text);
}

std::string TAesCbcWithIntegrity::Decrypt(std::string_view text) {
  try {
    last_ = {};
    if (!has_keys_) {
      return {};
    }
    auto parsed = ParseTextForm(text);
    if (!parsed) {
      return {};
    }
    last_ = std::move(*parsed);
    if (last_.iv.size() != kIvBytes || last_.mac.size() != kMacBytes) {
      return {};
    }
    std::string expected = MacOf(keys_, last_.iv, last_.cipher_text);
    // Constant time: the comparison must not tell an attacker how many leading bytes matched.
    if (CRYPTO_memcmp(expected.data(), last_.mac.data(), kMacBytes) != 0) {
      return {};
    }
    auto plain = RunCbc(false, false, keys_.confidentiality_key, last_.iv, last_.cipher_text);
    if (!plain) {
      return {};
    }
    // The padding is not checked: trimming the low bytes removes it (PKCS#7 bytes are 1..16).
    return std::string(TrimLow(*plain));
  } catch (...) {
    return {};
  }
}

std::string Pbkdf2HmacSha1(std::string_view password, std::string_view salt, int iterations,
                           size_t length) {
  // Empty views may carry a null pointer; give the library real ones.
  const std::string password_copy(password);
  const std::string salt_copy(salt);
  std::string derived(length, '\0');
  int ok = PKCS5_PBKDF2_HMAC(password_copy.c_str(), static_cast<int>(password_copy.size()),
                             Bytes(salt_copy.c_str()), static_cast<int>(salt_copy.size()),
                             iterations, EVP_sha1(), static_cast<int>(length),
                             reinterpret_cast<unsigned char*>(derived.data()));
  if (ok != 1) {
    throw std::runtime_error("PBKDF2-HMAC-SHA1 failed");
  }
  return derived;
}

std::string HmacSha256Hex(std::string_view message, std::string_view key) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string mac = HmacSha256(key, message);
  std::string hex;
  hex.reserve(mac.size() * 2);
  for (unsigned char byte : mac) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0x0f]);
  }
  return hex;
}

}  // namespace mg

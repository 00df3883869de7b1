// The encrypted text form of the registration tokens. Whatever a device sends, Decrypt returns
// (never raises or crashes); a text this side encrypted comes back trimmed; and a token whose
// IV, MAC or cipher text differs in any bit, or is cut or lengthened, never decrypts.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <string>

#include "common/base64.h"
#include "fuzz/fuzz_check.h"
#include "server/crypto/aes_cbc_with_integrity.h"

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin]))
    ++begin;
  size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

// Keys derived once: the derivation costs 1000 PBKDF2 rounds per block.
mg::TAesCbcWithIntegrity& Cipher() {
  static mg::TAesCbcWithIntegrity* cipher = [] {
    auto* c = new mg::TAesCbcWithIntegrity;
    c->GenerateKeyFromPassword("48213377");
    return c;
  }();
  return *cipher;
}

// Changes the decoded bytes of one piece of a token and writes the token again.
std::string Tamper(const std::string& token, FuzzedDataProvider& input) {
  std::array<std::string, 3> pieces;
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t colon = token.find(':', start);
    pieces[i] = *mg::Base64Decode(token.substr(start, colon - start));
    start = colon + 1;
  }
  std::string& piece = pieces[input.ConsumeIntegralInRange<int>(0, 2)];
  switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:  // one bit flipped
      if (!piece.empty()) {
        size_t at = input.ConsumeIntegralInRange<size_t>(0, piece.size() - 1);
        piece[at] = static_cast<char>(piece[at] ^ (1 << input.ConsumeIntegralInRange(0, 7)));
        break;
      }
      [[fallthrough]];
    case 1:  // bytes added
    {
      std::string more = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(1, 32));
      piece += more.empty() ? std::string("x") : more;
      break;
    }
    default:  // cut short (every piece of our own token holds at least 16 bytes)
      piece.resize(input.ConsumeIntegralInRange<size_t>(0, piece.size() - 1));
      break;
  }
  return mg::Base64Encode(pieces[0]) + ":" + mg::Base64Encode(pieces[1]) + ":" +
         mg::Base64Encode(pieces[2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  mg::TAesCbcWithIntegrity& cipher = Cipher();
  switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: {  // whatever arrives in the plain frame
      std::string text = input.ConsumeRemainingBytesAsString();
      cipher.Decrypt(text);
      break;
    }
    case 1: {  // our own token comes back
      std::string plain = input.ConsumeRandomLengthString(4096);
      FUZZ_CHECK(cipher.Decrypt(cipher.Encrypt(plain)) == Trim(plain));
      break;
    }
    default: {  // an altered token never passes
      std::string plain = input.ConsumeRandomLengthString(256);
      std::string token = cipher.Encrypt(plain);
      FUZZ_CHECK(cipher.Decrypt(Tamper(token, input)).empty());
      break;
    }
  }
  return 0;
}

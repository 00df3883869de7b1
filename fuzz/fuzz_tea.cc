// The payload cipher over arbitrary cipher frame payloads: deciphering never fails, keeps the
// length rounded up to whole blocks, is undone by enciphering, and DecipherText trims as
// promised. Text enciphered by the device side comes back trimmed.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "server/wire/tea.h"

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(std::string text) {
  size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin]))
    ++begin;
  size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const mg::TTea tea;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t padded = (size + 7) / 8 * 8;

  const std::string plain = tea.DecipherBytes(bytes);
  FUZZ_CHECK(plain.size() == padded);
  std::string zero_padded = bytes;
  zero_padded.resize(padded, '\0');
  FUZZ_CHECK(tea.EncipherBytes(plain) == zero_padded);

  const std::string text = tea.DecipherText(bytes);
  FUZZ_CHECK(text == Trim(plain));

  const std::string sent = tea.EncipherText(bytes);
  FUZZ_CHECK(sent.size() == padded);
  FUZZ_CHECK(tea.DecipherText(sent) == Trim(bytes));
  return 0;
}

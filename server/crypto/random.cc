/*
 * Fills strings from OpenSSL's RAND_bytes and builds pairing codes on top of it: RandomDigits
 * hands UniformBelow a draw that reads four fresh bytes per call, so a generator failure raises
 * the same runtime_error from either function.
 */
#include "server/crypto/random.h"

#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

namespace mg {

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw std::runtime_error("RandomBytes: the cryptographic generator failed");
  }
  return out;
}

std::string RandomDigits() {
  // Codes run from 10000000 to 99999998: 89999999 values.
  constexpr uint32_t kFirst = 10000000;
  constexpr uint32_t kCount = 99999999 - kFirst;
  uint32_t offset = UniformBelow(kCount, [] {
    std::string bytes = RandomBytes(sizeof(uint32_t));
    uint32_t value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  });
  return std::to_string(kFirst + offset);
}

}  // namespace mg

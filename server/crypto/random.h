#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mg {

// n bytes from the cryptographic generator. Thread-safe. Raises std::runtime_error when the
// generator cannot deliver (never returns weak bytes).
std::string RandomBytes(size_t n);

// A pairing code: a number from 10000000 to 99999998, uniform, drawn from the cryptographic
// generator, as 8 decimal digits. Thread-safe. Raises std::runtime_error like RandomBytes.
std::string RandomDigits();

// Maps uniform 32-bit draws onto [0, bound) without modulo bias: draws in the incomplete last
// block of 2^32 are rejected and drawn again. `draw` is called once or more. bound must be > 0.
template <typename Draw>
uint32_t UniformBelow(uint32_t bound, Draw&& draw) {
  // 2^32 mod bound, computed in 32 bits: the count of draws that would be biased.
  const uint32_t reject_below = (0u - bound) % bound;
  for (;;) {
    uint32_t value = draw();
    if (value >= reject_below) {
      return value % bound;
    }
  }
}

}  // namespace mg

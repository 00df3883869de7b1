#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mg::erpgen {

// A small deterministic generator (splitmix64): the same seed gives the same demo company on
// every machine and compiler, which the standard distributions do not promise. Not thread-safe;
// one per generation.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A whole number in [0, n); 0 when n is 0.
  int64_t Below(int64_t n) { return n <= 0 ? 0 : static_cast<int64_t>(Next() % uint64_t(n)); }
  // A whole number in [low, high].
  int64_t Between(int64_t low, int64_t high) { return low + Below(high - low + 1); }
  // True with the given chance in percent.
  bool Percent(int chance) { return Below(100) < chance; }
  // One element of a non-empty list.
  template <typename T>
  const T& Pick(std::span<const T> items) {
    return items[static_cast<size_t>(Below(static_cast<int64_t>(items.size())))];
  }

 private:
  uint64_t state_;
};

}  // namespace mg::erpgen

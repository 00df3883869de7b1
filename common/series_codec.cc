/*
 * Turns document-series numbers from 0 to 99,999,999 into eight upper-case letters and back, and
 * holds the codec currently in use. Encoding maps a number n to the payload n * 2088 + Check(n),
 * scrambles the payload with an affine map over 26^8 values, and writes the result in base 26,
 * most significant letter first. Decoding inverts the map and refuses any payload whose remainder
 * is not Check of its quotient. The installed codec sits behind a mutex and callers receive a
 * shared copy. EncriptarNumero and DesencriptarNumero turn any exception into "" or -1.
 */
#include "common/series_codec.h"

#include <charconv>
#include <mutex>

#include "common/text.h"

namespace mg {
namespace {

// The code space: eight letters A..Z, 26^8 values.
constexpr uint64_t kLetters = 8;
constexpr uint64_t kSpace = 208'827'064'576ULL;  // 26^8
// Each number owns kCheckRange consecutive payloads, of which exactly one is valid.
constexpr uint64_t kCheckRange = kSpace / (StandInSeriesCodec::kMaxNumber + 1);  // 2088
// Affine scrambling of the payload over the code space: multiplier prime to 26, and its inverse.
constexpr uint64_t kMultiplier = 48'271'397;
constexpr uint64_t kOffset = 97'531'864'213ULL;

constexpr uint64_t MulMod(uint64_t a, uint64_t b) {
  // Both factors may reach about 2^38, so the 128-bit product is needed to keep the full value
  // before the modulo.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b % kSpace);
}

// Modular inverse by the extended Euclidean algorithm (kMultiplier is prime to 2 and 13).
constexpr uint64_t Inverse(uint64_t a) {
  __int128 t = 0, new_t = 1, r = kSpace, new_r = a;
  while (new_r != 0) {
    __int128 q = r / new_r;
    __int128 tmp = t - q * new_t;
    t = new_t;
    new_t = tmp;
    tmp = r - q * new_r;
    r = new_r;
    new_r = tmp;
  }
  // The extended Euclidean algorithm can end with a negative coefficient; adding kSpace brings it
  // into 0..kSpace-1.
  return static_cast<uint64_t>(t < 0 ? t + kSpace : t);
}
constexpr uint64_t kInverse = Inverse(kMultiplier);
// Checked at compile time, so a multiplier sharing a factor with 26 cannot build.
static_assert(MulMod(kMultiplier, kInverse) == 1, "the multiplier must be invertible");

uint64_t Check(uint64_t n) {
  // splitmix64 finaliser: spreads neighbouring numbers over unrelated checks.
  uint64_t z = n + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  // Gives a value from 0 to 2087, the slot inside the number's block of payloads.
  return (z ^ (z >> 31)) % kCheckRange;
}

std::shared_ptr<const SeriesNumberCodec>& Installed() {
  static std::shared_ptr<const SeriesNumberCodec> codec = std::make_shared<StandInSeriesCodec>();
  return codec;
}
std::mutex g_codec_mutex;

}  // namespace

std::string StandInSeriesCodec::Encripta(std::string_view numero) const {
  std::string text = Trim(numero);
  uint64_t n = 0;
  // from_chars on an unsigned type accepts no sign, so "-5" and "+5" are refused; leading zeros
  // are accepted, so "00000001" gives 1.
  auto res = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size() ||
      n > static_cast<uint64_t>(kMaxNumber)) {
    throw SeriesCodecError("Número de talonario inválido: " + std::string(numero));
  }
  // The largest payload, 99,999,999 * 2088 + 2087 = 208,799,999,999, is below 26^8, so distinct
  // numbers never share a code.
  uint64_t code = (MulMod(n * kCheckRange + Check(n), kMultiplier) + kOffset) % kSpace;
  std::string out(kLetters, 'A');
  // The code is below 26^8, so eight base-26 digits always suffice.
  for (uint64_t i = kLetters; i-- > 0; code /= 26)
    out[i] = static_cast<char>('A' + code % 26);
  return out;
}

int64_t StandInSeriesCodec::Desencripta(std::string_view texto) const {
  std::string text = Trim(texto);
  bool well_formed = text.size() == kLetters;
  uint64_t code = 0;
  for (char c : text) {
    well_formed = well_formed && c >= 'A' && c <= 'Z';
    // For characters outside A..Z the modulo only keeps the arithmetic bounded; well_formed is
    // already false, so the text is refused anyway.
    code = code * 26 + static_cast<uint64_t>(c - 'A') % 26;
  }
  if (!well_formed)
    throw SeriesCodecError("Número de talonario ilegible: " + text);
  // Adding kSpace before subtracting kOffset avoids unsigned wrap-around, since code is below
  // kSpace.
  uint64_t payload = MulMod((code + kSpace - kOffset) % kSpace, kInverse);
  uint64_t n = payload / kCheckRange;
  // A code not made by Encripta gives an effectively unrelated payload, so it passes only when its
  // remainder happens to equal Check, about 1 time in 2088. Quotients up to 100,012,962 can
  // appear, hence the range test.
  if (n > static_cast<uint64_t>(kMaxNumber) || payload % kCheckRange != Check(n)) {
    throw SeriesCodecError("Número de talonario ilegible: " + text);
  }
  return static_cast<int64_t>(n);
}

std::shared_ptr<const SeriesNumberCodec> CurrentSeriesCodec() {
  std::lock_guard<std::mutex> lock(g_codec_mutex);
  // A copy is returned under the lock, so a later SetSeriesCodec does not destroy a codec a caller
  // is still using.
  return Installed();
}

void SetSeriesCodec(std::shared_ptr<const SeriesNumberCodec> codec) {
  std::lock_guard<std::mutex> lock(g_codec_mutex);
  Installed() = std::move(codec);
}

std::string EncriptarNumero(int64_t numero) {
  try {
    auto codec = CurrentSeriesCodec();
    if (!codec || numero < 0)
      return "";
    return codec->Encripta(std::to_string(numero));
  } catch (const std::exception&) {
    return "";
  }
}

int64_t DesencriptarNumero(std::string_view texto) {
  try {
    auto codec = CurrentSeriesCodec();
    if (!codec)
      return -1;
    int64_t n = codec->Desencripta(texto);
    // Another codec might return a negative number; it is folded into the same -1 failure value.
    return n < 0 ? -1 : n;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace mg

#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mg {

// Raised by a codec that cannot encode or decode a value.
class SeriesCodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The ERP keeps the next number of each document series (gva43.proximo) in an encoded text that
// only its own component produces and reads. This interface stands for that component, so that
// another implementation (the ERP's own, where available) can be put in its place.
// Implementations must be safe to call from several threads at once.
class SeriesNumberCodec {
 public:
  virtual ~SeriesNumberCodec() = default;
  // The encoded text of the number given in decimal. Raises SeriesCodecError.
  virtual std::string Encripta(std::string_view numero) const = 0;
  // The number behind an encoded text. Raises SeriesCodecError for a text it did not produce.
  virtual int64_t Desencripta(std::string_view texto) const = 0;
};

// The stand-in encoding used with the stand-in ERP: numbers 0 to 99,999,999 become 8 upper-case
// letters ("next number 1" is not "1"), so the stored value is never mistaken for a number, and
// a check folded into the letters makes foreign or damaged texts fail to decode (all but about 1
// in 2,000 random texts are refused). Deterministic: the same number always gives the same text.
// Blanks around a text are ignored when decoding. Stateless and thread-safe.
class StandInSeriesCodec : public SeriesNumberCodec {
 public:
  static constexpr int64_t kMaxNumber = 99'999'999;
  std::string Encripta(std::string_view numero) const override;
  int64_t Desencripta(std::string_view texto) const override;
};

// The codec in use: the stand-in unless another was installed. nullptr means "no codec
// available" (every EncriptarNumero then fails). Thread-safe.
std::shared_ptr<const SeriesNumberCodec> CurrentSeriesCodec();
void SetSeriesCodec(std::shared_ptr<const SeriesNumberCodec> codec);

// The encoded form of a series' next number through the current codec; empty on any failure
// (no codec, a negative or too large number, a codec error).
std::string EncriptarNumero(int64_t numero);
// The number behind an encoded text through the current codec; -1 on any failure.
int64_t DesencriptarNumero(std::string_view texto);

}  // namespace mg

/*
 * Verifies one outbound frame without using the server's encoder. A 4-byte big-endian length comes
 * first, then a gzip member whose header fields, raw deflate body and trailer are checked in turn.
 * The body is inflated with zlib, then compressed again at level 9 with the engine that
 * E2eCompression names, and the result must match the body byte for byte. The checks run in a
 * fixed order and stop at the first mismatch, returning its description.
 */
#include "tests/e2e/frame_layout.h"

#include <libdeflate.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>

namespace mg::e2e {
namespace {

// Reads four bytes, most significant first. The caller must supply at least four bytes. For
// example, 00 00 01 02 gives 258.
uint32_t BigEndian(std::string_view b) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[3]));
}

// The order gzip uses for its trailer: least significant first. For example, 02 01 00 00 gives
// 258.
uint32_t LittleEndian(std::string_view b) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[3])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[0]));
}

// Inflates raw deflate data; `used` receives the compressed bytes the stream took.
bool Inflate(std::string_view data, std::string* text, size_t* used) {
  z_stream z{};
  // A negative window size asks for raw deflate with no zlib or gzip wrapper, because the gzip
  // header and trailer are parsed by hand.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
    return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  char out[65536];
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof(out);
    rc = inflate(&z, Z_NO_FLUSH);
    text->append(out, sizeof(out) - z.avail_out);
    // No input left together with no progress means the data ended before the final block.
    // Breaking ends the loop, and the result is false because rc is not Z_STREAM_END.
    if (rc == Z_BUF_ERROR && z.avail_in == 0)
      break;
  }
  *used = data.size() - z.avail_in;
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

std::string DeflateLevel9(std::string_view text) {
  // Any value other than "zlib", including an unset variable, selects libdeflate.
  if (E2eCompression() != "zlib") {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(9);
    std::string out(libdeflate_deflate_compress_bound(compressor, text.size()), '\0');
    out.resize(
        libdeflate_deflate_compress(compressor, text.data(), text.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
  }
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // One Z_FINISH call into a buffer sized by deflateBound completes the stream, so total_out is
  // the whole compressed length.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

std::string E2eCompression() {
  const char* value = getenv("MG_E2E_COMPRESION");
  return value == nullptr ? std::string() : std::string(value);
}

std::string CheckFrameLayout(std::string_view frame, std::string* text) {
  text->clear();
  // The header takes 10 bytes, the name and its zero byte 2, and the trailer 8, which adds up to
  // 20. This minimum keeps every fixed offset below in range.
  if (frame.size() < 4 + 20)
    return "trama demasiado corta";
  if (BigEndian(frame) != frame.size() - 4)
    return "el largo no coincide con la trama";
  std::string_view member = frame.substr(4);
  if (member.substr(0, 4) != std::string_view("\x1f\x8b\x08\x08", 4))
    return "cabecera gzip";
  if (member[8] != 0 || member[9] != 0)
    return "XFL u OS distintos de 0";
  // The FNAME flag in the header means a zero-terminated name follows at offset 10.
  if (member.substr(10, 2) != std::string_view("1\0", 2))
    return "nombre de archivo";
  // The body runs from offset 12 to 8 bytes before the end. For example, a 40-byte member has a
  // 20-byte body at offsets 12 to 31.
  std::string_view body = member.substr(12, member.size() - 12 - 8);
  size_t used = 0;
  if (!Inflate(body, text, &used))
    return "deflate incompleto o dañado";
  if (used != body.size())
    return "bytes entre el deflate y el final";
  std::string_view trailer = member.substr(member.size() - 8);
  auto bytes = reinterpret_cast<const Bytef*>(text->data());
  uInt size = static_cast<uInt>(text->size());
  // adler32(0, nullptr, 0) gives the starting value, so this compares MTIME with the Adler-32 of
  // the whole inflated text.
  if (BigEndian(member.substr(4, 4)) != adler32(adler32(0, nullptr, 0), bytes, size)) {
    return "MTIME no es el Adler-32 del texto";
  }
  if (LittleEndian(trailer) != crc32(crc32(0, nullptr, 0), bytes, size))
    return "CRC-32";
  if (LittleEndian(trailer.substr(4)) != text->size())
    return "largo del texto";
  // Inflating alone would accept any valid encoder. Compressing again pins the exact bytes that
  // engine produces at level 9.
  if (body != DeflateLevel9(*text))
    return "el deflate no es el de nivel 9 de " +
           (E2eCompression().empty() ? std::string("libdeflate") : E2eCompression());
  return "";
}

}  // namespace mg::e2e

/*
 * Produces a small RGB PNG in memory. Each pixel row gets a leading filter byte, the whole image
 * is deflated with zlib at level 9, and the bytes are framed as the signature plus IHDR, IDAT and
 * IEND chunks.
 */
#include "tools/erpgen/png.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace mg::erpgen {

namespace {

void PutU32(std::string& out, uint32_t v) {
  out += char(v >> 24);
  out += char(v >> 16);
  out += char(v >> 8);
  out += char(v);
}

// Chunk layout: big-endian length of the data only, then type and data, then the CRC-32 of type
// plus data.
void Chunk(std::string& out, const char* type, const std::string& data) {
  PutU32(out, uint32_t(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  PutU32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

}  // namespace

std::string BackgroundPng(int width, int height) {
  std::string raw;
  raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < width; ++x) {
      const bool frame = x < 4 || y < 4 || x >= width - 4 || y >= height - 4;
      // Inside a 4-pixel frame red and green fade with x + y while blue stays 255; for 320 by 200
      // the shade falls from 255 at x + y = 0 to 255 - 518 * 24 / 520 = 232 at the far corner,
      // which lies in the frame.
      const int shade = 255 - (x + y) * 24 / (width + height);
      raw += char(frame ? 180 : shade);
      raw += char(frame ? 200 : shade);
      raw += char(frame ? 230 : 255);
    }
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9) != Z_OK) {
    throw std::runtime_error("no se pudo comprimir la imagen");
  }
  packed.resize(size);
  std::string header;
  PutU32(header, uint32_t(width));
  PutU32(header, uint32_t(height));
  header += '\x08';                // bit depth
  header += '\x02';                // RGB
  header += std::string(3, '\0');  // deflate, adaptive filters, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace mg::erpgen

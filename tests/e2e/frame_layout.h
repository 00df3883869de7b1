#pragma once

#include <string>
#include <string_view>

namespace mg::e2e {

// The deflate engine the end-to-end tests run the server with: the value of the environment
// variable MG_E2E_COMPRESION ("zlib" or "libdeflate"), empty when it is not set (the server's
// default, libdeflate). ServerProcess writes it into the home's config.ini as `Compresion`, and
// CheckFrameLayout expects that engine's deflate data.
std::string E2eCompression();

// Checks one outbound frame as it travelled, byte for byte, independently of the server's own
// encoder: the 4-byte big-endian length of the rest; the gzip header 1F 8B 08 08, MTIME holding
// the Adler-32 of the text most significant byte first, XFL 0, OS 0, the file name "1" and its
// zero byte; raw deflate data that is exactly what the engine in use (E2eCompression) produces
// for the text at level 9, straight from its library, and ends exactly before the trailer; CRC-32
// and length of the text little-endian. Returns an empty text when the frame is right (and its text
// in `text`), else what is wrong.
std::string CheckFrameLayout(std::string_view frame, std::string* text);

}  // namespace mg::e2e

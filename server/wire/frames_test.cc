/*
 * Tests the outbound frame byte by byte against zlib and libdeflate called directly, then the
 * process-wide settings, the config parsing, empty texts, buffer reuse and damaged frames. It also
 * tests the inbound reader on length-line cases, the payload cap, frames split across reads, and a
 * build/parse round trip. One test changes the process-wide compression and restores the defaults,
 * so tests that run after it in the same process still see libdeflate at level 9.
 */
#include "server/wire/frames.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <string>

namespace mg {
namespace {

// Reads 4 bytes from `at` with the most significant byte first, so 00 00 01 02 gives 258; the
// caller keeps `at + 4` within the string.
uint32_t BigEndianAt(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) {
    v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  }
  return v;
}

// `i` runs 3, 2, 1, 0, so the last byte ends up most significant: 02 01 00 00 gives 258.
uint32_t LittleEndianAt(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 4; i-- > 0;) {
    v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  }
  return v;
}

// Inflates with zlib's own gzip mode, which checks the header, CRC-32 and length itself.
std::string GunzipWithZlib(const std::string& member) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect and check a gzip wrapper instead of a zlib one.
  EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  // The output is capped at 1 MiB, which is enough for every sample text; a larger text would fail
  // the Z_STREAM_END expectation.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  z.avail_in = static_cast<uInt>(member.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  // No input left means zlib's gzip reader found nothing after the member.
  EXPECT_EQ(z.avail_in, 0u);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// The raw deflate data the engine itself writes for `text` at `c`'s level, straight from the
// library, with nothing of the encoder in between.
std::string RawDeflate(const std::string& text, const FrameCompression& c) {
  if (c.engine == DeflateEngine::kLibdeflate) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(c.level);
    // The compress bound sizes the buffer so that compression always has room; libdeflate returns
    // 0 when the output does not fit.
    std::string out(libdeflate_deflate_compress_bound(compressor, text.size()), '\0');
    out.resize(
        libdeflate_deflate_compress(compressor, text.data(), text.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
  }
  z_stream z{};
  // Window bits of -15 give raw deflate with no wrapper, using memLevel 8 and the default
  // strategy; the equality check against the encoder's bytes holds only if the encoder uses the
  // same parameters.
  EXPECT_EQ(deflateInit2(&z, c.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Case 0 is empty, 1 is a short word, and 2 is a 1000-row page. The default case has 3000 bytes;
// because 131 is odd, each run of 256 consecutive bytes holds every byte value once, which
// compresses poorly.
std::string SampleTexts(int i) {
  switch (i) {
    case 0:
      return "";
    case 1:
      return "PRUEBA_SERVIDOR_OK";
    case 2: {
      std::string page = "{\"rows\": [";
      for (int r = 0; r < 1000; ++r) {
        page +=
            "{\"1\":\"" + std::to_string(r) + "\",\"2\":\"ART\\/" + std::to_string(r * 7) + "\"},";
      }
      return page + "]}";
    }
    default: {
      std::string bytes;
      for (int b = 0; b < 3000; ++b) {
        bytes += static_cast<char>((b * 131 + 7) & 0xFF);
      }
      return bytes;
    }
  }
}

// Every byte but the deflate data is the same whichever engine compresses; the deflate data is
// exactly the engine's own at the level asked for.
TEST(OutboundFrameTest, EveryByteOfTheLayout) {
  // Level 12 is libdeflate's highest and level 1 is zlib's lowest, so both ends of the clamped
  // ranges are covered.
  const FrameCompression compressions[] = {
      {DeflateEngine::kLibdeflate, 9},
      {DeflateEngine::kZlib, 9},
      {DeflateEngine::kLibdeflate, 12},
      {DeflateEngine::kZlib, 1},
  };
  for (const FrameCompression& compression : compressions) {
    SCOPED_TRACE(DescribeFrameCompression(compression));
    // One encoder for all texts: its reused state must not leak between frames.
    FrameEncoder encoder(compression);
    for (int i = 0; i < 4; ++i) {
      const std::string text = SampleTexts(i);
      SCOPED_TRACE(text.substr(0, 20));
      const std::string frame = encoder.Encode(text);
      // 4 length bytes plus the 20 fixed member bytes: a 10-byte header, the name "1" with its
      // NUL, and an 8-byte trailer.
      ASSERT_GE(frame.size(), 4u + 20u);
      EXPECT_EQ(BigEndianAt(frame, 0), frame.size() - 4);
      const std::string member = frame.substr(4);
      EXPECT_EQ(member.substr(0, 4), "\x1F\x8B\x08\x08");
      // MTIME, at member bytes 4 to 7, holds the Adler-32 read big-endian; adler32(0, nullptr, 0)
      // supplies the initial value 1.
      EXPECT_EQ(BigEndianAt(member, 4),
                adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()),
                        static_cast<uInt>(text.size())));
      EXPECT_EQ(member[8], 0);
      EXPECT_EQ(member[9], 0);
      EXPECT_EQ(member.substr(10, 2), std::string("1\0", 2));
      // The deflate length is the member minus the 12 header bytes and the 8 trailer bytes.
      const size_t n = member.size() - 20;
      EXPECT_EQ(member.substr(12, n), RawDeflate(text, compression));
      EXPECT_EQ(
          LittleEndianAt(member, 12 + n),
          crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
      EXPECT_EQ(LittleEndianAt(member, 16 + n), text.size());
      // zlib's own gzip reader confirms the member independently of DecodeFrame.
      EXPECT_EQ(GunzipWithZlib(member), text);
      EXPECT_EQ(DecodeFrame(frame), text);
    }
  }
}

TEST(OutboundFrameTest, ProcessWideSettingsReachNewEncoders) {
  // This expects the defaults to be in force when the test starts; the reset below restores them
  // for later tests.
  EXPECT_EQ(CurrentFrameCompression(), (FrameCompression{DeflateEngine::kLibdeflate, 9}));
  const std::string text = SampleTexts(2);
  const std::string libdeflate_frame = BuildFrame(text);
  SetFrameCompression({DeflateEngine::kZlib, 9});
  const std::string zlib_frame = BuildFrame(text);
  EXPECT_EQ(FrameEncoder().compression(), (FrameCompression{DeflateEngine::kZlib, 9}));
  SetFrameCompression({});
  // Offset 16 skips the 4 length bytes and the 12 header bytes; size minus 24 also drops the
  // 8-byte trailer.
  EXPECT_EQ(libdeflate_frame.substr(16, libdeflate_frame.size() - 24),
            RawDeflate(text, {DeflateEngine::kLibdeflate, 9}));
  EXPECT_EQ(zlib_frame.substr(16, zlib_frame.size() - 24),
            RawDeflate(text, {DeflateEngine::kZlib, 9}));
  // libdeflate at the same level is the smaller of the two on a page of rows.
  EXPECT_LT(libdeflate_frame.size(), zlib_frame.size());
}

TEST(OutboundFrameTest, CompressionSettingsFromConfig) {
  // For example, zlib at 12 clamps to 9, the unknown "gzip" falls back to libdeflate with 13
  // clamped to 12, and -4 reads as 1.
  const struct {
    const char* engine;
    int level;
    FrameCompression expected;
  } cases[] = {
      {"", 9, {DeflateEngine::kLibdeflate, 9}},
      {"libdeflate", 12, {DeflateEngine::kLibdeflate, 12}},
      {" ZLib ", 9, {DeflateEngine::kZlib, 9}},
      {"zlib", 12, {DeflateEngine::kZlib, 9}},
      {"zlib", 0, {DeflateEngine::kZlib, 1}},
      {"gzip", 13, {DeflateEngine::kLibdeflate, 12}},
      {"libdeflate", -4, {DeflateEngine::kLibdeflate, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.engine) + " " + std::to_string(c.level));
    EXPECT_EQ(FrameCompressionFromConfig(c.engine, c.level), c.expected);
  }
}

TEST(OutboundFrameTest, EmptyTextIsACompleteMember) {
  for (const FrameCompression& compression : {FrameCompression{DeflateEngine::kLibdeflate, 9},
                                              FrameCompression{DeflateEngine::kZlib, 9}}) {
    SCOPED_TRACE(DescribeFrameCompression(compression));
    const std::string frame = FrameEncoder(compression).Encode("");
    // Adler-32 of nothing is 1, CRC-32 and length 0; the deflate data is one empty final block.
    EXPECT_EQ(BigEndianAt(frame, 0), frame.size() - 4);
    // Member bytes 4 to 7 read 00 00 00 01 big-endian, followed by XFL 0, OS 0, and the name 0x31
    // with its NUL.
    EXPECT_EQ(frame.substr(4, 12), std::string("\x1F\x8B\x08\x08\0\0\0\x01\0\0\x31\0", 12));
    EXPECT_EQ(frame.substr(frame.size() - 8), std::string(8, '\0'));
    EXPECT_EQ(GunzipWithZlib(frame.substr(4)), "");
  }
}

// The first Encode grows `frame` to the 1000-row page; the short text then fits the existing
// capacity, so the data pointer stays the same.
TEST(OutboundFrameTest, EncodeReusesTheCallersBuffer) {
  FrameEncoder encoder;
  std::string frame;
  encoder.Encode(SampleTexts(2), frame);
  const char* buffer = frame.data();
  encoder.Encode(SampleTexts(1), frame);
  EXPECT_EQ(frame.data(), buffer);
  EXPECT_EQ(DecodeFrame(frame), SampleTexts(1));
}

TEST(OutboundFrameTest, DamagedFramesDoNotDecode) {
  const std::string good = BuildFrame(SampleTexts(2));
  struct Case {
    const char* name;
    std::string frame;
  };
  // Byte size-8 is the first CRC byte, size-1 is the top byte of ISIZE, byte 40 lies in the
  // deflate data that starts at frame offset 16, and byte 4 is the first signature byte.
  std::string bad_crc = good;
  bad_crc[bad_crc.size() - 8] ^= 1;
  std::string bad_size = good;
  bad_size[bad_size.size() - 1] ^= 1;
  std::string bad_data = good;
  bad_data[40] ^= 0x55;
  std::string bad_magic = good;
  bad_magic[4] = 0x1E;
  const Case cases[] = {
      {"crc", bad_crc},
      {"length", bad_size},
      {"deflate data", bad_data},
      {"signature", bad_magic},
      {"truncated", good.substr(0, good.size() - 3)},
      {"bytes after the member", good + "x"},
      {"only the length", good.substr(0, 4)},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeFrame(c.frame), std::nullopt);
  }
  // The high bit set makes the signed 32-bit length negative.
  EXPECT_EQ(FrameLength(std::string("\x80\0\0\0", 4)), std::nullopt);
}

// Here "abc" and "-3" consume only their line and leave the rest; 67108865 is the cap plus one.
// 20000 digits with no LF fail after 16385 bytes, one past kMaxFrameLengthLine. "incomplete" takes
// all 6 bytes and waits for 7 more.
TEST(InboundFrameTest, LengthLineCases) {
  const struct {
    const char* name;
    std::string bytes;
    InboundFrameReader::State state;
    std::string payload;
    size_t consumed;
  } cases[] = {
      {"plain", "5\nhello", InboundFrameReader::State::kDone, "hello", 7},
      {"CR LF", "5\r\nhello", InboundFrameReader::State::kDone, "hello", 8},
      {"zero", "0\n", InboundFrameReader::State::kDone, "", 2},
      {"not a number", "abc\nnext", InboundFrameReader::State::kDone, "", 4},
      {"negative", "-3\nabc", InboundFrameReader::State::kDone, "", 3},
      {"empty line", "\r\n", InboundFrameReader::State::kDone, "", 2},
      {"blanks around", " 3 \nabc", InboundFrameReader::State::kDone, "abc", 7},
      {"next request left over", "2\nok{\"comando\":\"LOGIN\"}\n", InboundFrameReader::State::kDone,
       "ok", 4},
      {"payload holds LF and zeros", std::string("4\n\n\0\r\0", 6),
       InboundFrameReader::State::kDone, std::string("\n\0\r\0", 4), 6},
      {"over the cap", "67108865\n", InboundFrameReader::State::kFailed, "", 9},
      {"far over the cap", "999999999999999999999999\nx", InboundFrameReader::State::kFailed, "",
       25},
      {"length line too long", std::string(20000, '1'), InboundFrameReader::State::kFailed, "",
       16385},
      {"incomplete", "10\nabc", InboundFrameReader::State::kPayload, "", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InboundFrameReader reader;
    EXPECT_EQ(reader.Feed(c.bytes), c.consumed);
    EXPECT_EQ(reader.state(), c.state);
    if (reader.done()) {
      EXPECT_EQ(reader.TakePayload(), c.payload);
    }
  }
}

// 67108864 equals kMaxInboundFrame and is accepted; 3 bytes arrive, so 67108861 are missing and
// nothing is reserved for them.
TEST(InboundFrameTest, DeclaredLengthAtTheCapIsNotAllocatedUpFront) {
  InboundFrameReader reader;
  reader.Feed("67108864\nabc");
  EXPECT_EQ(reader.state(), InboundFrameReader::State::kPayload);
  EXPECT_EQ(reader.PayloadBytesMissing(), kMaxInboundFrame - 3);
  EXPECT_EQ(reader.Feed(""), 0u);
}

TEST(InboundFrameTest, FramesSplitAcrossReads) {
  // Three frames: one with CR LF, one plain, and an empty last frame; each chunk size splits lines
  // and payloads at different points.
  const std::string stream = "6\r\nabcdef3\nxyz0\n";
  for (size_t chunk : {1u, 2u, 5u, 64u}) {
    SCOPED_TRACE(chunk);
    InboundFrameReader reader;
    std::vector<std::string> payloads;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      std::string_view piece = std::string_view(stream).substr(at, chunk);
      while (!piece.empty() || reader.done()) {
        // Feed stops at a frame's end, so the rest of the piece is fed again after the payload is
        // taken.
        piece.remove_prefix(reader.Feed(piece));
        if (!reader.done()) {
          break;
        }
        payloads.push_back(reader.TakePayload());
      }
    }
    EXPECT_EQ(payloads, (std::vector<std::string>{"abcdef", "xyz", ""}));
  }
}

TEST(InboundFrameTest, BuildAndParseAgree) {
  // The 70000-byte payload needs a five-digit length line.
  for (const std::string& payload : {std::string(), std::string("x"), std::string(70000, 0x7F)}) {
    size_t used = 0;
    const std::string frame = BuildInboundFrame(payload);
    EXPECT_EQ(ParseInboundFrame(frame, &used), payload);
    EXPECT_EQ(used, frame.size());
  }
  // Five bytes are declared but only three follow, so the frame is incomplete.
  EXPECT_EQ(ParseInboundFrame("5\nabc"), std::nullopt);
}

}  // namespace
}  // namespace mg

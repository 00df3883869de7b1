/*
 * Builds and reads the two framings of the wire. Outbound text becomes a big-endian length
 * followed by one gzip member, deflated by zlib or libdeflate. The engine comes from a
 * process-wide FrameCompression that a mutex guards. FrameEncoder copies that setting when it is
 * built and reuses one compressor for every frame. DecodeFrame and DecodeGzipMember reverse the
 * encoding, checking the declared size and the CRC. Inbound payloads are a decimal length line
 * then raw bytes, which InboundFrameReader reads incrementally through its length-line, payload,
 * done and failed states.
 */
#include "server/wire/frames.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>

namespace mg {

namespace {

// Signature, method deflate, flag FNAME.
constexpr unsigned char kMemberStart[] = {0x1F, 0x8B, 0x08, 0x08};
// 4 start bytes, 4 of MTIME, 1 XFL, 1 OS and the 2-byte name: 12 in all.
constexpr size_t kMemberHeaderBytes = 12;  // start, MTIME, XFL, OS, "1\0"
constexpr size_t kMemberTrailerBytes = 8;  // CRC-32, length

constexpr unsigned char kFlagHcrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;

// The frame's length prefix and MTIME are big-endian; gzip's own CRC and length fields are
// little-endian, as the gzip format requires.
void PutBigEndian32(uint32_t v, char* p) {
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
}

void PutLittleEndian32(uint32_t v, char* p) {
  p[0] = static_cast<char>(v);
  p[1] = static_cast<char>(v >> 8);
  p[2] = static_cast<char>(v >> 16);
  p[3] = static_cast<char>(v >> 24);
}

uint32_t GetLittleEndian32(const char* p) {
  auto b = [p](int i) { return uint32_t{static_cast<unsigned char>(p[i])}; };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

const Bytef* BytesOf(std::string_view s) { return reinterpret_cast<const Bytef*>(s.data()); }

// Offset of the deflate data after a gzip header, or nullopt when the header is not one.
std::optional<size_t> SkipGzipHeader(std::string_view m) {
  // Ten bytes is gzip's fixed header; the signature and the deflate method are checked before any
  // flag is read.
  if (m.size() < 10 || static_cast<unsigned char>(m[0]) != 0x1F ||
      static_cast<unsigned char>(m[1]) != 0x8B || m[2] != 8) {
    return std::nullopt;
  }
  const auto flags = static_cast<unsigned char>(m[3]);
  size_t at = 10;
  if (flags & kFlagExtra) {
    if (m.size() < at + 2) {
      return std::nullopt;
    }
    // The extra field is a little-endian 16-bit count plus that many bytes. A count of 5 moves at
    // by 7.
    at += 2 + (static_cast<unsigned char>(m[at]) | (static_cast<unsigned char>(m[at + 1]) << 8));
  }
  for (unsigned char text_flag : {kFlagName, kFlagComment}) {
    if (flags & text_flag) {
      // A name or comment must end with a zero byte inside the data; otherwise the header is
      // incomplete.
      const size_t zero = at < m.size() ? m.find('\0', at) : std::string_view::npos;
      if (zero == std::string_view::npos) {
        return std::nullopt;
      }
      at = zero + 1;
    }
  }
  if (flags & kFlagHcrc) {
    at += 2;
  }
  // Catches an extra field or header CRC that runs past the end of the data.
  if (at > m.size()) {
    return std::nullopt;
  }
  return at;
}

}  // namespace

FrameCompression FrameCompressionFromConfig(std::string_view engine_text, int level) {
  FrameCompression c;
  std::string engine;
  for (char ch : engine_text) {
    if (static_cast<unsigned char>(ch) > ' ')
      engine += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  // Blanks and control bytes are dropped and letters lowercased, so " ZLib " selects zlib.
  // Anything else, empty text included, selects libdeflate.
  c.engine = engine == "zlib" ? DeflateEngine::kZlib : DeflateEngine::kLibdeflate;
  const int highest = c.engine == DeflateEngine::kZlib ? Z_BEST_COMPRESSION : 12;
  // zlib allows levels 1 to Z_BEST_COMPRESSION and libdeflate 1 to 12. A level of 0 becomes 1, and
  // 15 under libdeflate becomes 12.
  c.level = std::clamp(level, 1, highest);
  return c;
}

std::string DescribeFrameCompression(const FrameCompression& c) {
  return std::string(c.engine == DeflateEngine::kZlib ? "zlib" : "libdeflate") + " nivel " +
         std::to_string(c.level);
}

namespace {

// FrameEncoder() copies this once when it is built, so a later SetFrameCompression affects only
// encoders built after it.
std::mutex g_compression_mutex;
FrameCompression g_compression;

}  // namespace

void SetFrameCompression(const FrameCompression& compression) {
  std::lock_guard<std::mutex> lock(g_compression_mutex);
  g_compression = compression;
}

FrameCompression CurrentFrameCompression() {
  std::lock_guard<std::mutex> lock(g_compression_mutex);
  return g_compression;
}

struct FrameEncoder::State {
  explicit State(const FrameCompression& c) : compression(c) {}
  ~State() {
    if (zlib_ready)
      deflateEnd(&stream);
    libdeflate_free_compressor(compressor);
  }

  // Most bytes the deflate data of `n` bytes of text can take.
  size_t Bound(size_t n) {
    if (compressor != nullptr)
      return libdeflate_deflate_compress_bound(compressor, n);
    // deflateBound depends on the stream's level and window, so the stream must already be
    // initialized.
    return deflateBound(&stream, static_cast<uLong>(n));
  }
  // Writes the raw deflate data of `text` at `out` (`room` bytes, at least Bound) and returns
  // its size.
  size_t Deflate(std::string_view text, char* out, size_t room) {
    if (compressor != nullptr) {
      const size_t n = libdeflate_deflate_compress(compressor, text.data(), text.size(), out, room);
      // libdeflate returns 0 when the output did not fit in room.
      if (n == 0)
        throw std::runtime_error("deflate did not finish within its bound");
      return n;
    }
    // deflateReset reuses the one stream with its level kept, and restarts total_out so it counts
    // only this frame's output.
    deflateReset(&stream);
    stream.next_in = const_cast<Bytef*>(BytesOf(text));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = static_cast<uInt>(room);
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
      throw std::runtime_error("deflate did not finish within its bound");
    return stream.total_out;
  }

  FrameCompression compression;
  z_stream stream{};
  bool zlib_ready = false;
  libdeflate_compressor* compressor = nullptr;
};

FrameEncoder::FrameEncoder() : FrameEncoder(CurrentFrameCompression()) {}

FrameEncoder::FrameEncoder(const FrameCompression& compression)
    : state_(std::make_unique<State>(compression)) {
  // For libdeflate only the compressor is allocated and zlib_ready stays false, so the destructor
  // skips deflateEnd.
  if (compression.engine == DeflateEngine::kLibdeflate) {
    state_->compressor = libdeflate_alloc_compressor(compression.level);
    if (state_->compressor == nullptr)
      throw std::bad_alloc();
    return;
  }
  // Negative window bits give raw deflate with no zlib wrapper, since Encode writes the gzip
  // header and trailer itself.
  if (deflateInit2(&state_->stream, compression.level, Z_DEFLATED, -MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
  state_->zlib_ready = true;
}

FrameEncoder::~FrameEncoder() = default;

const FrameCompression& FrameEncoder::compression() const { return state_->compression; }

void FrameEncoder::Encode(std::string_view text, std::string& frame) {
  // Capping at the int32 maximum keeps the length prefix's top bit clear, which FrameLength
  // requires.
  constexpr size_t kMaxMember = std::numeric_limits<int32_t>::max();
  if (text.size() > kMaxMember) {
    throw std::length_error("frame text too long");
  }
  const size_t bound = state_->Bound(text.size());
  // The frame is first sized for the worst case the bound allows, then cut to the real size once
  // the deflated size is known.
  frame.resize(kFrameLengthBytes + kMemberHeaderBytes + bound + kMemberTrailerBytes);
  char* member = frame.data() + kFrameLengthBytes;

  for (size_t i = 0; i < 4; ++i) {
    member[i] = static_cast<char>(kMemberStart[i]);
  }
  // MTIME carries the Adler-32 of the text; gzip readers ignore it, the devices expect it.
  PutBigEndian32(
      static_cast<uint32_t>(adler32_z(adler32_z(0, nullptr, 0), BytesOf(text), text.size())),
      member + 4);
  member[8] = 0;  // XFL
  member[9] = 0;  // OS
  member[10] = '1';
  member[11] = '\0';

  const size_t deflated = state_->Deflate(text, member + kMemberHeaderBytes, bound);
  char* trailer = member + kMemberHeaderBytes + deflated;
  // The CRC-32 and the text length sit directly after the deflate data, at an offset set by the
  // deflated size.
  PutLittleEndian32(static_cast<uint32_t>(crc32_z(0, BytesOf(text), text.size())), trailer);
  PutLittleEndian32(static_cast<uint32_t>(text.size()), trailer + 4);

  const size_t member_size = kMemberHeaderBytes + deflated + kMemberTrailerBytes;
  if (member_size > kMaxMember) {
    throw std::length_error("frame too long");
  }
  // The prefix counts only the member: a 30-byte member gives a 34-byte frame whose prefix says
  // 30.
  PutBigEndian32(static_cast<uint32_t>(member_size), frame.data());
  frame.resize(kFrameLengthBytes + member_size);
}

std::string FrameEncoder::Encode(std::string_view text) {
  std::string frame;
  Encode(text, frame);
  return frame;
}

std::string BuildFrame(std::string_view text) { return FrameEncoder().Encode(text); }

std::optional<size_t> FrameLength(std::string_view header) {
  if (header.size() < kFrameLengthBytes) {
    return std::nullopt;
  }
  auto b = [&](int i) { return uint32_t{static_cast<unsigned char>(header[i])}; };
  // A set top bit reads as a negative int32 and is rejected, so no length above 2^31-1 is
  // accepted.
  const auto length = static_cast<int32_t>((b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3));
  if (length < 0) {
    return std::nullopt;
  }
  return static_cast<size_t>(length);
}

std::optional<std::string> DecodeGzipMember(std::string_view member, size_t max_text) {
  const std::optional<size_t> start = SkipGzipHeader(member);
  if (!start || member.size() < *start + kMemberTrailerBytes) {
    return std::nullopt;
  }
  // The body is everything between the header and the 8-byte trailer. That the deflate data ends
  // exactly there is checked later through avail_in.
  const std::string_view body = member.substr(*start, member.size() - *start - kMemberTrailerBytes);
  const char* trailer = member.data() + member.size() - kMemberTrailerBytes;
  const uint32_t crc = GetLittleEndian32(trailer);
  const uint32_t length = GetLittleEndian32(trailer + 4);
  // A declared length over max_text fails before any buffer is allocated.
  if (length > max_text) {
    return std::nullopt;
  }

  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    throw std::bad_alloc();
  }
  std::string text(length, '\0');
  // One spare byte: inflate must end exactly at the declared length, not write past it.
  text.push_back('\0');
  z.next_in = const_cast<Bytef*>(BytesOf(body));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(text.data());
  z.avail_out = static_cast<uInt>(text.size());
  const int rc = inflate(&z, Z_FINISH);
  // If the deflate data yields 6 bytes where 5 were declared, the spare byte takes the sixth and
  // total_out is 6, so the member is rejected. Bytes left over after the deflate data fail the
  // same way.
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == length;
  inflateEnd(&z);
  text.pop_back();
  if (!whole || crc32_z(0, BytesOf(text), text.size()) != crc) {
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> DecodeFrame(std::string_view frame) {
  const std::optional<size_t> length = FrameLength(frame);
  // The frame must be exactly the prefix plus the member it declares; any extra byte fails it.
  if (!length || frame.size() != kFrameLengthBytes + *length) {
    return std::nullopt;
  }
  return DecodeGzipMember(frame.substr(kFrameLengthBytes));
}

std::string BuildInboundFrame(std::string_view payload) {
  // "abc" becomes "3\nabc".
  std::string frame = std::to_string(payload.size());
  frame += '\n';
  frame += payload;
  return frame;
}

size_t InboundFrameReader::Feed(std::string_view data) {
  size_t used = 0;
  while (used < data.size() && state_ == State::kLengthLine) {
    const char c = data[used++];
    if (c == '\n') {
      FinishLengthLine();
    } else if (line_.size() >= kMaxFrameLengthLine) {
      state_ = State::kFailed;
    } else {
      line_ += c;
    }
  }
  if (state_ == State::kPayload) {
    // The payload takes no more than it still lacks, so bytes of a following frame stay unused and
    // are left for the caller.
    const size_t take = std::min(PayloadBytesMissing(), data.size() - used);
    payload_.append(data.substr(used, take));
    used += take;
    if (payload_.size() == declared_) {
      state_ = State::kDone;
    }
  }
  return used;
}

// The length is read the way the device writes it: decimal digits, blanks around it tolerated.
// Anything else (empty, signs, letters, zero) means an empty payload. A number too long for the
// cap fails instead of being read as "not a number", so a huge declaration never turns into an
// empty payload followed by its bytes being taken for the next request.
void InboundFrameReader::FinishLengthLine() {
  if (!line_.empty() && line_.back() == '\r') {
    line_.pop_back();
  }
  size_t begin = 0;
  size_t end = line_.size();
  while (begin < end && static_cast<unsigned char>(line_[begin]) <= ' ') {
    ++begin;
  }
  while (end > begin && static_cast<unsigned char>(line_[end - 1]) <= ' ') {
    --end;
  }
  bool digits = begin < end;
  size_t value = 0;
  bool over = false;
  // Once over the cap the value stops growing, but the scan goes on. " 12 \r" reads 12, "12a" is
  // not a number and gives an empty payload, and an all-digit number past the cap fails.
  for (size_t i = begin; i < end && digits; ++i) {
    const char c = line_[i];
    digits = c >= '0' && c <= '9';
    if (digits && !over) {
      value = value * 10 + static_cast<size_t>(c - '0');
      over = value > max_payload_;
    }
  }
  line_.clear();
  if (digits && over) {
    state_ = State::kFailed;
    return;
  }
  declared_ = digits ? value : 0;
  payload_.clear();
  // The reservation is capped at 64 KiB, so a large declared length does not allocate its whole
  // size before the bytes arrive.
  payload_.reserve(std::min<size_t>(declared_, 64 * 1024));
  state_ = declared_ == 0 ? State::kDone : State::kPayload;
}

std::string InboundFrameReader::TakePayload() {
  std::string payload = std::move(payload_);
  // Resetting lets the same reader go on to the next frame.
  Reset();
  return payload;
}

void InboundFrameReader::Reset() {
  state_ = State::kLengthLine;
  line_.clear();
  declared_ = 0;
  payload_.clear();
}

// A fresh reader reads each call. consumed reports the bytes used even when the result is nullopt,
// which covers both an incomplete frame and a failed one.
std::optional<std::string> ParseInboundFrame(std::string_view data, size_t* consumed) {
  InboundFrameReader reader;
  const size_t used = reader.Feed(data);
  if (consumed != nullptr) {
    *consumed = used;
  }
  if (!reader.done()) {
    return std::nullopt;
  }
  return reader.TakePayload();
}

}  // namespace mg

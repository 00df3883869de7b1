#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mg {

// Largest payload an inbound frame may declare. A larger declaration fails the request before
// anything is allocated for it.
inline constexpr size_t kMaxInboundFrame = size_t{64} * 1024 * 1024;
// Longest length line of an inbound frame (bytes before the LF).
inline constexpr size_t kMaxFrameLengthLine = 16384;
// Bytes before the gzip member of an outbound frame: the big-endian length.
inline constexpr size_t kFrameLengthBytes = 4;

// Which deflate implementation writes the raw deflate data of the outbound frames. Devices only
// inflate, so any valid deflate stream does; libdeflate gives fewer bytes in less time than zlib
// at the same level, zlib is kept selectable (and is what older installations produced).
enum class DeflateEngine { kLibdeflate, kZlib };

// How outbound frames are compressed: the engine and its level (libdeflate 1 to 12, zlib 1 to 9;
// 9 is the maximum-compression class both share).
struct FrameCompression {
  DeflateEngine engine = DeflateEngine::kLibdeflate;
  int level = 9;
  bool operator==(const FrameCompression&) const = default;
};

// The settings of config.ini: `engine_text` "zlib" (any case, blanks around) selects zlib,
// anything else libdeflate; `level` is brought into the engine's range (below 1 reads as 1, above
// the engine's highest as its highest).
FrameCompression FrameCompressionFromConfig(std::string_view engine_text, int level);
// "libdeflate nivel 9", "zlib nivel 9": the settings in the server's start log.
std::string DescribeFrameCompression(const FrameCompression& compression);

// The process-wide settings that encoders created without explicit settings use. Set once at
// start, before the listeners; thread-safe.
void SetFrameCompression(const FrameCompression& compression);
FrameCompression CurrentFrameCompression();

// Builds outbound frames: a 4-byte big-endian signed length followed by one gzip member holding
// the text. The member has the fixed header 1F 8B 08 08, the Adler-32 of the text (most
// significant byte first) in MTIME, XFL 0, OS 0, the file name "1", the raw deflate data of the
// engine and level in use, then CRC-32 and length of the text little-endian. An empty text still
// gives a complete member. Only the deflate data depends on the engine; every other byte is the
// same whichever compresses.
//
// The encoder keeps its compressor for every frame (zlib's state is reset, libdeflate's
// single-call compressor needs nothing between calls), so a connection that sends thousands of
// pages allocates it once; the caller's frame buffer grows to the largest page and is reused.
// Not thread-safe: one encoder per thread.
class FrameEncoder {
 public:
  // With the process-wide settings (CurrentFrameCompression) at the time of construction.
  // Raises std::bad_alloc when the compressor cannot be allocated.
  FrameEncoder();
  explicit FrameEncoder(const FrameCompression& compression);
  ~FrameEncoder();
  FrameEncoder(const FrameEncoder&) = delete;
  FrameEncoder& operator=(const FrameEncoder&) = delete;

  // Replaces the content of `frame` with the frame of `text`, reusing `frame`'s capacity.
  // Raises std::length_error when the member would not fit the signed 32-bit length.
  void Encode(std::string_view text, std::string& frame);
  std::string Encode(std::string_view text);

  const FrameCompression& compression() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One-shot form of FrameEncoder::Encode (creates a compressor for this frame only).
std::string BuildFrame(std::string_view text);

// Reads the 4-byte big-endian length at the start of an outbound frame. nullopt when fewer than
// 4 bytes are given or the length is negative.
std::optional<size_t> FrameLength(std::string_view header);

// Decodes one gzip member: checks the signature and method, skips the optional header fields,
// inflates, and checks CRC-32 and length. Bytes after the member, a damaged stream, or a text
// longer than `max_text` give nullopt. Thread-safe.
std::optional<std::string> DecodeGzipMember(std::string_view member,
                                            size_t max_text = size_t{1} << 30);

// Decodes a whole outbound frame (length + member, nothing after). nullopt on any mismatch.
std::optional<std::string> DecodeFrame(std::string_view frame);

// The bytes a device sends as an inbound frame: the payload length in decimal, LF, the payload.
std::string BuildInboundFrame(std::string_view payload);

// Incremental reader of one inbound frame, free of any socket: the caller feeds whatever bytes
// arrived and the reader takes the length line (ended by LF, a CR before it dropped), then
// exactly that many payload bytes. A length line that is not a positive number gives an empty
// payload; a declared length above the cap, or a length line longer than kMaxFrameLengthLine,
// fails. Payload memory grows with the bytes that actually arrive, never with the declaration.
// Not thread-safe; one reader per connection.
class InboundFrameReader {
 public:
  enum class State { kLengthLine, kPayload, kDone, kFailed };

  explicit InboundFrameReader(size_t max_payload = kMaxInboundFrame) : max_payload_(max_payload) {}

  // Consumes bytes of `data` up to the end of the frame and returns how many it used; bytes after
  // the frame (the next request line) are left to the caller. Uses nothing once done or failed.
  size_t Feed(std::string_view data);

  State state() const { return state_; }
  bool done() const { return state_ == State::kDone; }
  bool failed() const { return state_ == State::kFailed; }
  // Payload bytes still expected while in kPayload (lets a caller read exactly that many).
  size_t PayloadBytesMissing() const { return declared_ - payload_.size(); }

  // The payload once done; the reader then starts over for the next frame.
  std::string TakePayload();
  // Forgets everything read so far.
  void Reset();

 private:
  void FinishLengthLine();

  size_t max_payload_;
  State state_ = State::kLengthLine;
  std::string line_;
  size_t declared_ = 0;
  std::string payload_;
};

// Reads a whole inbound frame from `data` in one go (tests, tools). nullopt when the frame is
// incomplete or fails; `consumed` (optional) receives the bytes used.
std::optional<std::string> ParseInboundFrame(std::string_view data, size_t* consumed = nullptr);

}  // namespace mg

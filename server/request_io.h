#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/byte_stream.h"
#include "server/wire/envelope.h"
#include "server/wire/frames.h"
#include "server/wire/tea.h"

namespace mg {

// Protocol-level reading and writing on one device connection, free of sockets: request lines,
// inbound plain and cipher frames, outbound gzip frames and plain answer lines.
//
// Bytes that arrive after a request line (the frames that follow it, or the next request) are
// kept for the next read. The outbound compressor and frame buffer live as long as the
// connection, so a long download allocates them once. Owned by the connection's thread; not
// thread-safe (pushed lines of other threads go straight to the ByteStream).
class RequestIo {
 public:
  enum class LineStatus { kLine, kClosed, kTooLong };

  // `stream` must outlive this object.
  explicit RequestIo(ByteStream& stream);

  // Reads one request line (LF-terminated, CR before it dropped). kClosed when the peer went away
  // before a whole line; kTooLong when the line passes kMaxRequestLine bytes (nothing more of it
  // is buffered).
  LineStatus ReadRequestLine(std::string* line);

  // Reads one inbound frame: the decimal length line, then that many bytes. A length that is not
  // a positive number gives an empty payload. nullopt when the peer went away inside the frame or
  // the declared length is above the cap (nothing is allocated for it).
  std::optional<std::string> ReadPlainFrame();
  // ReadPlainFrame, then the payload deciphered with the payload cipher and trimmed.
  std::optional<std::string> ReadCipherFrame();
  // Whether the last failed frame read failed on its declared length (above the cap), rather
  // than on the peer going away.
  bool LastFrameOversized() const { return frame_reader_.failed(); }

  // Sends `text` as one outbound frame and logs "Enviar: " + text (verbose only). False when the
  // connection is gone.
  bool SendFrame(std::string_view text);
  // Sends a row page of a table answer as a frame, without logging it.
  bool SendPage(std::string_view text);
  // Sends `text` + CR LF as a plain answer line.
  bool SendLine(std::string_view text);
  // Sends an outbound frame compressed in advance with encoder(), as it is, without logging it.
  bool SendEncoded(std::string_view frame);
  // The connection's frame compressor, for answers built before they are sent.
  FrameEncoder& encoder() { return encoder_; }
  // Bytes the read buffer and the frame buffer keep allocated between frames. A frame buffer
  // larger than a few MiB is given back once its frame is written.
  size_t RetainedBytes() const;

 private:
  // Moves more bytes from the stream into the buffer; false when the peer closed.
  bool Fill();
  std::string_view Buffered() const;
  void Consume(size_t n);

  ByteStream& stream_;
  std::string buffer_;
  size_t read_pos_ = 0;
  LineReader line_reader_;
  InboundFrameReader frame_reader_;
  FrameEncoder encoder_;
  std::string frame_;
  TTea tea_;
};

}  // namespace mg

#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/dataset.h"
#include "common/tables/serialization.h"
#include "server/wire/frames.h"

namespace mg {

// Rows per page of the paged table answers (SQL_JSON, SYNC_ENDPOINT).
inline constexpr int kRowsPerPage = 1000;

// What a frame of a table answer holds, so that the sender can log every frame but the row pages.
enum class AnswerFrame {
  kWord,     // a fixed answer word ("SQL_JSON_END", "SQL_QUERY_OK", ...)
  kHeader,   // the JSON column header
  kRowPage,  // one page of a paged answer (never logged)
  kRows,     // the single rows frame of SQL_JSON_TEMP, SQL_QUERY or SQL_XML_TEMP
};

// Receives each frame text of an answer in order; the caller turns it into an outbound frame and
// writes it. An exception it raises (a vanished device, a write error) ends the answer and
// propagates to the caller of the builder.
using FrameSink = std::function<void(std::string_view text, AnswerFrame kind)>;

// Receives an outbound frame that was compressed in advance (length and gzip member), to be
// written as it is.
using EncodedFrameSink = std::function<void(std::string_view frame)>;

// Turns the page texts of one answer into outbound frames, handing them on in page order. An
// implementation may compress on other threads while the caller builds the next page; it keeps
// at most a few pages in flight, so memory does not grow with the answer. One per answer; used by
// the thread that builds the pages.
class PageCompressor {
 public:
  virtual ~PageCompressor() = default;
  // Takes the page text in `page`, possibly swapping a spare buffer into it (the caller clears
  // whatever `page` then holds before starting the next page), and hands to `done`, in order, the
  // frames of the pages that are finished. Errors of the compressor or of `done` propagate.
  virtual void Add(std::string& page, const EncodedFrameSink& done) = 0;
  // Hands to `done`, in order, the frames of every page still in flight.
  virtual void Finish(const EncodedFrameSink& done) = 0;
};

// Compresses each page at once with `encoder` on the calling thread.
class InlinePageCompressor : public PageCompressor {
 public:
  explicit InlinePageCompressor(FrameEncoder& encoder) : encoder_(encoder) {}
  void Add(std::string& page, const EncodedFrameSink& done) override;
  void Finish(const EncodedFrameSink&) override {}

 private:
  FrameEncoder& encoder_;
  std::string frame_;
};

// Builds the paged answer of SQL_JSON and SYNC_ENDPOINT from a forward cursor: the header with
// Rows4Page 1000, pages of {"rows": [row,row,...]} holding 1000 rows each, the last page even
// when it holds no row ({"rows": []} after 0, 1000, 2000... rows), then "SQL_JSON_END".
// One page buffer is reused for every page and kept for the builder's next answer, so memory
// does not grow with the number of pages. Not thread-safe: one builder per connection.
class PagedAnswer {
 public:
  // `record_count` goes into the header (RecordCount); the pages follow the rows the cursor
  // actually gives. Errors of the cursor or the sink propagate; what was sent stays sent.
  void Send(RowCursor& rows, size_t record_count, const FrameSink& sink);
  // Same over a whole dataset, from its first row.
  void Send(DataSet& data, const FrameSink& sink);

  // The same answer, texts and bytes, from a cursor whose row count is not known in advance, with
  // the statement run only once: walks `rows` to the end building the pages, hands each page to
  // `compressor` as soon as it is full and keeps the frames it gives back; then sends the header
  // (RecordCount = the rows walked) through `sink`, the kept page frames through `frames`, and
  // "SQL_JSON_END" through `sink`. At most `memory_bound` bytes of compressed frames are kept in
  // memory; the rest go to an anonymous temporary file (removed when the answer ends), so memory
  // does not grow with the number of pages. A cursor error propagates before anything is sent; a
  // temporary file that cannot be written or read raises std::runtime_error.
  static constexpr size_t kStoredInMemory = 4 << 20;
  void SendStored(RowCursor& rows, PageCompressor& compressor, const FrameSink& sink,
                  const EncodedFrameSink& frames, size_t memory_bound = kStoredInMemory);
  // SendStored with every page compressed by `encoder` on the calling thread.
  void SendStored(RowCursor& rows, FrameEncoder& encoder, const FrameSink& sink,
                  const EncodedFrameSink& frames, size_t memory_bound = kStoredInMemory);

  // Bytes the page buffer holds allocated (for tests and benchmarks; the buffer of the last page
  // when a compressor swapped buffers).
  size_t BufferCapacity() const { return page_.capacity(); }

 private:
  // Builds the pages of `rows` (the closing one included) and hands each to `page`, which may
  // swap another buffer into it; returns the number of rows.
  size_t BuildPages(RowCursor& rows, const std::function<void(std::string& page)>& page);

  std::string page_;
};

// Every row's JSON row followed by one CR: the rows frame of SQL_JSON_TEMP.
std::string RowsWithCr(RowCursor& rows);

// The answer of SQL_JSON_TEMP after the statement ran: "SQL_JSON_TEMP_CERO" when there is no
// row, else "SQL_JSON_TEMP_OK", the header with Rows4Page 0 and the rows frame (RowsWithCr).
void SendJsonTempAnswer(RowCursor& rows, size_t record_count, const FrameSink& sink);
void SendJsonTempAnswer(DataSet& data, const FrameSink& sink);
// The same from a cursor whose row count is not known in advance: the rows frame is built first
// (it is one text in memory either way) and the header names the rows it holds.
void SendJsonTempAnswer(RowCursor& rows, const FrameSink& sink);

// The answer of SQL_XML_TEMP: "SSQL_XML_TEMP_CERO" when there is no row, else
// "SSQL_XML_TEMP_OK", the header with Rows4Page 0 and the recordset XML (RecordsetToXml).
void SendXmlTempAnswer(RowCursor& rows, size_t record_count, const FrameSink& sink);
void SendXmlTempAnswer(DataSet& data, const FrameSink& sink);
// The same from a cursor whose row count is not known in advance (see SendJsonTempAnswer).
void SendXmlTempAnswer(RowCursor& rows, const FrameSink& sink);

// The answer of SQL_QUERY once the statement ran ("GET_SQL_QUERY" went before): "SQL_QUERY_OK"
// and the XML table when there is at least one row, else "SQL_QUERY_ERROR".
void SendSqlQueryAnswer(RowCursor& rows, const FrameSink& sink);
void SendSqlQueryAnswer(DataSet& data, const FrameSink& sink);

}  // namespace mg

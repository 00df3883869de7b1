/*
 * Builds the table answers and hands their texts to a FrameSink, tagged by AnswerFrame. Paged
 * answers split rows into pages of kRowsPerPage, closing with a page that may be empty. SendStored
 * walks the cursor once, compresses every page into StoredFrames (memory up to a bound, then a
 * temporary file), and only then sends the header with the counted rows, followed by the stored
 * frames. The count-free JSON/XML overloads wrap the cursor in CountingCursor and build the rows
 * text before sending anything. The DataSet overloads rewind with First() and take RecordCount for
 * the header.
 */
#include "server/wire/pages.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "common/tables/value_text.h"

namespace mg {

namespace {

constexpr std::string_view kPageStart = "{\"rows\": [";
constexpr std::string_view kPageEnd = "]}";
constexpr std::string_view kPagedEnd = "SQL_JSON_END";

// The compressed frames of one answer, in order: the first ones in memory up to a bound, the
// rest in an anonymous temporary file, each as a 4-byte length and its bytes.
class StoredFrames {
 public:
  explicit StoredFrames(size_t memory_bound) : memory_bound_(memory_bound) {}
  ~StoredFrames() {
    if (file_)
      std::fclose(file_);
  }
  StoredFrames(const StoredFrames&) = delete;
  StoredFrames& operator=(const StoredFrames&) = delete;

  void Add(std::string_view frame) {
    // Once the file exists every later frame goes there, even a small one, so memory frames always
    // precede file frames and ForEach keeps the order.
    if (!file_ && in_memory_bytes_ + frame.size() <= memory_bound_) {
      in_memory_bytes_ += frame.size();
      in_memory_.emplace_back(frame);  // a copy at the frame's exact size
      return;
    }
    // std::tmpfile's file is removed when closed in the destructor or at program end.
    if (!file_ && !(file_ = std::tmpfile()))
      throw std::runtime_error("No se pudo crear el archivo temporal de la respuesta");
    // Each record is a native-endian uint32 length then the bytes, read back in the same layout by
    // ForEach.
    uint32_t size = static_cast<uint32_t>(frame.size());
    if (std::fwrite(&size, sizeof size, 1, file_) != 1 ||
        std::fwrite(frame.data(), 1, frame.size(), file_) != frame.size())
      throw std::runtime_error("No se pudo escribir el archivo temporal de la respuesta");
    ++in_file_;
  }

  // Hands every frame to `out` in the order added; `buffer` holds one frame read back.
  void ForEach(std::string& buffer, const EncodedFrameSink& out) {
    for (const std::string& f : in_memory_)
      out(f);
    if (!file_)
      return;
    // The file is written sequentially, so reading restarts from its beginning.
    std::rewind(file_);
    for (size_t i = 0; i < in_file_; ++i) {
      uint32_t size = 0;
      if (std::fread(&size, sizeof size, 1, file_) != 1)
        throw std::runtime_error("No se pudo leer el archivo temporal de la respuesta");
      // `buffer` keeps its capacity across frames, so it grows only to the largest frame read
      // back.
      buffer.resize(size);
      if (std::fread(buffer.data(), 1, size, file_) != size)
        throw std::runtime_error("No se pudo leer el archivo temporal de la respuesta");
      out(buffer);
    }
  }

  size_t in_memory_bytes() const { return in_memory_bytes_; }

 private:
  size_t memory_bound_;
  std::vector<std::string> in_memory_;
  size_t in_memory_bytes_ = 0;
  std::FILE* file_ = nullptr;
  size_t in_file_ = 0;
};

// Counts the rows a walk over `inner` passes, for answers whose header is written after the rows.
class CountingCursor : public RowCursor {
 public:
  explicit CountingCursor(RowCursor& inner) : inner_(inner) {}
  const Fields& fields() const override { return inner_.fields(); }
  const Variant& Value(size_t i) const override { return inner_.Value(i); }
  bool Eof() const override { return inner_.Eof(); }
  // Counts only when a row is current, so a Next at the end adds nothing; 3 rows give 3.
  void Next() override {
    if (!inner_.Eof())
      ++count_;
    inner_.Next();
  }
  size_t count() const { return count_; }

 private:
  RowCursor& inner_;
  size_t count_ = 0;
};

}  // namespace

void InlinePageCompressor::Add(std::string& page, const EncodedFrameSink& done) {
  // `frame_` is reused for every page; `done` may only use it during the call.
  encoder_.Encode(page, frame_);
  done(frame_);
}

// With 2500 rows, pages go out after rows 1000 and 2000, then a closing page of 500, and 2500 is
// returned. With 1000 rows the closing page is {"rows": []}. Commas separate rows only within a
// page.
size_t PagedAnswer::BuildPages(RowCursor& rows,
                               const std::function<void(std::string& page)>& page) {
  const RowJsonWriter writer(rows.fields());
  page_.assign(kPageStart);
  size_t i = 0;
  while (!rows.Eof()) {
    writer.Append(rows, page_);
    ++i;
    rows.Next();
    if (i % kRowsPerPage == 0) {
      page_ += kPageEnd;
      page(page_);
      // The callback may have swapped another buffer into `page_`, so assign overwrites whatever
      // it holds.
      page_.assign(kPageStart);
    } else if (!rows.Eof()) {
      page_ += ',';
    }
  }
  // The closing page goes out even when it is empty: devices wait for it before the end word.
  page_ += kPageEnd;
  page(page_);
  return i;
}

void PagedAnswer::Send(RowCursor& rows, size_t record_count, const FrameSink& sink) {
  // `record_count` comes from the caller and is not checked against the rows actually paged.
  sink(ColumnHeaderJson(rows.fields(), record_count, kRowsPerPage), AnswerFrame::kHeader);
  BuildPages(rows, [&sink](std::string& page) { sink(page, AnswerFrame::kRowPage); });
  sink(kPagedEnd, AnswerFrame::kWord);
}

void PagedAnswer::SendStored(RowCursor& rows, PageCompressor& compressor, const FrameSink& sink,
                             const EncodedFrameSink& frames, size_t memory_bound) {
  StoredFrames stored(memory_bound);
  const EncodedFrameSink keep = [&stored](std::string_view frame) { stored.Add(frame); };
  const size_t count = BuildPages(rows, [&](std::string& page) { compressor.Add(page, keep); });
  // Finish flushes pages still in flight before the header, so every page is stored by then.
  compressor.Finish(keep);
  // The header needs the walked count, yet it must precede the page frames on the wire, hence the
  // storing.
  sink(ColumnHeaderJson(rows.fields(), count, kRowsPerPage), AnswerFrame::kHeader);
  std::string frame;
  stored.ForEach(frame, frames);
  sink(kPagedEnd, AnswerFrame::kWord);
}

void PagedAnswer::SendStored(RowCursor& rows, FrameEncoder& encoder, const FrameSink& sink,
                             const EncodedFrameSink& frames, size_t memory_bound) {
  InlinePageCompressor compressor(encoder);
  SendStored(rows, compressor, sink, frames, memory_bound);
}

void PagedAnswer::Send(DataSet& data, const FrameSink& sink) {
  // Rewinding makes the pages start at the first row, matching RecordCount.
  data.First();
  Send(data, data.RecordCount(), sink);
}

std::string RowsWithCr(RowCursor& rows) {
  const RowJsonWriter writer(rows.fields());
  std::string text;
  for (; !rows.Eof(); rows.Next()) {
    writer.Append(rows, text);
    // Every row, the last included, ends in one CR.
    text += '\r';
  }
  return text;
}

void SendJsonTempAnswer(RowCursor& rows, size_t record_count, const FrameSink& sink) {
  if (rows.Eof()) {
    sink("SQL_JSON_TEMP_CERO", AnswerFrame::kWord);
    return;
  }
  sink("SQL_JSON_TEMP_OK", AnswerFrame::kWord);
  sink(ColumnHeaderJson(rows.fields(), record_count, 0), AnswerFrame::kHeader);
  sink(RowsWithCr(rows), AnswerFrame::kRows);
}

void SendJsonTempAnswer(DataSet& data, const FrameSink& sink) {
  data.First();
  SendJsonTempAnswer(data, data.RecordCount(), sink);
}

void SendJsonTempAnswer(RowCursor& rows, const FrameSink& sink) {
  if (rows.Eof()) {
    sink("SQL_JSON_TEMP_CERO", AnswerFrame::kWord);
    return;
  }
  // The whole text is built before the OK word, so the header count is known and a cursor error
  // sends nothing.
  CountingCursor counted(rows);
  const std::string text = RowsWithCr(counted);
  sink("SQL_JSON_TEMP_OK", AnswerFrame::kWord);
  sink(ColumnHeaderJson(rows.fields(), counted.count(), 0), AnswerFrame::kHeader);
  sink(text, AnswerFrame::kRows);
}

void SendXmlTempAnswer(RowCursor& rows, size_t record_count, const FrameSink& sink) {
  if (rows.Eof()) {
    sink("SSQL_XML_TEMP_CERO", AnswerFrame::kWord);
    return;
  }
  sink("SSQL_XML_TEMP_OK", AnswerFrame::kWord);
  sink(ColumnHeaderJson(rows.fields(), record_count, 0), AnswerFrame::kHeader);
  sink(RecordsetToXml(rows), AnswerFrame::kRows);
}

void SendXmlTempAnswer(DataSet& data, const FrameSink& sink) {
  data.First();
  SendXmlTempAnswer(data, data.RecordCount(), sink);
}

void SendXmlTempAnswer(RowCursor& rows, const FrameSink& sink) {
  if (rows.Eof()) {
    sink("SSQL_XML_TEMP_CERO", AnswerFrame::kWord);
    return;
  }
  CountingCursor counted(rows);
  const std::string text = RecordsetToXml(counted);
  sink("SSQL_XML_TEMP_OK", AnswerFrame::kWord);
  sink(ColumnHeaderJson(rows.fields(), counted.count(), 0), AnswerFrame::kHeader);
  sink(text, AnswerFrame::kRows);
}

void SendSqlQueryAnswer(RowCursor& rows, const FrameSink& sink) {
  if (rows.Eof()) {
    sink("SQL_QUERY_ERROR", AnswerFrame::kWord);
    return;
  }
  sink("SQL_QUERY_OK", AnswerFrame::kWord);
  // A cursor that fails half-way fails the request instead of sending an empty table.
  sink(wire_internal::BuildXmlTable(rows), AnswerFrame::kRows);
}

void SendSqlQueryAnswer(DataSet& data, const FrameSink& sink) {
  data.First();
  // The cast selects the RowCursor overload; otherwise this call would resolve to itself.
  SendSqlQueryAnswer(static_cast<RowCursor&>(data), sink);
}

}  // namespace mg

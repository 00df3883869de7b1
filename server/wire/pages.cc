#include "server/wire/pages.h"

#include "server/wire/value_text.h"

namespace mg {

namespace {

constexpr std::string_view kPageStart = "{\"rows\": [";
constexpr std::string_view kPageEnd = "]}";

}  // namespace

void PagedAnswer::Send(RowCursor& rows, size_t record_count, const FrameSink& sink) {
  sink(ColumnHeaderJson(rows.fields(), record_count, kRowsPerPage), AnswerFrame::kHeader);
  const RowJsonWriter writer(rows.fields());
  page_.assign(kPageStart);
  size_t i = 0;
  while (!rows.Eof()) {
    writer.Append(rows, page_);
    ++i;
    rows.Next();
    if (i % kRowsPerPage == 0) {
      page_ += kPageEnd;
      sink(page_, AnswerFrame::kRowPage);
      page_.assign(kPageStart);
    } else if (!rows.Eof()) {
      page_ += ',';
    }
  }
  // The closing page goes out even when it is empty: devices wait for it before the end word.
  page_ += kPageEnd;
  sink(page_, AnswerFrame::kRowPage);
  sink("SQL_JSON_END", AnswerFrame::kWord);
}

void PagedAnswer::Send(DataSet& data, const FrameSink& sink) {
  data.First();
  Send(data, data.RecordCount(), sink);
}

std::string RowsWithCr(RowCursor& rows) {
  const RowJsonWriter writer(rows.fields());
  std::string text;
  for (; !rows.Eof(); rows.Next()) {
    writer.Append(rows, text);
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
  SendSqlQueryAnswer(static_cast<RowCursor&>(data), sink);
}

}  // namespace mg

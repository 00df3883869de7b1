/*
 * Checks the answers built from a DataSet or a RowCursor and delivered through a FrameSink as text
 * plus AnswerFrame kind: the paged JSON answer, the JSON and XML TEMP answers, the SQL query
 * answer and the stored paged answer, which hands encoded pages to a second callback. Each test
 * records the frames in order and compares texts, kinds, counts and parsed JSON or XML.
 * FailingCursor shows what has already gone out when a cursor throws partway through an answer.
 */
#include "server/wire/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/tables/test_tables.h"

namespace mg {
namespace {

using testing_tables::Numbered;

// The text is copied into a std::string so the record does not depend on the lifetime of the
// string_view passed to the sink.
struct Sent {
  std::string text;
  AnswerFrame kind;
};

// The sink captures the vector by reference, so the vector must outlive every call made through
// it.
FrameSink Collect(std::vector<Sent>& sent) {
  return [&sent](std::string_view text, AnswerFrame kind) {
    sent.push_back({std::string(text), kind});
  };
}

TEST(PagedAnswerTest, PageSequences) {
  // A row count that is an exact multiple of 1000 ends with an empty page: 2000 rows give 1000,
  // 1000, 0, while 2500 give 1000, 1000, 500.
  const struct {
    size_t rows;
    std::vector<size_t> pages;  // rows in each page frame, in order
  } cases[] = {
      {0, {0}},
      {1, {1}},
      {999, {999}},
      {1000, {1000, 0}},
      {2500, {1000, 1000, 500}},
      {2000, {1000, 1000, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    DataSet data = Numbered(c.rows);
    std::vector<Sent> sent;
    PagedAnswer().Send(data, Collect(sent));
    ASSERT_EQ(sent.size(), c.pages.size() + 2);

    EXPECT_EQ(sent.front().kind, AnswerFrame::kHeader);
    const auto header = nlohmann::json::parse(sent.front().text);
    // Header counts are JSON strings, not numbers: 2500 rows give RecordCount "2500", and every
    // case expects Rows4Page "1000".
    EXPECT_EQ(header["RecordCount"], std::to_string(c.rows));
    EXPECT_EQ(header["Rows4Page"], "1000");

    // Numbered rows carry ids from 1 in column "1", and the ids must run on across pages without
    // gaps or repeats, so after 2500 rows next_id is 2501.
    size_t next_id = 1;
    for (size_t p = 0; p < c.pages.size(); ++p) {
      SCOPED_TRACE(p);
      const Sent& page = sent[p + 1];
      EXPECT_EQ(page.kind, AnswerFrame::kRowPage);
      EXPECT_EQ(page.text.rfind("{\"rows\": [", 0), 0u);
      const auto rows = nlohmann::json::parse(page.text)["rows"];
      ASSERT_EQ(rows.size(), c.pages[p]);
      for (const auto& row : rows) {
        EXPECT_EQ(row["1"], std::to_string(next_id++));
      }
    }
    EXPECT_EQ(next_id, c.rows + 1);
    EXPECT_EQ(sent.back().text, "SQL_JSON_END");
    EXPECT_EQ(sent.back().kind, AnswerFrame::kWord);
    // A trailing empty page must still be a complete JSON object with an empty array.
    if (c.pages.back() == 0) {
      EXPECT_EQ(sent[sent.size() - 2].text, "{\"rows\": []}");
    }
  }
}

TEST(PagedAnswerTest, ExactPageTextWithCommas) {
  DataSet data = Numbered(2);
  std::vector<Sent> sent;
  PagedAnswer().Send(data, Collect(sent));
  ASSERT_EQ(sent.size(), 3u);
  // Pins the separators: rows are joined by a bare comma with no trailing comma, and every value
  // is a JSON string.
  EXPECT_EQ(sent[1].text, R"({"rows": [{"1":"1","2":"art1"},{"1":"2","2":"art2"}]})");
}

TEST(PagedAnswerTest, PageBufferDoesNotGrowWithPages) {
  DataSet data = Numbered(20000);
  PagedAnswer answer;
  size_t pages = 0;
  size_t largest_page = 0;
  answer.Send(data, [&](std::string_view text, AnswerFrame kind) {
    if (kind == AnswerFrame::kRowPage) {
      ++pages;
      largest_page = std::max(largest_page, text.size());
    }
  });
  // 20000 rows are an exact multiple of 1000, so 20 full pages plus the trailing empty one make
  // 21.
  ASSERT_EQ(pages, 21u);
  // One buffer for all pages: its size follows the largest page, not the number of pages.
  EXPECT_GE(answer.BufferCapacity(), largest_page);
  EXPECT_LE(answer.BufferCapacity(), 2 * largest_page);
}

TEST(JsonTempAnswerTest, RowsEachFollowedByCr) {
  DataSet data = Numbered(2);
  std::vector<Sent> sent;
  SendJsonTempAnswer(data, Collect(sent));
  // There are three frames: the OK word, a header with Rows4Page "0", and one kRows frame with
  // every row, each followed by a carriage return, the last included.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].text, "SQL_JSON_TEMP_OK");
  EXPECT_EQ(nlohmann::json::parse(sent[1].text)["Rows4Page"], "0");
  EXPECT_EQ(nlohmann::json::parse(sent[1].text)["RecordCount"], "2");
  EXPECT_EQ(sent[2].text, "{\"1\":\"1\",\"2\":\"art1\"}\r{\"1\":\"2\",\"2\":\"art2\"}\r");
  EXPECT_EQ(sent[2].kind, AnswerFrame::kRows);

  DataSet empty = Numbered(0);
  sent.clear();
  SendJsonTempAnswer(empty, Collect(sent));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, "SQL_JSON_TEMP_CERO");
}

TEST(XmlAnswersTest, WordsHeadersAndTables) {
  DataSet data = Numbered(3);
  std::vector<Sent> sent;
  SendXmlTempAnswer(data, Collect(sent));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].text, "SSQL_XML_TEMP_OK");
  EXPECT_EQ(nlohmann::json::parse(sent[1].text)["Rows4Page"], "0");
  EXPECT_EQ(sent[2].text.rfind("<xml xmlns:s=", 0), 0u);

  sent.clear();
  SendSqlQueryAnswer(data, Collect(sent));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].text, "SQL_QUERY_OK");
  std::optional<DataSet> back = XmlToDataSet(sent[1].text);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->RecordCount(), 3u);
  back->Last();
  EXPECT_EQ(back->Value("name"), Variant("art3"));

  DataSet empty = Numbered(0);
  sent.clear();
  SendXmlTempAnswer(empty, Collect(sent));
  SendSqlQueryAnswer(empty, Collect(sent));
  // sent is not cleared between the two calls, so each empty answer contributes exactly one word.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].text, "SSQL_XML_TEMP_CERO");
  EXPECT_EQ(sent[1].text, "SQL_QUERY_ERROR");
}

// A cursor that fails on its third row, as a database cursor does when fetching fails.
class FailingCursor : public RowCursor {
 public:
  // The DataSet is held by reference and must outlive the cursor. The second call to Next throws,
  // so rows 1 and 2 can be read but the move to row 3 fails.
  explicit FailingCursor(DataSet& data) : data_(data) { data_.First(); }
  const Fields& fields() const override { return data_.fields(); }
  const Variant& Value(size_t i) const override { return data_.Value(i); }
  bool Eof() const override { return data_.Eof(); }
  void Next() override {
    if (++fetched_ == 2) {
      throw std::runtime_error("fetch failed");
    }
    data_.Next();
  }

 private:
  DataSet& data_;
  int fetched_ = 0;
};

TEST(PagedAnswerTest, CursorErrorsReachTheCallerAfterWhatWasSent) {
  DataSet data = Numbered(5);
  FailingCursor cursor(data);
  std::vector<Sent> sent;
  // The count passed in lets the header go out before any row is read. The failure comes while the
  // first page is still being filled, so the header is the only frame sent, and the exception
  // reaches the caller.
  EXPECT_THROW(PagedAnswer().Send(cursor, 5, Collect(sent)), std::runtime_error);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, AnswerFrame::kHeader);

  DataSet again = Numbered(5);
  FailingCursor query(again);
  sent.clear();
  // The query answer sends its OK word first and then fails while reading rows.
  EXPECT_THROW(SendSqlQueryAnswer(query, Collect(sent)), std::runtime_error);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, "SQL_QUERY_OK");
}

// The single-run answer: the same texts and bytes as Send with the count known in advance, the
// header sent only once every row was read (so a failing cursor sends nothing at all).
TEST(PagedAnswerTest, StoredAnswerIsByteForByteTheStreamedOne) {
  for (size_t rows : {0, 1, 999, 1000, 2500}) {
    SCOPED_TRACE(rows);
    DataSet streamed = Numbered(rows);
    std::vector<Sent> expected;
    PagedAnswer().Send(streamed, Collect(expected));

    DataSet stored = Numbered(rows);
    stored.First();
    std::vector<Sent> texts;
    std::vector<std::string> frames;
    FrameEncoder encoder;
    // Memory bounds that keep every page in memory, none (all through the temporary file), and
    // exactly the first page (the rest spilled): same bytes, same order.
    size_t bound = rows == 2500 ? BuildFrame(expected[1].text).size() : rows % 2 ? 1 : 1 << 20;
    // The header and end word go to the text sink, and each page reaches the frame sink already
    // encoded, so it is compared with BuildFrame of the streamed page text.
    PagedAnswer().SendStored(
        stored, encoder, Collect(texts),
        [&](std::string_view frame) { frames.emplace_back(frame); }, bound);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, expected.front().text);
    EXPECT_EQ(texts[0].kind, AnswerFrame::kHeader);
    EXPECT_EQ(texts[1].text, "SQL_JSON_END");
    ASSERT_EQ(frames.size() + 2, expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i], BuildFrame(expected[i + 1].text)) << "page " << i;
    }
  }
  DataSet data = Numbered(5);
  FailingCursor failing(data);
  std::vector<Sent> sent;
  size_t frames = 0;
  FrameEncoder encoder;
  EXPECT_THROW(PagedAnswer().SendStored(failing, encoder, Collect(sent),
                                        [&](std::string_view) { ++frames; }),
               std::runtime_error);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(frames, 0u);
}

// The TEMP answers from a cursor count the rows they write; the texts are those of the answers
// whose count is known in advance.
TEST(JsonTempAnswerTest, CursorAnswersCountTheirRows) {
  for (size_t rows : {0, 1, 3}) {
    SCOPED_TRACE(rows);
    for (bool xml : {false, true}) {
      DataSet known = Numbered(rows);
      DataSet walked = Numbered(rows);
      walked.First();
      std::vector<Sent> expected, sent;
      if (xml) {
        SendXmlTempAnswer(known, Collect(expected));
        // The cast picks the RowCursor overload, which counts rows as it writes them;
        // walked.First() above places it on the first row.
        SendXmlTempAnswer(static_cast<RowCursor&>(walked), Collect(sent));
      } else {
        SendJsonTempAnswer(known, Collect(expected));
        SendJsonTempAnswer(static_cast<RowCursor&>(walked), Collect(sent));
      }
      ASSERT_EQ(sent.size(), expected.size());
      for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].text, expected[i].text);
        EXPECT_EQ(sent[i].kind, expected[i].kind);
      }
    }
  }
}

}  // namespace
}  // namespace mg

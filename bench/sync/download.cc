/*
 * Reads one paged answer off a device connection and times it from the send to the closing frame.
 * The header frame gives RecordCount, and each later frame is a page until the one holding the end
 * word. How much of each frame is decoded depends on keep_texts, and the totals go into one
 * TimedAnswer.
 */
#include "bench/sync/download.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "server/wire/frames.h"

namespace mg::bench {
namespace {

constexpr const char* kEndWord = "SQL_JSON_END";
// A frame longer than this cannot hold the closing word: the gzip member of a 12-byte text is
// well under it, and a page of rows is well over it unless it is the empty last page.
constexpr size_t kSmallFrame = 64;

// RecordCount must be a JSON string: {"RecordCount":"250"} gives 250, while a number, a missing
// key or bad JSON gives 0.
size_t RecordCountOf(const std::string& header) {
  nlohmann::json json = nlohmann::json::parse(header, nullptr, false);
  if (!json.is_object() || !json.contains("RecordCount") || !json["RecordCount"].is_string()) {
    return 0;
  }
  try {
    return std::stoul(json["RecordCount"].get<std::string>());
  } catch (const std::exception&) {
    return 0;
  }
}

// A page without a "rows" array ends the checking read with the answer incomplete.
std::optional<size_t> RowsOfPage(const std::string& page) {
  nlohmann::json json = nlohmann::json::parse(page, nullptr, false);
  if (!json.is_object() || !json.contains("rows") || !json["rows"].is_array())
    return std::nullopt;
  return json["rows"].size();
}

}  // namespace

TimedAnswer DownloadAnswer(devicesim::DeviceClient& client, const devicesim::Request& request,
                           bool keep_texts) {
  TimedAnswer answer;
  const auto start = std::chrono::steady_clock::now();
  // A failed send or header leaves every figure at zero, seconds included.
  if (!client.Send(request))
    return answer;
  std::optional<std::string> raw = client.ReadRawFrame();
  std::optional<std::string> header = raw ? DecodeFrame(*raw) : std::nullopt;
  if (!header)
    return answer;
  answer.wire_bytes += raw->size();
  answer.record_count = RecordCountOf(*header);
  if (keep_texts)
    answer.texts.push_back(*header);
  // A frame that cannot be read ends the loop with complete still false.
  while ((raw = client.ReadRawFrame())) {
    answer.wire_bytes += raw->size();
    std::optional<std::string> text;
    if (keep_texts || raw->size() <= kSmallFrame) {
      text = DecodeFrame(*raw);
      if (!text)
        break;
      if (keep_texts)
        answer.texts.push_back(*text);
      // The end word is not counted as a page.
      if (*text == kEndWord) {
        answer.complete = true;
        break;
      }
      if (keep_texts) {
        std::optional<size_t> rows = RowsOfPage(*text);
        if (!rows)
          break;
        answer.rows += *rows;
      }
    }
    ++answer.pages;
  }
  answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!keep_texts)
    answer.rows = answer.complete ? answer.record_count : 0;
  return answer;
}

}  // namespace mg::bench

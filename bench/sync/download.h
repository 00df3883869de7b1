#pragma once

#include <string>
#include <vector>

#include "tools/devicesim/device_client.h"

namespace mg::bench {

// One table answer (SYNC_ENDPOINT or SQL_JSON) as a device received it, timed from the request
// to the last frame.
struct TimedAnswer {
  bool complete = false;    // header, pages and "SQL_JSON_END" all arrived and decoded
  size_t record_count = 0;  // RecordCount of the header
  size_t rows = 0;          // rows counted in the pages (only when the texts are kept)
  size_t pages = 0;
  size_t wire_bytes = 0;  // every frame as it travelled
  double seconds = 0;
  std::vector<std::string> texts;  // each frame's text, when asked for
};

// Sends `request` and reads its paged answer on `client`.
//
// With `keep_texts` every frame is decoded, its rows counted and its text kept: this is the
// checking run, and the texts are the answer bytes the floor compresses. Without it the device
// does as little as it can, so that the time measured is the server's: it decodes only the
// header and the frames small enough to be the closing word (a page of rows never is), and
// takes the rows from the header's RecordCount. Not thread-safe per client; clients on several
// threads are fine.
TimedAnswer DownloadAnswer(devicesim::DeviceClient& client, const devicesim::Request& request,
                           bool keep_texts);

}  // namespace mg::bench

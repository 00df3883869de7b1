#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devicesim/cli.h"
#include "tools/devicesim/device_client.h"

namespace mg::devicesim {

// The endpoint paths a device downloads when it synchronises, in its order.
const std::vector<std::string>& SyncPaths();

// What one table download brought.
struct EndpointDownload {
  std::string path;
  bool complete = false;    // the answer ended with "SQL_JSON_END"
  size_t record_count = 0;  // RecordCount of the header
  size_t rows = 0;          // rows received in the pages
  size_t pages = 0;
  size_t bytes = 0;      // bytes of every frame as it travelled (length and gzip member)
  double header_ms = 0;  // from the request to the header frame (the server's work before
                         // the first row: building the statement and running it)
  double total_ms = 0;   // from the request to "SQL_JSON_END"
};

// Receives each row of an answer as compact JSON text ({"1":"...","2":"..."}).
using RowSink = std::function<void(const std::string& row_json)>;

// Downloads one table on an open connection: sends `request` (SYNC_ENDPOINT, or SQL_JSON) and
// reads the header, the pages and "SQL_JSON_END". `rows` (may be empty) receives every row.
// An answer that stops early (closed connection, timeout, a frame that does not decode or parse)
// gives complete = false with what came so far.
EndpointDownload DownloadTable(DeviceClient& client, const Request& request, const RowSink& rows);

// sync: the synchronisation a paired device runs. DATOS_SERVIDOR_JSON with the registration
// check keyed by the device state file (--state, default ./devicesim-state.json, written by
// `pair`; the rotated key is stored back), then SYNC_ENDPOINT for every path on the same
// connection (a new one after a path that closed it). Prints per path the rows, the bytes
// received and the times; with --out DIR saves the server data (datos_servidor.json) and each
// path's rows as JSON lines (DIR/<path>.jsonl). 0 when every answer was complete.
int CliSync(CliContext& context);

}  // namespace mg::devicesim

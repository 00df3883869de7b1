/*
 * Runs a paired device's synchronisation and measures it. CliSync loads the saved device state and
 * connects. StartSync then passes the registration check with the stored key, saves the rotated
 * key and reads the server data frame. For each SyncPaths entry, DownloadTable sends the request
 * and reads a header frame, then pages of rows until "SQL_JSON_END", counting wire bytes and
 * timing. A download that stops early drops the connection, the next path reconnects, and rows can
 * be saved per path as JSON lines.
 */
#include "tools/devicesim/sync_command.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "server/wire/frames.h"
#include "tools/devicesim/device_registration.h"

namespace mg::devicesim {
namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so changes to the wall clock do not distort the timings.
double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads one frame, counting the bytes it took on the wire; nullopt when none came or it does
// not decode.
std::optional<std::string> ReadCounted(DeviceClient& client, size_t& bytes) {
  std::optional<std::string> raw = client.ReadRawFrame();
  if (!raw)
    return std::nullopt;
  // Bytes are added before decoding, so a frame that fails to decode is still counted.
  bytes += raw->size();
  return DecodeFrame(*raw);
}

// The rows of a page, each handed to `sink`; nullopt when the page is no {"rows": [...]}.
std::optional<size_t> ReadPage(const std::string& page, const RowSink& sink) {
  // ordered_json keeps the server's key order when each row is dumped back to compact text for the
  // sink.
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(page, nullptr, false);
  if (!json.is_object() || !json.contains("rows") || !json["rows"].is_array()) {
    return std::nullopt;
  }
  // With an empty sink the rows are still counted, just not handed on.
  if (sink) {
    for (const auto& row : json["rows"])
      sink(row.dump());
  }
  return json["rows"].size();
}

// RecordCount is sent as a string. A missing, non-string or non-numeric value gives 0, and stoul
// reads the leading digits, so "12" gives 12.
size_t RecordCount(const std::string& header) {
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

// For example, "/cuenta_corriente" becomes "cuenta_corriente", "/a/b" becomes "a_b", and "/" or ""
// becomes "raiz".
std::string FileNameOf(const std::string& path) {
  std::string name = path;
  while (!name.empty() && name.front() == '/')
    name.erase(0, 1);
  for (char& c : name) {
    if (c == '/')
      c = '_';
  }
  return name.empty() ? "raiz" : name;
}

// The registration check that opens a synchronisation, and the server data frame after it.
// Returns the server data text; nullopt after reporting why there is none.
std::optional<std::string> StartSync(CliContext& c, DeviceClient& client, DeviceState& state,
                                     const std::string& state_path) {
  Request request = c.NewRequest("DATOS_SERVIDOR_JSON");
  request.device_id = state.device_id;
  CheckOutcome outcome = CheckRegistrationWith(client, request, state.secretkey, state.identity);
  switch (outcome.kind) {
    case CheckOutcome::Kind::kCorrect:
      break;
    case CheckOutcome::Kind::kRefused:
      *c.err << "El servidor rechazó la verificación del registro (" << outcome.frame << ")\n";
      return std::nullopt;
    case CheckOutcome::Kind::kUnreadable:
      *c.err << "La respuesta del registro no se puede leer con la clave guardada\n";
      return std::nullopt;
    case CheckOutcome::Kind::kNoAnswer:
      *c.err << "Sin respuesta a DATOS_SERVIDOR_JSON\n";
      return std::nullopt;
  }
  // Only kCorrect reaches here. The rotated key is saved before the data frame is read, so it is
  // kept even if that frame never comes. A failed save is reported, but the sync goes on.
  state.secretkey = outcome.answer->secretkey;
  state.date = outcome.answer->date;
  if (!SaveDeviceState(state_path, state)) {
    *c.err << "No se puede guardar el estado del dispositivo en " << state_path << "\n";
  }
  // The server data arrives as the next frame on the same connection after the registration
  // answer.
  std::optional<std::string> datos = client.ReadFrame();
  if (!datos)
    *c.err << "Sin datos del servidor después del registro\n";
  return datos;
}

void PrintDownload(std::ostream& out, const EndpointDownload& d) {
  // The widths match the heading that CliSync prints before the first path.
  out << std::left << std::setw(26) << d.path << std::right << std::setw(9) << d.rows
      << std::setw(12) << d.bytes << std::fixed << std::setprecision(1) << std::setw(11)
      << d.header_ms << std::setw(11) << d.total_ms << (d.complete ? "" : "  INCOMPLETA") << "\n";
}

}  // namespace

const std::vector<std::string>& SyncPaths() {
  static const std::vector<std::string> kPaths = {
      "/vendedores",     "/clientes",         "/cuenta_corriente",
      "/articulos",      "/articulos_kit",    "/precios",
      "/listas_precios", "/condicion_ventas", "/renglon_condicion_venta",
      "/familia_grupos", "/transportes",      "/depositos",
      "/perfil_ventas",  "/provincias",       "/zonas",
      "/saldos_stock",   "/talonarios"};
  return kPaths;
}

EndpointDownload DownloadTable(DeviceClient& client, const Request& request, const RowSink& rows) {
  EndpointDownload d;
  // The path is taken from request.datos, for example "/cuenta_corriente" for `recibo --pagar`.
  d.path = request.datos;
  const Clock::time_point start = Clock::now();
  // If the send fails, the result has complete = false, zero rows and zero times.
  if (!client.Send(request))
    return d;
  std::optional<std::string> header = ReadCounted(client, d.bytes);
  // header_ms is recorded even when no header arrived. total_ms is only set further down.
  d.header_ms = MillisSince(start);
  if (!header)
    return d;
  d.record_count = RecordCount(*header);
  while (true) {
    std::optional<std::string> frame = ReadCounted(client, d.bytes);
    if (!frame)
      break;
    // The end marker is compared on the decoded text before any attempt to parse the frame as a
    // page.
    if (*frame == "SQL_JSON_END") {
      d.complete = true;
      break;
    }
    std::optional<size_t> page_rows = ReadPage(*frame, rows);
    // A frame that is not a {"rows": [...]} page ends the download with complete = false.
    if (!page_rows)
      break;
    d.rows += *page_rows;
    ++d.pages;
  }
  d.total_ms = MillisSince(start);
  return d;
}

int CliSync(CliContext& c) {
  const std::string state_path =
      c.options.count("state") ? c.options["state"] : "devicesim-state.json";
  std::optional<DeviceState> state = LoadDeviceState(state_path);
  if (!state) {
    *c.err << "No hay estado de dispositivo en " << state_path
           << ": primero empareje el dispositivo con 'devicesim pair'\n";
    return 1;
  }
  const std::string out_dir = c.options.count("out") ? c.options["out"] : "";
  if (!out_dir.empty())
    std::filesystem::create_directories(out_dir);

  // The clock starts before connecting, so the server-data time includes the connection and the
  // registration check.
  const Clock::time_point start = Clock::now();
  std::unique_ptr<DeviceClient> client = c.Connect();
  if (!client)
    return 1;
  std::optional<std::string> datos = StartSync(c, *client, *state, state_path);
  if (!datos)
    return 1;
  const double datos_ms = MillisSince(start);
  if (!out_dir.empty())
    std::ofstream(out_dir + "/datos_servidor.json") << *datos << "\n";

  *c.out << "datos del servidor: " << datos->size() << " bytes, " << std::fixed
         << std::setprecision(1) << datos_ms << " ms\n"
         << std::left << std::setw(26) << "ruta" << std::right << std::setw(9) << "filas"
         << std::setw(12) << "bytes" << std::setw(11) << "encab. ms" << std::setw(11) << "total ms"
         << "\n";
  bool all_complete = true;
  size_t total_rows = 0, total_bytes = 0;
  for (const std::string& path : SyncPaths()) {
    // After an incomplete download the client was reset, so it is reconnected here. A failed
    // reconnect aborts the whole sync with 1, before the total line is printed.
    if (!client)
      client = c.Connect();
    if (!client)
      return 1;
    std::ofstream file;
    // The file is opened, and truncated, before the download, so a path that fails still leaves an
    // empty or partial .jsonl.
    if (!out_dir.empty())
      file.open(out_dir + "/" + FileNameOf(path) + ".jsonl");
    Request request = c.NewRequest("SYNC_ENDPOINT", path);
    request.device_id = state->device_id;
    // The sink writes only when --out gave a directory, since otherwise the stream was never
    // opened.
    EndpointDownload d = DownloadTable(*client, request, [&file](const std::string& row) {
      if (file.is_open())
        file << row << "\n";
    });
    PrintDownload(*c.out, d);
    total_rows += d.rows;
    total_bytes += d.bytes;
    if (!d.complete) {
      all_complete = false;
      client.reset();  // the server closed it
    }
  }
  *c.out << "total: " << total_rows << " filas, " << total_bytes << " bytes, " << std::fixed
         << std::setprecision(1) << MillisSince(start) << " ms\n";
  // A path that was incomplete still counts its rows and bytes in the totals, but the exit code
  // becomes 1.
  return all_complete ? 0 : 1;
}

}  // namespace mg::devicesim

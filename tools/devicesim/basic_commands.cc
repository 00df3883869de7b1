/*
 * Implements the simple device-simulator commands. Each one opens its own connection through
 * CliContext::Connect, sends one request built by NewRequest, and reads the answers in the order
 * the server sends them, copying them to the output stream. The outcome becomes an exit code: 0
 * for the expected answer, 1 for a connection failure or any other answer, and 2 for a wrong
 * argument count. Discovery instead sends a single UDP datagram and needs no connection.
 */
#include "tools/devicesim/basic_commands.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "common/encoding.h"

namespace mg::devicesim {
namespace {

// The single argument of a command (the SQL statement); reports its absence.
const std::string* SingleArgument(const CliContext& c, const char* what) {
  // Exactly one argument is accepted; none, or two or more, print the message and yield nullptr,
  // which the callers turn into exit code 2.
  if (c.args.size() == 1)
    return &c.args[0];
  *c.err << "Se espera un argumento: " << what << "\n";
  return nullptr;
}

// A closed connection and an expired wait both arrive as an empty optional from the client, so the
// message names both; it returns 1 so callers can return it directly.
int ConnectionEnded(const CliContext& c, const char* waiting_for) {
  *c.err << "Sin respuesta (" << waiting_for
         << "): la conexión se cerró o se agotó el tiempo de espera\n";
  return 1;
}

size_t RowsInPage(const std::string& page) {
  // Parsing without exceptions yields a discarded value on bad text, which fails is_object; so a
  // page that is not an object with a rows array counts 0 rows, while {"rows":[1,2,3]} counts 3.
  nlohmann::json json = nlohmann::json::parse(page, nullptr, false);
  if (!json.is_object() || !json.contains("rows") || !json["rows"].is_array())
    return 0;
  return json["rows"].size();
}

}  // namespace

int CliDiscover(CliContext& c) {
  // With no --host the datagram goes to the broadcast address and the socket is allowed to
  // broadcast; with a host it goes only there.
  bool broadcast = c.host.empty();
  std::string host = broadcast ? "255.255.255.255" : c.host;
  if (c.verbose)
    *c.err << "> FIND_SERVER a " << host << ":" << c.udp_port << "\n";
  std::optional<std::string> answer =
      Discover(host, c.udp_port, R"({"comando":"FIND_SERVER"})", c.timeout_ms, broadcast);
  if (!answer) {
    *c.err << "Ningún servidor respondió\n";
    return 1;
  }
  *c.out << *answer << "\n";
  return 0;
}

int CliLogin(CliContext& c) {
  auto client = c.Connect();
  if (!client || !client->Send(c.NewRequest("LOGIN")))
    return 1;
  // LOGIN is answered with a CRLF-ended line rather than a frame, so ReadLine is used here while
  // the other commands read frames.
  std::optional<std::string> line = client->ReadLine();
  if (!line)
    return ConnectionEnded(c, "LOGIN_OK");
  *c.out << *line << "\n";
  return *line == "LOGIN_OK" ? 0 : 1;
}

int CliPing(CliContext& c) {
  auto client = c.Connect();
  if (!client || !client->Send(c.NewRequest("PRUEBA_SERVIDOR")))
    return 1;
  std::optional<std::string> frame = client->ReadFrame();
  if (!frame)
    return ConnectionEnded(c, "PRUEBA_SERVIDOR_OK");
  *c.out << *frame << "\n";
  return *frame == "PRUEBA_SERVIDOR_OK" ? 0 : 1;
}

int CliSqlJson(CliContext& c) {
  const std::string* sql = SingleArgument(c, "la sentencia SQL");
  if (!sql)
    return 2;
  auto client = c.Connect();
  if (!client || !client->Send(c.NewRequest("SQL_JSON", *sql)))
    return 1;
  std::optional<std::string> header = client->ReadFrame();
  if (!header)
    return ConnectionEnded(c, "encabezado");
  *c.out << *header << "\n";
  // Every frame between the header and the SQL_JSON_END mark counts as one page, even one that
  // RowsInPage cannot read.
  size_t rows = 0, pages = 0;
  while (true) {
    std::optional<std::string> frame = client->ReadFrame();
    if (!frame)
      return ConnectionEnded(c, "SQL_JSON_END");
    *c.out << *frame << "\n";
    if (*frame == "SQL_JSON_END")
      break;
    rows += RowsInPage(*frame);
    ++pages;
  }
  *c.err << "filas: " << rows << ", páginas: " << pages << "\n";
  return 0;
}

int CliSqlQuery(CliContext& c) {
  const std::string* sql = SingleArgument(c, "la sentencia SQL");
  if (!sql)
    return 2;
  auto client = c.Connect();
  if (!client || !client->Send(c.NewRequest("SQL_QUERY")))
    return 1;
  // This first frame is only the prompt for the statement; its text is not checked.
  std::optional<std::string> ready = client->ReadFrame();
  if (!ready)
    return ConnectionEnded(c, "GET_SQL_QUERY");
  // The device sends its texts in the ANSI code page, and the XML table comes back in it.
  if (!client->SendCipherFrame(Utf8ToCp1252(*sql)))
    return 1;
  std::optional<std::string> status = client->ReadFrame();
  if (!status)
    return ConnectionEnded(c, "SQL_QUERY_OK");
  *c.out << *status << "\n";
  if (*status != "SQL_QUERY_OK")
    return 1;
  std::optional<std::string> xml = client->ReadFrame();
  if (!xml)
    return ConnectionEnded(c, "tabla XML");
  *c.out << Cp1252ToUtf8(*xml) << "\n";
  return 0;
}

int CliRefresh(CliContext& c) {
  auto client = c.Connect();
  if (!client || !client->Send(c.NewRequest("REFRESH")))
    return 1;
  // Nothing comes back; a short quiet wait lets the server take the line before we close.
  client->NothingArrives(200);
  *c.out << "REFRESH enviado\n";
  return 0;
}

}  // namespace mg::devicesim

/*
 * Parses the devicesim command line into a CliContext and dispatches to the command table. RunCli
 * calls ParseCommandLine, which feeds each option to ApplyOption, then looks the command up by
 * name and prints the usage text when nothing matches. CliContext also builds the connection and
 * the requests the commands use, so every command sends the same usuario, version and device_id.
 */
#include "tools/devicesim/cli.h"

#include <charconv>
#include <ostream>

namespace mg::devicesim {
namespace {

// The whole text must be a number: "80x", an empty text, or one outside the int range all give
// nullopt.
std::optional<int> ToInt(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

void PrintUsage(std::ostream& err) {
  err << "Uso: devicesim [--host H] [--port P] [--udp-port P] [--timeout MS] [--verbose]\n"
         "                [--usuario U] [--version V] [--device-id ID] COMANDO [ARGUMENTOS]\n"
         "Comandos:\n";
  for (const CliCommand& c : CliCommands()) {
    err << "  " << c.name << (c.synopsis.empty() ? "" : " ") << c.synopsis << "\n      " << c.help
        << "\n";
  }
}

// Applies one "--name value" option; false when its value is wrong.
bool ApplyOption(CliContext& c, const std::string& name, const std::string& value) {
  // Options not named here are not rejected but stored in options, so a misspelt --hots is
  // accepted and only a command reading that key would ever see it.
  if (name == "host") {
    c.host = value;
  } else if (name == "port" || name == "udp-port" || name == "timeout") {
    std::optional<int> n = ToInt(value);
    // Ports must lie in 0..65535 and the timeout in 0..3,600,000 ms; anything else, negative
    // values included, makes the caller report the value and return 2.
    int max = name == "timeout" ? 3'600'000 : 65535;
    if (!n || *n < 0 || *n > max)
      return false;
    if (name == "port")
      c.port = static_cast<uint16_t>(*n);
    if (name == "udp-port")
      c.udp_port = static_cast<uint16_t>(*n);
    if (name == "timeout")
      c.timeout_ms = *n;
  } else if (name == "usuario") {
    c.usuario = value;
  } else if (name == "version") {
    c.version = value;
  } else if (name == "device-id") {
    c.device_id = value;
  } else {
    c.options[name] = value;
  }
  return true;
}

}  // namespace

std::unique_ptr<DeviceClient> CliContext::Connect() const {
  std::string error;
  auto client = DeviceClient::Connect(HostOrLoopback(), port, &error, timeout_ms);
  if (!client) {
    *err << "No se puede conectar a " << HostOrLoopback() << ":" << port << ": " << error << "\n";
    return nullptr;
  }
  client->set_timeout_ms(timeout_ms);
  // The trace lambda captures the err pointer itself, not the context, and writes each traced line
  // to that stream for as long as the client uses it.
  if (verbose) {
    std::ostream* trace = err;
    client->set_trace([trace](const std::string& line) { *trace << line << "\n"; });
  }
  return client;
}

// Fields not set here, such as sistema and omit_device_id, keep the Request defaults.
Request CliContext::NewRequest(std::string comando, std::string datos) const {
  Request request;
  request.comando = std::move(comando);
  request.datos = std::move(datos);
  request.usuario = usuario;
  request.version = version;
  request.device_id = device_id;
  return request;
}

// Splits the command line into options (applied to `c`), the command name and its arguments.
// Returns 0, or 2 after reporting a wrong option on `err`.
static int ParseCommandLine(const std::vector<std::string>& args, CliContext& c,
                            std::string* command) {
  bool options_done = false;
  // Index 0 is the program name. Example: --port 6000 sql-json --timeout=500 "SELECT 1" sets port
  // 6000 and timeout 500, takes sql-json as the command and leaves args = {"SELECT 1"}, so options
  // after the command still apply.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first -- ends the options; after that, a further -- is an ordinary argument.
    if (arg == "--" && !options_done) {
      options_done = true;
      continue;
    }
    // A single-dash word, a bare --, or anything after the end of options is positional: the first
    // one names the command, and the rest become its arguments.
    if (arg.rfind("--", 0) != 0 || arg.size() <= 2 || options_done) {
      if (command->empty()) {
        *command = arg;
      } else {
        c.args.push_back(arg);
      }
      continue;
    }
    std::string name = arg.substr(2);
    // verbose is the only flag that takes no value; --verbose=1 is split at the equals sign and
    // stored in options instead of setting verbose.
    if (name == "verbose") {
      c.verbose = true;
      continue;
    }
    std::string value;
    size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      *c.err << "Falta el valor de --" << name << "\n";
      return 2;
    }
    if (!ApplyOption(c, name, value)) {
      *c.err << "Valor no válido para --" << name << ": " << value << "\n";
      return 2;
    }
  }
  return 0;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CliContext context;
  context.out = &out;
  context.err = &err;
  std::string command;
  if (int rc = ParseCommandLine(args, context, &command); rc != 0)
    return rc;
  for (const CliCommand& c : CliCommands()) {
    if (c.name == command)
      return c.run(context);
  }
  // An empty command means none was given, so only the usage text is printed; both cases return 2.
  if (!command.empty())
    err << "Comando desconocido: " << command << "\n";
  PrintUsage(err);
  return 2;
}

}  // namespace mg::devicesim

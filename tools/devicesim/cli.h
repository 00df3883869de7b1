#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devicesim/device_client.h"

namespace mg::devicesim {

// What every command of the command line gets: the parsed options and the output streams.
struct CliContext {
  std::string host;                     // --host (empty: not given)
  uint16_t port = 5000;                 // --port: the server's TCP port
  uint16_t udp_port = 29999;            // --udp-port: the discovery port
  bool verbose = false;                 // --verbose: every frame and line on the error stream
  int timeout_ms = 10000;               // --timeout: longest wait for one answer
  std::string usuario = "1";            // --usuario
  std::string version = "3.1.0 [40]";   // --version
  std::string device_id = "devicesim";  // --device-id
  // Further "--name value" options, for the commands that use them (e.g. --state, --code).
  std::map<std::string, std::string> options;
  // The arguments after the command name.
  std::vector<std::string> args;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;

  // Connects to host:port with the trace of --verbose; reports the failure on `err` and returns
  // nullptr.
  std::unique_ptr<DeviceClient> Connect() const;
  // A request with this context's usuario, version and device_id.
  Request NewRequest(std::string comando, std::string datos = {}) const;
  // The host to use, "127.0.0.1" when none was given.
  std::string HostOrLoopback() const { return host.empty() ? "127.0.0.1" : host; }
};

// Runs one command; returns the process exit code (0 success).
using CliCommandFn = int (*)(CliContext& context);

// One row of the command table: name, the argument synopsis for the usage text, one line of
// help, and the work.
struct CliCommand {
  std::string_view name;
  std::string_view synopsis;
  std::string_view help;
  CliCommandFn run;
};

// Every command, in the order the usage text lists them (command_table.cc).
std::span<const CliCommand> CliCommands();

// Parses the command line (args[0] is the program name) and runs the command. Options may stand
// anywhere ("--" ends them); the first other argument names the command, the rest are its
// arguments. Usage errors print the usage text on `err` and return 2.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace mg::devicesim

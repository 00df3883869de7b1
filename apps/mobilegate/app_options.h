#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mg {

// The command line of `mobilegate`:
//   mobilegate [--headless] [--home DIR] [--port N] [--udp-port N] [process number]
//   mobilegate --init-demo DIR [--scale N] [--force]
//   mobilegate --repost FILE | --repost-ingreso ID [--home DIR] [process number]
// --port replaces the parameter row's puerto_tcp and --udp-port the discovery port (0 picks a
// free port; tests use both). Options may be written "--name value" or "--name=value".
struct AppOptions {
  bool headless = false;
  std::string home;                  // --home (empty: MOBILEGATE_HOME or the executable's folder)
  std::optional<int> tcp_port;       // --port
  std::optional<int> udp_port;       // --udp-port
  std::vector<std::string> process;  // the optional process number (at most one argument)
  std::optional<std::string> init_demo;   // --init-demo DIR
  int scale = 0;                          // --scale N
  bool force = false;                     // --force
  std::optional<std::string> repost;      // --repost FILE: post a posting log again
  std::optional<int64_t> repost_ingreso;  // --repost-ingreso ID: post a stored upload again
  std::string error;                      // set when the command line is wrong
};

// Parses the arguments after the program name. On a wrong command line `error` says why.
AppOptions ParseAppOptions(const std::vector<std::string>& args);

// The usage text (Spanish), for a wrong command line.
std::string AppUsage();

}  // namespace mg

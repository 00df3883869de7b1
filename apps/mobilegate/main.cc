/*
 * Entry point of mobilegate. It blocks stop signals and installs the test clock before anything
 * else, then parses the arguments and runs one mode in this order: init-demo, repost, headless,
 * then windows when built with them and a display exists. Otherwise it runs headless and logs the
 * reason.
 */
#include <iostream>
#include <string>
#include <vector>

#include "apps/mobilegate/app_options.h"
#include "apps/mobilegate/headless.h"
#include "apps/mobilegate/init_demo.h"
#include "common/file_clock.h"
#ifdef MG_HAVE_GUI
#include "gui/gui_start.h"
#endif

int main(int argc, char** argv) {
  mg::BlockStopSignals();
  // End-to-end tests move the server's time through a file (registration expiry).
  mg::InstallTestClockFromEnvironment();
  std::vector<std::string> args(argv + 1, argv + argc);
  mg::AppOptions options = mg::ParseAppOptions(args);
  if (!options.error.empty()) {
    std::cerr << options.error << "\n" << mg::AppUsage();
    // A wrong command line exits with code 2 after printing the error and the usage text.
    return 2;
  }
  if (options.init_demo)
    return mg::RunInitDemo(options);
  if (options.repost || options.repost_ingreso)
    return mg::RunRepost(options);
  if (options.headless)
    return mg::RunHeadless(options, "");
#ifdef MG_HAVE_GUI
  if (mg::gui::HasDisplay()) {
    mg::gui::GuiOptions gui;
    gui.home = options.home;
    gui.tcp_port = options.tcp_port;
    gui.udp_port = options.udp_port;
    gui.process = options.process;
    // Qt reads its own options (-platform, -display) from the command line; ours are parsed.
    int qt_argc = 1;
    // With qt_argc at 1, Qt is handed only the program name.
    return mg::gui::RunGui(qt_argc, argv, gui);
  }
  return mg::RunHeadless(options, "Sin pantalla: el servidor se ejecuta en modo --headless");
#else
  return mg::RunHeadless(options,
                         "Compilado sin ventanas: el servidor se ejecuta en modo --headless");
#endif
}

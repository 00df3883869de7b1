/*
 * Turns the arguments after the program name into AppOptions. It handles flags without a value,
 * options whose value is joined by "=" or given as the next argument, and any argument not
 * starting with "--", which is kept as the process number. Parsing stops at the first wrong
 * option, with error set. Conflicts between options are checked only after every argument is read.
 */
#include "apps/mobilegate/app_options.h"

#include <charconv>

namespace mg {
namespace {

// The whole text must be a decimal integer within [min, max]. "1e3" stops at "e" and is rejected;
// "-1" parses but falls below 0.
std::optional<int> ToInt(const std::string& text, int min, int max) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// Applies an option that takes a value; false with `error` set when the value is wrong.
bool ApplyValue(AppOptions& o, const std::string& name, const std::string& value) {
  if (name == "home") {
    o.home = value;
  } else if (name == "init-demo") {
    o.init_demo = value;
  } else if (name == "repost") {
    o.repost = value;
  } else if (name == "repost-ingreso") {
    // The lower bound 1 rejects 0 as an upload id.
    std::optional<int> id = ToInt(value, 1, 2'000'000'000);
    if (!id) {
      o.error = "Valor no válido para --" + name + ": " + value;
      return false;
    }
    o.repost_ingreso = *id;
  } else if (name == "port" || name == "udp-port" || name == "scale") {
    // Scale accepts up to 100'000'000, and both ports accept up to 65535.
    std::optional<int> n = ToInt(value, 0, name == "scale" ? 100'000'000 : 65535);
    if (!n) {
      o.error = "Valor no válido para --" + name + ": " + value;
      return false;
    }
    if (name == "port")
      o.tcp_port = *n;
    if (name == "udp-port")
      o.udp_port = *n;
    if (name == "scale")
      o.scale = *n;
  } else {
    o.error = "Opción desconocida: --" + name;
    return false;
  }
  return true;
}

}  // namespace

AppOptions ParseAppOptions(const std::vector<std::string>& args) {
  AppOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      o.process.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    if (name == "headless") {
      o.headless = true;
      continue;
    }
    if (name == "force") {
      o.force = true;
      continue;
    }
    std::string value;
    size_t eq = name.find('=');
    // "--port=0" splits into name "port" and value "0". Without "=", the next argument is taken as
    // the value even when it starts with "--".
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      o.error = "Falta el valor de --" + name;
      return o;
    }
    if (!ApplyValue(o, name, value))
      return o;
  }
  if (o.repost && o.repost_ingreso)
    o.error = "--repost y --repost-ingreso no van juntos";
  // When both checks fail, this message replaces the previous one.
  if (o.process.size() > 1)
    o.error = "Sobran argumentos: solo se acepta el número de proceso";
  return o;
}

std::string AppUsage() {
  return "Uso: mobilegate [--headless] [--home CARPETA] [--port N] [--udp-port N] "
         "[número de proceso]\n"
         "     mobilegate --init-demo CARPETA [--scale N] [--force]\n"
         "     mobilegate --repost ARCHIVO_LOG | --repost-ingreso ID [--home CARPETA] "
         "[número de proceso]\n";
}

}  // namespace mg

#include "posting/posting_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "common/encoding.h"
#include "common/home.h"
#include "common/text.h"

namespace mg {
namespace {

constexpr std::string_view kDeclaracion = "<?xml version=";
constexpr size_t kLargoUsuario = 64;

// A header value on one line: line breaks a device sent would shift the layout.
std::string UnaLinea(std::string_view texto) {
  std::string out(texto);
  for (char& c : out) {
    if (c == '\r' || c == '\n')
      c = ' ';
  }
  return Utf8ToCp1252(out);
}

// A payload as its own lines of the file: line ends as CR LF, no line break at its end.
std::string Parte(std::string_view parte) {
  std::vector<std::string> lineas = Split(parte, "\n");
  while (!lineas.empty() && Trim(lineas.back()).empty())
    lineas.pop_back();
  std::string out;
  for (size_t i = 0; i < lineas.size(); ++i) {
    std::string& linea = lineas[i];
    if (!linea.empty() && linea.back() == '\r')
      linea.pop_back();
    if (i > 0)
      out += "\r\n";
    out += linea;
  }
  return out;
}

std::string Cabecera(std::string_view titulo, const CabeceraLog& c) {
  std::string out;
  auto linea = [&out](std::string_view texto) {
    out += texto;
    out += "\r\n";
  };
  linea(titulo);
  linea(std::string(titulo.size(), '-'));
  linea("Empresa: " + UnaLinea(c.empresa));
  linea("Fecha: " + c.fecha.Format("dd/mm/yyyy HH:nn"));
  linea("Sistema: " + UnaLinea(c.sistema));
  linea("Version: " + UnaLinea(c.version));
  linea("Version Interna: " + std::to_string(c.version_interna));
  linea("Vendedor: " + UnaLinea(c.vendedor));
  linea("Device: " + UnaLinea(c.device));
  linea("");
  return out;
}

std::string ParteDe(const std::vector<std::string>& partes, size_t i) {
  return i < partes.size() ? Parte(partes[i]) : std::string();
}

// The numbers logs of one second already took: for each folder, kind and seller, the name of
// that second and the last number given in it. Logs of one seller written within one second are
// numbered _2, _3...; without this each new one tried every earlier name again.
class NumerosTomados {
 public:
  // The number to try first for `base` (1: the name without a number).
  int Primero(const std::string& clave, const std::string& base) {
    std::lock_guard lock(mutex_);
    auto it = ultimos_.find(clave);
    return it != ultimos_.end() && it->second.first == base ? it->second.second + 1 : 1;
  }
  void Tomado(const std::string& clave, const std::string& base, int n) {
    std::lock_guard lock(mutex_);
    auto& ultimo = ultimos_[clave];
    if (ultimo.first != base || ultimo.second < n)
      ultimo = {base, n};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::pair<std::string, int>> ultimos_;  // one entry per seller
};

NumerosTomados& Tomados() {
  static NumerosTomados tomados;
  return tomados;
}

std::optional<std::string> Escribir(std::string_view clase, const CabeceraLog& cabecera,
                                    const std::string& texto, std::string* error,
                                    const std::string& carpeta) {
  std::string folder = carpeta.empty() ? LogFolder() : carpeta;
  std::string nombre = NombreLog(clase, cabecera.vendedor, cabecera.fecha);
  std::string base = nombre.substr(0, nombre.size() - 4);
  const std::string clave =
      folder + "/" + std::string(clase) + "/" + UsuarioEnNombre(cabecera.vendedor);
  for (int n = Tomados().Primero(clave, base); n < 1000; ++n) {
    std::string ruta = folder + "/" + (n == 1 ? nombre : base + "_" + std::to_string(n) + ".txt");
    // "x": the file is created, never overwritten; a name taken in the same second moves on.
    std::FILE* f = std::fopen(ruta.c_str(), "wbx");
    if (!f) {
      if (errno == EEXIST)
        continue;
      if (error)
        *error = "No se pudo crear " + ruta + ": " + std::strerror(errno);
      return std::nullopt;
    }
    Tomados().Tomado(clave, base, n);
    bool ok = std::fwrite(texto.data(), 1, texto.size(), f) == texto.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      if (error)
        *error = "No se pudo escribir " + ruta;
      return std::nullopt;
    }
    return ruta;
  }
  if (error)
    *error = "Demasiados archivos con el nombre " + nombre;
  return std::nullopt;
}

// The text after "Label: " of a header line, or the trimmed line when the label is missing.
// The text without the blanks (control characters and spaces) at both ends.
std::string_view SinBlancos(std::string_view texto) {
  while (!texto.empty() && static_cast<unsigned char>(texto.front()) <= ' ')
    texto.remove_prefix(1);
  while (!texto.empty() && static_cast<unsigned char>(texto.back()) <= ' ')
    texto.remove_suffix(1);
  return texto;
}

std::string Valor(const std::vector<std::string_view>& lineas, size_t i,
                  std::string_view etiqueta) {
  if (i >= lineas.size())
    return "";
  std::string_view linea = SinBlancos(lineas[i]);
  if (linea.starts_with(etiqueta))
    linea = SinBlancos(linea.substr(etiqueta.size()));
  return Cp1252ToUtf8(linea);
}

}  // namespace

std::string UsuarioEnNombre(std::string_view usuario) {
  std::string out;
  size_t caracteres = 0;
  for (char ch : usuario) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool inicio = (c & 0xC0) != 0x80;
    // Cut at the start of a character, so none is left in half.
    if (inicio && caracteres++ == kLargoUsuario)
      break;
    bool malo = c < 32 || c == 127 || std::strchr("/\\:*?\"<>|", ch) != nullptr;
    out.push_back(malo ? '_' : ch);
  }
  if (out == "." || out == "..")
    out = std::string(out.size(), '_');
  return out;
}

std::string NombreLog(std::string_view clase, std::string_view usuario, DateTime cuando) {
  return "log_" + std::string(clase) + "_" + UsuarioEnNombre(usuario) + "_" +
         cuando.Format("yyyymmdd HHnnss") + ".txt";
}

std::string TextoLogPedidos(const CabeceraLog& cabecera, const std::vector<std::string>& partes,
                            std::string_view respuesta) {
  std::string out = Cabecera("LOG DE PEDIDOS", cabecera);
  for (size_t i = 0; i < 4; ++i)
    out += ParteDe(partes, i) + "\r\n\r\n";
  out += UnaLinea(respuesta) + "\r\n";
  return out;
}

std::string TextoLogRecibos(const CabeceraLog& cabecera, const std::vector<std::string>& partes) {
  std::string out = Cabecera("LOG DE RECIBOS", cabecera);
  out += ParteDe(partes, 0) + "\r\n\r\n";
  out += ParteDe(partes, 1) + "\r\n";
  return out;
}

std::optional<std::string> EscribirLogPedidos(const CabeceraLog& cabecera,
                                              const std::vector<std::string>& partes,
                                              std::string_view respuesta, std::string* error,
                                              const std::string& carpeta) {
  return Escribir("pedidos", cabecera, TextoLogPedidos(cabecera, partes, respuesta), error,
                  carpeta);
}

std::optional<std::string> EscribirLogRecibos(const CabeceraLog& cabecera,
                                              const std::vector<std::string>& partes,
                                              std::string* error, const std::string& carpeta) {
  return Escribir("recibos", cabecera, TextoLogRecibos(cabecera, partes), error, carpeta);
}

std::optional<LogLeido> LeerTextoLog(std::string_view texto, std::string* error) {
  // The lines are views into the text: a log carries its XML documents one value per line, so a
  // large one has hundreds of thousands of lines.
  std::vector<std::string_view> lineas;
  for (size_t desde = 0;;) {
    size_t fin = texto.find('\n', desde);
    std::string_view linea = texto.substr(desde, fin == std::string_view::npos ? fin : fin - desde);
    if (!linea.empty() && linea.back() == '\r')
      linea.remove_suffix(1);
    lineas.push_back(linea);
    if (fin == std::string_view::npos)
      break;
    desde = fin + 1;
  }
  LogLeido log;
  std::string_view titulo = SinBlancos(lineas[0]);
  size_t documentos = 0;
  if (titulo == "LOG DE PEDIDOS") {
    log.tipo = "PEDIDO";
    documentos = 4;
  } else if (titulo == "LOG DE RECIBOS") {
    log.tipo = "RECIBO";
    documentos = 2;
  } else {
    if (error)
      *error = "El archivo no es un log de pedidos ni de recibos";
    return std::nullopt;
  }
  log.sistema = Valor(lineas, 4, "Sistema:");
  log.version = Valor(lineas, 5, "Version:");
  log.version_interna = Valor(lineas, 6, "Version Interna:");
  log.vendedor = Valor(lineas, 7, "Vendedor:");
  log.device = Valor(lineas, 8, "Device:");
  for (size_t i = 0; i < lineas.size() && log.partes.size() < documentos; ++i) {
    if (lineas[i].find(kDeclaracion) == std::string_view::npos)
      continue;
    // The document runs from its declaration line to the first empty line.
    size_t ultima = i;
    size_t largo = SinBlancos(lineas[i]).size();
    while (ultima + 1 < lineas.size() && !SinBlancos(lineas[ultima + 1]).empty())
      largo += 2 + SinBlancos(lineas[++ultima]).size();
    std::string documento;
    documento.reserve(largo);
    documento += SinBlancos(lineas[i]);
    for (size_t j = i + 1; j <= ultima; ++j) {
      documento += "\r\n";
      documento += SinBlancos(lineas[j]);
    }
    log.partes.push_back(std::move(documento));
    i = ultima;
  }
  if (log.partes.size() < (log.tipo == "PEDIDO" ? 3u : 2u)) {
    if (error)
      *error = "El log no trae todos los documentos del envío";
    return std::nullopt;
  }
  log.partes.resize(documentos);
  return log;
}

std::optional<LogLeido> LeerLog(const std::string& ruta, std::string* error) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) {
    if (error)
      *error = "No se pudo abrir " + ruta;
    return std::nullopt;
  }
  // Read whole in one piece when the size is known (a file); through a stream otherwise.
  std::string texto;
  f.seekg(0, std::ios::end);
  const std::streamoff largo = f.tellg();
  f.seekg(0, std::ios::beg);
  if (largo >= 0 && f) {
    texto.resize(static_cast<size_t>(largo));
    f.read(texto.data(), largo);
    texto.resize(static_cast<size_t>(f.gcount()));
  } else {
    f.clear();
    std::ostringstream flujo;
    flujo << f.rdbuf();
    texto = flujo.str();
  }
  return LeerTextoLog(texto, error);
}

}  // namespace mg

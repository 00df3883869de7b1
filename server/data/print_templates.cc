/*
 * Resolves print template files under the home folder's Typ folder and reads each one whole as
 * bytes. Its text comes back as UTF-8, and any failure gives empty text. The quotation background
 * is read through ArchivoEnTexto instead.
 */
#include "server/data/print_templates.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/encoding.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utils.h"

namespace mg {

std::string TemplateFolder() { return HomeFolder() + "/Typ"; }

std::string TemplateText(const std::string& name) {
  if (Trim(name).empty())
    return {};
  // Backslashes become slashes, so names with Windows-style folders resolve.
  const std::string path = TemplateFolder() + "/" + ReplaceAll(name, "\\", "/");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return {};
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return {};
  return IsValidUtf8(bytes) ? bytes : Cp1252ToUtf8(bytes);
}

std::string QuotationBackgroundText() {
  return ArchivoEnTexto(TemplateFolder() + "/fondo_cotizacion.png");
}

}  // namespace mg

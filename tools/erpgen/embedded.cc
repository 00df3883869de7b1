/*
 * Looks up a file's text in an embedded list by exact name, returning the first match or raising
 * std::out_of_range.
 */
#include "tools/erpgen/embedded.h"

#include <stdexcept>
#include <string>

namespace mg::erpgen {

std::string_view EmbeddedText(const std::vector<EmbeddedFile>& files, std::string_view name) {
  for (const EmbeddedFile& file : files) {
    if (file.name == name)
      return file.text;
  }
  throw std::out_of_range("archivo no incluido: " + std::string(name));
}

}  // namespace mg::erpgen

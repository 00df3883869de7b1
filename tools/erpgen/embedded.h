#pragma once

#include <string_view>
#include <vector>

namespace mg::erpgen {

// A file carried inside the executable: its file name and its whole text.
struct EmbeddedFile {
  std::string_view name;
  std::string_view text;
};

// The stand-in ERP's scripts (erp/*.sql): company schema, reference data, dictionaries, demo
// parameters. Static data; thread-safe.
const std::vector<EmbeddedFile>& ErpScripts();
// The scripts the server ships in its sql/ folder (the repository's sql/*.sql).
const std::vector<EmbeddedFile>& ShippedScripts();
// The sample print templates of the Typ folder (text files).
const std::vector<EmbeddedFile>& TypTemplates();

// The text of the named file of a list; raises std::out_of_range when it is missing.
std::string_view EmbeddedText(const std::vector<EmbeddedFile>& files, std::string_view name);

}  // namespace mg::erpgen

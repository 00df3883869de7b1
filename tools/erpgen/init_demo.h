#pragma once

#include <stdexcept>
#include <string>

#include "common/datetime.h"
#include "tools/erpgen/demo_company.h"

namespace mg::erpgen {

// Names the demo home folder uses.
inline constexpr const char* kDemoCompanyDatabase = "empresa_demo";
inline constexpr const char* kDemoSecondDatabase = "empresa_demo2";
inline constexpr const char* kDemoDictionary = "diccionario";         // current layout
inline constexpr const char* kDemoOldDictionary = "diccionario_ant";  // older layout
inline constexpr const char* kDemoCompanyName = "Distribuidora Demo";
inline constexpr const char* kDemoUser = "admin";

// Raised when the demo home folder cannot be created; the text says why (in Spanish, for the
// operator).
class InitDemoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What InitDemo built.
struct DemoHome {
  std::string folder;
  CompanyCounts company;
};

// Creates a demo home folder `folder`: config.ini (ServerName "sqlite:data", the dictionary,
// company and user, Login 0, IdProceso 1000), data/ with both dictionary layouts, the demo company
// and the second company of database2, sql/ with the scripts the server ships, Typ/ with sample
// print templates and the quotation background, and log/. The server's own tables are then
// created in the company by the schema update, as at an installation's first start, and the
// demo parameters filled in. `scale` is OptionsForScale's; `today` the reference date of the data.
//
// A folder that already holds any of those entries is refused unless `overwrite`, which removes
// just those entries first. Uses the module-level company connection and the home folder setting
// while it runs and restores the home folder after (main thread only). Raises InitDemoError.
DemoHome InitDemo(const std::string& folder, int scale, bool overwrite,
                  DateTime today = CurrentClock().Now());

}  // namespace mg::erpgen

#pragma once

#include <map>
#include <string>
#include <vector>

namespace mg::e2e {

// A home folder for one test run of the real server: config.ini and the SQLite stand-in
// databases under data/, made through the database layer. Removed on destruction.
class TestHome {
 public:
  TestHome();
  ~TestHome();
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::string& dir() const { return dir_; }

  // Writes config.ini: the stand-in server "sqlite:data", dictionary "dicc", company "empresa",
  // process 1000, VerboseMode 0; `values` replaces or adds keys of the [Tango] section (or of
  // [sqlserver] for its own keys), e.g. {{"IDProceso", "1"}}.
  void WriteConfig(const std::map<std::string, std::string>& values = {});
  // Runs each statement in database `database` (the file is created when missing), in one
  // transaction.
  void Execute(const std::string& database, const std::vector<std::string>& statements);

  // The usual fixture: config.ini; an empty dictionary of the current layout; the company with
  // its parameter row (puerto_tcp 5000) and table `filas` holding `rows` numbered rows (id from
  // 1, a name with quotes, slashes and accents, a price, a date and a flag).
  void CreateStandard(int rows = 2500);

 private:
  std::string dir_;
};

}  // namespace mg::e2e

#pragma once

#include <memory>
#include <string>

#include "common/datetime.h"
#include "common/db/connection.h"
#include "common/db/tzr_conn.h"

namespace mg::erpgen {

// A small demo company for tests that need the stand-in ERP: built once per process (30
// customers, 60 articles, documents dated 15 May 2024; benchmarks ask for the demo's sizes) into
// a template file, then copied for each test, so every test starts from the same rows and may
// change them freely. The folder is removed when the object goes. Not thread-safe to create; the
// copies may be used from any number of threads, one connection each.
class TestCompany {
 public:
  TestCompany() : TestCompany(30, 60) {}
  // A company of that many customers and articles (300 and 2,000 are the demo's sizes).
  TestCompany(int customers, int articles);
  ~TestCompany();
  TestCompany(const TestCompany&) = delete;
  TestCompany& operator=(const TestCompany&) = delete;

  // The reference date of the company's documents.
  static DateTime Today() { return *DateTime::FromDate(2024, 5, 15); }

  // The folder of the databases ("sqlite:" + folder is the server name).
  const std::string& folder() const { return folder_; }
  std::string Servidor() const { return "sqlite:" + folder_; }
  // Copies the template to database `nombre` (replacing an earlier copy) and returns its name.
  std::string Copy(const std::string& nombre = "empresa");
  // A connected TZRConn on database `nombre` (a copy made earlier). Raises std::runtime_error
  // when it does not connect.
  std::unique_ptr<TZRConn> Connect(const std::string& nombre = "empresa") const;
  // A plain connection on database `nombre`, open.
  std::unique_ptr<db::Connection> Open(const std::string& nombre = "empresa") const;

 private:
  std::string folder_;
};

}  // namespace mg::erpgen

/*
 * Builds a small demo company once into a template SQLite file inside a private temporary folder.
 * Tests then get copies of that file by name, opened either as a TZRConn or as a plain connection.
 * The folder and every copy in it are removed when the object goes.
 */
#include "tools/erpgen/test_company.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "common/series_codec.h"
#include "tools/erpgen/demo_company.h"

namespace mg::erpgen {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTemplate = "plantilla_empresa";

}  // namespace

TestCompany::TestCompany(int customers, int articles) {
  // The process id and this counter give each instance its own folder, even with several instances
  // in one process or several test processes at once.
  static std::atomic<int> counter{0};
  folder_ = (fs::temp_directory_path() /
             ("mg_test_company_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                .string();
  // Clears anything left in a folder of the same name.
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  db::ConnectionParams params;
  params.server = Servidor();
  params.database = kTemplate;
  params.create_if_missing = true;
  auto conn = db::CreateConnection(params);
  conn->Open();
  CompanyOptions options = OptionsForScale(0, Today());
  options.customers = customers;
  options.articles = articles;
  // Scale 0 gives the base options, and the two counts from the arguments then replace its sizes.
  BuildCompany(*conn, options, [](int64_t n) { return EncriptarNumero(n); });
  conn->Close();
}

TestCompany::~TestCompany() {
  std::error_code ignored;
  // Errors are ignored so the destructor never throws.
  fs::remove_all(folder_, ignored);
}

std::string TestCompany::Copy(const std::string& nombre) {
  // Side files left by an earlier copy of that name are removed so SQLite does not take them as
  // belonging to the fresh file.
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    fs::remove(fs::path(folder_) / (nombre + ".db" + suffix));
  fs::copy_file(fs::path(folder_) / (std::string(kTemplate) + ".db"),
                fs::path(folder_) / (nombre + ".db"), fs::copy_options::overwrite_existing);
  return nombre;
}

std::unique_ptr<TZRConn> TestCompany::Connect(const std::string& nombre) const {
  auto conn = std::make_unique<TZRConn>();
  conn->Servidor = Servidor();
  conn->BaseDatos = nombre;
  if (!conn->Conectar(true))
    throw std::runtime_error("No conecta la empresa de prueba " + nombre);
  return conn;
}

std::unique_ptr<db::Connection> TestCompany::Open(const std::string& nombre) const {
  db::ConnectionParams params;
  params.server = Servidor();
  params.database = nombre;
  auto conn = db::CreateConnection(params);
  conn->Open();
  return conn;
}

}  // namespace mg::erpgen

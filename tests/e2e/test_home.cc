/*
 * Builds a throwaway server home for one test: a unique folder under /tmp with data and log
 * subfolders, removed with all its contents when the object goes away. WriteConfig writes
 * config.ini, and Execute runs SQL on a SQLite database under data. CreateStandard uses both to
 * give the server the config, dictionary and company databases it needs to start.
 */
#include "tests/e2e/test_home.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/db/connection.h"

namespace mg::e2e {

TestHome::TestHome() {
  char tmpl[] = "/tmp/mg_e2e_home_XXXXXX";
  if (!mkdtemp(tmpl))
    throw std::runtime_error("mkdtemp");
  dir_ = tmpl;
  std::filesystem::create_directories(dir_ + "/data");
  std::filesystem::create_directories(dir_ + "/log");
}

TestHome::~TestHome() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ec);
}

void TestHome::WriteConfig(const std::map<std::string, std::string>& values) {
  // Keys found in the fixed lists are written in place of their defaults and removed from rest;
  // whatever remains is appended last, inside the [Tango] section. With {"IDProceso", "1"} that
  // line reads "IDProceso = 1".
  std::map<std::string, std::string> rest = values;
  auto write = [&](std::ofstream& out,
                   const std::vector<std::pair<std::string, std::string>>& keys) {
    for (const auto& [key, value] : keys) {
      auto given = rest.find(key);
      out << key << " = " << (given == rest.end() ? value : given->second) << "\n";
      if (given != rest.end())
        rest.erase(given);
    }
  };
  std::ofstream out(dir_ + "/config.ini", std::ios::trunc);
  out << "[sqlserver]\n";
  write(out, {{"Servername", "sqlite:data"}, {"UserName", "sa"}, {"NTConn", "0"}});
  out << "\n[Tango]\n";
  write(out, {{"DiccionarioTango", "dicc"},
              {"EmpresaTango", "Empresa de prueba"},
              {"DatabaseTango", "empresa"},
              {"UsuarioTango", "admin"},
              {"IDProceso", "1000"},
              {"Login", "0"},
              {"VerboseMode", "0"}});
  for (const auto& [key, value] : rest)
    out << key << " = " << value << "\n";
}

void TestHome::Execute(const std::string& database, const std::vector<std::string>& statements) {
  db::ConnectionParams params;
  params.server = "sqlite:" + dir_ + "/data";
  params.database = database;
  // The database file is created if it does not exist, and all the statements run in one
  // transaction.
  params.create_if_missing = true;
  auto conn = db::CreateConnection(params);
  conn->Open();
  conn->BeginTransaction();
  for (const std::string& sql : statements)
    conn->Execute(sql);
  conn->Commit();
}

void TestHome::CreateStandard(int rows) {
  WriteConfig();
  Execute("dicc", {"create table Server (IdServer int, NombreServer varchar(100))",
                   "create table Empresa (IdEmpresa int, IdServer int, NombreBD varchar(100))"});
  std::vector<std::string> company = {
      "create table ZRPm_Param (id int not null primary key, puerto_tcp int null default 5000, "
      "version varchar(20) null default '000000')",
      "insert into ZRPm_Param (id, puerto_tcp) values (1, 5000)",
      "create table ZRPm_Vendedor (cod_vended varchar(10) not null primary key)",
      "create table filas (id int not null primary key, nombre varchar(40), "
      "precio decimal(18,4), alta datetime, activo bit)"};
  for (int i = 1; i <= rows; ++i) {
    std::string n = std::to_string(i);
    // The day is i % 28 + 1, zero-padded below 10: i = 1 gives 02, i = 27 gives 28, and i = 28
    // wraps to 01. Names hold double quotes, a slash and non-ASCII letters; prices end in .25, and
    // activo alternates 1, 0.
    company.push_back("insert into filas values (" + n + ", 'Fila \"" + n + "\" a/b ñandú', " + n +
                      ".25, '2024-01-" + (i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) +
                      " 10:30:00', " + std::to_string(i % 2) + ")");
  }
  Execute("empresa", company);
}

}  // namespace mg::e2e

/*
 * Builds a demo home folder from texts carried in the executable. InitDemo clears or refuses the
 * installation's own entries, writes the shipped scripts, print templates and a generated PNG,
 * fills both dictionary databases, generates two companies and writes config.ini. Only then does
 * it run the server's schema update, which needs the home folder and the company connection
 * switched to the new folder. Each script runs in a single transaction that is rolled back on
 * failure.
 */
#include "tools/erpgen/init_demo.h"

#include <filesystem>
#include <fstream>

#include "common/config.h"
#include "common/db/modulo_db.h"
#include "common/home.h"
#include "common/ini_file.h"
#include "common/schema/update_sys.h"
#include "common/scramble.h"
#include "common/series_codec.h"
#include "tools/erpgen/embedded.h"
#include "tools/erpgen/png.h"
#include "tools/erpgen/sql_text.h"

namespace mg::erpgen {

namespace {

namespace fs = std::filesystem;

// Only these entries are checked and removed, so other files in the folder survive an overwrite.
constexpr const char* kEntries[] = {"config.ini", "data", "sql", "Typ", "log"};

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // A failed open also leaves the stream failed, so this one check after the write covers both
  // open and write errors.
  if (!out)
    throw InitDemoError("No se pudo escribir " + path.string());
}

void PrepareFolder(const fs::path& folder, bool overwrite) {
  std::error_code ec;
  for (const char* entry : kEntries) {
    if (!fs::exists(folder / entry, ec))
      continue;
    // Without overwrite it throws at the first entry found, before anything has been removed.
    if (!overwrite) {
      throw InitDemoError("La carpeta " + folder.string() + " ya tiene una instalación (" + entry +
                          "); use --force para reemplazarla");
    }
    fs::remove_all(folder / entry, ec);
    if (ec)
      throw InitDemoError("No se pudo borrar " + (folder / entry).string() + ": " + ec.message());
  }
  for (const char* sub : {"data", "sql", "Typ", "log"}) {
    fs::create_directories(folder / sub, ec);
    if (ec)
      throw InitDemoError("No se pudo crear " + (folder / sub).string() + ": " + ec.message());
  }
}

std::unique_ptr<db::Connection> NewDatabase(const fs::path& data, const std::string& name) {
  db::ConnectionParams params;
  params.server = "sqlite:" + data.string();
  params.database = name;
  params.create_if_missing = true;
  auto conn = db::CreateConnection(params);
  conn->Open();
  return conn;
}

// One transaction per script: a commit per statement would wait on the disk for each.
void RunInTransaction(db::Connection& conn, std::string_view script) {
  conn.BeginTransaction();
  try {
    RunScript(conn, script);
    conn.Commit();
  } catch (...) {
    // The statements already run are undone, then the original exception propagates.
    conn.Rollback();
    throw;
  }
}

void WriteConfig(const fs::path& folder) {
  WizardValues values;
  values.ServerName = "sqlite:data";
  values.UserName = "sa";
  values.DiccionarioTango = kDemoDictionary;
  values.EmpresaTango = kDemoCompanyName;
  values.DatabaseTango = kDemoCompanyDatabase;
  values.UsuarioTango = kDemoUser;
  const std::string path = (folder / "config.ini").string();
  WriteWizardConfig(path, values, CurrentClock().Now());
  // The demo starts straight away, without the login window.
  IniFile ini = IniFile::Load(path);
  ini.WriteBool("Tango", "Login", false);
  ini.SaveToFile(path);
}

// The server's own tables, as the first start of an installation creates them, then the demo's
// parameters and seller options.
void UpdateSchema(const fs::path& folder, const fs::path& data) {
  // The previous home is kept so that both exit paths can close the module databases and restore
  // it; the update runs with the new folder as home.
  const std::string previous_home = HomeFolder();
  SetHomeFolder(folder.string());
  UsarConexionEmpresa(NewDatabase(data, kDemoCompanyDatabase));
  try {
    TZRUpdateSys update("ZRPm_Param", true, "id");
    // Actualizar signals failure by returning false; every collected error goes into the message,
    // one per line.
    if (!update.Actualizar()) {
      std::string text = "La actualización de la base falló:";
      for (const std::string& error : update.Errores())
        text += "\n" + error;
      throw InitDemoError(text);
    }
    db::Connection& conn = *ConexionEmpresa();
    // The parameters and the enciphered parameters key are written in one transaction, so either
    // both apply or neither does.
    RunInTransaction(conn, std::string(EmbeddedText(ErpScripts(), "parametros_demo.sql")) +
                               "\nupdate ZRPm_Param set clave_parametros = " +
                               Quote(Cifrar("1234")) + " where id = 1;\n");
  } catch (...) {
    CerrarBasesModulo();
    SetHomeFolder(previous_home);
    throw;
  }
  CerrarBasesModulo();
  SetHomeFolder(previous_home);
}

}  // namespace

// PrepareFolder sits outside the try, so its refusals reach the caller unwrapped; entries written
// before a later failure stay, and a retry then needs overwrite.
DemoHome InitDemo(const std::string& folder_text, int scale, bool overwrite, DateTime today) {
  const fs::path folder = fs::absolute(folder_text);
  PrepareFolder(folder, overwrite);
  const fs::path data = folder / "data";
  DemoHome home;
  home.folder = folder.string();
  try {
    for (const EmbeddedFile& script : ShippedScripts())
      WriteFile(folder / "sql" / script.name, script.text);
    for (const EmbeddedFile& typ : TypTemplates())
      WriteFile(folder / "Typ" / typ.name, typ.text);
    WriteFile(folder / "Typ" / "fondo_cotizacion.png", BackgroundPng(320, 200));
    // Each connection is a temporary, destroyed at the end of its statement, before the next
    // database is opened.
    RunInTransaction(*NewDatabase(data, kDemoDictionary),
                     EmbeddedText(ErpScripts(), "diccionario.sql"));
    RunInTransaction(*NewDatabase(data, kDemoOldDictionary),
                     EmbeddedText(ErpScripts(), "diccionario_ant.sql"));
    const CompanyOptions options = OptionsForScale(scale, today);
    const SeriesEncoder encode = [](int64_t n) { return EncriptarNumero(n); };
    home.company = BuildCompany(*NewDatabase(data, kDemoCompanyDatabase), options, encode);
    // The second company gets the same options; its counts are discarded.
    BuildCompany(*NewDatabase(data, kDemoSecondDatabase), options, encode);
    WriteConfig(folder);
    UpdateSchema(folder, data);
  } catch (const InitDemoError&) {
    throw;
  } catch (const std::exception& error) {
    throw InitDemoError("No se pudo crear la instalación de demostración en " + folder.string() +
                        ": " + error.what());
  }
  return home;
}

}  // namespace mg::erpgen

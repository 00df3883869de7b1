/*
 * Tests the per-user registry store, the ERP key reading and the startup sequence against files in
 * a per-process temporary folder. SetUp points MOBILEGATE_REGISTRY and MOBILEGATE_ERP_KEYS into
 * that folder, so each test starts with neither a store nor ERP keys. TearDown unsets both and
 * resets the process-wide config and the verbose flag, so one test's settings cannot reach the
 * next.
 */
#include "common/settings_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "common/log_sink.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps separate test processes apart; remove_all clears
    // what an earlier run left behind.
    dir_ = fs::temp_directory_path() / ("mg_settings_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "erp");
    // The "user" folder is not created here, so the first GrabarRegistro has to create it.
    setenv("MOBILEGATE_REGISTRY", (dir_ / "user" / "registry.ini").c_str(), 1);
    setenv("MOBILEGATE_ERP_KEYS", (dir_ / "erp-keys.ini").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("MOBILEGATE_REGISTRY");
    unsetenv("MOBILEGATE_ERP_KEYS");
    // Tests change the process-wide settings, through SetCurrentConfig or LoadStartupConfig, so
    // they are put back to a default Config.
    SetCurrentConfig(Config());
    SetVerbose(false);
    fs::remove_all(dir_);
  }
  void WriteFile(const fs::path& p, const std::string& text) {
    // Binary mode writes the text byte for byte, so the "\r\n" line ends of the tango.ini cases
    // reach the reader unchanged.
    std::ofstream(p, std::ios::binary) << text;
  }
  // One ERP installation "ventas" whose tango.ini lives in dir_/erp (upper-case file name).
  void OneInstallation(const std::string& tango_ini) {
    // ConfigDir ends with "/" here but not in LeerTangoIniReplacesServerUserAndDictionary, so both
    // forms of the folder are exercised.
    WriteFile(dir_ / "erp-keys.ini", "[SOFTWARE\\axoft\\Tango2000\\llaves\\ventas]\nConfigDir=" +
                                         (dir_ / "erp").string() + "/\n");
    WriteFile(dir_ / "erp" / "TANGO.INI", tango_ini);
  }
  fs::path dir_;
};

TEST_F(SettingsStoreTest, RegistryValuesRoundTripExactly) {
  Config c;
  c.IdProceso = 1000;
  SetCurrentConfig(c);
  // The application part of the key path is the test binary's name, as NombreAplicacion() yields
  // it in this process.
  EXPECT_EQ(ClaveRegistro(), "\\Software\\Orvane\\common_settings_store_test\\IDProceso1000");

  EXPECT_EQ(LeerRegistro(ClaveRegistro(), "UltimoAccesoUsuario", "nadie"), "nadie");
  // Leading and trailing blanks, both kinds of quote, "=" and ";" are all things an INI reader
  // could trim away or take as a separator.
  const std::string tricky = " SUPERVISOR 'x' \"q\" = ; ";
  ASSERT_TRUE(GrabarRegistro(ClaveRegistro(), "UltimoAccesoUsuario", tricky));
  ASSERT_TRUE(GrabarRegistro(ClaveRegistro(), "UltimoAccesoEmpresa", "Ñandú S.A."));
  ASSERT_TRUE(GrabarRegistro("\\Software\\Orvane\\mobilegate", "Left", "120"));
  EXPECT_EQ(LeerRegistro(ClaveRegistro(), "UltimoAccesoUsuario", ""), tricky);
  // The same key path with other letter case and no leading backslash, and the value name in lower
  // case, still find the value.
  EXPECT_EQ(LeerRegistro("software\\orvane\\COMMON_SETTINGS_STORE_TEST\\idproceso1000",
                         "ultimoaccesoempresa", ""),
            "Ñandú S.A.");
  // A trailing backslash, and a missing leading one, still match the key path written as
  // "\Software\Orvane\mobilegate".
  EXPECT_EQ(LeerRegistro("Software\\Orvane\\mobilegate\\", "Left", ""), "120");
  EXPECT_EQ(LeerRegistro("\\Software\\Orvane\\mobilegate", "Top", "7"), "7");

  // Writing an empty value succeeds, but reading it back gives the default, because an empty value
  // counts as missing.
  ASSERT_TRUE(GrabarRegistro(ClaveRegistro(), "UltimoAccesoUsuario", ""));
  EXPECT_EQ(LeerRegistro(ClaveRegistro(), "UltimoAccesoUsuario", "vacío"), "vacío");
}

// Four threads each write ten distinct values under one key path. All 40 must survive; an unlocked
// read-modify-write of the file would lose values written by the other threads.
TEST_F(SettingsStoreTest, ConcurrentWritesKeepEveryValue) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 10; ++i) {
        GrabarRegistro("\\K", "v" + std::to_string(t) + "_" + std::to_string(i), "x");
      }
    });
  }
  for (auto& t : threads)
    t.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(LeerRegistro("\\K", "v" + std::to_string(t) + "_" + std::to_string(i), ""), "x");
    }
  }
}

TEST_F(SettingsStoreTest, UnwritableStoreReportsFailure) {
  // A plain file sits where the store's folder should be, so the folder cannot be created.
  WriteFile(dir_ / "plainfile", "");
  setenv("MOBILEGATE_REGISTRY", (dir_ / "plainfile" / "registry.ini").c_str(), 1);
  EXPECT_FALSE(GrabarRegistro("\\K", "v", "x"));
  // A store that cannot be read gives the default instead of raising.
  EXPECT_EQ(LeerRegistro("\\K", "v", "def"), "def");
}

TEST_F(SettingsStoreTest, LeerTangoIniReplacesServerUserAndDictionary) {
  Config c;
  c.ServerName = "DESDE_CONFIG";
  c.UserName = "ventas";
  c.DiccionarioTango = "DIC_CONFIG";

  c.LlaveTango = "ventas";
  Config before = c;
  // The keys file does not exist yet.
  EXPECT_FALSE(LeerTangoIni(c));  // no keys at all
  WriteFile(dir_ / "erp-keys.ini", "[SOFTWARE\\axoft\\Tango2000\\llaves\\ventas]\nConfigDir=" +
                                       (dir_ / "erp").string() + "\n");
  // Once it fails, the config is left untouched.
  EXPECT_FALSE(LeerTangoIni(c));  // key present, tango.ini missing
  EXPECT_EQ(c.ServerName, before.ServerName);
  EXPECT_EQ(c.DiccionarioTango, before.DiccionarioTango);

  // The CRLF line ends must not reach the values, and the backslash in ServerName is kept.
  OneInstallation("[DataBase]\r\nServerName=ERP\\AXSQL\r\nDataBaseName=TANGO_DIC\r\n");
  EXPECT_TRUE(LeerTangoIni(c));
  EXPECT_EQ(c.ServerName, "ERP\\AXSQL");
  // The default "sa" replaces the "ventas" the config held before.
  EXPECT_EQ(c.UserName, "sa");  // absent in tango.ini
  EXPECT_EQ(c.DiccionarioTango, "TANGO_DIC");

  Config other = before;
  other.LlaveTango = "otra";
  // "otra" has no section in the keys file.
  EXPECT_FALSE(LeerTangoIni(other));
}

TEST_F(SettingsStoreTest, DatosTangoIniNeedsExactlyOneInstallation) {
  std::vector<std::string> lines = {"stale"};
  // Without a keys file the stale line is still cleared.
  EXPECT_FALSE(DatosTangoIni(lines));
  EXPECT_TRUE(lines.empty());

  OneInstallation("[DataBase]\nServerName=SRV\nUserName=admin\n");
  // The nested "ventas\Extra" section is not counted as a second installation.
  WriteFile(dir_ / "erp-keys.ini",
            "[SOFTWARE\\axoft\\Tango2000\\llaves\\ventas]\nConfigDir=" + (dir_ / "erp").string() +
                "\n[SOFTWARE\\axoft\\Tango2000\\llaves\\ventas\\Extra]\nx=1\n");
  EXPECT_TRUE(DatosTangoIni(lines));
  // The missing DataBaseName still gives its line, with an empty value.
  EXPECT_EQ(lines, (std::vector<std::string>{"ServerName=SRV", "UserName=admin", "DataBaseName="}));
  EXPECT_EQ(LlaveTangoUnica(), "ventas");

  // A second installation makes the result false, even though its ConfigDir does not exist and the
  // first installation is complete.
  std::ofstream(dir_ / "erp-keys.ini", std::ios::app)
      << "[SOFTWARE\\axoft\\Tango2000\\llaves\\compras]\nConfigDir=/nowhere\n";
  EXPECT_FALSE(DatosTangoIni(lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(LlaveTangoUnica(), "");
  EXPECT_EQ(InstalacionesTango(), (std::vector<std::string>{"ventas", "compras"}));
}

TEST_F(SettingsStoreTest, StartupSequence) {
  OneInstallation("[DataBase]\nServerName=ERP_SRV\nUserName=erp\nDataBaseName=DIC\n");
  WriteFile(dir_ / "config.ini",
            "[sqlserver]\nLeerTangoIni=1\nServerName=LOCAL\n[Tango]\nIdProceso=1000\n"
            "VerboseMode=1\n");
  // The second argument overrides IdProceso 1000 from the file, giving 1020. LeerTangoIni=1 makes
  // the ERP's ServerName replace LOCAL, and LlaveTango is filled with the only installation.
  Config c = LoadStartupConfig((dir_ / "config.ini").string(), {"mobilegate", "1020"});
  EXPECT_EQ(c.LlaveTango, "ventas");
  EXPECT_EQ(c.ServerName, "ERP_SRV");
  EXPECT_EQ(c.UserName, "erp");
  EXPECT_EQ(c.DiccionarioTango, "DIC");
  EXPECT_EQ(c.IdProceso, 1020);
  EXPECT_TRUE(Verbose());
  EXPECT_EQ(CurrentConfig().ServerName, "ERP_SRV");

  // Without LeerTangoIni the ERP's file is not consulted.
  WriteFile(dir_ / "config.ini", "[sqlserver]\nServerName=LOCAL\n");
  // Verbose was left on by the previous load; a file without VerboseMode turns it off again, and
  // no id argument gives IdProceso 0.
  c = LoadStartupConfig((dir_ / "config.ini").string(), {"mobilegate"});
  EXPECT_EQ(c.ServerName, "LOCAL");
  EXPECT_EQ(c.IdProceso, 0);
  EXPECT_FALSE(Verbose());
}

}  // namespace
}  // namespace mg

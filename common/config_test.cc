/*
 * Tests reading and writing config.ini in a temporary folder per process. They cover the exact
 * text the wizard writes and how it reads back, defaults for missing or garbled files and for
 * out-of-range bounds, and keys in any case. They also cover in-place edits that keep other lines,
 * the WritePdaKeys shortcut that leaves an unchanged file alone, ConfigError on unwritable paths,
 * and the command-line process number.
 */
#include "common/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/scramble.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder named after the process id, removed before and after the test, so
// a leftover file from an earlier run cannot affect the result.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mg_config_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "config.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Binary mode on both sides makes the tests see and write exact bytes, with no newline
  // translation.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
  std::string path_;
};

// The server name holds a backslash and the company name holds non-ASCII letters; both must pass
// through writing and reading unchanged.
WizardValues SampleValues() {
  WizardValues v;
  v.ServerName = "SRV01\\AXSQLEXPRESS";
  v.UserName = "sa";
  v.Password = "Clave123";
  v.NTConn = false;
  v.DiccionarioTango = "DICCIONARIO";
  v.EmpresaTango = "Distribuidora Ñandú S.A.";
  v.DatabaseTango = "EMPRESA1";
  v.UsuarioTango = "SUPERVISOR";
  v.PWD = "sa";
  return v;
}

TEST_F(ConfigTest, WizardFileIsWrittenLineForLine) {
  // The seconds are not written: the format keeps only day, month, year, hours and minutes.
  DateTime created = *DateTime::FromParts({2024, 1, 5, 14, 7, 59, 0});
  WriteWizardConfig(path_, SampleValues(), created);
  // The scrambled passwords are compared as literal text, so any change to Cifrar's output fails
  // here.
  EXPECT_EQ(Read(),
            "; Archivo de Configuración\n"
            ";  Fecha Creación: 05/01/2024 14:07\n"
            ";  NOTA: No modifique este archivo en forma manual\n"
            "\n"
            "[sqlserver]\n"
            "Servername = SRV01\\AXSQLEXPRESS\n"
            "UserName = sa\n"
            "Password = 250ed43e325fc837\n"
            "NTConn = 0\n"
            "\n"
            "[Tango]\n"
            "DiccionarioTango = DICCIONARIO\n"
            "EmpresaTango = Distribuidora Ñandú S.A.\n"
            "DatabaseTango = EMPRESA1\n"
            "UsuarioTango = SUPERVISOR\n"
            "PWD = 150c\n"
            "IDProceso = 1000\n"
            "Login = 1\n"
            "VerboseMode = 0\n");
}

// NTConn is set so the written 1 is checked to read back as true. IdProceso and Login come from
// the wizard's fixed lines, not from WizardValues.
TEST_F(ConfigTest, WizardFileReadsBack) {
  WizardValues v = SampleValues();
  v.NTConn = true;
  WriteWizardConfig(path_, v, DateTime());
  Config c = ReadConfig(path_);
  EXPECT_EQ(c.ServerName, "SRV01\\AXSQLEXPRESS");
  EXPECT_EQ(c.IdProceso, 1000);
  EXPECT_EQ(c.Password, "Clave123");
  EXPECT_EQ(c.PWD, "sa");
  EXPECT_TRUE(c.NTConn);
  EXPECT_TRUE(c.Login);
  EXPECT_FALSE(c.VerboseMode);
  EXPECT_EQ(c.EmpresaTango, "Distribuidora Ñandú S.A.");
  EXPECT_EQ(c.DatabaseTango, "EMPRESA1");
  EXPECT_TRUE(c.Tesoreria);  // PDA defaults still apply
}

// Every case must leave each checked key at its struct default. This covers unconvertible numbers
// and booleans ("abc", an empty value, "1e3", "x"), zero or negative timeouts and lock waits, and
// a negative pool with a zero keep time.
TEST_F(ConfigTest, MissingOrGarbledFilesGiveDefaults) {
  struct Case {
    const char* name;
    std::optional<std::string> content;
  } cases[] = {
      {"missing", std::nullopt},
      {"empty", ""},
      {"binary", std::string("\0\x01\xff[[[==\n\xfe", 10)},
      {"bad values",
       "[Tango]\nIdProceso=abc\nDebugLevel=\nLogin=quizás\n[PDA]\nTesoreria=x\nDelay=1e3\n"},
      {"device-query timeout without a bound", "[sqlserver]\nSegundosConsultaDispositivo=0\n"},
      {"negative device-query timeout", "[sqlserver]\nSegundosConsultaDispositivo=-5\n"},
      {"lock wait without a bound", "[sqlserver]\nEsperaBloqueo=0\n"},
      {"negative pool", "[sqlserver]\nConexionesEnReserva=-1\nSegundosReserva=0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed first, so no case sees an earlier one's content; the "missing" case then
    // writes nothing.
    fs::remove(path_);
    if (c.content)
      Write(*c.content);
    Config got = ReadConfig(path_);
    EXPECT_EQ(got.UserName, "sa");
    EXPECT_EQ(got.ServerName, "");
    EXPECT_EQ(got.IdProceso, 0);
    EXPECT_EQ(got.DebugLevel, 0);
    EXPECT_FALSE(got.Login);
    EXPECT_TRUE(got.Tesoreria);
    EXPECT_EQ(got.Delay, 0);
    EXPECT_FALSE(got.LeerTangoIni);
    EXPECT_EQ(got.UsuarioConsultas, "");
    EXPECT_EQ(got.SegundosConsultaDispositivo, 60);
    EXPECT_EQ(got.Compresion, "");
    EXPECT_EQ(got.NivelCompresion, 9);
    EXPECT_EQ(got.HilosCompresion, -1);
    EXPECT_EQ(got.EsperaBloqueo, 30);
    EXPECT_EQ(got.ConexionesEnReserva, 8);
    EXPECT_EQ(got.SegundosReserva, 60);
  }
}

// Section and key names are written in upper or lower case, against the mixed-case names
// ReadConfig asks for. The scrambled passwords hide blanks and a semicolon, which must survive INI
// value parsing. ConexionesEnReserva=0 is accepted as given.
TEST_F(ConfigTest, EveryKeyIsReadWhateverItsCase) {
  Write("[SQLSERVER]\nleertangoini=1\nSERVERNAME=sqlite:demo\nusername = ventas\npassword=" +
        Cifrar("p w") +
        "\nntconn=1\nodbcdriver=ODBC Driver 18 for SQL "
        "Server\nusuarioconsultas=lector\nclaveconsultas=" +
        Cifrar("l ; x") +
        "\nsegundosconsultadispositivo=15\nesperabloqueo=5\nconexionesenreserva=0\nsegundosreserva="
        "5\n[tango]\ndiccionariotango="
        "DIC\nempresatango="
        "Emp\ndatabasetango=DB\n"
        "usuariotango=U\npwd=" +
        Cifrar("x") +
        "\nidproceso=1010\nlogin=0\nverbosemode=1\ndebuglevel=20\n"
        "[pda]\ndelay=3\nregistrodispositivo=2\ndiasvencimientoregistro=30\ntesoreria=0\n"
        "appminimized=1\ncompresion=zlib\nnivelcompresion=6\nhiloscompresion=0\n");
  Config c = ReadConfig(path_);
  EXPECT_TRUE(c.LeerTangoIni);
  EXPECT_EQ(c.ServerName, "sqlite:demo");
  EXPECT_EQ(c.UserName, "ventas");
  EXPECT_EQ(c.Password, "p w");
  EXPECT_TRUE(c.NTConn);
  EXPECT_EQ(c.OdbcDriver, "ODBC Driver 18 for SQL Server");
  EXPECT_EQ(c.UsuarioConsultas, "lector");
  EXPECT_EQ(c.ClaveConsultas, "l ; x");
  EXPECT_EQ(c.SegundosConsultaDispositivo, 15);
  EXPECT_EQ(c.EsperaBloqueo, 5);
  EXPECT_EQ(c.ConexionesEnReserva, 0);  // no pool
  EXPECT_EQ(c.SegundosReserva, 5);
  EXPECT_EQ(c.DiccionarioTango, "DIC");
  EXPECT_EQ(c.EmpresaTango, "Emp");
  EXPECT_EQ(c.DatabaseTango, "DB");
  EXPECT_EQ(c.UsuarioTango, "U");
  EXPECT_EQ(c.PWD, "x");
  EXPECT_EQ(c.IdProceso, 1010);
  EXPECT_FALSE(c.Login);
  EXPECT_TRUE(c.VerboseMode);
  EXPECT_EQ(c.DebugLevel, 20);
  EXPECT_EQ(c.Delay, 3);
  EXPECT_EQ(c.RegistroDispositivo, 2);
  EXPECT_EQ(c.DiasVencimientoRegistro, 30);
  EXPECT_FALSE(c.Tesoreria);
  EXPECT_TRUE(c.AppMinimized);
  EXPECT_EQ(c.Compresion, "zlib");
  EXPECT_EQ(c.NivelCompresion, 6);
  EXPECT_EQ(c.HilosCompresion, 0);
}

// An existing key is rewritten in place and keeps its " = " spacing. The missing AppMinimized is
// added at the end of [PDA], before the blank line, in the bare "key=value" form. The comment, the
// other sections and RegistroDispositivo stay unchanged.
TEST_F(ConfigTest, PdaKeysLeaveEveryOtherLineAlone) {
  const std::string before =
      "; hecho a mano\n"
      "[sqlserver]\n"
      "Servername = SRV\n"
      "\n"
      "[PDA]\n"
      "Delay = 2\n"
      "RegistroDispositivo = 3\n"
      "\n"
      "[Otra]\n"
      "Clave = valor\n";
  Write(before);
  WritePdaKeys(path_, 9, true);
  EXPECT_EQ(Read(),
            "; hecho a mano\n"
            "[sqlserver]\n"
            "Servername = SRV\n"
            "\n"
            "[PDA]\n"
            "Delay = 9\n"
            "RegistroDispositivo = 3\n"
            "AppMinimized=1\n"
            "\n"
            "[Otra]\n"
            "Clave = valor\n");
  // Without a file, both keys go into a new [PDA] section of a new file.
  fs::remove(path_);
  WritePdaKeys(path_, 0, false);
  EXPECT_EQ(Read(), "[PDA]\nDelay=0\nAppMinimized=0\n");
}

// Keys already in place are not written again (the file is neither replaced nor reformatted);
// a changed one is.
TEST_F(ConfigTest, PdaKeysAlreadyInPlaceLeaveTheFile) {
  const std::string before = "[PDA]\nDelay = 9\nAppMinimized = 1\n";
  Write(before);
  // Comparing inode numbers before and after detects a file that was replaced, not just one whose
  // text came out the same.
  struct stat antes {};
  ASSERT_EQ(::stat(path_.c_str(), &antes), 0);
  WritePdaKeys(path_, 9, true);
  struct stat despues {};
  ASSERT_EQ(::stat(path_.c_str(), &despues), 0);
  EXPECT_EQ(despues.st_ino, antes.st_ino);
  EXPECT_EQ(Read(), before);
  // Changing one value rewrites the file, and the untouched Delay keeps its spacing.
  WritePdaKeys(path_, 9, false);
  EXPECT_EQ(Read(), "[PDA]\nDelay = 9\nAppMinimized = 0\n");
}

// The first-run edit must keep the wizard's IDProceso and Login and the appended [PDA] Delay while
// replacing server, password and NTConn.
TEST_F(ConfigTest, FirstRunKeysKeepProcessAndOtherKeys) {
  WriteWizardConfig(path_, SampleValues(), DateTime());
  // Appending by hand adds a section the first-run writer knows nothing about.
  std::ofstream(path_, std::ios::app) << "\n[PDA]\nDelay = 4\n";
  WizardValues v = SampleValues();
  v.ServerName = "OTRO";
  v.Password = "nueva";
  v.NTConn = true;
  WriteFirstRunConfig(path_, v);
  std::string text = Read();
  EXPECT_NE(text.find("Servername = OTRO\n"), std::string::npos);
  EXPECT_NE(text.find("Password = " + Cifrar("nueva") + "\n"), std::string::npos);
  EXPECT_EQ(text.find("nueva"), std::string::npos);  // never in plain text
  Config c = ReadConfig(path_);
  EXPECT_EQ(c.ServerName, "OTRO");
  EXPECT_EQ(c.Password, "nueva");
  EXPECT_TRUE(c.NTConn);
  EXPECT_EQ(c.IdProceso, 1000);
  EXPECT_TRUE(c.Login);
  EXPECT_EQ(c.Delay, 4);
}

// A path inside a folder that does not exist makes the save fail, and both writers must report
// that as ConfigError.
TEST_F(ConfigTest, UnwritableLocationRaises) {
  EXPECT_THROW(WritePdaKeys((dir_ / "no/such/config.ini").string(), 1, true), ConfigError);
  EXPECT_THROW(
      WriteWizardConfig((dir_ / "no/such/config.ini").string(), SampleValues(), DateTime()),
      ConfigError);
}

// The starting value 1000 shows whether the argument was applied. A lone program name keeps it;
// "abc", "10x", an empty text and a number beyond int all give 0; a third argument is ignored.
TEST(CommandLine, FirstArgumentReplacesProcessNumber) {
  struct Case {
    std::vector<std::string> args;
    int id;
  } cases[] = {
      {{"mobilegate"}, 1000},
      {{"mobilegate", "1010"}, 1010},
      {{"mobilegate", "abc"}, 0},
      {{"mobilegate", "10x"}, 0},
      {{"mobilegate", ""}, 0},
      {{"mobilegate", "1020", "9"}, 1020},
      {{"mobilegate", "99999999999"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(none)");
    Config config;
    config.IdProceso = 1000;
    ApplyCommandLine(config, c.args);
    EXPECT_EQ(config.IdProceso, c.id);
  }
}

}  // namespace
}  // namespace mg

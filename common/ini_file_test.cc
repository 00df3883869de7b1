/*
 * Tests IniFile in two groups. In-memory tests parse text with FromText and compare Get, Sections,
 * Keys or ToText with expected strings. Disk tests write raw bytes into a per-process temporary
 * folder, Load them, change one key and compare the saved bytes. Table-driven cases run under
 * SCOPED_TRACE so that a failure names its case.
 */
#include "common/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace mg {
namespace {

namespace fs = std::filesystem;

// Binary mode hands CR bytes, a byte-order mark and non-UTF-8 bytes to the comparison unchanged.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes the bytes exactly as given, so "\r\n" in a case reaches the file as two bytes.
void WriteAll(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

TEST(IniFileRead, NamesMatchWithoutCaseAndBlanks) {
  // One parse covers each reading rule. The text has a key before any section, a comment, a line
  // without "=", an empty key name, a repeated key, a header missing its "]" and a second spelling
  // of an earlier section.
  IniFile ini = IniFile::FromText(
      "orphan=1\n"
      "; comment = no\n"
      "[SqlServer]\n"
      "  Servername  =  SRV\\SQL2019  \n"
      "empty=\n"
      "quoted = \"a b\"\n"
      "half = 'x\n"
      "garbage line without equals\n"
      "=nokey\n"
      "servername = second\n"
      "[ Tango \n"
      "IdProceso=1000\n"
      "[sqlserver]\n"
      "UserName=late\n");
  // A nullopt value means Get must report the key as absent, which is not the same as an empty
  // text. "empty=" expects "" to show the difference, and "half" keeps its single unmatched quote.
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"sqlserver", "ServerName", "SRV\\SQL2019"},  // first occurrence wins
      {"SQLSERVER", "EMPTY", ""},
      {"sqlserver", "quoted", "a b"},
      {"sqlserver", "half", "'x"},
      {"sqlserver", "UserName", "late"},  // a repeated section adds its keys
      {"tango", "idproceso", "1000"},     // missing "]" still names the section
      {"", "orphan", std::nullopt},
      {"sqlserver", "; comment", std::nullopt},
      {"sqlserver", "", std::nullopt},
      {"nosuch", "ServerName", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.Get(c.section, c.key), c.value);
  }
  // "SqlServer" appears once although "[sqlserver]" comes again, and "Tango" loses its blanks.
  // Keys keeps the first spelling "Servername" and skips the repeated "servername" and the keyless
  // "=nokey".
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"SqlServer", "Tango"}));
  EXPECT_EQ(ini.Keys("sqlserver"),
            (std::vector<std::string>{"Servername", "empty", "quoted", "half", "UserName"}));
}

// "bad" fails because the whole text must be a number, and "huge" is above the int64 range. "t"
// and "f" are not numbers, so ReadInteger gives -1 for them while ReadBool accepts them.
TEST(IniFileRead, NumbersAndBooleans) {
  IniFile ini = IniFile::FromText(
      "[s]\nint=42\nneg=-7\nhex=$1F\nhex2=0x10\nbad=12a\nhuge=99999999999999999999\n"
      "one=1\nzero=0\nt=TRUE\nf=false\nyes=si\n");
  struct Case {
    const char* key;
    int64_t integer;
    bool boolean;
  } cases[] = {
      {"int", 42, true},  {"neg", -7, true},   {"hex", 31, true},  {"hex2", 16, true},
      {"bad", -1, false}, {"huge", -1, false}, {"one", 1, true},   {"zero", 0, false},
      {"t", -1, true},    {"f", -1, false},    {"yes", -1, false}, {"absent", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadInteger("s", c.key, -1), c.integer);
    EXPECT_EQ(ini.ReadBool("s", c.key, false), c.boolean);
  }
  // With true as the fallback, "si" still reads true, so an unreadable value returns the fallback
  // rather than false.
  EXPECT_TRUE(ini.ReadBool("s", "yes", true));  // unreadable boolean keeps the fallback
}

TEST(IniFileWrite, ChangesOnlyTheLinesConcerned) {
  // "Delay = 5   " becomes "Delay = 7": the key's spelling and the blanks around "=" stay, but the
  // old value's trailing blanks go. The new key goes after "Otra=x", ahead of the section's
  // trailing blank lines. The new section follows an inserted blank line after [Final].
  IniFile ini = IniFile::FromText(
      "; keep me\n"
      "[Tango]\n"
      "IdProceso = 1000\n"
      "\n"
      "[PDA]\n"
      "Delay = 5   \n"
      "Otra=x\n"
      "\n"
      "\n"
      "[Final]\n"
      "k=v\n");
  ini.WriteInteger("pda", "DELAY", 7);
  ini.WriteBool("PDA", "AppMinimized", true);
  ini.WriteString("Nueva", "Clave", "valor");
  EXPECT_EQ(ini.ToText(),
            "; keep me\n"
            "[Tango]\n"
            "IdProceso = 1000\n"
            "\n"
            "[PDA]\n"
            "Delay = 7\n"
            "Otra=x\n"
            "AppMinimized=1\n"
            "\n"
            "\n"
            "[Final]\n"
            "k=v\n"
            "\n"
            "[Nueva]\n"
            "Clave=valor\n");
}

TEST(IniFileWrite, ValueWithLineBreaksCannotAddKeys) {
  IniFile ini;
  // The value holds CR LF, LF and a would-be section header. Each break character becomes one
  // blank, so "\r\n" gives two blanks and nothing after it can open section t.
  ini.WriteString("s", "a", "x\r\n[t]\nb=y");
  IniFile back = IniFile::FromText(ini.ToText());
  EXPECT_EQ(back.Get("s", "a"), "x  [t] b=y");
  EXPECT_FALSE(back.SectionExists("t"));
}

TEST(IniFileWrite, DeleteKeyAndEraseSection) {
  // Key k occurs twice in [a], and [A] is the same section in another spelling.
  IniFile ini = IniFile::FromText("[a]\nk=1\nk=2\nj=3\n[b]\nx=1\n[A]\nz=1\n");
  // Both k lines go while j=3 stays. [A] has no k, so it is untouched.
  ini.DeleteKey("a", "k");
  EXPECT_EQ(ini.ToText(), "[a]\nj=3\n[b]\nx=1\n[A]\nz=1\n");
  // "A" matches both [a] and [A] regardless of case, so both blocks and their lines are removed.
  ini.EraseSection("A");
  EXPECT_EQ(ini.ToText(), "[b]\nx=1\n");
}

class IniFileDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes running at the same time apart.
    // Removing the folder first clears leftovers from an earlier run.
    dir_ = fs::temp_directory_path() / ("mg_ini_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Each case only changes k from 1 to 2. CRLF ends stay, the lone 0xF3 byte (not valid UTF-8) is
// written back as one byte, and the three-byte mark remains. A file without a final line end gains
// one.
TEST_F(IniFileDisk, SavingKeepsEncodingByteOrderMarkAndLineEnds) {
  struct Case {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"crlf", "[s]\r\nk=1\r\n", "[s]\r\nk=2\r\n"},
      {"cp1252", "; Configuraci\xF3n\n[s]\nk=1\n", "; Configuraci\xF3n\n[s]\nk=2\n"},
      {"bom", "\xEF\xBB\xBF[s]\nk=1\n", "\xEF\xBB\xBF[s]\nk=2\n"},
      {"no final line end", "[s]\nk=1", "[s]\nk=2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path p = dir_ / "x.ini";
    WriteAll(p, c.before);
    IniFile ini = IniFile::Load(p);
    ASSERT_TRUE(ini.exists());
    // Upper-case names check that lookup ignores case after Load as well.
    EXPECT_EQ(ini.Get("S", "K"), "1");
    ini.WriteString("s", "k", "2");
    ini.SaveToFile(p);
    EXPECT_EQ(ReadAll(p), c.after);
  }
}

TEST_F(IniFileDisk, MissingBinaryAndUnwritableFiles) {
  EXPECT_FALSE(IniFile::Load((dir_ / "none.ini").string()).exists());
  // A folder path loads as an empty IniFile instead of raising.
  EXPECT_EQ(IniFile::Load(dir_.string()).Sections().size(), 0u);  // a folder reads as nothing
  fs::path bin = dir_ / "bin.ini";
  // The explicit length 18 is needed because the literal contains a NUL byte, which would
  // otherwise end the string. The count is 8 bytes for "[s]\nk=1\n", 5 binary bytes with their LF,
  // 3 for "[t\n" and 2 for "=\n".
  WriteAll(bin, std::string("[s]\nk=1\n\0\xff\xfe\x01\n[t\n=\n", 18) + "j=2\n");
  IniFile ini = IniFile::Load(bin);
  EXPECT_EQ(ini.Get("s", "k"), "1");
  EXPECT_EQ(ini.Get("t", "j"), "2");
  // Saving into a folder that does not exist must raise IniError rather than fail silently.
  EXPECT_THROW(ini.SaveToFile((dir_ / "no/such/dir/x.ini").string()), IniError);
}

}  // namespace
}  // namespace mg

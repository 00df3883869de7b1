/*
 * Runs RunMgsql in-process on string streams against databases in a temporary folder. It checks
 * the same create, fill, read and fail session on the SQLite and ODBC backends. It also checks a
 * connection taken from a home folder's config.ini, and the usage and connection errors with their
 * exit codes.
 */
#include "tools/mgsql/mgsql.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/home.h"

namespace mg::tools {
namespace {

namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out, err;
};

class MgsqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_mgsql_test_XXXXXX";
    // mkdtemp replaces the X's with the name of a newly made folder and returns that path.
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    // Resets the home folder so the next test does not read this test's config.ini.
    SetHomeFolder("");
    fs::remove_all(dir_);
  }
  Result Run(std::vector<std::string> args, const std::string& input = "") {
    // RunMgsql treats the first argument as the program name and skips it.
    args.insert(args.begin(), "mgsql");
    std::istringstream in(input);
    std::ostringstream out, err;
    int code = RunMgsql(args, in, out, err);
    return {code, out.str(), err.str()};
  }

  std::string dir_;
};

// The same session on both backends: create, fill, read back, fail.
TEST_F(MgsqlTest, RunsStatementsOnBothBackends) {
  const struct {
    const char* name;
    std::vector<std::string> connect;
    std::string blob_type, blob;  // a binary column and literal in the backend's dialect
  } backends[] = {
      {"sqlite", {"--server", "sqlite:" + dir_, "--db", "e", "--create"}, "image", "0x0AFF"},
      {"odbc", {"--server", "odbc:Driver=SQLite3;Database=" + dir_ + "/o.db"}, "blob", "x'0aff'"},
  };
  for (const auto& b : backends) {
    SCOPED_TRACE(b.name);
    auto with = [&](std::vector<std::string> more) {
      std::vector<std::string> args = b.connect;
      args.insert(args.end(), more.begin(), more.end());
      return args;
    };
    // Three statements, each run as its own batch. None returns rows, so nothing is printed.
    Result r = Run(with({"create table t (a int, s varchar(20), x " + b.blob_type + ")",
                         "insert into t values (1, 'uno', null)",
                         "insert into t values (2, 'tab\there', " + b.blob + ")"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // There are no statement arguments, so the query comes in through standard input.
    r = Run(with({}), "select a, s, x from t order by a");
    ASSERT_EQ(r.code, 0) << r.err;
    // The tab inside 'tab\there' comes back escaped as \t. The blob prints as uppercase hex,
    // whichever backend literal wrote it.
    EXPECT_EQ(r.out, "a\ts\tx\n1\tuno\tNULL\n2\ttab\\there\t0x0AFF\n");
    r = Run(with({"select * from nada"}));
    EXPECT_EQ(r.code, 1);
    // The error text names the missing table.
    EXPECT_NE(r.err.find("nada"), std::string::npos) << r.err;
  }
}

TEST_F(MgsqlTest, ConnectsWithTheHomeConfiguration) {
  fs::create_directory(dir_ + "/datos");
  // The relative server folder "datos" is resolved inside the home folder, as the check on
  // EMPRESA.db below shows.
  std::ofstream(dir_ + "/config.ini") << "[sqlserver]\nServerName=sqlite:datos\n"
                                      << "[Tango]\nDatabaseTango=EMPRESA\n";
  Result r = Run({"--home", dir_, "--create", "select 40 + 2 as n"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "n\n42\n");
  EXPECT_TRUE(fs::exists(dir_ + "/datos/EMPRESA.db"));
}

TEST_F(MgsqlTest, UsageAndConnectionErrors) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {"unknown option", {"--nada"}, 2},
      {"missing value", {"--db"}, 2},
      {"missing database", {"--server", "sqlite:" + dir_, "--db", "falta", "select 1"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Run(c.args);
    // "missing database" fails when connecting because --create is absent.
    EXPECT_EQ(r.code, c.code);
    EXPECT_FALSE(r.err.empty());
    // None of these errors writes anything to `out`.
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace mg::tools

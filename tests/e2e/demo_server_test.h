#pragma once

// A test fixture running the real headless server on a fresh copy of the demo company (reference
// date 15 May 2024), shared by the tests of a suite, with the reads the posting tests make of the
// rows it wrote.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/series_codec.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/server_process.h"
#include "tools/erpgen/init_demo.h"

namespace mg::e2e {

class DemoServerTest : public ::testing::Test {
 protected:
  static constexpr const char* kEmpresa = erpgen::kDemoCompanyDatabase;
  static constexpr const char* kSegunda = erpgen::kDemoSecondDatabase;

  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/mg_demo_e2e_XXXXXX";
    home_ = new std::string(mkdtemp(tmpl));
    try {
      erpgen::InitDemo(*home_, 0, true, *DateTime::FromDate(2024, 5, 15));
    } catch (const std::exception& e) {
      setup_error_ = new std::string(std::string("InitDemo: ") + e.what());
      return;
    }
    server_ = new ServerProcess(MobilegatePath(),
                                {"--headless", "--home", *home_, "--port", "0", "--udp-port", "0"});
    port_ = server_->WaitForTcpPort().value_or(0);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    std::filesystem::remove_all(*home_);
    delete home_;
    home_ = nullptr;
    delete setup_error_;
    setup_error_ = nullptr;
    port_ = 0;
  }
  void SetUp() override {
    if (setup_error_)
      FAIL() << *setup_error_;
    ASSERT_NE(port_, 0) << "el servidor no inició";
  }

  // Sends the description with `devicesim pedido --desc` as seller `usuario` from `device`;
  // returns the exit code and leaves the printed answer in `answer`.
  static int SendDescription(const std::string& description, const std::string& device,
                             std::string* answer, const std::string& usuario) {
    const std::string file = *home_ + "/" + device + ".desc";
    std::ofstream(file, std::ios::binary) << description;
    return RunProgram(DevicesimPath(),
                      {"--port", std::to_string(port_), "--usuario", usuario, "--device-id", device,
                       "pedido", "--desc", file},
                      answer)
        .value_or(-1);
  }

  static std::vector<std::string> Rows(const std::string& sql, const char* base = kEmpresa) {
    return ReadRows(*home_, base, sql);
  }
  // The one row of `sql`, or "(N filas)" when it gave another number of rows.
  static std::string Row(const std::string& sql, const char* base = kEmpresa) {
    std::vector<std::string> rows = Rows(sql, base);
    return rows.size() == 1 ? rows[0] : "(" + std::to_string(rows.size()) + " filas)";
  }
  static double Number(const std::string& sql, const char* base = kEmpresa) {
    return std::stod(Row(sql, base));
  }
  // The next number of series `talonario`, decoded.
  static int64_t Proximo(int talonario, const char* base = kEmpresa) {
    return DesencriptarNumero(
        Row("select proximo from gva43 where talonario = " + std::to_string(talonario), base));
  }
  // Whether the server printed a line containing `text` within five seconds.
  static bool Logged(const std::string& text) {
    return server_
        ->WaitForLine([&](const std::string& l) { return l.find(text) != std::string::npos; }, 5000)
        .has_value();
  }

  static inline std::string* home_ = nullptr;
  static inline std::string* setup_error_ = nullptr;
  static inline ServerProcess* server_ = nullptr;
  static inline uint16_t port_ = 0;
};

}  // namespace mg::e2e

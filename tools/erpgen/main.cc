// erpgen: builds the stand-in ERP's data.
//
//   erpgen init DIR [--scale N] [--force]    a demo home folder for the server
//   erpgen empresa DIR NOMBRE [--scale N]    one company database DIR/NOMBRE.db (benchmarks)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/series_codec.h"
#include "tools/erpgen/init_demo.h"

namespace {

// Prints the usage text to stderr and returns 2, the exit code for a bad command line.
int Usage() {
  std::fprintf(stderr,
               "Uso: erpgen init CARPETA [--scale N] [--force]\n"
               "     erpgen empresa CARPETA NOMBRE [--scale N]\n"
               "  --scale N   N clientes y N artículos (0: la empresa de demostración)\n");
  return 2;
}

struct Args {
  std::vector<std::string> positional;
  int scale = 0;
  bool force = false;
  bool ok = true;
};

// Flags may appear anywhere among the positionals; how many positionals a command needs is checked
// in main.
Args Parse(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--force") {
      args.force = true;
    } else if (a == "--scale" && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      // Trailing characters, negatives and values above ten million are refused; 0 asks for the
      // demo company.
      if (*end != '\0' || n < 0 || n > 10'000'000)
        args.ok = false;
      args.scale = int(n);
    } else if (a.starts_with("--")) {
      args.ok = false;
    } else {
      args.positional.push_back(a);
    }
  }
  return args;
}

// Counts are cast to long long so the %lld formats match whatever integer type CompanyCounts uses.
void Print(const mg::erpgen::CompanyCounts& c, double seconds) {
  std::printf(
      "clientes %lld, artículos %lld, precios %lld, saldos de stock %lld, facturas %lld, "
      "cuotas %lld, recibos %lld (%.1f s)\n",
      (long long)c.customers, (long long)c.articles, (long long)c.prices, (long long)c.stock_rows,
      (long long)c.invoices, (long long)c.instalments, (long long)c.receipts, seconds);
}

}  // namespace

// Exit codes are 2 for usage, 1 for any std::exception and 0 on success.
int main(int argc, char** argv) {
  const Args args = Parse(argc, argv);
  if (!args.ok || args.positional.empty())
    return Usage();
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  try {
    const std::string& command = args.positional[0];
    if (command == "init" && args.positional.size() == 2) {
      // InitDemo takes its reference date from the clock by default.
      const auto home = mg::erpgen::InitDemo(args.positional[1], args.scale, args.force);
      // The time is read before printing so the output does not count toward it.
      const double seconds = elapsed();
      std::printf("Instalación de demostración creada en %s\n", home.folder.c_str());
      Print(home.company, seconds);
      return 0;
    }
    if (command == "empresa" && args.positional.size() == 3) {
      // empresa creates the folder if needed and writes one database file there, with no config,
      // scripts or schema update.
      std::filesystem::create_directories(args.positional[1]);
      mg::db::ConnectionParams params;
      params.server = "sqlite:" + std::filesystem::absolute(args.positional[1]).string();
      params.database = args.positional[2];
      params.create_if_missing = true;
      auto conn = mg::db::CreateConnection(params);
      conn->Open();
      const auto options = mg::erpgen::OptionsForScale(args.scale, mg::CurrentClock().Now());
      const auto counts = mg::erpgen::BuildCompany(
          *conn, options, [](int64_t n) { return mg::EncriptarNumero(n); });
      Print(counts, elapsed());
      return 0;
    }
    // A known command with the wrong number of arguments also ends in the usage text.
    return Usage();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}

/*
 * Runs the mgsql command line. Parse turns the arguments into Options. The connection parameters
 * come from the home folder's configuration, with --server and --db taking their place. Each batch
 * then goes to the connection in order. Print writes the rows that come back as tab-separated
 * text, and CellText and Escaped keep every cell on one line and in one column.
 */
#include "tools/mgsql/mgsql.h"

#include <istream>
#include <iterator>
#include <ostream>

#include "common/config.h"
#include "common/db/connection.h"
#include "common/db/tzr_conn.h"
#include "common/home.h"

namespace mg::tools {
namespace {

constexpr const char* kUsage =
    "uso: mgsql [--home DIR] [--server NOMBRE] [--db BASE] [--create] [\"SENTENCIA\" ...]\n"
    "     sin sentencias lee un lote de la entrada estándar\n";

struct Options {
  std::string home, server, database;
  bool create = false;
  std::vector<std::string> statements;
};

// Parses the arguments after the program name; false on a usage error.
bool Parse(const std::vector<std::string>& args, Options* o, std::ostream& err) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the value of option `a` and moves `i` past it, so a value is
    // never read as an option or a statement.
    auto value = [&](std::string* dest) {
      if (i + 1 >= args.size()) {
        err << "mgsql: falta el valor de " << a << "\n" << kUsage;
        return false;
      }
      *dest = args[++i];
      return true;
    };
    if (a == "--home") {
      if (!value(&o->home))
        return false;
    } else if (a == "--server") {
      if (!value(&o->server))
        return false;
    } else if (a == "--db") {
      if (!value(&o->database))
        return false;
    } else if (a == "--create") {
      o->create = true;
    } else if (a == "--help" || a == "-h") {
      err << kUsage;
      return false;
    } else if (a.rfind("--", 0) == 0) {
      err << "mgsql: opción desconocida " << a << "\n" << kUsage;
      return false;
    } else {
      o->statements.push_back(a);
    }
  }
  return true;
}

// Escaping stops a cell's tabs and line breaks from being read as column and row separators.
// Backslashes are doubled so the escapes stay unambiguous, and "tab<TAB>here" becomes tab\there.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string CellText(const Variant& v) {
  if (v.IsNull())
    return "NULL";
  if (const auto* b = v.AsBlobPtr()) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s = "0x";
    // Two uppercase hex digits per byte, high half first: bytes 0x0A and 0xFF give "0x0AFF".
    for (uint8_t x : *b)
      s += kHex[x >> 4], s += kHex[x & 15];
    return s;
  }
  return Escaped(v.ToText());
}

void Print(RowCursor& rows, std::ostream& out) {
  const Fields& f = rows.fields();
  for (size_t i = 0; i < f.size(); ++i)
    out << (i ? "\t" : "") << Escaped(f[i].name);
  out << "\n";
  for (; !rows.Eof(); rows.Next()) {
    for (size_t i = 0; i < f.size(); ++i)
      out << (i ? "\t" : "") << CellText(rows.Value(i));
    out << "\n";
  }
}

}  // namespace

int RunMgsql(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err) {
  Options o;
  if (!Parse(args, &o, err))
    return 2;
  // This must come before ConfigPath so the configuration is read from the given folder.
  if (!o.home.empty())
    SetHomeFolder(o.home);
  Config config = ReadConfig(ConfigPath());
  db::ConnectionParams params =
      ParametrosConexion(o.server.empty() ? config.ServerName : o.server,
                         o.database.empty() ? config.DatabaseTango : o.database, config.UserName,
                         config.Password, config.NTConn);
  // Only --create lets the connection make a missing database. Without it, a missing file fails at
  // Open and gives code 2.
  params.create_if_missing = o.create;
  auto conn = db::CreateConnection(params);
  try {
    conn->Open();
  } catch (const std::exception& e) {
    err << "mgsql: no se pudo conectar: " << e.what() << "\n";
    return 2;
  }
  if (o.statements.empty()) {
    // With no statement arguments, all of standard input becomes one batch.
    o.statements.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const auto& sql : o.statements) {
    try {
      auto rows = conn->Run(sql);
      // A batch that returns no rows gives a null cursor and prints nothing.
      if (rows)
        Print(*rows, out);
    } catch (const std::exception& e) {
      err << "mgsql: " << e.what() << "\n";
      // The statements before the failing one have already run.
      return 1;
    }
  }
  return 0;
}

}  // namespace mg::tools

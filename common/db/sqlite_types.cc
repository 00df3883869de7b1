// Declared column types of the SQLite stand-in read as fields (declared in sqlite_connection.h).
#include <cctype>
#include <charconv>
#include <string>
#include <vector>

#include "common/db/sqlite_connection.h"

namespace mg::db {
namespace {

// Each char is converted to unsigned char before tolower, since passing a negative char value is
// undefined.
std::string Lowered(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

// Splits "decimal(18, 4)" into "decimal" and its numeric arguments ("max" reads as -1).
struct DeclaredType {
  // The base type, lowercased and trimmed, such as "decimal" or "nvarchar".
  std::string base;
  // Numeric arguments in order, with max stored as -1; an argument that does not parse is dropped
  // without a placeholder, so later ones move up.
  std::vector<int> args;
};

DeclaredType ParseDeclared(std::string_view declared) {
  DeclaredType t;
  std::string low = Lowered(Trimmed(declared));
  size_t open = low.find('(');
  // With no '(' present, open is npos and substr takes the whole string as the base.
  t.base = std::string(Trimmed(std::string_view(low).substr(0, open)));
  // "nvarchar identity" and the like: keep the first word as the base type.
  if (size_t sp = t.base.find(' '); sp != std::string::npos && t.base.rfind("double", 0) != 0) {
    // Bases starting with "double" keep every word, so "double precision" stays whole for the
    // prefix match in FieldFromDeclaredType.
    t.base = t.base.substr(0, sp);
  }
  if (open == std::string::npos)
    return t;
  std::string_view rest = std::string_view(low).substr(open + 1);
  // Only the text up to the first ')' is read, so "decimal(18, 4) not null" yields args {18, 4}.
  rest = rest.substr(0, rest.find(')'));
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view arg = Trimmed(rest.substr(0, comma));
    int v = 0;
    if (arg == "max") {
      t.args.push_back(-1);
    } else if (std::from_chars(arg.data(), arg.data() + arg.size(), v).ec == std::errc()) {
      t.args.push_back(v);
    }
    if (comma == std::string_view::npos)
      break;
    rest.remove_prefix(comma + 1);
  }
  return t;
}

FieldType TextFieldType(const DeclaredType& t, int* size) {
  // For example, "varchar" with no size gives kString of size 0, "char" gives kFixedChar of size
  // 1, and "nvarchar(max)" gives kMemo with size left untouched.
  int n = t.args.empty() ? 0 : t.args[0];
  if (n < 0)
    return FieldType::kMemo;  // varchar(max)
  *size = n;
  if (t.base == "char" || t.base == "nchar" || t.base == "character") {
    if (n == 0)
      *size = 1;
    return FieldType::kFixedChar;
  }
  return FieldType::kString;
}

}  // namespace

std::optional<FieldDef> FieldFromDeclaredType(std::string_view name, std::string_view declared) {
  // A column declared with no type at all produces no field definition.
  if (Trimmed(declared).empty())
    return std::nullopt;
  DeclaredType t = ParseDeclared(declared);
  FieldDef f{std::string(name), FieldType::kOther, 0, {}};
  const std::string& b = t.base;
  if (b == "int" || b == "integer" || b == "mediumint") {
    f.type = FieldType::kInteger;
  } else if (b == "smallint") {
    f.type = FieldType::kSmallInt;
  } else if (b == "tinyint") {
    f.type = FieldType::kWord;
  } else if (b == "bigint") {
    f.type = FieldType::kLargeInt;
  } else if (b == "bit" || b == "boolean" || b == "bool") {
    f.type = FieldType::kBoolean;
  } else if (b == "decimal" || b == "numeric") {
    f.type = FieldType::kBcd;
    // The size field holds the scale: decimal(18, 4) gives 4, and decimal(18) gives 0.
    f.size = t.args.size() > 1 ? t.args[1] : 0;
  } else if (b == "money" || b == "smallmoney") {
    f.type = FieldType::kCurrency;
  } else if (b == "float" || b == "real" || b == "double" || b.rfind("double ", 0) == 0) {
    f.type = FieldType::kFloat;
  } else if (b == "date") {
    f.type = FieldType::kDate;
  } else if (b == "time") {
    f.type = FieldType::kTime;
  } else if (b.find("date") != std::string::npos || b.find("time") != std::string::npos) {
    f.type = FieldType::kDateTime;
  } else if (b == "image" || b == "varbinary" || b == "binary" || b == "blob") {
    f.type = FieldType::kBlob;
  } else if (b == "text" || b == "ntext" || b == "clob") {
    f.type = FieldType::kMemo;
  } else if (b == "uniqueidentifier") {
    f.type = FieldType::kGuid;
  } else if (b.find("char") != std::string::npos) {
    f.type = TextFieldType(t, &f.size);
  }
  return f;
}

}  // namespace mg::db

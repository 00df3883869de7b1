// Text and connection-string helpers of the ODBC backend (declared in odbc_connection.h).
#include <cstdint>

#include "common/db/odbc_connection.h"
#include "common/encoding.h"

namespace mg::db {
namespace {

bool NeedsBraces(std::string_view v) {
  if (v.empty())
    return false;
  if (v.front() == ' ' || v.back() == ' ')
    return true;
  return v.find_first_of(";{}=[](),?*!@") != std::string_view::npos;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// --- Text conversions ---

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 1) {
      cp = b;
    } else if (len > 1 && i + len <= s.size()) {
      cp = b & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
          cp = 0xFFFD;
          len = k;
          break;
        }
        cp = (cp << 6) | (c & 0x3F);
      }
      // A longer form than the character needs (C0 BB for ';') or a surrogate half is not a
      // character: decoding it would let text that one layer checked read differently here.
      static constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp != 0xFFFD && (cp < kShortest[len] || (cp >= 0xD800 && cp <= 0xDFFF)))
        cp = 0xFFFD;
    } else {
      len = 1;
    }
    i += len;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view w) {
  std::string out;
  out.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t cp = w[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
        w[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

// --- Connection strings ---

std::string OdbcValue(std::string_view value) {
  if (!NeedsBraces(value))
    return std::string(value);
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}')
      out += '}';
  }
  return out + "}";
}

std::string OdbcConnectionString(const ConnectionParams& p) {
  constexpr std::string_view kRaw = "odbc:";
  if (Lower(p.server.substr(0, kRaw.size())) == kRaw) {
    // A string of the administrator's own: the database is added only when it names none, so
    // the dictionary and the company connections still reach their own databases.
    std::string raw = p.server.substr(kRaw.size());
    std::string low = ";" + Lower(raw);
    if (p.database.empty() || low.find(";database=") != std::string::npos)
      return raw;
    if (!raw.empty() && raw.back() != ';')
      raw += ';';
    return raw + "DATABASE=" + OdbcValue(p.database) + ";";
  }
  std::string driver = p.odbc_driver.empty() ? DefaultOdbcDriver() : p.odbc_driver;
  bool freetds = Lower(driver).find("freetds") != std::string::npos;
  // Always braced (driver names hold blanks); a "}" inside is doubled like in any braced value.
  std::string s = "DRIVER={";
  for (char c : driver)
    s += c == '}' ? "}}" : std::string(1, c);
  s += "};";
  std::string server = p.server, port;
  if (size_t comma = server.find(','); freetds && comma != std::string::npos) {
    port = server.substr(comma + 1);
    server.resize(comma);
  }
  s += "SERVER=" + OdbcValue(server) + ";";
  if (!port.empty())
    s += "PORT=" + OdbcValue(port) + ";";
  if (!p.database.empty())
    s += "DATABASE=" + OdbcValue(p.database) + ";";
  if (p.windows_auth) {
    s += "Trusted_Connection=Yes;";
  } else {
    s += "UID=" + OdbcValue(p.user) + ";PWD=" + OdbcValue(p.password) + ";";
  }
  // TDS 7.4 speaks to SQL Server 2012 and later; the wide calls carry the text as UTF-16.
  if (freetds)
    s += "TDS_Version=7.4;ClientCharset=UTF-8;";
  return s;
}

}  // namespace mg::db

/*
 * Reads, edits and writes INI text while keeping the file's lines as they are. FromText and Load
 * turn the bytes into UTF-8 lines, recording a BOM, a Windows-1252 encoding and the line break
 * style; SaveToFile reverses each of these. Every lookup rescans lines_: SectionBodies finds the
 * bodies of every occurrence of a section, case-insensitively, FindKeyLine searches them, and
 * ParseKeyValue reads one line. Writes only replace the value text of an existing line or insert
 * new lines, so comments, blank lines and key spellings survive.
 */
#include "common/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

#include "common/encoding.h"
#include "common/text.h"

namespace mg {
namespace {

// 16 << 20 bytes is 16 MiB.
constexpr size_t kMaxFileSize = 16 << 20;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// "[name]" lines: the name between the bracket and the first "]" (or the line's end).
std::optional<std::string> SectionName(std::string_view line) {
  std::string t = Trim(line);
  if (t.empty() || t.front() != '[')
    return std::nullopt;
  size_t close = t.find(']');
  // close - 1 because the name starts after "[": "[ a ]x" gives "a", and "[abc" gives "abc".
  return Trim(
      std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

struct KeyValue {
  std::string key, value;
  size_t value_start;  // offset in the line where the value text begins
};

std::optional<KeyValue> ParseKeyValue(std::string_view line) {
  std::string t = TrimLeft(line);
  // Comment lines and section headers are not keys; the "=" is then searched in the untrimmed
  // line.
  if (t.empty() || t.front() == ';' || t.front() == '[')
    return std::nullopt;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos)
    return std::nullopt;
  std::string key = Trim(line.substr(0, eq));
  if (key.empty())
    return std::nullopt;
  size_t start = eq + 1;
  // value_start skips the blanks after "=", so a rewrite keeps "key = " exactly as written.
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
    ++start;
  std::string value = Trim(line.substr(start));
  // Only a matching pair of quotes is removed: 'x' gives x, but "x' is kept.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return KeyValue{std::move(key), std::move(value), start};
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  std::string t = Trim(text);
  std::string_view s = t;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // "$FF" and "0xFF" are both hex; the sign comes first, so "-$FF" gives -255.
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  uint64_t v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size())
    return std::nullopt;
  // A negative value may reach INT64_MAX + 1, so "-9223372036854775808" parses; 0 - v wraps in
  // unsigned arithmetic before the cast.
  if (v > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0))
    return std::nullopt;
  return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

// Line breaks in a value would split it into extra lines, so each one becomes a space.
std::string OneLine(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (c == '\r' || c == '\n')
      c = ' ';
  }
  return out;
}

}  // namespace

IniFile IniFile::FromText(std::string_view text) {
  IniFile ini;
  if (text.substr(0, kBom.size()) == kBom) {
    ini.bom_ = true;
    text.remove_prefix(kBom.size());
  }
  std::string utf8;
  // Text that is not valid UTF-8 is read as Windows-1252 and flagged, so that SaveToFile writes it
  // back in that encoding.
  if (IsValidUtf8(text)) {
    utf8 = std::string(text);
  } else {
    ini.cp1252_ = true;
    utf8 = Cp1252ToUtf8(text);
  }
  size_t lf = utf8.find('\n');
  // Only the first line break decides the style used for every line on save.
  if (lf != std::string::npos && lf > 0 && utf8[lf - 1] == '\r')
    ini.newline_ = "\r\n";
  ini.lines_ = Split(utf8, "\n");
  // A final newline leaves one empty piece, which is dropped.
  if (!ini.lines_.empty() && ini.lines_.back().empty())
    ini.lines_.pop_back();
  for (auto& line : ini.lines_) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
  }
  return ini;
}

IniFile IniFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty IniFile without the exists_ mark.
  if (!in)
    return IniFile();
  std::string data;
  char buf[65536];
  // The cap is checked before each 64 KiB read, so the data can overshoot it by up to one chunk;
  // the resize below cuts it back.
  while (data.size() < kMaxFileSize && in.read(buf, sizeof buf).gcount() > 0) {
    data.append(buf, static_cast<size_t>(in.gcount()));
  }
  if (data.size() > kMaxFileSize)
    data.resize(kMaxFileSize);
  IniFile ini = FromText(data);
  ini.exists_ = true;
  return ini;
}

// Returns [first, last) line ranges after each header matching the name case-insensitively. For
// lines "[a]", "x=1", "[b]", "[A]", "y=2" and section "a", the result is (1,2) and (4,5).
std::vector<std::pair<size_t, size_t>> IniFile::SectionBodies(std::string_view section) const {
  std::vector<std::pair<size_t, size_t>> bodies;
  bool inside = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = SectionName(lines_[i]);
    if (!name)
      continue;
    if (inside)
      bodies.back().second = i;
    inside = EqualsIgnoreCase(*name, section);
    if (inside)
      bodies.emplace_back(i + 1, lines_.size());
  }
  return bodies;
}

// The first match wins, searching occurrences in file order.
std::optional<size_t> IniFile::FindKeyLine(std::string_view section, std::string_view key) const {
  for (auto [first, last] : SectionBodies(section)) {
    for (size_t i = first; i < last; ++i) {
      auto kv = ParseKeyValue(lines_[i]);
      if (kv && EqualsIgnoreCase(kv->key, key))
        return i;
    }
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  auto line = FindKeyLine(section, key);
  if (!line)
    return std::nullopt;
  // The line was found by ParseKeyValue, so parsing it again yields its value.
  return ParseKeyValue(lines_[*line])->value;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  auto v = Get(section, key);
  return v ? *v : std::string(fallback);
}

int64_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int64_t fallback) const {
  auto v = Get(section, key);
  if (!v)
    return fallback;
  // A present but unparsable value also gives the fallback.
  return ParseInteger(*v).value_or(fallback);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  auto v = Get(section, key);
  if (!v)
    return fallback;
  // Numbers win: "2" is true and "0x0" is false; any other text besides true or false gives the
  // fallback.
  if (auto n = ParseInteger(*v))
    return *n != 0;
  if (EqualsIgnoreCase(*v, "true"))
    return true;
  if (EqualsIgnoreCase(*v, "false"))
    return false;
  return fallback;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string clean = OneLine(value);
  if (auto line = FindKeyLine(section, key)) {
    // Keep the key as spelled and the blanks around "=": only the value text changes.
    std::string& text = lines_[*line];
    // "Port = 1000" written with "2000" becomes "Port = 2000".
    text = text.substr(0, ParseKeyValue(text)->value_start) + clean;
    return;
  }
  std::string new_line = OneLine(Trim(key)) + "=" + clean;
  auto bodies = SectionBodies(section);
  if (bodies.empty()) {
    // A blank line separates the new section, unless the file is empty or already ends blank.
    if (!lines_.empty() && !Trim(lines_.back()).empty())
      lines_.emplace_back();
    lines_.push_back("[" + OneLine(Trim(section)) + "]");
    lines_.push_back(new_line);
    return;
  }
  // After the last line of the first occurrence that is not blank (the header at least).
  auto [first, last] = bodies.front();
  size_t at = first;
  for (size_t i = first; i < last; ++i) {
    if (!Trim(lines_[i]).empty())
      at = i + 1;
  }
  // For a body "a=1", "", "", the new key goes right after "a=1", ahead of the trailing blanks.
  lines_.insert(lines_.begin() + static_cast<long>(at), new_line);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  // Each pass rescans from the start, so the key is removed from every occurrence of the section.
  while (auto line = FindKeyLine(section, key)) {
    lines_.erase(lines_.begin() + static_cast<long>(*line));
  }
}

void IniFile::EraseSection(std::string_view section) {
  auto bodies = SectionBodies(section);
  // Erasing from the last body first keeps the earlier indexes valid; first - 1 is the header
  // line.
  for (auto it = bodies.rbegin(); it != bodies.rend(); ++it) {
    lines_.erase(lines_.begin() + static_cast<long>(it->first - 1),
                 lines_.begin() + static_cast<long>(it->second));
  }
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> names;
  for (const auto& line : lines_) {
    auto name = SectionName(line);
    if (!name)
      continue;
    bool seen = false;
    for (const auto& n : names)
      seen = seen || EqualsIgnoreCase(n, *name);
    if (!seen)
      names.push_back(*name);
  }
  return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  for (auto [first, last] : SectionBodies(section)) {
    for (size_t i = first; i < last; ++i) {
      auto kv = ParseKeyValue(lines_[i]);
      if (!kv)
        continue;
      bool seen = false;
      for (const auto& k : keys)
        seen = seen || EqualsIgnoreCase(k, kv->key);
      if (!seen)
        keys.push_back(kv->key);
    }
  }
  return keys;
}

bool IniFile::SectionExists(std::string_view section) const {
  return !SectionBodies(section).empty();
}

std::string IniFile::ToText() const {
  std::string out;
  for (const auto& line : lines_) {
    out += line;
    // Every line, the last included, gets the newline, so the saved file ends with one.
    out += newline_;
  }
  return out;
}

void IniFile::SaveToFile(const std::string& path) const {
  std::string data = ToText();
  if (cp1252_)
    data = Utf8ToCp1252(data);
  // A BOM is written only in front of UTF-8 output.
  if (bom_ && !cp1252_)
    data.insert(0, kBom);

  mode_t mode = 0644;
  struct stat st;
  // An existing file's permission bits are kept; a new file gets 0644, subject to the umask.
  if (::stat(path.c_str(), &st) == 0)
    mode = st.st_mode & 07777;
  // Unique per process and call, so that two writers never share a temporary file.
  static std::atomic<unsigned> counter{0};
  std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    throw IniError("No se puede crear el archivo " + path + ": " + std::strerror(errno));
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // A write interrupted by a signal is retried; a zero-byte write ends the loop as a short
    // write.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
  // The first error among write, fsync, close and rename is the one reported.
  int err = done == data.size() ? 0 : errno;
  if (::fsync(fd) != 0 && err == 0)
    err = errno;
  if (::close(fd) != 0 && err == 0)
    err = errno;
  // The rename happens only after the data is synced, so readers see either the old file or the
  // complete new one.
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0)
    err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    throw IniError("No se puede grabar el archivo " + path + ": " + std::strerror(err));
  }
}

}  // namespace mg

#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

// Raised when an INI file cannot be written; the text says which file and why.
class IniError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A small INI file reader and writer that keeps every line it does not change.
//
// Reading: "[section]" lines open a section, "key = value" lines hold values, lines starting with
// ";" are comments, anything else is skipped. Section and key names match without regard to ASCII
// case; blanks around names and values are ignored, and one pair of matching quotes around a value
// is removed. When a name occurs twice the first occurrence wins. Text is UTF-8 inside; a file
// that is not valid UTF-8 is read as Windows-1252 and written back in it.
//
// Writing changes only the line of the key concerned (keeping its spelling and the blanks around
// "="), or adds the key at the end of its section, or adds the section at the end of the file.
// Every other line stays as it was. A value is one line: CR and LF in it become blanks.
//
// Plain value type; not thread-safe for concurrent writes (callers hold their own lock).
class IniFile {
 public:
  IniFile() = default;

  // Parses INI text. Never fails: what cannot be understood is kept as it is and ignored.
  static IniFile FromText(std::string_view text);
  // Reads a file as far as it can be read (at most 16 MiB). A missing or unreadable file gives
  // an empty IniFile; `exists()` tells which.
  static IniFile Load(const std::string& path);

  // True when Load found a readable file.
  bool exists() const { return exists_; }

  // The value, or nullopt when the section or key is absent. A key present with no value gives
  // an empty text.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // The value, or `fallback` when absent.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  // The value as a whole number (decimal, or hexadecimal after "$" or "0x"); `fallback` when
  // absent, not a number, or out of range.
  int64_t ReadInteger(std::string_view section, std::string_view key, int64_t fallback) const;
  // The value as a boolean: a whole number is true when not 0; "true"/"false" in any case are
  // accepted too; `fallback` for anything else.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  // Written as 1 or 0.
  void WriteBool(std::string_view section, std::string_view key, bool value);
  // Removes the key's line(s); nothing when absent.
  void DeleteKey(std::string_view section, std::string_view key);
  // Removes every "[section]" of that name with its lines.
  void EraseSection(std::string_view section);

  // Section names in file order, each once (first spelling).
  std::vector<std::string> Sections() const;
  // Key names of a section in file order, each once.
  std::vector<std::string> Keys(std::string_view section) const;
  bool SectionExists(std::string_view section) const;

  // The whole text as it would be saved (UTF-8, with the file's line ends).
  std::string ToText() const;
  // Writes the file through a temporary file renamed over it (the old content survives a failed
  // write), keeping the original encoding, byte-order mark and line ends. Raises IniError.
  void SaveToFile(const std::string& path) const;

 private:
  // Index range [first, last) of the lines of each occurrence of a section, body only.
  std::vector<std::pair<size_t, size_t>> SectionBodies(std::string_view section) const;
  std::optional<size_t> FindKeyLine(std::string_view section, std::string_view key) const;

  std::vector<std::string> lines_;
  std::string newline_ = "\n";
  bool bom_ = false;
  bool cp1252_ = false;
  bool exists_ = false;
};

}  // namespace mg

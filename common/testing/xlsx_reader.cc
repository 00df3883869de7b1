/*
 * Reads an .xlsx workbook for tests: the ZIP archive is unpacked into a map from part name to
 * bytes, then the workbook, styles, shared strings and first worksheet are parsed with pugixml.
 * The result is a LibroLeido holding the sheet names, the active cell, the column widths and each
 * cell's text, type, boldness, colour and number format. A missing or malformed part throws
 * std::runtime_error, and out-of-range offsets or indices throw from the bounds-checked at()
 * calls.
 */
#include "common/testing/xlsx_reader.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <stdexcept>

namespace mg::testing {
namespace {

// Little-endian reads; at() throws when the bytes run past the buffer.
uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b.at(at)) | static_cast<uint8_t>(b.at(at + 1)) << 8;
}
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// ZIP stores raw deflate without a zlib header, hence the negative window bits. The whole stream
// must end in one call into a buffer of the declared uncompressed size, or an exception is thrown.
std::string Inflate(const std::string& data, size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
    throw std::runtime_error("inflate");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (rc != Z_STREAM_END)
    throw std::runtime_error("inflate failed");
  return out;
}

std::map<std::string, std::string> Unzip(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 22)
    throw std::runtime_error("not a zip: " + file);
  // The end-of-central-directory record is 22 bytes when no archive comment follows; scanning
  // backwards from there also finds it when a comment does.
  size_t eocd = b.size() - 22;
  while (eocd > 0 && U32(b, eocd) != 0x06054b50)
    --eocd;
  if (U32(b, eocd) != 0x06054b50)
    throw std::runtime_error("no zip directory");
  // Entry count and the central directory's start offset, read from the record.
  size_t count = U16(b, eocd + 10);
  size_t at = U32(b, eocd + 16);
  std::map<std::string, std::string> out;
  for (size_t i = 0; i < count; ++i) {
    if (U32(b, at) != 0x02014b50)
      throw std::runtime_error("bad zip entry");
    uint32_t method = U16(b, at + 10), csize = U32(b, at + 20), usize = U32(b, at + 24);
    uint32_t n = U16(b, at + 28), e = U16(b, at + 30), c = U16(b, at + 32);
    uint32_t local = U32(b, at + 42);
    std::string name = b.substr(at + 46, n);
    // A local header has 30 fixed bytes followed by its own name and extra fields, whose lengths
    // may differ from the central entry's.
    size_t data = local + 30 + U16(b, local + 26) + U16(b, local + 28);
    std::string raw = b.substr(data, csize);
    // Method 0 is stored as is; any other method is inflated.
    out[name] = method == 0 ? raw : Inflate(raw, usize);
    at += 46 + n + e + c;
  }
  return out;
}

pugi::xml_document Parse(const std::map<std::string, std::string>& files, const std::string& name) {
  pugi::xml_document doc;
  auto it = files.find(name);
  if (it == files.end() || !doc.load_string(it->second.c_str()))
    throw std::runtime_error("missing or bad part " + name);
  return doc;
}

// The row number is the digits after the column letters, so "AB12" gives 12.
int RowOf(const std::string& ref) {
  size_t i = ref.find_first_of("0123456789");
  return std::stoi(ref.substr(i));
}

}  // namespace

// A longer letter run lies further right, and equal lengths compare as strings. For example, A3,
// Z3 and AB3 give AB3. A row with no cells gives an empty string.
std::string LibroLeido::UltimaDeFila(int fila) const {
  std::string last;
  size_t best_len = 0;
  for (const auto& [ref, cell] : celdas) {
    if (RowOf(ref) != fila)
      continue;
    std::string letters = ref.substr(0, ref.find_first_of("0123456789"));
    if (letters.size() > best_len || (letters.size() == best_len && ref > last)) {
      best_len = letters.size();
      last = ref;
    }
  }
  return last;
}

LibroLeido LeerLibro(const std::string& archivo) {
  auto files = Unzip(archivo);
  LibroLeido libro;
  auto wb = Parse(files, "xl/workbook.xml");
  for (auto s : wb.child("workbook").child("sheets").children("sheet"))
    libro.hojas.push_back(s.attribute("name").value());

  struct Style {
    bool bold = false;
    std::string color, format;
  };
  std::vector<Style> styles;
  auto styles_doc = Parse(files, "xl/styles.xml");
  auto st = styles_doc.child("styleSheet");
  std::map<int, std::string> numfmts;
  for (auto f : st.child("numFmts").children("numFmt"))
    numfmts[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
  std::vector<Style> fonts;
  for (auto f : st.child("fonts").children("font"))
    fonts.push_back({bool(f.child("b")), f.child("color").attribute("rgb").value(), ""});
  for (auto xf : st.child("cellXfs").children("xf")) {
    // A style is its xf's font plus its number format: the custom format code when listed, empty
    // for id 0, otherwise "builtin" followed by the id.
    Style s = fonts.at(xf.attribute("fontId").as_uint());
    int id = xf.attribute("numFmtId").as_int();
    s.format = numfmts.count(id) ? numfmts[id] : (id == 0 ? "" : "builtin" + std::to_string(id));
    styles.push_back(s);
  }
  std::vector<std::string> shared;
  if (files.count("xl/sharedStrings.xml")) {
    auto ss = Parse(files, "xl/sharedStrings.xml");
    for (auto si : ss.child("sst").children("si"))
      shared.push_back(si.child("t").text().get());
  }
  // Only the first worksheet's cells are read, though every sheet name is listed.
  auto sheet_doc = Parse(files, "xl/worksheets/sheet1.xml");
  auto sheet = sheet_doc.child("worksheet");
  libro.seleccion = sheet.child("sheetViews")
                        .child("sheetView")
                        .child("selection")
                        .attribute("activeCell")
                        .as_string("A1");
  for (auto col : sheet.child("cols").children("col")) {
    // Each column from min to max gets the width.
    for (int c = col.attribute("min").as_int(); c <= col.attribute("max").as_int(); ++c)
      libro.anchos[c] = col.attribute("width").as_double();
  }
  for (auto row : sheet.child("sheetData").children("row")) {
    for (auto c : row.children("c")) {
      CeldaLeida cell;
      std::string t = c.attribute("t").value();
      if (t == "inlineStr") {
        cell.tipo = "s";
        cell.valor = c.child("is").child("t").text().get();
      } else if (t == "s") {
        cell.tipo = "s";
        cell.valor = shared.at(c.child("v").text().as_uint());
      } else {
        cell.tipo = t.empty() ? "n" : t;
        cell.valor = c.child("v").text().get();
      }
      // A cell without an s attribute gets index 0, the first cellXfs style.
      const Style& s = styles.at(c.attribute("s").as_uint());
      cell.negrita = s.bold;
      cell.color = s.color;
      cell.formato = s.format;
      std::string ref = c.attribute("r").value();
      // max_fila ends as the highest row number of any cell.
      libro.max_fila = std::max(libro.max_fila, RowOf(ref));
      libro.celdas[ref] = cell;
    }
  }
  return libro;
}

}  // namespace mg::testing

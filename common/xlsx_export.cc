/*
 * Writes a DataSet into a one-sheet .xlsx workbook through libxlsxwriter, and reserves the report
 * file it goes to. EscribirInformeDatos reserves a fresh file with NuevoArchivoInforme, builds one
 * column per field and passes on to EscribirInforme, which drives a SheetWriter. Its constructor
 * opens the workbook in constant-memory mode. Write lays down the title, the header row and the
 * data rows in row order, while each ColumnPlan keeps a cell kind, a shared format and the widest
 * text seen. Close sets the fitted widths and closes the file. Library errors become an
 * ExportError that names the file and the reason.
 */
#include "common/xlsx_export.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "common/datetime.h"
#include "common/text.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// Lets a workbook abandoned by an exception before Close still be closed and freed; Close releases
// ownership first, so no workbook is closed twice.
struct WorkbookCloser {
  void operator()(lxw_workbook* wb) const {
    if (wb)
      workbook_close(wb);
  }
};

// Every message starts with the file's path, which the caller shows to the operator.
[[noreturn]] void Fail(const std::string& archivo, const std::string& motivo) {
  throw ExportError("No se pudo escribir el archivo " + archivo + ": " + motivo);
}

// The reason of a library error, in the operator's words.
std::string Motivo(lxw_error e) {
  switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return "memoria insuficiente";
    case LXW_ERROR_CREATING_XLSX_FILE:
      return "no se pudo crear el archivo (permisos, carpeta o disco)";
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
      return "no se pudo usar un archivo temporal (permisos o disco lleno)";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
      return "no se pudo escribir el archivo (disco lleno o sin permisos)";
    default:
      return lxw_strerror(e);
  }
}

// Length of a UTF-8 text in characters, and the byte length of its first `max` characters.
size_t CharCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    n += (c & 0xC0) != 0x80;
  return n;
}

// Returns the byte offset of the lead byte of character number `max`, counted from zero, or the
// whole size when there are fewer characters; for example, "ñab" with max 1 gives 2.
size_t CutAtChars(std::string_view s, size_t max) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == max)
      return i;
  }
  return s.size();
}

// A cell text the workbook can hold: invalid UTF-8 bytes and control characters (other than tab
// and line breaks), which the file's XML cannot carry, become blanks; long texts are cut.
// Returns nullptr when `s` can be written as it is, else fills `fixed`.
const std::string* CellText(const std::string& s, std::string& fixed) {
  // Fast path: a text within the byte limit and made only of printable ASCII, tab, CR and LF is
  // used without a copy. Any byte at 0x7F or above, valid UTF-8 included, takes the slow path.
  bool clean = s.size() <= kMaxCeldaTexto;
  for (size_t i = 0; i < s.size() && clean; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    clean = c >= 0x20 ? c < 0x7F : (c == '\t' || c == '\n' || c == '\r');
  }
  if (clean)
    return &s;
  fixed.clear();
  fixed.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the lead byte: 110xxxxx gives two, 1110xxxx three and
    // 11110xxx four. A stray continuation byte, or 0xF8 and above, gives 0.
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    // A sequence cut short by the end of the text, or holding a byte that is not a continuation
    // byte, is invalid. Its lead byte becomes one blank and the scan resumes at the next byte, so
    // "b\xff" becomes "b ".
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k)
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    // Lead bytes 0xC0 and 0xC1 could only spell ASCII characters in two bytes.
    if (ok && len == 2)
      ok = c >= 0xC2;  // no overlong forms
    if (!ok) {
      fixed += ' ';
      ++i;
    } else if (len == 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      fixed += ' ';
      ++i;
    } else if (len == 1 && c == 0x7F) {
      fixed += ' ';
      ++i;
    } else {
      fixed.append(s, i, len);
      i += len;
    }
  }
  // The cut counts characters and comes after cleaning: a text of 40006 characters and 80006 bytes
  // keeps its first 32767 characters.
  if (fixed.size() > kMaxCeldaTexto)
    fixed.resize(CutAtChars(fixed, kMaxCeldaTexto));
  return &fixed;
}

// Characters a number takes when shown with `decimals` decimals and grouping: an estimate for
// fitting widths that costs no formatting.
size_t NumberWidth(double v, int decimals) {
  double a = std::fabs(v);
  // Values under 10, zero included, count one whole digit, which also keeps log10 away from zero.
  // Example: -1234.5 with 2 decimals gives 4 digits, 1 separator, 3 for the point and decimals,
  // and 1 for the sign, 9 in all.
  size_t whole = a < 10 ? 1 : static_cast<size_t>(std::floor(std::log10(a))) + 1;
  return whole + (whole - 1) / 3 + (decimals > 0 ? static_cast<size_t>(decimals) + 1 : 0) +
         (v < 0 ? 1 : 0);
}

// Counts the '0' and '#' right after the first point: "#,##0.00" gives 2 and a mask with no point
// gives 0.
int MaskDecimals(std::string_view mask) {
  size_t point = mask.find('.');
  if (point == std::string_view::npos)
    return 0;
  int n = 0;
  for (size_t i = point + 1; i < mask.size() && (mask[i] == '0' || mask[i] == '#'); ++i)
    ++n;
  return n;
}

lxw_datetime ToLxw(DateTime d) {
  DateParts p = d.Parts();
  // Milliseconds are folded into the seconds, which lxw_datetime holds as a double.
  return {p.year, p.month, p.day, p.hour, p.minute, p.second + p.millisecond / 1000.0};
}

// How the cells of one column are written.
enum class CellKind { kNumber, kBoolean, kDecimal, kDate, kText, kNone };

CellKind KindOf(FieldType t) {
  // Integer types are tested before IsNumberType, so a type that both accept is written as a plain
  // number with no format.
  if (IsIntegerType(t))
    return CellKind::kNumber;
  if (t == FieldType::kBoolean)
    return CellKind::kBoolean;
  if (IsNumberType(t))
    return CellKind::kDecimal;
  if (t == FieldType::kDate || t == FieldType::kTime || t == FieldType::kDateTime)
    return CellKind::kDate;
  if (t == FieldType::kBlob)
    return CellKind::kNone;
  return CellKind::kText;
}

// For date columns, decimals holds the length of the date format and serves as the cell width.
struct ColumnPlan {
  size_t field;
  CellKind kind;
  lxw_format* format = nullptr;  // number or date format; nullptr: none
  int decimals = 0;
  size_t width;  // longest text so far, in characters
};

class SheetWriter {
 public:
  SheetWriter(const std::string& archivo, const OpcionesInforme& opciones)
      : archivo_(archivo), opciones_(opciones) {
    // Temporary files go into the report's own folder, or the library's default when the path
    // names no folder. o.tmpdir points into tmpdir_, which is declared before wb_ and so outlives
    // the workbook.
    tmpdir_ = fs::path(archivo).parent_path().string();
    lxw_workbook_options o{};
    o.constant_memory = LXW_TRUE;  // rows stream to a temporary file: memory stays flat
    o.tmpdir = tmpdir_.empty() ? nullptr : tmpdir_.data();
    wb_.reset(workbook_new_opt(archivo.c_str(), &o));
    if (!wb_)
      Fail(archivo, "no se pudo crear el libro");
    ws_ = workbook_add_worksheet(wb_.get(), "Informe");
    if (!ws_)
      Fail(archivo, "no se pudo crear la hoja");
    // The number and date formats are added later, on demand, by FormatFor.
    bold_ = workbook_add_format(wb_.get());
    format_set_bold(bold_);
    header_ = workbook_add_format(wb_.get());
    format_set_bold(header_);
    format_set_font_color(header_, LXW_COLOR_RED);
  }

  void Write(const DataSet& datos, const std::vector<ColumnaInforme>& columnas) {
    // In constant_memory mode the library takes cells in row order only, so the title, the header
    // row and the data rows are written strictly top to bottom.
    lxw_row_t row = 0;
    if (!opciones_.titulo.empty()) {
      std::string fixed;
      Check(worksheet_write_string(ws_, 0, 0, CellText(opciones_.titulo, fixed)->c_str(), bold_));
      row = 1;
    }
    // Plan runs before the headers so that plan_[c] exists for their widths; a column out of range
    // throws before any header is written.
    Plan(datos, columnas);
    for (size_t c = 0; c < columnas.size(); ++c) {
      std::string fixed;
      const std::string* t = CellText(columnas[c].titulo, fixed);
      Check(worksheet_write_string(ws_, row, static_cast<lxw_col_t>(c), t->c_str(), header_));
      plan_[c].width = std::max(plan_[c].width, CharCount(*t));
    }
    // With a title, the headers sit in sheet row 2 and the first record in row 3; without one, in
    // rows 1 and 2.
    for (size_t r = 0; r < datos.RecordCount(); ++r) {
      ++row;
      RowRef values = datos.RowAt(r);
      for (size_t c = 0; c < plan_.size(); ++c)
        WriteCell(row, static_cast<lxw_col_t>(c), plan_[c], values.Value(plan_[c].field));
    }
  }

  void Close() {
    if (opciones_.ajustar_columnas) {
      for (size_t c = 0; c < plan_.size(); ++c) {
        // Example: a longest text of 18 characters gives a width of 20; nothing goes beyond
        // kMaxAnchoColumna.
        double w = std::min<double>(static_cast<double>(plan_[c].width) + 2, kMaxAnchoColumna);
        auto col = static_cast<lxw_col_t>(c);
        Check(worksheet_set_column(ws_, col, col, w, nullptr));
      }
    }
    worksheet_set_selection(ws_, 0, 0, 0, 0);
    // release hands the workbook to workbook_close, so WorkbookCloser does not close it again when
    // this close fails.
    lxw_error e = workbook_close(wb_.release());
    if (e != LXW_NO_ERROR)
      Fail(archivo_, Motivo(e));
  }

 private:
  void Check(lxw_error e) {
    if (e != LXW_NO_ERROR)
      Fail(archivo_, Motivo(e));
  }

  // Cached by format text: every column with the same mask shares one lxw_format.
  lxw_format* FormatFor(const std::string& num_format) {
    auto it = formats_.find(num_format);
    if (it != formats_.end())
      return it->second;
    lxw_format* f = workbook_add_format(wb_.get());
    format_set_num_format(f, num_format.c_str());
    formats_.emplace(num_format, f);
    return f;
  }

  void Plan(const DataSet& datos, const std::vector<ColumnaInforme>& columnas) {
    for (const auto& col : columnas) {
      if (col.campo >= datos.fields().size())
        throw ExportError("Columna fuera de rango: " + col.titulo);
      const FieldDef& f = datos.fields()[col.campo];
      ColumnPlan p{col.campo, KindOf(f.type), nullptr, 0, 0};
      // A decimal column with no display format gets no number format.
      if (p.kind == CellKind::kDecimal && !f.display_format.empty()) {
        p.format = FormatFor(FormatoNumeroInforme(f.display_format));
        p.decimals = MaskDecimals(f.display_format);
      } else if (p.kind == CellKind::kDate) {
        std::string fmt = FormatoFechaInforme(f);
        p.format = FormatFor(fmt);
        // Example: "dd/mm/yyyy hh:mm" gives 16 as the column's width.
        p.decimals = static_cast<int>(fmt.size());
      }
      plan_.push_back(p);
    }
  }

  void WriteCell(lxw_row_t row, lxw_col_t col, ColumnPlan& p, const Variant& v) {
    // A Null value leaves the cell empty, whatever the column's kind.
    if (v.IsNull())
      return;
    switch (p.kind) {
      case CellKind::kNumber: {
        double d = static_cast<double>(v.ToInt());
        Check(worksheet_write_number(ws_, row, col, d, nullptr));
        p.width = std::max(p.width, NumberWidth(d, 0));
        break;
      }
      case CellKind::kBoolean:
        Check(worksheet_write_boolean(ws_, row, col, v.ToBool(), nullptr));
        p.width = std::max<size_t>(p.width, 5);
        break;
      case CellKind::kDecimal: {
        double d = v.ToFloat();
        Check(worksheet_write_number(ws_, row, col, d, p.format));
        // The width uses the mask's decimals, or assumes 4 decimals when the column has no format.
        p.width = std::max(p.width, NumberWidth(d, p.format ? p.decimals : 4));
        break;
      }
      case CellKind::kDate: {
        const DateTime* d = v.AsDateTimePtr();
        // Only a DateTime value writes a date; any other kind, or ms() ≤ 0, leaves the cell empty.
        if (!d || d->ms() <= 0)
          return;  // day zero or before: no date to show
        lxw_datetime dt = ToLxw(*d);
        Check(worksheet_write_datetime(ws_, row, col, &dt, p.format));
        p.width = std::max(p.width, static_cast<size_t>(p.decimals));
        break;
      }
      case CellKind::kText: {
        const std::string* s = v.AsTextPtr();
        std::string other;
        // Non-text values in a text column are written through ToText, so they become strings.
        if (!s) {
          other = v.ToText();
          s = &other;
        }
        if (s->empty())
          return;
        std::string fixed;
        const std::string* t = CellText(*s, fixed);
        Check(worksheet_write_string(ws_, row, col, t->c_str(), nullptr));
        // Texts are measured only when fitting columns and only until the width reaches the cap,
        // which saves a scan per cell.
        if (opciones_.ajustar_columnas && p.width < kMaxAnchoColumna)
          p.width = std::max(p.width, CharCount(*t));
        break;
      }
      case CellKind::kNone:
        break;
    }
  }

  std::string archivo_;
  OpcionesInforme opciones_;
  std::string tmpdir_;
  std::unique_ptr<lxw_workbook, WorkbookCloser> wb_;
  lxw_worksheet* ws_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_format* header_ = nullptr;
  std::map<std::string, lxw_format*> formats_;
  std::vector<ColumnPlan> plan_;
};

}  // namespace

std::string FormatoNumeroInforme(std::string_view display_format) {
  // Example: "0.00" gives "#,##0.00;[Red]-#,##0.00", which groups thousands and shows negatives in
  // red with a minus.
  if (display_format.empty())
    return "";
  std::string f(display_format);
  return "#,##" + f + ";[Red]-#,##" + f;
}

std::string FormatoFechaInforme(const FieldDef& campo) {
  std::string p = campo.display_format;
  if (p.empty()) {
    return campo.type == FieldType::kDate   ? "dd/mm/yyyy"
           : campo.type == FieldType::kTime ? "hh:mm:ss"
                                            : "dd/mm/yyyy hh:mm";
  }
  // Minutes are "nn" in display formats and "mm" after hours in the spreadsheet, which reads
  // any other "mm" as the month, as display formats do.
  p = ReplaceAll(p, "zzz", "000");
  p = ReplaceAll(p, "HH", "hh");
  p = ReplaceAll(p, "nn", "mm");
  return p;
}

std::string CarpetaInformes() {
  fs::path dir;
  // An empty variable counts as unset.
  if (const char* env = std::getenv("MG_EXPORT_DIR"); env && *env)
    dir = env;
  else
    dir = fs::temp_directory_path() / "mobilegate-excel";
  std::error_code ec;
  // Errors from create_directories are ignored; is_directory decides, so an existing or newly made
  // folder passes and a file in the way throws.
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec))
    throw ExportError("No se pudo crear la carpeta " + dir.string());
  return dir.string();
}

std::string NuevoArchivoInforme() {
  fs::path dir = CarpetaInformes();
  // The name has second resolution, so a second report in the same second gets " (2)".
  std::string base = "Informe " + Now().Format("yyyymmdd HHnnss");
  for (int n = 1; n < 1000; ++n) {
    std::string name = base + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".xlsx";
    fs::path path = dir / name;
    // O_CREAT|O_EXCL creates the file only if it is absent, so the name is reserved atomically;
    // the empty file is later replaced by the workbook.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path.string();
    }
    // Only EEXIST moves on to the next of up to 999 names; any other error stops with the system's
    // message.
    if (errno != EEXIST)
      throw ExportError("No se pudo crear el archivo " + path.string() + ": " +
                        std::error_code(errno, std::generic_category()).message());
  }
  throw ExportError("No se pudo crear un archivo nuevo en " + dir.string());
}

void EscribirInforme(const std::string& archivo, const DataSet& datos,
                     const std::vector<ColumnaInforme>& columnas, const OpcionesInforme& opciones) {
  SheetWriter writer(archivo, opciones);
  writer.Write(datos, columnas);
  writer.Close();
}

std::string EscribirInformeDatos(const DataSet& datos, std::string_view titulo, bool ajustar) {
  std::vector<ColumnaInforme> columnas;
  for (size_t i = 0; i < datos.fields().size(); ++i)
    columnas.push_back({i, datos.fields()[i].name});
  std::string archivo = NuevoArchivoInforme();
  try {
    EscribirInforme(archivo, datos, columnas, {std::string(titulo), ajustar});
  } catch (...) {
    std::error_code ec;
    fs::remove(archivo, ec);  // no half-written report is left behind
    throw;
  }
  return archivo;
}

}  // namespace mg

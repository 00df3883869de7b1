#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/variant.h"

namespace mg {

// Raised by DataSet operations used wrongly (unknown field, edit outside edit mode, a value that
// does not convert to its field's type). The message is the operator-facing Spanish text.
class DataSetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Type of a column, as query results, payload tables and engine tables describe it. Every type
// falls into exactly one of the column kinds that the table serializers write (text, integers,
// boolean, numbers, date, time, date-time, blob, other).
enum class FieldType {
  kString,     // variable-length text (size = declared length, 0 when unbounded)
  kFixedChar,  // fixed-length text (size = declared length)
  kSmallInt,   // 16-bit integer
  kInteger,    // 32-bit integer
  kWord,       // unsigned 16-bit integer
  kLargeInt,   // 64-bit integer
  kAutoInc,    // 32-bit integer numbered by the database
  kBoolean,
  kFloat,     // binary floating point
  kCurrency,  // money: values held as Decimal
  kBcd,       // exact decimal: values held as Decimal (size = digits after the point)
  kDate,      // date only: values held as DateTime at midnight
  kTime,      // time of day only: values held as DateTime on day zero
  kDateTime,
  kBlob,   // raw bytes
  kMemo,   // unbounded text
  kGuid,   // text of a GUID
  kOther,  // anything else: held as text
};

// Lower-case name of a type ("string", "integer", "bcd"...), for messages and tools.
std::string_view FieldTypeName(FieldType type);
// True for the integer types (small int, integer, word, big int, auto-increment).
bool IsIntegerType(FieldType type);
// True for float, currency and decimal.
bool IsNumberType(FieldType type);
// True for the text types (string, fixed char, memo, GUID, other).
bool IsTextType(FieldType type);

// Definition of one column.
struct FieldDef {
  std::string name;
  FieldType type = FieldType::kString;
  int size = 0;                // declared size; for kBcd the digits after the point; 0 when none
  std::string display_format;  // display format text for grids ("#,##0.00"); empty when none
};

// The ordered column definitions of a table, with a case-insensitive name index built once.
// Lookup by name costs one hash of the name (no allocation); by position it is O(1).
// Not thread-safe for writing; concurrent reads are safe.
class Fields {
 public:
  Fields() = default;
  explicit Fields(std::vector<FieldDef> defs);

  size_t size() const { return defs_.size(); }
  bool empty() const { return defs_.empty(); }
  const FieldDef& operator[](size_t i) const { return defs_[i]; }
  const std::vector<FieldDef>& defs() const { return defs_; }
  // Appends a column. Raises DataSetError when the name is empty or already present (ignoring
  // case), unless `allow_duplicate`: query results may repeat a name ("select a.id, b.id"); the
  // name then finds the first such column and the others are reached by position.
  void Add(FieldDef def, bool allow_duplicate = false);
  // Sets the display format of column i.
  void SetDisplayFormat(size_t i, std::string format) {
    defs_[i].display_format = std::move(format);
  }
  // Position of a column by name ignoring ASCII case; -1 when absent.
  int IndexOf(std::string_view name) const;
  // Position of a column; raises DataSetError "Campo 'x' no encontrado" when absent.
  size_t IndexOrThrow(std::string_view name) const;

 private:
  struct CaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
  };
  struct CaseEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::vector<FieldDef> defs_;
  std::unordered_map<std::string, size_t, CaseHash, CaseEq> index_;
};

// Converts a value to the canonical kind of a field type: integers -> kInt (range-checked),
// boolean -> kBool, float -> kFloat, currency/decimal -> kDecimal, date/time types -> kDateTime
// (date drops the time, time drops the date), blob -> kBlob, text types -> kText. Text is parsed
// strictly ("12" for an integer, "True"/"False"/"1"/"0"/"-1" for a boolean, "12.5" for numbers,
// the date forms of DateTime::Parse). Null stays Null. nullopt when the value does not convert.
std::optional<Variant> CoerceToField(FieldType type, const Variant& value);

// Orders two values: Null first, then numbers (bool, int, float, decimal compared numerically),
// dates, texts (byte-wise, so text sorts as text even when it holds digits) and blobs.
// Returns <0, 0 or >0.
int CompareValues(const Variant& a, const Variant& b);

// Read access to one row of a table. Implemented by DataSet (its current row), by RowRef (any
// stored row) and by the database backends' forward-only cursors.
class RowView {
 public:
  virtual ~RowView() = default;
  virtual const Fields& fields() const = 0;
  // Value of column i (i < fields().size()). Null when there is no current row.
  virtual const Variant& Value(size_t i) const = 0;

  size_t FieldCount() const { return fields().size(); }
  // Value by column name ignoring case; raises DataSetError when the column does not exist.
  const Variant& Value(std::string_view name) const { return Value(fields().IndexOrThrow(name)); }
};

// A forward-only walk over rows: created positioned on the first row (Eof() when there is none).
// The current row stays valid until the next call to Next(). DataSet is one; a database cursor
// is another that holds only the current row, so memory does not grow with the row count.
class RowCursor : public RowView {
 public:
  virtual bool Eof() const = 0;
  // Moves to the next row; at the last row sets Eof(). Database cursors raise the backend's
  // error when fetching fails.
  virtual void Next() = 0;
};

// A view over one stored row (no copy). Valid while the row and the fields live unchanged.
class RowRef : public RowView {
 public:
  RowRef(const Fields& fields, const std::vector<Variant>& row) : fields_(&fields), row_(&row) {}
  const Fields& fields() const override { return *fields_; }
  const Variant& Value(size_t i) const override { return (*row_)[i]; }
  using RowView::Value;

 private:
  const Fields* fields_;
  const std::vector<Variant>* row_;
};

// Options of DataSet::Locate.
struct LocateOptions {
  bool case_insensitive = false;  // texts compared ignoring ASCII case
  bool partial_key = false;       // a text key matches a value that starts with it
};

// The in-memory table: column definitions, rows of Variant values, and a positioned cursor with
// the usual browse / edit / insert states, an optional sort order and an optional filter.
//
// Values are held in their field's canonical kind (see CoerceToField) or Null. Navigation while
// editing posts the pending row first. Not thread-safe: one thread uses a DataSet at a time.
class DataSet : public RowCursor {
 public:
  enum class State { kBrowse, kEdit, kInsert };
  using Filter = std::function<bool(const RowView&)>;

  DataSet() = default;
  explicit DataSet(Fields fields) : fields_(std::move(fields)) {}
  DataSet(const DataSet&) = default;
  DataSet& operator=(const DataSet&) = default;
  DataSet(DataSet&&) noexcept = default;
  DataSet& operator=(DataSet&&) noexcept = default;

  // --- Columns ---
  const Fields& fields() const override { return fields_; }
  // Appends a column; existing rows get Null in it. Raises DataSetError on a duplicate name or
  // while editing.
  void AddField(std::string name, FieldType type, int size = 0);
  void SetDisplayFormat(std::string_view field, std::string format);
  // Position of a column (ignoring case), -1 when absent.
  int FieldIndex(std::string_view name) const { return fields_.IndexOf(name); }

  // --- Cursor ---
  bool Eof() const override { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return view_.empty(); }
  void First();
  void Last();
  void Next() override;
  void Prior();
  // Rows visible through the filter.
  size_t RecordCount() const { return view_.size(); }
  // 1-based position of the current row among the visible rows; 0 when there is none.
  size_t RecNo() const { return view_.empty() ? 0 : pos_ + 1; }
  // Moves to the 1-based visible row n (clamped).
  void SetRecNo(size_t n);
  // Moves to the first visible row (in the current order) whose `key_fields` ("a; b") equal
  // `values` (one per key field, converted to the field types). Returns false and stays put when
  // none matches or a value cannot be converted. Raises DataSetError on an unknown field.
  bool Locate(std::string_view key_fields, const std::vector<Variant>& values,
              LocateOptions options = {});

  // --- Values of the current row (or of the row being edited / inserted) ---
  const Variant& Value(size_t i) const override;
  using RowView::Value;
  // Sets a value of the row being edited or inserted, converted to the field's type. Raises
  // DataSetError outside edit/insert state or when the value does not convert.
  void SetValue(size_t i, const Variant& value);
  void SetValue(std::string_view name, const Variant& value) {
    SetValue(fields_.IndexOrThrow(name), value);
  }

  // --- Editing ---
  State state() const { return state_; }
  // Starts a new empty row (all Null) that Post adds at the end (or at its sorted place).
  void Append();
  // Starts editing the current row. Raises DataSetError when there is none.
  void Edit();
  // Stores the pending row; in insert state the new row becomes the current row. No-op in browse.
  void Post();
  // Discards the pending row. No-op in browse.
  void Cancel();
  // Removes the current row; the cursor moves to the row that followed it (or the new last one).
  void Delete();
  // Removes every row (columns stay).
  void EmptyDataSet();

  // Adds a whole row as given, without conversion, in browse state (the fast path for database
  // backends and parsers that already hold canonical kinds). The row must have one value per
  // column. The cursor does not move, except that an empty table is positioned on its first row.
  void AppendRow(std::vector<Variant> row);
  // Reserves room for n rows.
  void Reserve(size_t n) {
    rows_.reserve(n);
    view_.reserve(n);
  }

  // --- Order and filter ---
  // Sorts the visible rows by the given fields ("a; b; c", separated by ";"), each ascending
  // unless followed by "DESC" ("ASC" may be written); a name may stand in brackets ("[Razón
  // Social] DESC"). Texts compare as texts; rows with equal keys keep their insertion order in
  // either direction. Empty text restores insertion order. The cursor goes to the first row.
  // Raises DataSetError on an unknown field and leaves the order as it was.
  void SetIndexFieldNames(std::string_view names);
  const std::string& IndexFieldNames() const { return index_names_; }
  // Shows only the rows for which the predicate is true; an empty function shows all rows.
  // The cursor goes to the first visible row. Clears FilterText().
  void SetFilter(Filter filter);
  // Shows only the rows that satisfy a filter text (see ParseFilterText in
  // common/dataset_filter.h), evaluated here in memory: filter texts are built from what an
  // operator typed and never reach a database. Empty text removes the filter. Raises
  // DataSetError on a text that does not parse and leaves the filter as it was.
  void SetFilterText(std::string_view text);
  const std::string& FilterText() const { return filter_text_; }
  bool Filtered() const { return static_cast<bool>(filter_); }

  // The visible row at a 0-based position (sort and filter applied), without moving the cursor
  // (grid models). `row` < RecordCount(); the view is valid until the table changes.
  RowRef RowAt(size_t row) const { return RowRef(fields_, rows_[view_[row]]); }

  // All stored rows in insertion order, ignoring sort and filter (for serializers and copies).
  size_t StoredRowCount() const { return rows_.size(); }
  RowRef StoredRow(size_t i) const { return RowRef(fields_, rows_[i]); }

 private:
  std::vector<size_t> ParseKeyFields(std::string_view names) const;
  bool RowLess(size_t a, size_t b) const;
  bool Passes(size_t row) const;
  void RebuildView();
  void PlaceInView(size_t row);
  void CheckBrowse();

  Fields fields_;
  std::vector<std::vector<Variant>> rows_;
  std::vector<size_t> view_;  // indexes into rows_, in visible order
  size_t pos_ = 0;            // index into view_
  bool eof_ = true;
  bool bof_ = true;
  State state_ = State::kBrowse;
  std::vector<Variant> buffer_;  // the row being edited or inserted
  size_t saved_pos_ = 0;
  std::string index_names_;
  std::vector<size_t> index_fields_;
  std::vector<bool> index_desc_;  // per index field: descending
  Filter filter_;
  std::string filter_text_;
};

// Splits "a; b ;c" into trimmed non-empty names.
std::vector<std::string> SplitFieldNames(std::string_view names);

}  // namespace mg

/*
 * An in-memory table with a cursor. Fields maps column names to positions, ignoring ASCII case.
 * DataSet keeps every stored row in rows_ and the visible ones, filtered and ordered, as row
 * indexes in view_, with pos_ an index into view_. Edit and Append fill buffer_ and change state_;
 * Post writes the buffer back and places the row in the view. Most cursor and structure calls post
 * a pending edit first through CheckBrowse. Changing the order or the filter rebuilds the whole
 * view, sorting with a precomputed head of the first key.
 */
#include "common/dataset.h"

#include <algorithm>

#include "common/dataset_filter.h"
#include "common/text.h"

namespace mg {
namespace {

// Only A to Z are lowered; every other byte, including those of UTF-8 letters, passes unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// With partial_key only the value's first key.size() bytes are compared, so "Ab" finds "Abcd"; a
// value shorter than the key never matches.
bool TextMatches(std::string_view value, std::string_view key, LocateOptions o) {
  if (o.partial_key) {
    if (value.size() < key.size())
      return false;
    value = value.substr(0, key.size());
  }
  return o.case_insensitive ? EqualsIgnoreCase(value, key) : value == key;
}

// Value returns this by reference when nothing is visible, so it lives at namespace scope and
// outlasts every call.
const Variant kNullValue;

}  // namespace

// --- Fields ---

size_t Fields::CaseHash::operator()(std::string_view s) const {
  // FNV-1a over the ASCII-lowered bytes.
  uint64_t h = 1469598103934665603ull;
  // Hashing the lowered bytes puts names that differ only in case in the same bucket, which CaseEq
  // needs to find them as equal.
  for (char c : s) {
    h ^= static_cast<unsigned char>(Lower(c));
    h *= 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

bool Fields::CaseEq::operator()(std::string_view a, std::string_view b) const {
  return EqualsIgnoreCase(a, b);
}

Fields::Fields(std::vector<FieldDef> defs) {
  for (auto& d : defs)
    Add(std::move(d));
}

// Names compare without case, so "Id" and "ID" are duplicates. With allow_duplicate the second
// column is still stored, but lookups by name keep reaching the first.
void Fields::Add(FieldDef def, bool allow_duplicate) {
  if (def.name.empty())
    throw DataSetError("Nombre de campo vacío");
  if (index_.count(def.name) && !allow_duplicate) {
    throw DataSetError("Campo duplicado: '" + def.name + "'");
  }
  index_.emplace(def.name, defs_.size());  // keeps the first column of a repeated name
  defs_.push_back(std::move(def));
}

// -1 means absent; IndexOrThrow turns that into an error naming the field.
int Fields::IndexOf(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? -1 : static_cast<int>(it->second);
}

size_t Fields::IndexOrThrow(std::string_view name) const {
  int i = IndexOf(name);
  if (i < 0)
    throw DataSetError("Campo '" + std::string(name) + "' no encontrado");
  return static_cast<size_t>(i);
}

// --- DataSet: columns ---

void DataSet::AddField(std::string name, FieldType type, int size) {
  // A pending edit is posted first, so the buffer is not left one value short of the new column
  // count. Each stored row then gets a null for the new column.
  CheckBrowse();
  fields_.Add(FieldDef{std::move(name), type, size, {}});
  for (auto& r : rows_)
    r.emplace_back();
}

void DataSet::SetDisplayFormat(std::string_view field, std::string format) {
  fields_.SetDisplayFormat(fields_.IndexOrThrow(field), std::move(format));
}

// --- Cursor ---

void DataSet::CheckBrowse() {
  if (state_ != State::kBrowse)
    Post();
}

void DataSet::First() {
  CheckBrowse();
  pos_ = 0;
  bof_ = true;
  // bof_ is set even on an empty view, and eof_ only when nothing is visible.
  eof_ = view_.empty();
}

void DataSet::Last() {
  CheckBrowse();
  // On an empty view pos_ stays 0 and both flags are set.
  pos_ = view_.empty() ? 0 : view_.size() - 1;
  eof_ = true;
  bof_ = view_.empty();
}

void DataSet::Next() {
  CheckBrowse();
  // Past the last row the cursor stays where it is and only eof_ is set; with 3 visible rows, pos_
  // stops at 2.
  if (pos_ + 1 < view_.size()) {
    ++pos_;
    bof_ = false;
  } else {
    eof_ = true;
  }
}

void DataSet::Prior() {
  CheckBrowse();
  // At the first row, or on an empty view, only bof_ is set.
  if (pos_ > 0 && !view_.empty()) {
    --pos_;
    eof_ = false;
  } else {
    bof_ = true;
  }
}

void DataSet::SetRecNo(size_t n) {
  CheckBrowse();
  if (view_.empty())
    return;
  // n is one-based and clamped: with 5 visible rows, 0 goes to pos_ 0 and 9 to pos_ 4. eof_ is
  // cleared even when landing on the last row.
  pos_ = std::clamp<size_t>(n, 1, view_.size()) - 1;
  bof_ = pos_ == 0;
  eof_ = false;
}

bool DataSet::Locate(std::string_view key_fields, const std::vector<Variant>& values,
                     LocateOptions options) {
  CheckBrowse();
  // Names are resolved first, so an unknown field raises even on an empty view.
  std::vector<size_t> keys = ParseKeyFields(key_fields);
  if (keys.size() != values.size()) {
    throw DataSetError("Locate: cantidad de valores distinta de la de campos");
  }
  std::vector<Variant> wanted;
  for (size_t k = 0; k < keys.size(); ++k) {
    // Each value is converted to its column's type. A value that cannot be converted can equal no
    // stored value, so the search ends with false.
    auto v = CoerceToField(fields_[keys[k]].type, values[k]);
    if (!v)
      return false;
    wanted.push_back(std::move(*v));
  }
  // Only visible rows are searched, in the current order, and the first match wins.
  for (size_t p = 0; p < view_.size(); ++p) {
    const auto& row = rows_[view_[p]];
    bool match = true;
    for (size_t k = 0; k < keys.size() && match; ++k) {
      const Variant& have = row[keys[k]];
      const auto* ht = have.AsTextPtr();
      const auto* wt = wanted[k].AsTextPtr();
      // A text against a text follows the options; any other pair uses CompareValues equality,
      // which ignores them.
      match = (ht && wt) ? TextMatches(*ht, *wt, options) : CompareValues(have, wanted[k]) == 0;
    }
    if (match) {
      pos_ = p;
      bof_ = p == 0;
      eof_ = false;
      return true;
    }
  }
  return false;
}

const Variant& DataSet::Value(size_t i) const {
  // While editing or inserting, the buffer is read, so pending values are seen before Post.
  if (state_ != State::kBrowse)
    return buffer_[i];
  if (view_.empty())
    return kNullValue;
  return rows_[view_[pos_]][i];
}

void DataSet::SetValue(size_t i, const Variant& value) {
  // Only the buffer changes; the stored row changes at Post, and the value is converted to the
  // column's type or refused.
  if (state_ == State::kBrowse) {
    throw DataSetError("El conjunto de datos no está en modo de edición o inserción");
  }
  if (i >= fields_.size())
    throw DataSetError("Índice de campo fuera de rango");
  auto v = CoerceToField(fields_[i].type, value);
  if (!v) {
    throw DataSetError("'" + value.ToText() + "' no es un valor válido para el campo '" +
                       fields_[i].name + "'");
  }
  buffer_[i] = std::move(*v);
}

// --- Editing ---

void DataSet::Append() {
  CheckBrowse();
  // The new record starts as all nulls; saved_pos_ lets Cancel go back to the row that was
  // current.
  buffer_.assign(fields_.size(), Variant());
  saved_pos_ = pos_;
  state_ = State::kInsert;
}

void DataSet::Edit() {
  // Calling Edit again during an edit or insert keeps the current buffer.
  if (state_ != State::kBrowse)
    return;
  if (view_.empty())
    throw DataSetError("No hay un registro actual para editar");
  // Edit copies the current row, so Cancel can drop the buffer and leave the stored row untouched.
  buffer_ = rows_[view_[pos_]];
  state_ = State::kEdit;
}

void DataSet::Post() {
  if (state_ == State::kBrowse)
    return;
  State was = state_;
  state_ = State::kBrowse;
  if (was == State::kEdit) {
    size_t row = view_[pos_];
    rows_[row] = std::move(buffer_);
    // With no index order and the row still passing the filter, the row stays where it was.
    // Otherwise it is taken out and placed again, moving to its sorted position or out of view if
    // the filter now hides it.
    if (index_fields_.empty() && Passes(row))
      return;
    view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(pos_));
    PlaceInView(row);
  } else {
    // An inserted row is always stored at the end of rows_; only its place in the view depends on
    // the order.
    rows_.push_back(std::move(buffer_));
    PlaceInView(rows_.size() - 1);
  }
  buffer_.clear();
}

void DataSet::Cancel() {
  if (state_ == State::kBrowse)
    return;
  if (state_ == State::kInsert)
    pos_ = saved_pos_;
  state_ = State::kBrowse;
  buffer_.clear();
}

void DataSet::Delete() {
  CheckBrowse();
  if (view_.empty())
    throw DataSetError("No hay un registro actual para borrar");
  size_t row = view_[pos_];
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(pos_));
  // Removing a stored row shifts every later stored index down by one. Deleting row 2 turns view
  // entries 3 and 5 into 2 and 4.
  for (auto& v : view_) {
    if (v > row)
      --v;
  }
  // After deleting the last visible row, the cursor moves to the new last one.
  if (pos_ >= view_.size())
    pos_ = view_.empty() ? 0 : view_.size() - 1;
  eof_ = view_.empty();
  bof_ = view_.empty() || pos_ == 0;
}

void DataSet::EmptyDataSet() {
  // A pending edit is abandoned, not posted, before everything is cleared.
  Cancel();
  rows_.clear();
  view_.clear();
  pos_ = 0;
  eof_ = bof_ = true;
}

void DataSet::AppendRow(std::vector<Variant> row) {
  if (state_ != State::kBrowse)
    throw DataSetError("AppendRow durante una edición");
  if (row.size() != fields_.size())
    throw DataSetError("Cantidad de valores distinta de la de campos");
  bool was_empty = view_.empty();
  rows_.push_back(std::move(row));
  size_t idx = rows_.size() - 1;
  // Unlike Append and Post, this adds a complete row without an edit cycle. Without an index
  // order, a row that passes the filter goes to the end of the view.
  if (index_fields_.empty()) {
    if (Passes(idx))
      view_.push_back(idx);
  } else {
    size_t keep = pos_;
    PlaceInView(idx);
    // With an index order, pos_ is put back, so the cursor does not jump to the added row.
    pos_ = keep;
  }
  // The first visible row makes the cursor valid: pos_ 0, bof_ set, eof_ cleared.
  if (was_empty && !view_.empty()) {
    pos_ = 0;
    eof_ = false;
    bof_ = true;
  }
}

// --- Order and filter ---

std::vector<size_t> DataSet::ParseKeyFields(std::string_view names) const {
  std::vector<size_t> out;
  for (const auto& n : SplitFieldNames(names))
    out.push_back(fields_.IndexOrThrow(n));
  return out;
}

bool DataSet::RowLess(size_t a, size_t b) const {
  // The rows are compared key by key, reversing the result for descending keys. Ties fall back on
  // the stored index, so the order is strict and keeps rows with equal keys in insertion order.
  for (size_t k = 0; k < index_fields_.size(); ++k) {
    size_t f = index_fields_[k];
    int c = CompareValues(rows_[a][f], rows_[b][f]);
    if (c != 0)
      return index_desc_[k] ? c > 0 : c < 0;
  }
  return a < b;  // equal keys keep insertion order
}

// With no filter, every row passes; a filter sees the row through a RowRef over the field list.
bool DataSet::Passes(size_t row) const { return !filter_ || filter_(RowRef(fields_, rows_[row])); }

namespace {

// An order-preserving summary of a value of one kind: when two values of the same kind have
// different heads, their heads compare as CompareValues compares them; equal heads say nothing.
// Null has the lowest head, 0. Texts give their first eight bytes (big-endian, zero-padded, so
// unsigned comparison agrees with byte-wise comparison); integers, decimals and dates their
// number with the sign bit flipped; the other kinds 0 (always compared in full).
uint64_t SortHead(const Variant& v) {
  constexpr uint64_t kSign = uint64_t{1} << 63;
  if (const std::string* t = v.AsTextPtr()) {
    uint64_t head = 0;
    const size_t n = std::min<size_t>(t->size(), 8);
    for (size_t i = 0; i < n; ++i)
      head |= uint64_t{static_cast<unsigned char>((*t)[i])} << (56 - 8 * i);
    return head;
  }
  if (const int64_t* i = v.AsIntPtr())
    return static_cast<uint64_t>(*i) ^ kSign;
  if (const Decimal* d = v.AsDecimalPtr())
    return static_cast<uint64_t>(d->raw()) ^ kSign;
  if (const DateTime* d = v.AsDateTimePtr())
    return static_cast<uint64_t>(d->ms()) ^ kSign;
  return 0;
}

// Sorts `view` (indexes of stored rows) by `less`, the table's row order, whose first key is
// `first` of each row. Each row's first key is summarised once in a small array (SortHead), so
// most comparisons never reach the rows; rows whose heads tie are compared in full by `less`,
// which the combined order therefore equals. Rows already in order (a statement's ORDER BY, a
// table read in key order) are only checked, in one pass.
template <typename Less>
void SortRows(std::vector<size_t>& view, const std::vector<std::vector<Variant>>& rows,
              size_t first, bool desc, Less less) {
  struct Key {
    uint64_t head;
    size_t row;
  };
  std::vector<Key> keys(view.size());
  // Only non-null values decide the kind. Nulls have head 0, which is never above another head, so
  // they do not break the head order.
  int kind = -1;
  bool one_kind = true;
  for (size_t i = 0; i < view.size(); ++i) {
    const Variant& v = rows[view[i]][first];
    keys[i] = {SortHead(v), view[i]};
    if (!v.IsNull()) {
      const int k = static_cast<int>(v.kind());
      one_kind = one_kind && (kind < 0 || kind == k);
      kind = k;
    }
  }
  // Heads of different kinds do not compare with each other: every row is compared in full.
  if (!one_kind) {
    for (Key& k : keys)
      k.head = 0;
  }
  // With desc the heads are compared in reverse. Ties go to `less`, which handles descending keys
  // and the stored-index tie-break itself.
  auto key_less = [desc, &less](const Key& a, const Key& b) {
    if (a.head != b.head)
      return desc ? a.head > b.head : a.head < b.head;
    return less(a.row, b.row);
  };
  if (std::is_sorted(keys.begin(), keys.end(), key_less))
    return;
  std::sort(keys.begin(), keys.end(), key_less);
  // Only the row indexes are copied back; the heads are dropped.
  for (size_t i = 0; i < keys.size(); ++i)
    view[i] = keys[i].row;
}

}  // namespace

void DataSet::RebuildView() {
  // Every stored row is tested against the filter in stored order, then sorted if an index order
  // is set; the cursor goes to the first visible row.
  view_.clear();
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (Passes(i))
      view_.push_back(i);
  }
  if (!index_fields_.empty() && view_.size() > 1) {
    SortRows(view_, rows_, index_fields_[0], index_desc_[0],
             [this](size_t a, size_t b) { return RowLess(a, b); });
  }
  pos_ = 0;
  bof_ = true;
  eof_ = view_.empty();
}

// Inserts a stored row into the visible order and makes it current; a row the filter hides leaves
// the cursor on a neighbour.
void DataSet::PlaceInView(size_t row) {
  if (!Passes(row)) {
    // A hidden row stays stored but not visible; the cursor is only brought back into range.
    if (pos_ >= view_.size())
      pos_ = view_.empty() ? 0 : view_.size() - 1;
    eof_ = view_.empty();
    bof_ = pos_ == 0;
    return;
  }
  // Without an index order, the row is added at the end of the view.
  auto at = view_.end();
  if (!index_fields_.empty()) {
    // RowLess is a strict total order, so upper_bound finds the one place where the row keeps the
    // view sorted.
    at = std::upper_bound(view_.begin(), view_.end(), row,
                          [this](size_t a, size_t b) { return RowLess(a, b); });
  }
  auto placed = view_.insert(at, row);
  pos_ = static_cast<size_t>(placed - view_.begin());
  eof_ = false;
  bof_ = pos_ == 0;
}

// One item of an index text: "name", "name DESC", "[name with blanks] ASC".
static std::pair<std::string, bool> ParseIndexItem(std::string_view item) {
  // A bracketed name runs to the first "]", so it may hold blanks. Otherwise only a last word of
  // ASC or DESC, in any case, is split off: "Fecha desc" gives ("Fecha", true) and "Nombre
  // completo" stays one name.
  std::string text = Trim(item);
  std::string name = text;
  std::string rest;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos)
      throw DataSetError("Orden inválido: '" + text + "'");
    name = text.substr(1, close - 1);
    rest = Trim(std::string_view(text).substr(close + 1));
  } else {
    size_t blank = text.find_last_of(" \t");
    if (blank != std::string::npos) {
      std::string last = text.substr(blank + 1);
      if (EqualsIgnoreCase(last, "ASC") || EqualsIgnoreCase(last, "DESC")) {
        name = Trim(std::string_view(text).substr(0, blank));
        rest = last;
      }
    }
  }
  // After a bracketed name, only nothing, ASC or DESC may follow; "[a] x" raises.
  if (!rest.empty() && !EqualsIgnoreCase(rest, "ASC") && !EqualsIgnoreCase(rest, "DESC"))
    throw DataSetError("Orden inválido: '" + text + "'");
  return {name, EqualsIgnoreCase(rest, "DESC")};
}

void DataSet::SetIndexFieldNames(std::string_view names) {
  CheckBrowse();
  std::vector<size_t> fields;
  std::vector<bool> desc;
  // Items are separated by ";" and blank items are skipped, so "a;;b DESC;" gives two keys. Every
  // name is resolved before any member changes, so an unknown field leaves the old order in place.
  for (const auto& item : Split(names, ";")) {
    if (Trim(item).empty())
      continue;
    auto [name, descending] = ParseIndexItem(item);
    fields.push_back(fields_.IndexOrThrow(name));
    desc.push_back(descending);
  }
  index_fields_ = std::move(fields);
  index_desc_ = std::move(desc);
  // The text is kept exactly as given, with no normalising.
  index_names_ = std::string(names);
  RebuildView();
}

void DataSet::SetFilter(Filter filter) {
  CheckBrowse();
  filter_ = std::move(filter);
  // A function filter clears the stored text, which would no longer describe it.
  filter_text_.clear();
  RebuildView();
}

void DataSet::SetFilterText(std::string_view text) {
  // Blank text removes the filter.
  if (Trim(text).empty()) {
    SetFilter(nullptr);
    return;
  }
  Filter filter = ParseFilterText(fields_, text);
  SetFilter(std::move(filter));
  // The text is stored after SetFilter, because SetFilter clears it. A parse error raises before
  // the filter or the view changes.
  filter_text_ = std::string(text);
}

}  // namespace mg

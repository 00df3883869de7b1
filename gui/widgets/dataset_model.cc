/*
 * Implements the grid model over a borrowed DataSet. The `columns_` list maps each shown column to
 * a field index, and every read goes through that map into the DataSet's currently visible rows.
 * Sorting and filtering are handed to the DataSet and wrapped in reset or layout signals, so
 * attached views re-read their rows afterwards. Edits from a view are converted from locale
 * separators to invariant text, then written with the DataSet's Edit, SetValue and Post sequence,
 * and cancelled if anything throws. LinkMasterDetail ties a detail model's key filter to the
 * master view's current row.
 */
#include "gui/widgets/dataset_model.h"

#include <QItemSelectionModel>
#include <QTableView>

#include "common/text.h"
#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {

// Called once, in the constructor, so a later QLocale::setDefault does not change the separators
// of a model that already exists.
NumberSeparators LocaleSeparators() {
  QLocale locale;
  return {S(locale.decimalPoint()), S(locale.groupSeparator())};
}

DataSetModel::DataSetModel(QObject* parent)
    : QAbstractTableModel(parent), separators_(LocaleSeparators()) {}

void DataSetModel::SetDataSet(DataSet* dataset) {
  beginResetModel();
  dataset_ = dataset;
  columns_.clear();
  if (dataset_) {
    for (size_t i = 0; i < dataset_->fields().size(); ++i)
      columns_.push_back({i, Q(dataset_->fields()[i].name)});
  }
  endResetModel();
}

void DataSetModel::SetColumns(const std::vector<std::pair<std::string, QString>>& field_and_title) {
  // The whole list is built before the reset begins, so an unknown name (IndexOrThrow) leaves the
  // current columns and views unchanged. Requires a non-null DataSet from SetDataSet first.
  std::vector<Column> columns;
  for (const auto& [name, title] : field_and_title)
    columns.push_back({dataset_->fields().IndexOrThrow(name), title});
  beginResetModel();
  columns_ = std::move(columns);
  endResetModel();
}

void DataSetModel::SetAlignment(int column, Qt::Alignment alignment) {
  // at() throws std::out_of_range for a column outside the list before any signal is emitted; the
  // same holds for SetEditable and FieldOf.
  columns_.at(static_cast<size_t>(column)).alignment = alignment;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void DataSetModel::SetAllAlignments(Qt::Alignment alignment) {
  for (auto& c : columns_)
    c.alignment = alignment;
  // With no columns, columnCount() - 1 would be -1, so the signal is skipped.
  if (!columns_.empty())
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void DataSetModel::SetEditable(int column, bool editable) {
  columns_.at(static_cast<size_t>(column)).editable = editable;
}

const FieldDef& DataSetModel::FieldOf(int column) const {
  return dataset_->fields()[columns_.at(static_cast<size_t>(column)).field];
}

void DataSetModel::Refresh() {
  // An empty reset makes views drop what they cached and query rowCount and data again from the
  // DataSet.
  beginResetModel();
  endResetModel();
}

void DataSetModel::sort(int column, Qt::SortOrder order) {
  if (!dataset_ || column < 0 || column >= columnCount())
    return;
  // Layout signals are used rather than a reset, because the rows only reorder. E.g. a descending
  // click on a column showing field "fecha" sends "[fecha] DESC".
  emit layoutAboutToBeChanged();
  dataset_->SetIndexFieldNames("[" + FieldOf(column).name + "] " +
                               (order == Qt::DescendingOrder ? "DESC" : "ASC"));
  emit layoutChanged();
}

void DataSetModel::SetFilterText(const std::string& text) {
  if (!dataset_)
    return;
  beginResetModel();
  try {
    dataset_->SetFilterText(text);
  } catch (...) {
    // endResetModel must pair with the begin even on failure, or the views would stay mid-reset;
    // the exception then reaches the caller.
    endResetModel();
    throw;
  }
  endResetModel();
}

void DataSetModel::FilterByKeys(const std::string& fields, const std::vector<Variant>& values) {
  if (!dataset_)
    return;
  std::vector<size_t> keys;
  // Names are resolved before the reset begins, so an unknown field throws with the model
  // untouched.
  for (const auto& name : SplitFieldNames(fields))
    keys.push_back(dataset_->fields().IndexOrThrow(name));
  beginResetModel();
  // A count mismatch is treated like an empty list: the filter is removed and every row shows.
  if (values.empty() || values.size() != keys.size()) {
    dataset_->SetFilter(nullptr);
  } else {
    std::vector<Variant> wanted;
    for (size_t k = 0; k < keys.size(); ++k) {
      // Each master value is converted to the detail field's type when CoerceToField can do it, so
      // the comparison is made in that type; otherwise the raw value is compared.
      auto v = CoerceToField(dataset_->fields()[keys[k]].type, values[k]);
      wanted.push_back(v ? *v : values[k]);
    }
    // The lambda holds its own copies of keys and wanted, so it stays valid after this call
    // returns.
    dataset_->SetFilter([keys, wanted](const RowView& row) {
      for (size_t k = 0; k < keys.size(); ++k) {
        if (CompareValues(row.Value(keys[k]), wanted[k]) != 0)
          return false;
      }
      return true;
    });
  }
  endResetModel();
}

void DataSetModel::HideAllRows() {
  if (!dataset_)
    return;
  beginResetModel();
  dataset_->SetFilter([](const RowView&) { return false; });
  endResetModel();
}

const Variant& DataSetModel::CellValue(int row, int column) const {
  // Out-of-range cells get a reference to this static null value, since a reference to a local
  // could not be returned.
  static const Variant kNull;
  if (!dataset_ || row < 0 || static_cast<size_t>(row) >= dataset_->RecordCount() || column < 0 ||
      column >= columnCount()) {
    return kNull;
  }
  // RowRef points into the DataSet's storage, so the reference outlives it.
  return dataset_->RowAt(static_cast<size_t>(row))
      .Value(columns_[static_cast<size_t>(column)].field);
}

QString DataSetModel::CellText(int row, int column) const {
  if (column < 0 || column >= columnCount())
    return {};
  return Q(TextoCampo(FieldOf(column), CellValue(row, column), separators_));
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !dataset_)
    return 0;
  return static_cast<int>(dataset_->RecordCount());
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid())
    return {};
  const Column& c = columns_[static_cast<size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return CellText(index.row(), index.column());
    case Qt::TextAlignmentRole: {
      // An explicit column alignment wins; otherwise numeric and integer fields go right and the
      // rest left, always vertically centred.
      if (c.alignment)
        return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
      FieldType t = dataset_->fields()[c.field].type;
      bool number = IsNumberType(t) || IsIntegerType(t);
      return QVariant::fromValue((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
      return {};
  }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
    return QAbstractTableModel::headerData(section, orientation, role);
  const Column& c = columns_[static_cast<size_t>(section)];
  if (role == Qt::DisplayRole)
    return c.title;
  if (role == Qt::TextAlignmentRole && c.alignment)
    return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid() && columns_[static_cast<size_t>(index.column())].editable)
    f |= Qt::ItemIsEditable;
  return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Checking through flags() means only columns switched on with SetEditable accept edits.
  if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
    return false;
  const Column& c = columns_[static_cast<size_t>(index.column())];
  std::string text = S(value.toString());
  FieldType t = dataset_->fields()[c.field].type;
  if (IsNumberType(t)) {
    // The operator types the locale's separators; the DataSet reads invariant numbers.
    text = ReplaceAll(text, separators_.thousands, "");
    text = ReplaceAll(text, separators_.decimal, ".");
  }
  try {
    // RecNo counts from one, so view row 0 is record 1.
    dataset_->SetRecNo(static_cast<size_t>(index.row()) + 1);
    dataset_->Edit();
    dataset_->SetValue(c.field, Variant(text));
    emit layoutAboutToBeChanged();
    dataset_->Post();  // a sorted DataSet may move the row
    emit layoutChanged();
  } catch (const std::exception&) {
    // A failure while positioning, editing or posting cancels the pending edit, so the DataSet is
    // not left in edit state, and returning false keeps the view's old text.
    dataset_->Cancel();
    return false;
  }
  emit dataChanged(index, index);
  return true;
}

void LinkMasterDetail(QTableView* master_view, DataSetModel* master,
                      const std::string& master_fields, DataSetModel* detail,
                      const std::string& detail_fields) {
  // The lambda captures the pointers and field strings by value, so it can outlive this call. The
  // models themselves must outlive the connection.
  auto update = [=](const QModelIndex& current) {
    DataSet* ds = master->dataset();
    if (!ds || !current.isValid() || static_cast<size_t>(current.row()) >= ds->RecordCount()) {
      detail->HideAllRows();  // no master row: the detail shows nothing rather than everything
      return;
    }
    std::vector<Variant> values;
    RowRef row = ds->RowAt(static_cast<size_t>(current.row()));
    for (const auto& name : SplitFieldNames(master_fields))
      values.push_back(row.Value(name));
    detail->FilterByKeys(detail_fields, values);
  };
  // The detail model is the connection's context object, so Qt drops the link when the detail
  // model is destroyed.
  QObject::connect(master_view->selectionModel(), &QItemSelectionModel::currentRowChanged, detail,
                   [update](const QModelIndex& current) { update(current); });
  // Filters once for the row current at link time; otherwise the detail would show every row until
  // the selection first moved.
  update(master_view->currentIndex());
}

}  // namespace mg::gui

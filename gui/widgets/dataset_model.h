#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "common/dataset.h"
#include "common/number_format.h"

class QTableView;

namespace mg::gui {

// A grid's model over a DataSet that someone else owns (the window that queried it). Row i is
// the DataSet's visible row i: sorting (a title click) and filtering are done by the DataSet
// itself, so the grid, the selection window's searches and the spreadsheet export all see the
// same rows in the same order.
//
// Texts follow each field's display format with the locale's separators (common/number_format.h);
// numbers are right-aligned, the rest left-aligned, unless a column is given its own alignment.
// Cells are read-only unless their column opts in (SetEditable). Main thread only.
class DataSetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // One shown column: the field it shows and its title.
  struct Column {
    size_t field = 0;
    QString title;
    Qt::Alignment alignment = {};  // empty: by type
    bool editable = false;
  };

  explicit DataSetModel(QObject* parent = nullptr);

  // Shows `dataset` (nullptr: nothing) with every field as a column titled by its name. The
  // DataSet must outlive the model or be replaced first.
  void SetDataSet(DataSet* dataset);
  DataSet* dataset() const { return dataset_; }
  // Shows only these columns, in this order. Raises DataSetError on an unknown field name.
  void SetColumns(const std::vector<std::pair<std::string, QString>>& field_and_title);
  const std::vector<Column>& columns() const { return columns_; }
  void SetAlignment(int column, Qt::Alignment alignment);
  void SetAllAlignments(Qt::Alignment alignment);
  void SetEditable(int column, bool editable);
  // The field shown in a column.
  const FieldDef& FieldOf(int column) const;
  // Tells the views that the DataSet's rows changed (it was reloaded or edited outside).
  void Refresh();

  // Sorts the DataSet by a column (its field in brackets, "ASC"/"DESC").
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // Applies a filter text to the DataSet (common/dataset_filter.h); empty removes it. Raises
  // DataSetError on a bad text, leaving the rows as they were.
  void SetFilterText(const std::string& text);
  // Keeps only the rows whose `fields` ("a; b") equal `values`, one per field (the detail side
  // of a master-detail pair); an empty list of values shows every row.
  void FilterByKeys(const std::string& fields, const std::vector<Variant>& values);
  // Shows no row at all (a detail grid without a master row).
  void HideAllRows();

  // The text a cell shows, and the raw value it holds.
  QString CellText(int row, int column) const;
  const Variant& CellValue(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 private:
  DataSet* dataset_ = nullptr;
  std::vector<Column> columns_;
  NumberSeparators separators_;
};

// The separators of the default QLocale ("," and "." in es_AR).
NumberSeparators LocaleSeparators();

// Links a detail grid to a master grid: whenever the master's current row changes, the detail
// shows only the rows whose `detail_fields` equal the master row's `master_fields` (same count,
// separated by ";"). The models must outlive the link (both usually belong to one window).
void LinkMasterDetail(QTableView* master_view, DataSetModel* master,
                      const std::string& master_fields, DataSetModel* detail,
                      const std::string& detail_fields);

}  // namespace mg::gui

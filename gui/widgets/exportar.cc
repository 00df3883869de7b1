/*
 * Writes a grid's visible columns, or a whole dataset, into a new report workbook and then hands
 * the file to the installed opener or to the desktop's default program. ExportarGrilla reads the
 * columns from the view's header, asks NuevoArchivoInforme for a file name and fills it with
 * EscribirInforme. ExportarDatos leaves both steps to EscribirInformeDatos. Both end in Open or
 * Fallo: a failed write shows the error box and returns an empty text, while a file that nothing
 * opens only adds a notice and still returns its path.
 */
#include "gui/widgets/exportar.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QTableView>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "common/xlsx_export.h"
#include "gui/widgets/dataset_model.h"
#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {
namespace {

// Hourglass while the workbook is written.
class BusyCursor {
 public:
  // Qt stacks override cursors, so each constructor is paired with exactly one restore; the
  // destructor also runs when the write throws, so the hourglass is removed on every exit.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// A function-local static, so the opener exists on first use; an empty function means the
// desktop's default program.
AbrirInformeFn& Opener() {
  static AbrirInformeFn opener;
  return opener;
}

QString Open(const std::string& archivo) {
  QString path = Q(archivo);
  bool opened = Opener() ? Opener()(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  if (!opened) {
    Dialogs().Inform("No hay un programa para abrir la planilla. El informe quedó en:\n" + path);
  }
  return path;
}

QString Fallo(const std::exception& e) {
  Dialogs().Error(QString(kExcelNoFunciona) + "\n" + Q(e.what()));
  return {};
}

}  // namespace

void SetAbrirInforme(AbrirInformeFn abrir) { Opener() = std::move(abrir); }

QString ExportarGrilla(QTableView* grilla, const QString& titulo) {
  // A null view, a model that is not a DataSetModel, or a model without a dataset writes nothing
  // and shows no message.
  auto* model = grilla ? qobject_cast<DataSetModel*>(grilla->model()) : nullptr;
  if (!model || !model->dataset())
    return {};
  std::vector<ColumnaInforme> columnas;
  QHeaderView* header = grilla->horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    // The header is walked in visual order and mapped to logical sections. For example, after
    // moveSection(1, 0), visual 0 is logical 1, so that column is written first.
    int logical = header->logicalIndex(visual);
    if (header->isSectionHidden(logical) || header->sectionSize(logical) <= 0)
      continue;
    // The logical section indexes the model's columns, whose `field` is the dataset field the
    // column shows.
    columnas.push_back({model->columns()[static_cast<size_t>(logical)].field,
                        S(model->headerData(logical, Qt::Horizontal).toString())});
  }
  std::string archivo;
  try {
    BusyCursor busy;
    archivo = NuevoArchivoInforme();
    try {
      EscribirInforme(archivo, *model->dataset(), columnas, {S(titulo), true});
    } catch (...) {
      // The error_code overload keeps a failed removal from replacing the write error that is
      // rethrown next.
      std::error_code ec;
      std::filesystem::remove(archivo, ec);
      // Rethrown to the outer catch, so the partial workbook is gone before the error box appears.
      throw;
    }
  } catch (const std::exception& e) {
    return Fallo(e);
  }
  // Open runs outside the try, so the cursor is already restored before any program or notice
  // appears.
  return Open(archivo);
}

QString ExportarDatos(const DataSet& datos, const QString& titulo, bool ajustar) {
  std::string archivo;
  try {
    BusyCursor busy;
    archivo = EscribirInformeDatos(datos, S(titulo), ajustar);
  } catch (const std::exception& e) {
    return Fallo(e);
  }
  return Open(archivo);
}

}  // namespace mg::gui

/*
 * Sets up the shared log viewer for receipts. Clase describes the window, the file filter, the key
 * field and the receipt and application columns. TfrmLogREC supplies the hooks the base calls
 * while loading, checking, preparing and posting. ModeloRecibos tints the editable cells and
 * refuses a series that is not 1 to 9 digits. Grabar first drops receipts the intake record lists
 * as posted by the same device. It then asks a second time when the source came from a log file,
 * and only after that starts the background posting.
 */
#include "admin/log_recibos.h"

#include <QApplication>
#include <QPalette>
#include <QTableView>

#include "common/text.h"

namespace mg::gui {
namespace {

ClaseVisor Clase() {
  ClaseVisor c;
  c.tipo = "RECIBO";
  c.objeto = "frmLogREC";
  c.caption = "Leer LOG Recibos";
  c.titulo = " RECIBOS LEIDOS";
  c.nombre_en_titulo = false;
  c.archivo_titulo = "Seleccionar LOG Recibo";
  c.archivo_filtro = "Log Recibos (log_recibos*.txt);;Todos (*)";
  c.pendientes_hint = "Leer envíos de recibos retenidos";
  c.pendientes_titulo = "Envíos de Recibos Retenidos";
  // "uuid" is the key that links the two grids, so the detail grid shows only the applications
  // whose uuid equals the current receipt's.
  c.clave = "uuid";
  c.columnas_maestro = {{"cod_client", "Cliente"}, {"cod_vended", "Vendedor"},
                        {"fecha", "Fecha"},        {"talonario", "Talonario"},
                        {"t_comp", "Tipo"},        {"n_comp", "Número"},
                        {"efectivo", "Efectivo"},  {"cheque", "Cheque"}};
  c.columnas_detalle = {{"renglon", "Renglon"},
                        {"t_comp", "Tipo"},
                        {"n_comp", "Número"},
                        {"fecha_vto", "Vencimiento"},
                        {"importe_vt", "Importe"}};
  // With false, the applications grid and the message area are stacked under the receipts, and the
  // message area is capped at 110 px.
  c.mensajes_al_lado = false;
  c.tamano = QSize(860, 600);
  return c;
}

// Dates "dd/mm/yyyy", numbers "0.00".
void Formatos(DataSet& datos) {
  // Date and datetime fields get "dd/mm/yyyy" and every numeric type gets two decimals; fields of
  // any other type keep their default format.
  for (size_t i = 0; i < datos.fields().size(); ++i) {
    const FieldDef& f = datos.fields()[i];
    if (f.type == FieldType::kDate || f.type == FieldType::kDateTime)
      datos.SetDisplayFormat(f.name, "dd/mm/yyyy");
    else if (IsNumberType(f.type))
      datos.SetDisplayFormat(f.name, "0.00");
  }
}

}  // namespace

QVariant ModeloRecibos::data(const QModelIndex& index, int role) const {
  // Only cells whose flags include ItemIsEditable get the button brush, and AlAdjuntar makes those
  // only the series and number columns.
  if (role == Qt::BackgroundRole && index.isValid() && (flags(index) & Qt::ItemIsEditable))
    return QApplication::palette().button();
  return DataSetModel::data(index, role);
}

bool ModeloRecibos::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (index.isValid() && FieldOf(index.column()).name == "talonario") {
    // A series is a whole number of at least 0: anything else stays out of the cell.
    const std::string texto = Trim(S(value.toString()));
    // Examples: "007" passes as three digits, while "1234567890" (ten digits), "-1", "1.5" and ""
    // are refused, so an accepted series is at most 999999999.
    if (texto.empty() || texto.find_first_not_of("0123456789") != std::string::npos ||
        texto.size() > 9) {
      return false;
    }
  }
  return DataSetModel::setData(index, value, role);
}

TfrmLogREC::TfrmLogREC(QWidget* parent, ConnectionFactory fabrica)
    : TfrmVisorLog(Clase(), parent, std::move(fabrica), false) {
  // Construir creates the grids, so the grid pointers used below exist only after this call.
  Construir(new ModeloRecibos(this));
  grilla_maestro_->setObjectName("GrillaRecibos");
  // AnyKeyPressed lets typing straight into an editable cell start the edit.
  grilla_maestro_->setEditTriggers(QAbstractItemView::DoubleClicked |
                                   QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
  grilla_detalle_->setObjectName("GrillaImputaciones");
}

Carga TfrmLogREC::CargarPartes(const std::vector<std::string>& partes) {
  return CargarPartesRecibos(partes, *comp_);
}

Carga TfrmLogREC::Validar() {
  // Receipts and applications meet only by uuid.
  if (comp_->Recibos->FieldIndex("uuid") < 0 || comp_->Imputaciones->FieldIndex("uuid") < 0)
    return Carga::kErrorXml;
  // Mostrar calls this only after CargarPartes returned kCargado; kErrorXml makes it warn and call
  // Liberar.
  return Carga::kCargado;
}

void TfrmLogREC::Liberar() {
  // With both datasets reset, DatosMaestro and DatosDetalle return null and Adjuntar leaves the
  // grids empty.
  comp_->Recibos.reset();
  comp_->Imputaciones.reset();
}

void TfrmLogREC::Preparar() {
  Formatos(*comp_->Recibos);
  Formatos(*comp_->Imputaciones);
  try {
    comp_->Recibos->SetIndexFieldNames("t_comp; n_comp; uuid");
  } catch (const DataSetError&) {
    // SetIndexFieldNames throws DataSetError when a listed field is absent, so the receipts fall
    // back to uuid order alone.
    comp_->Recibos->SetIndexFieldNames("uuid");  // an old device sends no series
  }
  try {
    // If a field is missing here, the failure is ignored and the applications keep their loaded
    // order.
    comp_->Imputaciones->SetIndexFieldNames("uuid; t_comp; n_comp; fecha_vto");
  } catch (const DataSetError&) {
  }
}

void TfrmLogREC::AlAdjuntar() {
  for (int c = 0; c < maestro_->columnCount(); ++c) {
    const std::string& campo = maestro_->FieldOf(c).name;
    // Adjuntar calls this after setting the visible columns, so column c is the field FieldOf
    // reports.
    maestro_->SetEditable(c, campo == "talonario" || campo == "n_comp");
  }
}

std::vector<std::string> TfrmLogREC::Partes() { return PartesRecibos(*comp_); }

// Uuids are trimmed on both passes so they match the set RecibosGrabados returns for the source's
// device_id.
bool TfrmLogREC::QuitarYaGrabados() {
  DataSet& recibos = *comp_->Recibos;
  std::vector<std::string> uuids;
  for (size_t r = 0; r < recibos.StoredRowCount(); ++r)
    uuids.push_back(Trim(recibos.StoredRow(r).Value("uuid").ToText()));
  const std::set<std::string> grabados = RecibosGrabados(origen_.envio.device_id, uuids);
  if (grabados.empty())
    return true;
  // The models are detached while rows are deleted and attached again afterwards. Delete is not
  // followed by Next, so with rows vr-1, vr-2 and {vr-1} posted, vr-1 is removed, vr-2 is kept and
  // true is returned.
  Desadjuntar();
  recibos.First();
  while (!recibos.Eof()) {
    const std::string uuid = Trim(recibos.Value("uuid").ToText());
    if (grabados.count(uuid)) {
      // Posted from this device already: an edited number would post it a second time.
      Mensaje(Q("Recibo ya grabado, no se graba de nuevo: " + uuid));
      recibos.Delete();
    } else {
      recibos.Next();
    }
  }
  Adjuntar();
  ActualizarAcciones();
  // False when every receipt was dropped, which makes Grabar stop without posting.
  return !recibos.IsEmpty();
}

void TfrmLogREC::Grabar() {
  if (!Dialogs().Confirm("¿Graba Recibos?") || !HayDatos())
    return;
  try {
    // An exception from the lookup is shown as an error and nothing is posted.
    if (!QuitarYaGrabados())
      return;
  } catch (const std::exception& e) {
    Dialogs().Error(Q(e.what()));
    return;
  }
  // A receipt log is written only after its receipts posted.
  if (origen_.id_ingreso == 0 &&
      !Dialogs().Confirm(
          "Estos recibos ya fueron grabados al recibirse el LOG. ¿Graba igualmente?")) {
    return;
  }
  // id_ingreso is 0 only for a source read by CargarArchivo, which resets origen_; a quarantined
  // upload carries its id and skips the second question.
  IniciarGrabacion();
}

void TfrmLogREC::AvisarFallo(const ResultadoIngreso&) {
  // IniciarGrabacion clears ultimo_mensaje_, so this is the last line of this posting alone, or
  // the fixed text when the posting wrote none.
  QString motivo = ultimo_mensaje_.isEmpty() ? "Recibos no grabados" : ultimo_mensaje_;
  Dialogs().Warn("Error: " + motivo + " | Sub: ClaseTGComprobante.GrabarRecibos");
}

void MostrarLogRecibos(QWidget* parent) {
  // The default empty factory makes the base use FabricaEmpresa. MostrarCentrado blocks in exec
  // until the dialog closes.
  TfrmLogREC form(parent);
  MostrarCentrado(form, parent);
}

}  // namespace mg::gui

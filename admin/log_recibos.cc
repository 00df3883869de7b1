#include "admin/log_recibos.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/config.h"
#include "common/text.h"
#include "gui/widgets/exportar.h"
#include "gui/widgets/operator_dialogs.h"
#include "gui/widgets/sele_form.h"

namespace mg::gui {
namespace {

const std::vector<std::pair<std::string, QString>>& ColumnasRecibos() {
  static const std::vector<std::pair<std::string, QString>> kColumnas = {
      {"cod_client", "Cliente"},  {"cod_vended", "Vendedor"}, {"fecha", "Fecha"},
      {"talonario", "Talonario"}, {"t_comp", "Tipo"},         {"n_comp", "Número"},
      {"efectivo", "Efectivo"},   {"cheque", "Cheque"}};
  return kColumnas;
}

const std::vector<std::pair<std::string, QString>>& ColumnasImputaciones() {
  static const std::vector<std::pair<std::string, QString>> kColumnas = {
      {"renglon", "Renglon"},
      {"t_comp", "Tipo"},
      {"n_comp", "Número"},
      {"fecha_vto", "Vencimiento"},
      {"importe_vt", "Importe"}};
  return kColumnas;
}

std::vector<std::pair<std::string, QString>> Presentes(
    const DataSet& datos, const std::vector<std::pair<std::string, QString>>& lista) {
  std::vector<std::pair<std::string, QString>> presentes;
  for (const auto& c : lista) {
    if (datos.FieldIndex(c.first) >= 0)
      presentes.push_back(c);
  }
  return presentes;
}

// Dates "dd/mm/yyyy", numbers "0.00".
void Formatos(DataSet& datos) {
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
  if (role == Qt::BackgroundRole && index.isValid() && (flags(index) & Qt::ItemIsEditable))
    return QApplication::palette().button();
  return DataSetModel::data(index, role);
}

bool ModeloRecibos::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (index.isValid() && FieldOf(index.column()).name == "talonario") {
    // A series is a whole number of at least 0: anything else stays out of the cell.
    const std::string texto = Trim(S(value.toString()));
    if (texto.empty() || texto.find_first_not_of("0123456789") != std::string::npos ||
        texto.size() > 9) {
      return false;
    }
  }
  return DataSetModel::setData(index, value, role);
}

TfrmLogREC::TfrmLogREC(QWidget* parent, ConnectionFactory fabrica)
    : QDialog(parent), fabrica_(fabrica ? std::move(fabrica) : FabricaEmpresa()) {
  setObjectName("frmLogREC");
  setWindowTitle("Leer LOG Recibos");
  setModal(true);
  comp_ = std::make_unique<TZRComprobante>(nullptr, nullptr);
  repost_ = new RepostEnSegundoPlano(this);
  BuildUi();
  ActualizarAcciones();
}

TfrmLogREC::~TfrmLogREC() {
  repost_->Esperar();
  Desadjuntar();
}

QAction* TfrmLogREC::Accion(const QString& name) const { return findChild<QAction*>(name); }

void TfrmLogREC::BuildUi() {
  auto* tools = new QToolBar(this);
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools->setIconSize(QSize(20, 20));
  QAction* buscar = NuevaAccion(this, tools, "GeneralListar", "Buscar",
                                "Buscar archivo Log Pedidos", QStyle::SP_DialogOpenButton);
  QAction* grabar = NuevaAccion(this, tools, "GeneralSave", "Grabar", "Grabar Pedidos",
                                QStyle::SP_DialogSaveButton);
  grabar->setShortcut(Qt::Key_F10);
  grabar->setShortcutContext(Qt::WindowShortcut);
  QAction* cancelar =
      NuevaAccion(this, tools, "GeneralCancel", "Cancelar", "", QStyle::SP_DialogCancelButton);
  QAction* excel =
      NuevaAccion(this, tools, "GeneralExcel", "Excel", "", QStyle::SP_FileDialogDetailedView);
  QAction* pendientes = NuevaAccion(this, tools, "GeneralPendientes", "Leer Pendientes",
                                    "Leer envíos de recibos retenidos", QStyle::SP_BrowserReload);
  QAction* ayuda =
      NuevaAccion(this, tools, "GeneralAyuda", "Ayuda", "", QStyle::SP_DialogHelpButton);
  ayuda->setEnabled(false);  // the server names no help file
  connect(buscar, &QAction::triggered, this, [this] { Buscar(); });
  connect(grabar, &QAction::triggered, this, [this] { Grabar(); });
  connect(cancelar, &QAction::triggered, this, [this] { Cancelar(); });
  connect(excel, &QAction::triggered, this, [this] { Excel(); });
  connect(pendientes, &QAction::triggered, this, [this] { LeerPendientes(); });

  model_recibos_ = new ModeloRecibos(this);
  model_imputaciones_ = new DataSetModel(this);
  recibos_ = NuevaGrilla(this, model_recibos_, false);
  recibos_->setObjectName("GrillaRecibos");
  recibos_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
  imputaciones_ = NuevaGrilla(this, model_imputaciones_, true);
  imputaciones_->setObjectName("GrillaImputaciones");
  LinkMasterDetail(recibos_, model_recibos_, "uuid", model_imputaciones_, "uuid");

  auto* titulo = new QLabel(" RECIBOS LEIDOS", this);
  QFont negrita = titulo->font();
  negrita.setBold(true);
  titulo->setFont(negrita);
  mensajes_ = new QPlainTextEdit(this);
  mensajes_->setObjectName("Mensajes");
  mensajes_->setReadOnly(true);
  mensajes_->setLineWrapMode(QPlainTextEdit::NoWrap);
  mensajes_->setMaximumHeight(110);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(2);
  root->addWidget(tools);
  root->addWidget(recibos_, 3);
  root->addWidget(titulo);
  root->addWidget(imputaciones_, 2);
  root->addWidget(mensajes_, 1);
  root->addWidget(NuevaBarraEstado(this));
  resize(860, 600);
}

bool TfrmLogREC::HayRecibos() const {
  const DataSet* r = model_recibos_->dataset();
  return r && !r->IsEmpty();
}

void TfrmLogREC::ActualizarAcciones() {
  const bool ocupado = repost_->Ocupado();
  Accion("GeneralSave")->setEnabled(!ocupado && HayRecibos());
  Accion("GeneralExcel")->setEnabled(!ocupado && HayRecibos());
  for (const char* name : {"GeneralListar", "GeneralCancel", "GeneralPendientes"})
    Accion(name)->setEnabled(!ocupado);
}

void TfrmLogREC::Mensaje(const QString& texto) {
  ultimo_mensaje_ = texto;
  mensajes_->appendPlainText(texto);
}

void TfrmLogREC::Desadjuntar() {
  model_imputaciones_->SetDataSet(nullptr);
  model_recibos_->SetDataSet(nullptr);
}

void TfrmLogREC::Adjuntar() {
  if (!comp_->Recibos || !comp_->Imputaciones)
    return;
  model_imputaciones_->SetDataSet(comp_->Imputaciones.get());
  model_imputaciones_->SetColumns(Presentes(*comp_->Imputaciones, ColumnasImputaciones()));
  model_recibos_->SetDataSet(comp_->Recibos.get());
  auto columnas = Presentes(*comp_->Recibos, ColumnasRecibos());
  model_recibos_->SetColumns(columnas);
  for (size_t c = 0; c < columnas.size(); ++c) {
    model_recibos_->SetEditable(static_cast<int>(c),
                                columnas[c].first == "talonario" || columnas[c].first == "n_comp");
  }
  AjustarColumnas(recibos_);
  AjustarColumnas(imputaciones_);
  if (model_recibos_->rowCount() > 0)
    recibos_->setCurrentIndex(model_recibos_->index(0, 0));
  VincularImputaciones();
}

void TfrmLogREC::VincularImputaciones() {
  QModelIndex actual = recibos_->currentIndex();
  DataSet* r = model_recibos_->dataset();
  if (!r || !actual.isValid() || static_cast<size_t>(actual.row()) >= r->RecordCount()) {
    model_imputaciones_->HideAllRows();
    return;
  }
  model_imputaciones_->FilterByKeys("uuid",
                                    {r->RowAt(static_cast<size_t>(actual.row())).Value("uuid")});
}

void TfrmLogREC::Cancelar() {
  Desadjuntar();
  ActualizarAcciones();
}

void TfrmLogREC::Buscar() {
  comp_->LiberarDatos();
  FileRequest request{"Seleccionar LOG Recibo", CarpetaLogs(),
                      "Log Recibos (log_recibos*.txt);;Todos (*)", false};
  QString ruta = Dialogs().ChooseFile(request);
  Desadjuntar();
  ActualizarAcciones();
  if (ruta.isEmpty() || !QFileInfo(ruta).isFile())
    return;
  CargarArchivo(ruta);
}

void TfrmLogREC::CargarArchivo(const QString& ruta) {
  Desadjuntar();
  Carga carga = Carga::kNada;
  std::optional<LogLeido> log = LeerLog(S(ruta), nullptr);
  if (log && log->tipo == "RECIBO") {
    try {
      origen_ = {};
      origen_.envio.tipo = "RECIBO";
      origen_.envio.device_id = ClaveDeLog(*log);
      origen_.envio.sistema = log->sistema;
      origen_.envio.version = log->version;
      origen_.envio.version_interna = std::atoi(log->version_interna.c_str());
      origen_.envio.vendedor = log->vendedor;
      origen_.envio.device = log->device;
      origen_.nombre = S(QFileInfo(ruta).fileName());
      carga = CargarPartesRecibos(log->partes, *comp_);
    } catch (const std::exception& e) {
      Dialogs().Error(Q(e.what()));
      return;
    }
  }
  Mostrar(carga);
}

void TfrmLogREC::LeerPendientes() {
  TRegSele sele;
  sele.titulo = "Envíos de Recibos Retenidos";
  sele.sql = SqlPendientes("RECIBO");
  sele.columna_busqueda = "id";
  sele.anchos = kAnchosPendientes;
  if (!sele.Seleccionar(this))
    return;
  const int64_t id = sele.resultado.Value("id").ToInt();
  Desadjuntar();
  Carga carga = Carga::kNada;
  try {
    std::optional<Envio> envio = LeerEnvioGuardado(id);
    if (envio) {
      origen_ = {*envio, id, "Envío " + std::to_string(id)};
      carga = CargarPartesRecibos(envio->partes, *comp_);
    }
  } catch (const std::exception& e) {
    Dialogs().Error(Q(e.what()));
  }
  Mostrar(carga);
}

void TfrmLogREC::Mostrar(Carga carga) {
  if (carga == Carga::kCargado &&
      (comp_->Recibos->FieldIndex("uuid") < 0 || comp_->Imputaciones->FieldIndex("uuid") < 0)) {
    carga = Carga::kErrorXml;  // receipts and applications meet only by uuid
  }
  if (carga == Carga::kErrorXml)
    Dialogs().Warn("Error al leer XML");
  if (carga != Carga::kCargado) {
    comp_->Recibos.reset();
    comp_->Imputaciones.reset();
    ActualizarAcciones();
    return;
  }
  Formatos(*comp_->Recibos);
  Formatos(*comp_->Imputaciones);
  try {
    comp_->Recibos->SetIndexFieldNames("t_comp; n_comp; uuid");
  } catch (const DataSetError&) {
    comp_->Recibos->SetIndexFieldNames("uuid");  // an old device sends no series
  }
  try {
    comp_->Imputaciones->SetIndexFieldNames("uuid; t_comp; n_comp; fecha_vto");
  } catch (const DataSetError&) {
  }
  Adjuntar();
  ActualizarAcciones();
}

void TfrmLogREC::Excel() {
  if (!HayRecibos())
    return;
  ExportarGrilla(recibos_, "");
  model_imputaciones_->FilterByKeys("uuid", {});
  ExportarGrilla(imputaciones_, "");
  VincularImputaciones();
}

bool TfrmLogREC::QuitarYaGrabados() {
  DataSet& recibos = *comp_->Recibos;
  std::vector<std::string> uuids;
  for (size_t r = 0; r < recibos.StoredRowCount(); ++r)
    uuids.push_back(Trim(recibos.StoredRow(r).Value("uuid").ToText()));
  const std::set<std::string> grabados = RecibosGrabados(origen_.envio.device_id, uuids);
  if (grabados.empty())
    return true;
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
  return !recibos.IsEmpty();
}

void TfrmLogREC::Grabar() {
  if (!Dialogs().Confirm("¿Graba Recibos?") || !HayRecibos())
    return;
  try {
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
  Envio envio = origen_.envio;
  envio.partes = PartesRecibos(*comp_);
  Desadjuntar();
  ultimo_mensaje_.clear();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  OpcionesIngreso opciones;
  opciones.fabrica = fabrica_;
  opciones.servidor = ServidorActual(CurrentConfig().IdProceso);
  repost_->Iniciar(
      std::move(envio), origen_.id_ingreso, std::move(opciones),
      [this](const QString& texto) { Mensaje(texto); },
      [this](const ResultadoIngreso& r) {
        QApplication::restoreOverrideCursor();
        if (r.grabo) {
          Cancelar();
        } else {
          Adjuntar();
          QString motivo = ultimo_mensaje_.isEmpty() ? "Recibos no grabados" : ultimo_mensaje_;
          Dialogs().Warn("Error: " + motivo + " | Sub: ClaseTGComprobante.GrabarRecibos");
        }
        ActualizarAcciones();
        emit GrabacionTerminada(r.grabo);
      });
  ActualizarAcciones();
}

void TfrmLogREC::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    focusNextChild();  // Enter moves to the next control
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmLogREC::closeEvent(QCloseEvent* event) {
  if (repost_->Ocupado()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmLogREC::reject() {
  if (!repost_->Ocupado())
    QDialog::reject();
}

void MostrarLogRecibos(QWidget* parent) {
  TfrmLogREC form(parent);
  if (parent) {
    QRect p = parent->frameGeometry();
    form.move(p.center() - form.rect().center());
  }
  form.exec();
}

}  // namespace mg::gui

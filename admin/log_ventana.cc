/*
 * Implements the shared modal viewer that loads a device upload into the posting object's master
 * and detail datasets and posts it again on a background worker. The upload comes either from a
 * log file or from a quarantined upload picked from a list. Each load first detaches the models
 * and frees the previous data. Mostrar then runs the subclass's Validar, Preparar and Adjuntar
 * steps, or Liberar when the load failed. Posting detaches the grids and hands the parts to
 * RepostEnSegundoPlano. FinGrabacion then clears the view on success, or on failure reattaches
 * what is left and warns. ActualizarAcciones runs after each step, enabling Grabar and Excel only
 * when idle with data and the other actions whenever idle.
 */
#include "admin/log_ventana.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdlib>

#include "common/config.h"
#include "gui/widgets/dataset_model.h"
#include "gui/widgets/exportar.h"
#include "gui/widgets/sele_form.h"

namespace mg::gui {
namespace {

// The columns of `lista` that the dataset has (an older device may lack some).
ColumnasGrilla Presentes(const DataSet& datos, const ColumnasGrilla& lista) {
  // Keeps the order of lista and drops the fields the dataset lacks; an eight-column list over a
  // dataset missing one field yields seven columns in the same order.
  ColumnasGrilla presentes;
  for (const auto& c : lista) {
    if (datos.FieldIndex(c.first) >= 0)
      presentes.push_back(c);
  }
  return presentes;
}

// Hourglass for the life of the object.
class CursorOcupado {
 public:
  // The destructor restores the cursor even when an exception leaves the scope, so each pushed
  // override cursor is popped once.
  explicit CursorOcupado(Qt::CursorShape forma = Qt::WaitCursor) {
    QApplication::setOverrideCursor(forma);
  }
  ~CursorOcupado() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TfrmVisorLog::TfrmVisorLog(ClaseVisor clase, QWidget* parent, ConnectionFactory fabrica,
                           bool con_log)
    : QDialog(parent),
      clase_(std::move(clase)),
      fabrica_(fabrica ? std::move(fabrica) : FabricaEmpresa()) {
  setObjectName(clase_.objeto);
  setWindowTitle(clase_.caption);
  setModal(true);
  LogCallback log;
  // With con_log false the callback stays empty, and the posting object's own log lines are not
  // copied to the message area.
  if (con_log)
    log = [this](const std::string& texto, bool) { Mensaje(Q(texto)); };
  comp_ = std::make_unique<TZRComprobante>(nullptr, std::move(log));
  repost_ = new RepostEnSegundoPlano(this);
}

TfrmVisorLog::~TfrmVisorLog() {
  // Waits for a running posting to end before the models are cleared.
  repost_->Esperar();
  Desadjuntar();
}

QAction* TfrmVisorLog::Accion(const QString& name) const { return findChild<QAction*>(name); }

QAction* TfrmVisorLog::NuevaHerramienta(QToolBar* tools, const QString& name,
                                        const QString& caption, const QString& hint, int icon) {
  return NuevaAccion(this, tools, name, caption, hint, icon);
}

// Called once by the subclass constructor with its master model; the toolbar, both models, the
// grids and the layout exist only afterwards.
void TfrmVisorLog::Construir(DataSetModel* maestro) {
  auto* tools = new QToolBar(this);
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools->setIconSize(QSize(20, 20));
  QAction* buscar = NuevaHerramienta(tools, "GeneralListar", "Buscar", "Buscar archivo Log Pedidos",
                                     QStyle::SP_DialogOpenButton);
  QAction* grabar = NuevaHerramienta(tools, "GeneralSave", "Grabar", "Grabar Pedidos",
                                     QStyle::SP_DialogSaveButton);
  grabar->setShortcut(Qt::Key_F10);
  grabar->setShortcutContext(Qt::WindowShortcut);
  QAction* cancelar =
      NuevaHerramienta(tools, "GeneralCancel", "Cancelar", "", QStyle::SP_DialogCancelButton);
  // Actions the subclass adds sit between Cancelar and Excel on the toolbar.
  AccionesPropias(tools);
  QAction* excel =
      NuevaHerramienta(tools, "GeneralExcel", "Excel", "", QStyle::SP_FileDialogDetailedView);
  QAction* pendientes = NuevaHerramienta(tools, "GeneralPendientes", "Leer Pendientes",
                                         clase_.pendientes_hint, QStyle::SP_BrowserReload);
  QAction* ayuda =
      NuevaHerramienta(tools, "GeneralAyuda", "Ayuda", "", QStyle::SP_DialogHelpButton);
  // The server names no help file, so there is no contents page to show.
  ayuda->setEnabled(false);
  connect(buscar, &QAction::triggered, this, [this] { Buscar(); });
  connect(grabar, &QAction::triggered, this, [this] { Grabar(); });
  connect(cancelar, &QAction::triggered, this, [this] { Cancelar(); });
  connect(excel, &QAction::triggered, this, [this] { Excel(); });
  connect(pendientes, &QAction::triggered, this, [this] { LeerPendientes(); });
  // Inserting at the front keeps any entries already in these lists, such as those added by
  // AccionesPropias.
  de_datos_.insert(de_datos_.begin(), {grabar, excel});
  libres_.insert(libres_.begin(), {buscar, cancelar, pendientes});

  maestro->setParent(this);
  maestro_ = maestro;
  detalle_ = new DataSetModel(this);
  grilla_maestro_ = NuevaGrilla(this, maestro_, false);
  grilla_detalle_ = NuevaGrilla(this, detalle_, true);
  // The current master row drives the detail grid through the key named by clase_.clave.
  LinkMasterDetail(grilla_maestro_, maestro_, clase_.clave, detalle_, clase_.clave);

  titulo_ = new QLabel(clase_.titulo, this);
  titulo_->setObjectName("Titulo");
  QFont negrita = titulo_->font();
  negrita.setBold(true);
  titulo_->setFont(negrita);
  mensajes_ = new QPlainTextEdit(this);
  mensajes_->setObjectName("Mensajes");
  mensajes_->setReadOnly(true);
  mensajes_->setLineWrapMode(QPlainTextEdit::NoWrap);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(2);
  if (QMenuBar* menus = Menus())
    root->setMenuBar(menus);
  root->addWidget(tools);
  root->addWidget(grilla_maestro_, 3);
  root->addWidget(titulo_);
  // Either the detail grid and messages share a horizontal splitter at 3:2, or they are stacked
  // with the messages capped in height.
  if (clase_.mensajes_al_lado) {
    auto* abajo = new QSplitter(Qt::Horizontal, this);
    abajo->addWidget(grilla_detalle_);
    abajo->addWidget(mensajes_);
    abajo->setStretchFactor(0, 3);
    abajo->setStretchFactor(1, 2);
    root->addWidget(abajo, 2);
  } else {
    mensajes_->setMaximumHeight(110);
    root->addWidget(grilla_detalle_, 2);
    root->addWidget(mensajes_, 1);
  }
  root->addWidget(NuevaBarraEstado(this));
  resize(clase_.tamano);
  ActualizarAcciones();
}

bool TfrmVisorLog::HayDatos() const {
  const DataSet* d = maestro_->dataset();
  // False when the model is detached (null dataset) as well as when the dataset has no rows.
  return d && !d->IsEmpty();
}

void TfrmVisorLog::ActualizarAcciones() {
  // While a posting runs, every listed action is disabled. When idle with an empty dataset,
  // Buscar, Cancelar and Leer Pendientes are on and Grabar and Excel are off.
  const bool ocupado = repost_->Ocupado();
  const bool datos = !ocupado && HayDatos();
  for (QAction* a : de_datos_)
    a->setEnabled(datos);
  for (QAction* a : libres_)
    a->setEnabled(!ocupado);
}

void TfrmVisorLog::Mensaje(const QString& texto) {
  // Only the latest line is kept, for AvisarFallo's warning.
  ultimo_mensaje_ = texto;
  mensajes_->appendPlainText(texto);
}

void TfrmVisorLog::Desadjuntar() {
  detalle_->SetDataSet(nullptr);
  maestro_->SetDataSet(nullptr);
}

void TfrmVisorLog::Adjuntar() {
  DataSet* maestro = DatosMaestro();
  DataSet* detalle = DatosDetalle();
  // After Liberar, either dataset may be null, and then nothing is attached.
  if (!maestro || !detalle)
    return;
  detalle_->SetDataSet(detalle);
  detalle_->SetColumns(Presentes(*detalle, clase_.columnas_detalle));
  maestro_->SetDataSet(maestro);
  maestro_->SetColumns(Presentes(*maestro, clase_.columnas_maestro));
  AlAdjuntar();
  AjustarColumnas(grilla_maestro_);
  AjustarColumnas(grilla_detalle_);
  // Selecting row 0 gives VincularDetalle a current row, so the first receipt's applications show
  // at once.
  if (maestro_->rowCount() > 0)
    grilla_maestro_->setCurrentIndex(maestro_->index(0, 0));
  VincularDetalle();
}

void TfrmVisorLog::VincularDetalle() {
  QModelIndex actual = grilla_maestro_->currentIndex();
  DataSet* d = maestro_->dataset();
  // Without a valid current row inside the dataset, every detail row is hidden rather than all
  // being shown.
  if (!d || !actual.isValid() || static_cast<size_t>(actual.row()) >= d->RecordCount()) {
    detalle_->HideAllRows();
    return;
  }
  detalle_->FilterByKeys(clase_.clave,
                         {d->RowAt(static_cast<size_t>(actual.row())).Value(clase_.clave)});
}

void TfrmVisorLog::Cancelar() {
  // Only detaches the models and restores the title that Mostrar may have extended; the datasets
  // stay until the next load frees them.
  Desadjuntar();
  titulo_->setText(clase_.titulo);
  ActualizarAcciones();
}

QString TfrmVisorLog::PedirArchivo(const QString& titulo, const QString& filtro) {
  FileRequest request{titulo, CarpetaLogs(), filtro, false};
  QString ruta = Dialogs().ChooseFile(request);
  // The current data is freed even when the file dialog is cancelled. The result is empty when no
  // path was chosen or the path is not a regular file.
  Desadjuntar();
  comp_->LiberarDatos();
  ActualizarAcciones();
  return ruta.isEmpty() || !QFileInfo(ruta).isFile() ? QString() : ruta;
}

void TfrmVisorLog::Buscar() {
  QString ruta = PedirArchivo(clase_.archivo_titulo, clase_.archivo_filtro);
  if (!ruta.isEmpty())
    CargarArchivo(ruta);
}

void TfrmVisorLog::CargarArchivo(const QString& ruta) {
  Desadjuntar();
  comp_->LiberarDatos();
  const QString nombre = QFileInfo(ruta).fileName();
  Carga carga = Carga::kNada;
  try {
    CursorOcupado ocupado;
    std::optional<LogLeido> log = LeerLog(S(ruta), nullptr);
    // A log of another type leaves carga at kNada, so Mostrar releases the data.
    if (log && log->tipo == clase_.tipo) {
      // Resetting origen_ leaves id_ingreso at 0, which marks the source as a log file for the
      // subclass.
      origen_ = {};
      origen_.envio.tipo = clase_.tipo;
      origen_.envio.device_id = ClaveDeLog(*log);
      origen_.envio.sistema = log->sistema;
      origen_.envio.version = log->version;
      // atoi yields 0 when the internal version is not numeric.
      origen_.envio.version_interna = std::atoi(log->version_interna.c_str());
      origen_.envio.vendedor = log->vendedor;
      origen_.envio.device = log->device;
      origen_.nombre = S(nombre);
      carga = CargarPartes(log->partes);
    }
  } catch (const std::exception& e) {
    // Returns without Mostrar, so the grids stay detached.
    Dialogs().Error(Q(e.what()));
    return;
  }
  Mostrar(carga, nombre);
}

void TfrmVisorLog::LeerPendientes() {
  TRegSele sele;
  sele.titulo = clase_.pendientes_titulo;
  sele.sql = SqlPendientes(clase_.tipo);
  sele.columna_busqueda = "id";
  sele.anchos = kAnchosPendientes;
  // A cancelled selection returns before anything is freed, so the current view stays as it was.
  if (!sele.Seleccionar(this))
    return;
  const int64_t id = sele.resultado.Value("id").ToInt();
  const std::string nombre = "Envío " + std::to_string(id);
  Desadjuntar();
  comp_->LiberarDatos();
  Carga carga = Carga::kNada;
  try {
    std::optional<Envio> envio = LeerEnvioGuardado(id);
    if (envio) {
      // The upload's id becomes id_ingreso, which is what the re-post receives.
      origen_ = {*envio, id, nombre};
      carga = CargarPartes(envio->partes);
    }
  } catch (const std::exception& e) {
    // Unlike CargarArchivo, execution continues to Mostrar with kNada, which releases the data.
    Dialogs().Error(Q(e.what()));
  }
  Mostrar(carga, Q(nombre));
}

void TfrmVisorLog::Mostrar(Carga carga, const QString& nombre) {
  if (clase_.nombre_en_titulo)
    titulo_->setText(clase_.titulo + " " + nombre);
  // Validar runs only on a successful load. A kErrorXml from the loader or from Validar warns, and
  // any result other than kCargado ends in Liberar.
  if (carga == Carga::kCargado)
    carga = Validar();
  if (carga == Carga::kErrorXml)
    Dialogs().Warn("Error al leer XML");
  if (carga != Carga::kCargado) {
    Liberar();
    ActualizarAcciones();
    return;
  }
  {
    CursorOcupado ocupado;
    Preparar();
    Adjuntar();
  }
  ActualizarAcciones();
}

void TfrmVisorLog::Excel() {
  if (!HayDatos())
    return;
  ExportarGrilla(grilla_maestro_, "");
  // The detail filter is changed with an empty key list for the detail export; VincularDetalle
  // then reapplies the current row's filter.
  detalle_->FilterByKeys(clase_.clave, {});
  ExportarGrilla(grilla_detalle_, "");
  ExcelExtra();
  VincularDetalle();
}

void TfrmVisorLog::IniciarGrabacion() {
  Envio envio = origen_.envio;
  // The parts are taken before detaching because the subclass builds them from the attached
  // datasets.
  envio.partes = Partes();
  Desadjuntar();
  ultimo_mensaje_.clear();
  // This busy cursor stays pushed until FinGrabacion restores it.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  OpcionesIngreso opciones;
  opciones.fabrica = fabrica_;
  opciones.servidor = ServidorActual(CurrentConfig().IdProceso);
  repost_->Iniciar(
      std::move(envio), origen_.id_ingreso, std::move(opciones),
      [this](const QString& texto) { Mensaje(texto); },
      [this](const ResultadoIngreso& r) { FinGrabacion(r); });
  // Runs after Iniciar, so Ocupado is true and every action is disabled during the posting.
  ActualizarAcciones();
}

void TfrmVisorLog::FinGrabacion(const ResultadoIngreso& r) {
  QApplication::restoreOverrideCursor();
  if (r.grabo) {
    // On success the view is cleared; on failure the posted rows are removed, the rest is
    // reattached and then AvisarFallo warns.
    Cancelar();
  } else {
    QuitarDeLaVista(r);
    Adjuntar();
    ActualizarAcciones();
    AvisarFallo(r);
  }
  emit GrabacionTerminada(r.grabo);
}

void TfrmVisorLog::keyPressEvent(QKeyEvent* event) {
  // Return and Enter never reach QDialog, so they cannot trigger a default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    focusNextChild();  // Enter moves to the next control
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmVisorLog::closeEvent(QCloseEvent* event) {
  // Closing is refused while a posting runs.
  if (repost_->Ocupado()) {
    event->ignore();  // the posting runs to its end first
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmVisorLog::reject() {
  // Escape goes through reject, so it is also ignored while a posting runs.
  if (!repost_->Ocupado())
    QDialog::reject();
}

void MostrarCentrado(QDialog& form, QWidget* parent) {
  if (parent) {
    QRect p = parent->frameGeometry();
    // Moves the form so its centre lands on the centre of the parent's frame before the modal
    // exec.
    form.move(p.center() - form.rect().center());
  }
  form.exec();
}

}  // namespace mg::gui

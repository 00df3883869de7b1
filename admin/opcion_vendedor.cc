/*
 * Edits one salesperson's options in a modal dialog. Cargar fills the code fields, the two S/N
 * fields and the check lists of zones, price lists and receipt books from an OpcionVendedor.
 * Grabar reads them back into valores_ and refuses an invalid salesperson code before accepting.
 * Each code field is a TZRCampoSele set up from a Busqueda constant, and all but the salesperson
 * show a description widget beside them. OpcionDeFila builds an OpcionVendedor from a row of a
 * list dataset.
 */
#include "admin/opcion_vendedor.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "admin/param_campos.h"
#include "admin/ventana_comun.h"
#include "common/utils.h"
#include "gui/widgets/campo_sele.h"
#include "gui/widgets/operator_dialogs.h"
#include "gui/widgets/super_edit.h"
#include "server/params/opcion_vendedor.h"

namespace mg::gui {
namespace {

// Each search gives its title, the query that lists the choices, the code column, the table, and a
// filter on that table that repeats the query's where clause. The later fields are passed on to
// the search as they stand.
const Busqueda kVendedor = {"Buscar Vendedor",
                            "select cod_vended Codigo, nombre_ven Nombre from gva23",
                            "cod_vended",
                            "gva23",
                            "",
                            "Codigo",
                            false,
                            "Nombre"};
const Busqueda kDeposito = {
    "Buscar Depósito",
    "select cod_sucurs Codigo, nombre_suc Descripcion from sta22 where inhabilita = 0",
    "cod_sucurs",
    "sta22",
    "where inhabilita = 0",
    "Codigo",
    true,
    "Descripcion"};
const Busqueda kRemito = {"Buscar Talonario Remito",
                          "select talonario Codigo, Tipo, Sucursal, descrip Descripcion from gva43 "
                          "where comprob = 'REM' ",
                          "talonario",
                          "gva43",
                          "where comprob = 'REM'",
                          "Codigo",
                          true,
                          "Descripcion"};
// Lists order books of type PED, and invoice books of type FAC only when their number is editable.
// The extra column shows S or N for that flag.
const Busqueda kComprobante = {
    "Buscar Talonario Pedido/Factura",
    "select comprob Comprobante, talonario Codigo, Tipo, Sucursal, descrip Descripcion, [Edita "
    "Numero] = case when edita_nro = 1 then 'S' else 'N' end from gva43 where ( comprob = 'PED' "
    ") or ( comprob = 'FAC' and edita_nro = 1 ) ",
    "talonario",
    "gva43",
    "where ( ( comprob = 'PED' ) or ( comprob = 'FAC' and edita_nro = 1 ) )",
    "Codigo",
    true,
    "Descripcion"};
const Busqueda kCotizacion = {"Buscar Talonario Cotización",
                              "select talonario Codigo, Tipo, Sucursal, descrip Descripcion from "
                              "gva43 where comprob = 'COT' and edita_nro = 1 ",
                              "talonario",
                              "gva43",
                              "where comprob = 'COT' and edita_nro = 1",
                              "Codigo",
                              true,
                              "Descripcion"};
const Busqueda kPerfil = {"Buscar Perfil de Ventas",
                          "select cod_perfil Codigo, descripcio Descripcion from gva51",
                          "cod_perfil",
                          "gva51",
                          "",
                          "Codigo",
                          true,
                          "Descripcion"};

// Every item is checkable and starts unchecked. The minimum width fits the widest item plus both
// frame edges, a vertical scroll bar and 4 pixels.
QListWidget* NuevaLista(const QString& name, const ItemsLista& items, QWidget* parent) {
  auto* lista = new QListWidget(parent);
  lista->setObjectName(name);
  for (const std::string& item : items) {
    auto* row = new QListWidgetItem(Q(item), lista);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(Qt::Unchecked);
  }
  // Every item whole, beside the room of a vertical scroll bar.
  lista->setMinimumWidth(lista->sizeHintForColumn(0) + 2 * lista->frameWidth() +
                         lista->verticalScrollBar()->sizeHint().width() + 4);
  return lista;
}

// Checks each item whose code, taken from its text by CodigoDeItem, is in `codigos`, and unchecks
// the rest, so marks from a previous load do not survive.
void Marcar(QListWidget* lista, const std::string& codigos) {
  for (int i = 0; i < lista->count(); ++i) {
    QListWidgetItem* item = lista->item(i);
    bool on = ListaContiene(codigos, CodigoDeItem(S(item->text())));
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
}

// Joins the full texts of the checked items, in list order, through ArmarLista. An empty selection
// gives whatever ArmarLista returns for no items.
std::string Marcados(const QListWidget* lista) {
  std::vector<std::string> items;
  for (int i = 0; i < lista->count(); ++i) {
    if (lista->item(i)->checkState() == Qt::Checked)
      items.push_back(S(lista->item(i)->text()));
  }
  return ArmarLista(items);
}

QString Numero(int64_t n) { return QString::number(n); }

}  // namespace

// Reads the named columns of one row. The three book numbers go through AEntero, and every other
// field is copied as text.
OpcionVendedor OpcionDeFila(const DataSet& lista, size_t fila) {
  OpcionVendedor o;
  RowRef r = lista.RowAt(fila);
  o.cod_vended = r.Value("cod_vended").ToText();
  o.nombre_ven = r.Value("nombre_ven").ToText();
  o.cod_deposi = r.Value("cod_deposi").ToText();
  o.talonario_remito = AEntero(r.Value("talonario_remito"));
  o.talonario_comp = AEntero(r.Value("talonario_comp"));
  o.talonario_cotizacion = AEntero(r.Value("talonario_cotizacion"));
  o.cod_perfil = r.Value("cod_perfil").ToText();
  o.clientes_todos = r.Value("clientes_todos").ToText();
  o.recibo_edita_fecha = r.Value("recibo_edita_fecha").ToText();
  o.listas = r.Value("listas").ToText();
  o.zonas = r.Value("zonas").ToText();
  o.talonarios_recibo = r.Value("talonarios_recibo").ToText();
  return o;
}

// Builds a tool bar with Grabar, Cancelar and Ayuda; a grid of eight labelled fields; and the
// three check lists side by side below them. It ends in the state for a new salesperson.
TfrmOpcionVendedor::TfrmOpcionVendedor(QWidget* parent) : QDialog(parent) {
  setObjectName("frmOpcionVendedor");
  setWindowTitle("Opciones por Vendedor");
  setModal(true);
  QToolBar* tools = NuevaBarraHerramientas(this);
  grabar_ = NuevaAccionGrabar(this, tools);
  QAction* cancelar =
      NuevaAccion(this, tools, "GeneralCancel", "Cancelar", "", QStyle::SP_DialogCancelButton);
  QAction* ayuda =
      NuevaAccion(this, tools, "GeneralAyuda", "Ayuda", "", QStyle::SP_DialogHelpButton);
  ayuda->setEnabled(false);  // the server names no help file
  connect(grabar_, &QAction::triggered, this, &TfrmOpcionVendedor::Grabar);
  connect(cancelar, &QAction::triggered, this, &QDialog::reject);

  auto* campos = new QWidget(this);
  auto* grid = new QGridLayout(campos);
  // Places the caption in column 0, the edit left-aligned in column 1 and the optional widget in
  // column 2. Column 2 is the only one that stretches.
  auto fila = [&](int row, const char* label, QWidget* edit, QWidget* beside) {
    auto* caption = new QLabel(label, campos);
    caption->setBuddy(edit);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1, Qt::AlignLeft);
    if (beside)
      grid->addWidget(beside, row, 2);
  };
  auto descripcion = [&](TZRCampoSele* campo, const Busqueda& b) {
    return NuevaDescripcion(campo, b, campos);
  };
  ed_vendedor_ = NuevoCampo("edVendedor", false);
  ed_vendedor_->setMaxLength(10);
  nombre_ = new QLineEdit(campos);
  nombre_->setObjectName("edNombre");
  nombre_->setReadOnly(true);
  nombre_->setFocusPolicy(Qt::NoFocus);
  nombre_->setMinimumWidth(nombre_->fontMetrics().averageCharWidth() * 34);
  // The salesperson's name goes to the read-only nombre_ through SelEtiqueta rather than a
  // separate description widget. LeerCampos saves it together with the code.
  ConfigurarBusqueda(ed_vendedor_, kVendedor, nullptr);
  ed_vendedor_->SelEtiqueta = nombre_;
  fila(0, "Código Vendedor:", ed_vendedor_, nombre_);
  ed_dep_ = NuevoCampo("edDepVE", false);
  ed_dep_->setMaxLength(2);
  fila(1, "Depósito Stock:", ed_dep_, descripcion(ed_dep_, kDeposito));
  ed_rem_ = NuevoCampo("edRemVE", true);
  fila(2, "Talonario Remito:", ed_rem_, descripcion(ed_rem_, kRemito));
  ed_comp_ = NuevoCampo("edCompVE", true);
  fila(3, "Talonario PED ó FAC:", ed_comp_, descripcion(ed_comp_, kComprobante));
  ed_cotiza_ = NuevoCampo("edCotizaVE", true);
  fila(4, "Talonario Cotización:", ed_cotiza_, descripcion(ed_cotiza_, kCotizacion));
  ed_perfil_ = NuevoCampo("edPerfilVE", false);
  ed_perfil_->setMaxLength(6);
  fila(5, "Perfil Ventas:", ed_perfil_, descripcion(ed_perfil_, kPerfil));
  // Both fields take one character from the pick list S=SI or N=NO and are only wide enough for
  // it.
  for (TZRSuperEdit** edit : {&ed_clientes_todos_, &ed_recibo_fecha_}) {
    *edit = new TZRSuperEdit(campos);
    (*edit)->SetPickList({"S=SI", "N=NO"});
    (*edit)->setMaxLength(1);
    (*edit)->setFixedWidth((*edit)->fontMetrics().averageCharWidth() * 3 + 12);
  }
  ed_clientes_todos_->setObjectName("edClientesTodos");
  ed_recibo_fecha_->setObjectName("edReciboFecha");
  fila(6, "Sincroniza todos los clientes:", ed_clientes_todos_, nullptr);
  fila(7, "Edita Fecha Recibo:", ed_recibo_fecha_, nullptr);
  grid->setColumnStretch(2, 1);

  // Each list's items are read when the dialog is built; Cargar only changes their check marks.
  lista_zona_ = NuevaLista("ListaZona", LeerZonas(), this);
  listas_precio_ = NuevaLista("ListasPrecio", LeerListasPrecio(), this);
  lista_recibo_ = NuevaLista("ListaRecibo", LeerTalonariosRecibo(), this);
  auto* listas = new QHBoxLayout;
  const std::pair<const char*, QListWidget*> grupos[] = {{"Zonas", lista_zona_},
                                                         {"Listas de Precio", listas_precio_},
                                                         {"Talonarios Recibo", lista_recibo_}};
  for (const auto& [titulo, lista] : grupos) {
    auto* box = new QGroupBox(titulo, this);
    auto* inside = new QVBoxLayout(box);
    inside->addWidget(lista);
    listas->addWidget(box);
  }

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 6);
  root->addWidget(tools);
  root->addWidget(campos);
  auto* bottom = new QWidget(this);
  bottom->setLayout(listas);
  root->addWidget(bottom, 1);
  // Empty options with editar false leave the salesperson code enabled and focused, ready to type
  // a new one.
  Cargar(OpcionVendedor(), false);
  resize(640, 480);
}

TfrmOpcionVendedor::~TfrmOpcionVendedor() = default;

// When `entero` is true, the field accepts integers only. Every field is about 12 average
// characters wide.
TZRCampoSele* TfrmOpcionVendedor::NuevoCampo(const char* name, bool entero) {
  auto* campo = new TZRCampoSele(this);
  campo->setObjectName(name);
  if (entero)
    campo->SetEditType(TZRAlignEdit::EditType::etInteger);
  campo->setFixedWidth(campo->fontMetrics().averageCharWidth() * 12 + 12);
  return campo;
}

// Looks up a code field among all descendants by its object name.
TZRCampoSele* TfrmOpcionVendedor::Campo(const QString& name) const {
  return findChild<TZRCampoSele*>(name);
}

// The book numbers are shown through Numero, so an option without books shows 0. Descriptions are
// refreshed once every code is set. When editing, the salesperson code is locked, its name is
// looked up again, and focus starts on the depot.
void TfrmOpcionVendedor::Cargar(const OpcionVendedor& opcion, bool editar) {
  valores_ = opcion;
  ed_vendedor_->setText(Q(opcion.cod_vended));
  nombre_->setText(Q(opcion.nombre_ven));
  ed_dep_->setText(Q(opcion.cod_deposi));
  ed_rem_->setText(Numero(opcion.talonario_remito));
  ed_comp_->setText(Numero(opcion.talonario_comp));
  ed_cotiza_->setText(Numero(opcion.talonario_cotizacion));
  ed_perfil_->setText(Q(opcion.cod_perfil));
  ed_clientes_todos_->setText(Q(opcion.clientes_todos));
  ed_recibo_fecha_->setText(Q(opcion.recibo_edita_fecha));
  Marcar(lista_zona_, opcion.zonas);
  Marcar(listas_precio_, opcion.listas);
  Marcar(lista_recibo_, opcion.talonarios_recibo);
  for (TZRCampoSele* campo : {ed_dep_, ed_rem_, ed_comp_, ed_cotiza_, ed_perfil_})
    campo->RefrescarDescripcion();
  ed_vendedor_->setEnabled(!editar);
  if (editar)
    ed_vendedor_->RefrescarDescripcion();
  (editar ? static_cast<QWidget*>(ed_dep_) : ed_vendedor_)->setFocus();
}

// Codes are trimmed, and the book numbers are read from the locale-independent text through
// AEntero. The check lists are left for Grabar to read once the code has passed validation.
void TfrmOpcionVendedor::LeerCampos() {
  valores_.cod_vended = S(ed_vendedor_->text().trimmed());
  valores_.nombre_ven = S(nombre_->text());
  valores_.cod_deposi = S(ed_dep_->text().trimmed());
  valores_.talonario_remito = AEntero(Variant(S(ed_rem_->TextoInvariante())));
  valores_.talonario_comp = AEntero(Variant(S(ed_comp_->TextoInvariante())));
  valores_.talonario_cotizacion = AEntero(Variant(S(ed_cotiza_->TextoInvariante())));
  valores_.cod_perfil = S(ed_perfil_->text().trimmed());
  valores_.clientes_todos = S(ed_clientes_todos_->text());
  valores_.recibo_edita_fecha = S(ed_recibo_fecha_->text());
}

// SalirDelCampoActivo runs first, so the focused field's exit handling is done before the values
// are read. If the code is invalid, a warning appears and the dialog stays open, keeping the field
// values already read. Focus returns to the code field only when it is editable, which is not the
// case while editing.
void TfrmOpcionVendedor::Grabar() {
  SalirDelCampoActivo(this);
  LeerCampos();
  if (!VendedorValido(valores_.cod_vended)) {
    Dialogs().Warn("Código Vendedor Inválido");
    if (ed_vendedor_->isEnabled())
      ed_vendedor_->setFocus();
    return;
  }
  valores_.zonas = Marcados(lista_zona_);
  valores_.listas = Marcados(listas_precio_);
  valores_.talonarios_recibo = Marcados(lista_recibo_);
  accept();
}

// Enter goes to the next field when EnterPasaAlSiguiente handles it. Any other key keeps the
// dialog's default handling.
void TfrmOpcionVendedor::keyPressEvent(QKeyEvent* event) {
  if (!EnterPasaAlSiguiente(this, event))
    QDialog::keyPressEvent(event);
}

}  // namespace mg::gui

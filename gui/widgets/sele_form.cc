/*
 * Implements a modal selection dialog: TRegSele::Seleccionar runs the request's SQL, shows the
 * rows in a grid with search, filter, sort and totals tools, and copies the chosen rows into
 * request_.resultado when the operator accepts. Abrir reads the stored options, loads the data
 * through Refrescar and then locates any initial text. Refrescar is the one path that reloads the
 * dataset, applies filtro_ and the sort on columna_/descendente_, refills the column box and sets
 * widths and totals. The filling_ flag silences the text and column-box handlers while the code
 * changes those widgets itself. Options are saved in done under a key per statement, whichever way
 * the dialog closes.
 */
#include "gui/widgets/sele_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "common/db/modulo_db.h"
#include "common/decimal.h"
#include "common/number_format.h"
#include "common/settings_store.h"
#include "common/text.h"
#include "common/utils.h"
#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {
namespace {

constexpr int kAnchoMaximo = 150;  // wider columns are narrowed to this
constexpr int kMargenTitulo = 20;  // a column is at least its title's width plus this
constexpr int kAnchoTotal = 150;   // a totals panel
// Minimum width of the records-count panel.
constexpr int kAnchoRegistros = 100;
// Window position and size share this one key for every statement, while search options and column
// widths go under the per-statement key from ClaveSentencia.
const char* const kClavePosicion = "\\Software\\Orvane\\Terrano\\Forms\\Sele";

std::string ClaveOpciones() { return ClaveRegistro() + "\\Forms\\Sele"; }

// Restores the cursor on every exit from Refrescar, including a failed query.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// A column's natural width before the window's rules: its declared size in characters for
// texts, a typical width for the other types.
int AnchoNatural(const FieldDef& f, const QFontMetrics& fm) {
  // For example, a text field of size 60 counts min(60, 40) = 40 characters; at an average width
  // of 7 that gives 40*7+8 = 288, later capped at kAnchoMaximo. A text of size 0 counts 30
  // characters.
  int chars = 10;
  if (IsTextType(f.type))
    chars = f.size > 0 ? std::min(f.size, 40) : 30;
  else if (IsNumberType(f.type))
    chars = 14;
  else if (f.type == FieldType::kDateTime)
    chars = 16;
  else if (f.type == FieldType::kBoolean)
    chars = 5;
  return chars * fm.averageCharWidth() + 8;
}

}  // namespace

// Lowercase hex of the MD5 digest, always 32 characters, so any SQL text becomes a fixed-length
// key name.
std::string Md5Hex(const std::string& text) {
  QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5);
  return digest.toHex().toStdString();
}

// A failing Abrir, such as a query error, shows the reason and returns false without showing the
// dialog; only AceptarSeleccion's accept() makes exec return Accepted.
bool TRegSele::Seleccionar(QWidget* parent) {
  TSeleForm form(*this, parent);
  try {
    form.Abrir();
  } catch (const std::exception& e) {
    Dialogs().Error(Q(e.what()));
    return false;
  }
  return form.exec() == QDialog::Accepted;
}

TSeleForm::TSeleForm(TRegSele& request, QWidget* parent)
    : QDialog(parent), request_(request), model_(std::make_unique<DataSetModel>()) {
  setObjectName("SeleForm");
  setWindowTitle("Selección");
  BuildUi();
}

TSeleForm::~TSeleForm() = default;

void TSeleForm::BuildUi() {
  auto* top = new QHBoxLayout;
  auto* search = new QVBoxLayout;
  label_buscar_ = new QLabel("Buscar por: ", this);
  campo0_ = new QLineEdit(this);
  campo0_->setObjectName("Campo0");
  // The filter lets Up, Down, Home and End typed in the search field move the grid's current row.
  campo0_->installEventFilter(this);
  auto* en = new QHBoxLayout;
  en->addWidget(new QLabel("Buscar en:", this));
  cbo_buscar_ = new QComboBox(this);
  cbo_buscar_->setObjectName("cboBuscar");
  cbo_buscar_->setMinimumContentsLength(16);
  en->addWidget(cbo_buscar_, 1);
  search->addWidget(label_buscar_);
  search->addWidget(campo0_);
  search->addLayout(en);
  top->addLayout(search, 1);

  auto* opciones = new QGroupBox(" Opciones de Búsqueda ", this);
  auto* ol = new QVBoxLayout(opciones);
  ol->setContentsMargins(8, 4, 8, 4);
  ol->setSpacing(2);
  filtrar_ = new QCheckBox("Filtrar", opciones);
  incremental_ = new QCheckBox("Incremental", opciones);
  todos_ = new QCheckBox("En todos los campos", opciones);
  ol->addWidget(filtrar_);
  ol->addWidget(incremental_);
  ol->addWidget(todos_);
  top->addWidget(opciones);

  auto* buttons = new QVBoxLayout;
  btn_buscar_ = new QPushButton("Buscar", this);
  btn_aceptar_ = new QPushButton("Aceptar", this);
  buttons->addWidget(btn_buscar_);
  buttons->addWidget(btn_aceptar_);
  buttons->addStretch();
  top->addLayout(buttons);

  grilla_ = new QTableView(this);
  grilla_->setObjectName("Grilla");
  grilla_->setModel(model_.get());
  grilla_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grilla_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grilla_->setAlternatingRowColors(true);
  grilla_->setWordWrap(false);
  grilla_->verticalHeader()->hide();
  grilla_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  grilla_->horizontalHeader()->setSectionsClickable(true);
  grilla_->horizontalHeader()->setHighlightSections(false);
  grilla_->setContextMenuPolicy(Qt::CustomContextMenu);
  grilla_->installEventFilter(this);

  imagen_ = new QLabel(this);
  imagen_->setFixedWidth(220);
  imagen_->setAlignment(Qt::AlignCenter);
  imagen_->setFrameShape(QFrame::StyledPanel);
  imagen_->hide();
  auto* middle = new QHBoxLayout;
  middle->addWidget(grilla_, 1);
  middle->addWidget(imagen_);

  status_ = new QStatusBar(this);
  status_->setSizeGripEnabled(false);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(6, 6, 6, 0);
  root->addLayout(top);
  root->addLayout(middle, 1);
  root->addWidget(status_);

  menu_ = new QMenu(this);
  menu_->addAction("Aplicar filtro", this, [this] { AplicarFiltroCelda(false); });
  menu_->addAction("Aplicar filtro parcial", this, [this] { AplicarFiltroCelda(true); });
  menu_->addAction("Quitar filtro", this, [this] { QuitarFiltro(); });
  menu_->addAction("Filtro por selección", this, [this] { FiltroPorSeleccion(); });
  menu_->addAction("Orden ascendente", this, [this] { SetOrden(false); });
  menu_->addAction("Orden descendente", this, [this] { SetOrden(true); });
  menu_->addAction("Restaurar Tamaño Columnas", this, [this] { RestaurarTamanoColumnas(); });

  connect(grilla_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { menu_->popup(grilla_->viewport()->mapToGlobal(p)); });
  connect(grilla_, &QAbstractItemView::doubleClicked, this, [this] { AceptarSeleccion(); });
  // A selection model exists only after setModel, so this connection must follow the grid's setup.
  connect(grilla_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { CambioFila(); });
  connect(grilla_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int c) { OrdenarPorColumna(c); });
  connect(btn_buscar_, &QPushButton::clicked, this, [this] { BuscarTexto(); });
  connect(btn_aceptar_, &QPushButton::clicked, this, [this] { AceptarSeleccion(); });
  connect(campo0_, &QLineEdit::textChanged, this, [this](const QString& t) { CambioTexto(t); });
  // clear() and addItem in Refrescar fire this signal too; filling_ keeps those calls from
  // reloading the data.
  connect(cbo_buscar_, &QComboBox::currentIndexChanged, this, [this](int i) { CambioColumna(i); });
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(f10, &QShortcut::activated, this, [this] { AceptarSeleccion(); });
  resize(720, 460);
}

void TSeleForm::LeerOpciones() {
  std::string clave = ClaveOpciones();
  std::string sentencia = ClaveSentencia();
  // Defaults when nothing is stored: incremental search on, filtering off, search in all fields
  // off.
  incremental_->setChecked(LeerRegistro(clave, "Incremental", "S") == "S");
  filtrar_->setChecked(LeerRegistro(clave, "Filtrar", "N") == "S");
  todos_->setChecked(LeerRegistro(sentencia, "Todos", "N") == "S");
  // With initial text, the request's column wins over the stored one, so the text is located where
  // the caller asked.
  columna_ = request_.texto_inicial.isEmpty()
                 ? LeerRegistro(sentencia, "BuscarEn", request_.columna_busqueda)
                 : request_.columna_busqueda;
  // The clamp keeps a damaged or oversized stored value inside int and inside a screen-sized
  // range.
  auto number = [](const char* value) {
    return static_cast<int>(std::clamp<int64_t>(
        AEntero(Variant(LeerRegistro(kClavePosicion, value, "0"))), -20000, 20000));
  };
  int w = number("Width"), h = number("Height");
  // A missing entry reads as 0, and any size below 300x200 keeps the default 720x460 from BuildUi.
  if (w >= 300 && h >= 200)
    setGeometry(number("Left"), number("Top"), w, h);
}

void TSeleForm::GuardarOpciones() {
  std::string clave = ClaveOpciones();
  std::string sentencia = ClaveSentencia();
  GrabarRegistro(clave, "Incremental", incremental_->isChecked() ? "S" : "N");
  GrabarRegistro(clave, "Filtrar", filtrar_->isChecked() ? "S" : "N");
  GrabarRegistro(sentencia, "Todos", todos_->isChecked() ? "S" : "N");
  GrabarRegistro(sentencia, "BuscarEn", S(cbo_buscar_->currentText()));
  GrabarRegistro(sentencia, "Columnas", S(AnchosColumnas()));
  QRect g = geometry();
  GrabarRegistro(kClavePosicion, "Left", std::to_string(g.x()));
  GrabarRegistro(kClavePosicion, "Top", std::to_string(g.y()));
  GrabarRegistro(kClavePosicion, "Width", std::to_string(g.width()));
  GrabarRegistro(kClavePosicion, "Height", std::to_string(g.height()));
}

// LeerOpciones must run first because Refrescar reads columna_; stored widths are applied after
// Refrescar so they override the computed ones.
void TSeleForm::Abrir() {
  LeerOpciones();
  if (!request_.titulo.isEmpty())
    setWindowTitle(request_.titulo);
  descendente_ = request_.descendente;
  grilla_->setSelectionMode(request_.multi_seleccion ? QAbstractItemView::ExtendedSelection
                                                     : QAbstractItemView::SingleSelection);
  Refrescar(true);
  std::string guardadas = LeerRegistro(ClaveSentencia(), "Columnas", "");
  if (!guardadas.empty())
    RestaurarAnchos(Q(guardadas));
  imagen_->setVisible(request_.imagen);
  if (!request_.texto_inicial.isEmpty()) {
    // filling_ keeps CambioTexto from filtering or searching while the initial text is placed.
    filling_ = true;
    campo0_->setText(request_.texto_inicial);
    campo0_->setCursorPosition(static_cast<int>(campo0_->text().size()));
    filling_ = false;
    int c = ColumnaDeNombre(columna_);
    // If the column is missing or the text is not found, the field is cleared so the operator
    // starts with an empty search.
    if (c < 0 ||
        !Localizar(model_->columns()[static_cast<size_t>(c)].field, S(request_.texto_inicial))) {
      campo0_->clear();
    }
  }
  // Buscar becomes the default button while text remains; otherwise Enter accepts.
  btn_buscar_->setDefault(!campo0_->text().isEmpty());
  btn_aceptar_->setDefault(campo0_->text().isEmpty());
}

// Case-insensitive, and the first match wins; -1 when no column has that name.
int TSeleForm::ColumnaDeNombre(const std::string& name) const {
  for (int c = 0; c < model_->columnCount(); ++c) {
    if (EqualsIgnoreCase(model_->FieldOf(c).name, name))
      return c;
  }
  return -1;
}

void TSeleForm::Refrescar(bool reabrir) {
  BusyCursor busy;
  QString kept;
  // Keeps the operator's widths across a reload; on the first call data_ is still null, so nothing
  // is kept.
  if (data_)
    kept = AnchosColumnas();
  if (reabrir) {
    std::unique_ptr<DataSet> fresh;
    // The request's own connection is used when one is given; otherwise the default one.
    if (request_.conexion)
      fresh = request_.conexion->Query(request_.sql);
    else
      fresh = AbrirConsulta(request_.sql);
    // Money and exact decimals show two decimals unless the statement's column says otherwise.
    for (size_t f = 0; f < fresh->fields().size(); ++f) {
      const FieldDef& def = fresh->fields()[f];
      if ((def.type == FieldType::kCurrency || def.type == FieldType::kBcd) &&
          def.display_format.empty()) {
        fresh->SetDisplayFormat(def.name, "0.00");
      }
    }
    // The model is detached before the old dataset is freed, so it never points at freed rows.
    model_->SetDataSet(nullptr);
    data_ = std::move(fresh);
    model_->SetDataSet(data_.get());
  }
  // A stored or requested column that no longer exists falls back to the first field, or to an
  // empty name when there are no fields.
  if (ColumnaDeNombre(columna_) < 0)
    columna_ = data_->fields().empty() ? "" : data_->fields()[0].name;
  try {
    // Each of these rebuilds the visible rows (a filter keeps the order in force), so only what
    // changed is applied: a title click on a large statement sorts once, not twice.
    if (data_->FilterText() != filtro_)
      model_->SetFilterText(filtro_);
    int c = ColumnaDeNombre(columna_);
    // For example, columna_ "Nombre" descending gives "[Nombre] DESC", which is compared with the
    // index in force to skip a sort that is already applied.
    std::string orden =
        c < 0 ? std::string()
              : "[" + model_->FieldOf(c).name + "] " + (descendente_ ? "DESC" : "ASC");
    if (c >= 0 && data_->IndexFieldNames() != orden)
      model_->sort(c, descendente_ ? Qt::DescendingOrder : Qt::AscendingOrder);
  } catch (const std::exception&) {
    // Sorting and filtering errors leave the rows as they were.
  }
  filling_ = true;
  cbo_buscar_->clear();
  for (int c = 0; c < model_->columnCount(); ++c)
    cbo_buscar_->addItem(Q(model_->FieldOf(c).name));
  // std::max picks the first item when the column is not found.
  cbo_buscar_->setCurrentIndex(std::max(0, ColumnaDeNombre(columna_)));
  filling_ = false;
  ActualizarEtiqueta();
  AjustarColumnas();
  // Width priority: widths kept from before the reload, then the request's widths (a 0 there hides
  // the column), otherwise the natural widths set by AjustarColumnas.
  if (!kept.isEmpty())
    RestaurarAnchos(kept);
  else if (!request_.anchos.empty())
    for (size_t c = 0; c < request_.anchos.size() && static_cast<int>(c) < model_->columnCount();
         ++c) {
      grilla_->setColumnWidth(static_cast<int>(c), request_.anchos[c]);
      grilla_->setColumnHidden(static_cast<int>(c), request_.anchos[c] == 0);
    }
  MostrarTotales();
  // Makes the first row current when none is, so Aceptar has a row to take.
  if (model_->rowCount() > 0 && FilaActual() < 0)
    IrAFila(0);
  campo0_->setFocus();
}

void TSeleForm::AjustarColumnas() {
  QFontMetrics fm = grilla_->fontMetrics();
  QFontMetrics hm = grilla_->horizontalHeader()->fontMetrics();
  anchos_refresco_.clear();
  for (int c = 0; c < model_->columnCount(); ++c) {
    const FieldDef& f = model_->FieldOf(c);
    // The image column is hidden because its picture appears in the side panel instead.
    bool hidden = request_.imagen && EqualsIgnoreCase(f.name, request_.columna_imagen);
    grilla_->setColumnHidden(c, hidden);
    int w = AnchoNatural(f, fm);
    w = std::min(w, kAnchoMaximo);
    // For example, a natural 288 is capped to 150, and a title 60 pixels wide lifts that only to
    // max(150, 80) = 150. A boolean field (5*7+8 = 43) with a 40-pixel title becomes 60.
    w = std::max(w, hm.horizontalAdvance(Q(f.name)) + kMargenTitulo);
    grilla_->setColumnWidth(c, w);
    // Hidden columns are remembered as 0, so RestaurarTamanoColumnas hides them again.
    anchos_refresco_.push_back(hidden ? 0 : w);
  }
}

void TSeleForm::MostrarTotales() {
  for (QLabel* p : panels_) {
    status_->removeWidget(p);
    // deleteLater is used because a panel may still be in use by a pending event.
    p->deleteLater();
  }
  panels_.clear();
  auto panel = [this](const QString& text, int width) {
    auto* label = new QLabel(text, status_);
    label->setMinimumWidth(std::max(width, label->fontMetrics().horizontalAdvance(text) + 12));
    label->setFrameShape(QFrame::StyledPanel);
    status_->addWidget(label);
    panels_.push_back(label);
  };
  // The locale's currency decimals: two for the peso and every currency the system meets.
  std::string mascara = MascaraDecimales(2);
  // `totales` lists column numbers separated by "-", for example "2-5"; blank pieces and numbers
  // outside the model's columns are skipped.
  for (const auto& piece : Split(request_.totales, "-")) {
    std::string t = Trim(piece);
    if (t.empty())
      continue;
    int c = static_cast<int>(AEntero(Variant(t)));
    if (c < 0 || c >= model_->columnCount())
      continue;
    const FieldDef& f = model_->FieldOf(c);
    size_t field = model_->columns()[static_cast<size_t>(c)].field;
    std::string texto;
    if (IsIntegerType(f.type)) {
      int64_t sum = 0;
      for (size_t r = 0; r < data_->RecordCount(); ++r)
        sum += data_->RowAt(r).Value(field).ToInt();
      texto = std::to_string(sum);
    } else {
      Decimal sum;
      try {
        for (size_t r = 0; r < data_->RecordCount(); ++r)
          sum += data_->RowAt(r).Value(field).ToDecimal();
        // A Decimal error while summing or formatting shows "#" instead of the total.
        texto = FormatearNumero(mascara, sum, LocaleSeparators());
      } catch (const DecimalError&) {
        texto = "#";
      }
    }
    panel(Q("Total " + f.name + ": " + texto), kAnchoTotal);
  }
  // The count is the model's rows, that is, the rows left after the filter.
  panel(QString::asprintf("Registros: %d  ", model_->rowCount()), kAnchoRegistros);
}

QStringList TSeleForm::TextosEstado() const {
  QStringList out;
  for (QLabel* p : panels_)
    out << p->text();
  return out;
}

int TSeleForm::FilaActual() const {
  QModelIndex i = grilla_->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TSeleForm::IrAFila(int row) {
  if (model_->rowCount() == 0)
    return;
  // Out-of-range rows clamp to the first or last row, so Up on row 0 stays on row 0.
  row = std::clamp(row, 0, model_->rowCount() - 1);
  // The current column is kept, or column 0 when there is none.
  int col = std::max(0, grilla_->currentIndex().column());
  grilla_->setCurrentIndex(model_->index(row, col));
  grilla_->scrollTo(model_->index(row, col));
}

void TSeleForm::ActualizarEtiqueta() { label_buscar_->setText(Q("Buscar por: " + columna_)); }

// Widths are in hex, joined by "|". For example, widths 120, hidden and 64 give "78|0|40".
QString TSeleForm::AnchosColumnas() const {
  QStringList parts;
  for (int c = 0; c < model_->columnCount(); ++c) {
    int w = grilla_->isColumnHidden(c) ? 0 : grilla_->columnWidth(c);
    parts << QString::number(w, 16);
  }
  return parts.join("|");
}

void TSeleForm::RestaurarAnchos(const QString& texto) {
  // Every column is unhidden first, so columns without an entry in the text show at their current
  // width.
  for (int c = 0; c < model_->columnCount(); ++c)
    grilla_->setColumnHidden(c, false);
  QStringList parts = texto.split('|');
  for (int c = 0; c < parts.size() && c < model_->columnCount(); ++c) {
    bool ok = false;
    int w = parts[c].trimmed().toInt(&ok, 16);
    if (!ok || w < 0)
      continue;  // a damaged entry is skipped
    if (w == 0)
      grilla_->setColumnHidden(c, true);
    else
      grilla_->setColumnWidth(c, std::min(w, 4000));
  }
}

void TSeleForm::RestaurarTamanoColumnas() {
  QFontMetrics hm = grilla_->horizontalHeader()->fontMetrics();
  for (int c = 0; c < model_->columnCount(); ++c) {
    // 64 is used when no refresh width was recorded; a positive request width overrides either,
    // and both pass the same cap and title minimum as AjustarColumnas.
    int w = c < static_cast<int>(anchos_refresco_.size()) ? anchos_refresco_[c] : 64;
    if (c < static_cast<int>(request_.anchos.size()) && request_.anchos[c] > 0)
      w = request_.anchos[c];
    grilla_->setColumnHidden(c, w == 0);
    if (w == 0)
      continue;
    w = std::min(w, kAnchoMaximo);
    w = std::max(w, hm.horizontalAdvance(Q(model_->FieldOf(c).name)) + kMargenTitulo);
    grilla_->setColumnWidth(c, w);
  }
}

bool TSeleForm::Localizar(size_t field, const std::string& text) {
  bool found = false;
  try {
    if (IsTextType(data_->fields()[field].type)) {
      // Text fields pass two extra options that the other types do not.
      found = data_->Locate(data_->fields()[field].name, {Variant(text)}, {true, true});
    } else {
      // The locale's decimal separator becomes ".". For example, "12,5" with a comma separator is
      // looked up as "12.5".
      std::string invariant = IsNumberType(data_->fields()[field].type)
                                  ? ReplaceAll(text, LocaleSeparators().decimal, ".")
                                  : text;
      found = data_->Locate(data_->fields()[field].name, {Variant(invariant)});
    }
  } catch (const std::exception&) {
    found = false;  // searching errors are ignored
  }
  if (found) {
    // RecNo counts from 1, so subtracting 1 gives the grid row.
    IrAFila(static_cast<int>(data_->RecNo()) - 1);
    btn_aceptar_->setDefault(true);
  }
  return found;
}

void TSeleForm::BuscarTexto() {
  if (!data_)
    return;
  std::string text = S(campo0_->text());
  if (todos_->isChecked()) {
    // The first column with a match wins, and the search stops there.
    for (int c = 0; c < model_->columnCount(); ++c) {
      if (Localizar(model_->columns()[static_cast<size_t>(c)].field, text))
        return;
    }
    return;
  }
  int c = ColumnaDeNombre(columna_);
  if (c >= 0)
    Localizar(model_->columns()[static_cast<size_t>(c)].field, text);
}

void TSeleForm::CambioTexto(const QString& text) {
  if (filling_ || !data_)
    return;
  btn_buscar_->setDefault(!text.isEmpty());
  // With Filtrar on, each keystroke refilters, and an empty field removes the filter.
  if (filtrar_->isChecked()) {
    if (text.isEmpty())
      QuitarFiltro();
    else
      FiltroPorSeleccion();
  }
  if (incremental_->isChecked() && !text.isEmpty())
    BuscarTexto();
}

void TSeleForm::CambioColumna(int index) {
  if (filling_ || index < 0 || index >= model_->columnCount())
    return;
  columna_ = model_->FieldOf(index).name;
  try {
    Refrescar(true);
  } catch (const std::exception& e) {
    Dialogs().Error(Q(e.what()));
  }
}

void TSeleForm::CambioFila() {
  int row = FilaActual();
  // Keeps the dataset's 1-based current record in step with the grid's row.
  if (row >= 0 && data_)
    data_->SetRecNo(static_cast<size_t>(row) + 1);
  if (!request_.imagen)
    return;
  imagen_->clear();
  int c = ColumnaDeNombre(request_.columna_imagen);
  if (row < 0 || c < 0)
    return;
  const Variant& v = model_->CellValue(row, c);
  QPixmap pixmap;
  const Bytes* b = v.AsBlobPtr();
  // Only blobs that load as JPEG are shown; anything else leaves the panel empty.
  if (b && pixmap.loadFromData(b->data(), static_cast<uint>(b->size()), "JPEG")) {
    imagen_->setPixmap(
        pixmap.scaled(imagen_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
}

void TSeleForm::OrdenarPorColumna(int column) {
  if (column < 0 || column >= model_->columnCount())
    return;
  std::string name = model_->FieldOf(column).name;
  // A click on the column already sorted ascending switches to descending; any other click,
  // including a third click on that column, sorts ascending. For example, Nombre gives asc, then
  // desc, then asc.
  if (EqualsIgnoreCase(name, columna_) && !descendente_) {
    descendente_ = true;
  } else {
    columna_ = name;
    descendente_ = false;
  }
  Refrescar(false);
}

void TSeleForm::SetOrden(bool descendente) {
  descendente_ = descendente;
  Refrescar(false);
}

void TSeleForm::AplicarFiltro(const std::string& text) {
  filtro_ = text;
  Refrescar(false);
}

void TSeleForm::FiltroPorSeleccion() {
  int c = ColumnaDeNombre(columna_);
  std::string text = S(campo0_->text());
  if (c < 0 || text.empty())
    return;
  const FieldDef& f = model_->FieldOf(c);
  // Text columns match the typed text anywhere with like '%text%'; other types need an exact
  // match.
  if (IsTextType(f.type))
    AplicarFiltro("[" + f.name + "] like " + QuotedStr("%" + text + "%"));
  else
    AplicarFiltro("[" + f.name + "] = " + QuotedStr(text));
}

void TSeleForm::AplicarFiltroCelda(bool parcial) {
  QModelIndex i = grilla_->currentIndex();
  if (!i.isValid())
    return;
  const FieldDef& f = model_->FieldOf(i.column());
  const Variant& v = model_->CellValue(i.row(), i.column());
  std::string cell = v.ToText();
  // A partial match applies only to text columns; a partial request on another type still filters
  // on equality.
  if (IsTextType(f.type) && parcial)
    AplicarFiltro("[" + f.name + "] like " + QuotedStr("%" + cell + "%"));
  else
    AplicarFiltro("[" + f.name + "] = " + QuotedStr(cell));
}

void TSeleForm::QuitarFiltro() { AplicarFiltro(""); }

void TSeleForm::AceptarSeleccion() {
  if (!data_ || model_->rowCount() == 0)
    return;
  DataSet& out = request_.resultado;
  // The result is rebuilt with the same fields, replacing any earlier contents.
  out = DataSet(data_->fields());
  std::vector<int> rows;
  if (request_.multi_seleccion) {
    for (const QModelIndex& i : grilla_->selectionModel()->selectedRows())
      rows.push_back(i.row());
    // Sorted so rows come out in grid order rather than in the order they were clicked.
    std::sort(rows.begin(), rows.end());
  }
  // In single selection, or when nothing is selected, the current row is taken.
  if (rows.empty() && FilaActual() >= 0)
    rows.push_back(FilaActual());
  if (rows.empty())
    return;
  for (int r : rows) {
    RowRef row = data_->RowAt(static_cast<size_t>(r));
    std::vector<Variant> values;
    for (size_t f = 0; f < data_->fields().size(); ++f)
      values.push_back(row.Value(f));
    out.AppendRow(std::move(values));
  }
  // Positions the result on its first row for the caller.
  out.First();
  accept();
}

bool TSeleForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress)
    return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (watched == campo0_) {
    int row = FilaActual();
    // While the operator types, these keys move the grid instead of the cursor in the field.
    switch (key->key()) {
      case Qt::Key_End:
        IrAFila(model_->rowCount() - 1);
        break;
      case Qt::Key_Home:
        IrAFila(0);
        break;
      case Qt::Key_Up:
        IrAFila(row - 1);
        break;
      case Qt::Key_Down:
        IrAFila(row + 1);
        break;
      default:
        return QDialog::eventFilter(watched, event);
    }
    // After moving with the keyboard, Enter accepts the row that was reached.
    btn_aceptar_->setDefault(true);
    return true;
  }
  // Return in the grid accepts instead of moving to the next row.
  if (watched == grilla_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
    AceptarSeleccion();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TSeleForm::done(int result) {
  try {
    // done runs on accept, reject and Escape alike, so the options are saved whichever way the
    // dialog closes.
    GuardarOpciones();
  } catch (...) {
    // Storing the settings may fail; the choice stands.
  }
  QDialog::done(result);
}

std::string TSeleForm::ClaveSentencia() const {
  // The MD5 gives each SQL statement its own subkey under the form's options.
  return ClaveOpciones() + "\\" + Md5Hex(request_.sql);
}

}  // namespace mg::gui

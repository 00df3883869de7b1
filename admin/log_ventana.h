#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "admin/log_comun.h"
#include "admin/visor_log.h"
#include "gui/widgets/operator_dialogs.h"
#include "posting/tzr_comprobante.h"

class QAction;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QTableView;
class QToolBar;

namespace mg::gui {

class DataSetModel;

// A grid's columns: the field and its title.
using ColumnasGrilla = std::vector<std::pair<std::string, QString>>;

// What sets one log viewer apart from the other.
struct ClaseVisor {
  std::string tipo;  // the upload kind: "PEDIDO" or "RECIBO"
  QString objeto;    // the window's object name
  QString caption;
  QString titulo;          // the caption between the grids
  bool nombre_en_titulo;   // the loaded file's name follows that caption
  QString archivo_titulo;  // "Buscar"'s file dialog
  QString archivo_filtro;
  QString pendientes_hint;  // "Leer Pendientes": the tool's hint and the selection's title
  QString pendientes_titulo;
  std::string clave;  // the field that links the lower grid's rows to the upper grid's current one
  ColumnasGrilla columnas_maestro;
  ColumnasGrilla columnas_detalle;
  bool mensajes_al_lado;  // the message area beside the lower grid (else below it)
  QSize tamano;
};

// The window both log viewers are: a tool bar ("Buscar", "Grabar" F10, "Cancelar", the viewer's
// own actions, "Excel", "Leer Pendientes", "Ayuda"), an upper grid of documents, the caption, a
// lower grid with the rows of the current document, a read-only message area and the status bar.
// It owns one posting object whose datasets it shows, loads a posting log or a quarantined upload
// into them, and posts them again through the operator's re-post on a worker thread: busy cursor,
// actions disabled, messages live, no closing until it ends. Main thread only.
class TfrmVisorLog : public QDialog {
  Q_OBJECT

 public:
  ~TfrmVisorLog() override;

  void Buscar();              // "Buscar": asks for a log file of the viewer's kind and loads it
  void LeerPendientes();      // "Leer Pendientes": a quarantined upload of the viewer's kind
  virtual void Grabar() = 0;  // "Grabar" (F10): asks, then starts the re-post
  void Cancelar();            // clears the view
  void Excel();               // both grids (every row of the lower one), then ExcelExtra()

  // Loads a log file as "Buscar" does after its dialog.
  void CargarArchivo(const QString& ruta);
  // True while a re-post runs; Esperar() waits for its end (tests).
  bool Grabando() const { return repost_->Ocupado(); }
  void Esperar() { repost_->Esperar(); }

  TZRComprobante& Comprobante() { return *comp_; }
  QPlainTextEdit* Mensajes() const { return mensajes_; }
  QLabel* Titulo() const { return titulo_; }
  QAction* Accion(const QString& name) const;

 signals:
  void GrabacionTerminada(bool grabo);

 protected:
  // `fabrica`: the connections of the re-post (the company database when empty). `con_log`: the
  // posting object reports its messages to the message area.
  TfrmVisorLog(ClaseVisor clase, QWidget* parent, ConnectionFactory fabrica, bool con_log);

  // Builds the window around `maestro`, the upper grid's model (the window takes it). Called by
  // the subclass's constructor, so the hooks below are the subclass's.
  void Construir(DataSetModel* maestro);

  // Hooks. The datasets the grids show (null while nothing is loaded).
  virtual DataSet* DatosMaestro() = 0;
  virtual DataSet* DatosDetalle() = 0;
  // Reads the payload parts of an upload into the posting object.
  virtual Carga CargarPartes(const std::vector<std::string>& partes) = 0;
  // After a load: kErrorXml when what was read cannot be shown.
  virtual Carga Validar() { return Carga::kCargado; }
  // Releases what a load that did not succeed left.
  virtual void Liberar() { comp_->LiberarDatos(); }
  // After a successful load, before the grids attach: formats, indexes, checks.
  virtual void Preparar() {}
  // The parts of the re-post from the loaded datasets.
  virtual std::vector<std::string> Partes() = 0;
  // The viewer's own tool bar actions (after "Cancelar") and menu bar.
  virtual void AccionesPropias(QToolBar*) {}
  virtual QMenuBar* Menus() { return nullptr; }
  // Each time the grids attach.
  virtual void AlAdjuntar() {}
  // A re-post that did not post everything: before the grids attach again, and after.
  virtual void QuitarDeLaVista(const ResultadoIngreso&) {}
  virtual void AvisarFallo(const ResultadoIngreso&) {}
  virtual void ExcelExtra() {}

  // For the subclasses.
  void Desadjuntar();
  void Adjuntar();
  void ActualizarAcciones();
  void VincularDetalle();
  bool HayDatos() const;
  void Mensaje(const QString& texto);
  // Shows the result of a load: the warning "Error al leer XML", or the grids.
  void Mostrar(Carga carga, const QString& nombre);
  // Asks for a file to load and empties the view; the path, or empty when none was chosen or it
  // is no file.
  QString PedirArchivo(const QString& titulo, const QString& filtro);
  // Starts the re-post of the loaded datasets.
  void IniciarGrabacion();
  // A tool bar action with an icon, also added to the window.
  QAction* NuevaHerramienta(QToolBar* tools, const QString& name, const QString& caption,
                            const QString& hint, int icon);
  // Actions enabled only while there are documents and no re-post runs; actions disabled only
  // while a re-post runs.
  void AccionDeDatos(QAction* accion) { de_datos_.push_back(accion); }
  void AccionLibre(QAction* accion) { libres_.push_back(accion); }

  const ClaseVisor clase_;
  std::unique_ptr<TZRComprobante> comp_;
  ConnectionFactory fabrica_;
  OrigenCarga origen_;
  RepostEnSegundoPlano* repost_ = nullptr;
  DataSetModel* maestro_ = nullptr;
  DataSetModel* detalle_ = nullptr;
  QTableView* grilla_maestro_ = nullptr;
  QTableView* grilla_detalle_ = nullptr;
  QPlainTextEdit* mensajes_ = nullptr;
  QLabel* titulo_ = nullptr;
  QString ultimo_mensaje_;  // the last message of the running or last re-post

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void FinGrabacion(const ResultadoIngreso& resultado);

  std::vector<QAction*> de_datos_;
  std::vector<QAction*> libres_;
};

// Shows a log viewer modally, centred over `parent`.
void MostrarCentrado(QDialog& form, QWidget* parent);

}  // namespace mg::gui

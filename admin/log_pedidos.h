#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "admin/log_comun.h"
#include "admin/visor_log.h"
#include "posting/tzr_comprobante.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTableView;

namespace mg::gui {

class DataSetModel;

// "Leer LOG Pedidos/Comprobantes o Remitos": loads an order log, a device's database or a
// quarantined order upload into its posting object's datasets, shows the headers (upper grid)
// and the lines of the current header (lower grid), lets the operator correct them, and posts
// them again through the operator's re-post on a worker thread, with the posting's messages in
// the text area beside the lines. Corrections live in memory only. Main thread only.
class TfrmLog : public QDialog {
  Q_OBJECT

 public:
  // `fabrica`: the connections of the re-post (the company database when empty).
  explicit TfrmLog(QWidget* parent = nullptr, ConnectionFactory fabrica = {});
  ~TfrmLog() override;

  // The operations behind the actions.
  void Buscar();            // "Buscar": asks for a log file and loads it
  void LeerBaseAndroid();   // "Leer Base Android"
  void LeerPendientes();    // "Leer Pendientes": a quarantined order upload
  void Grabar();            // "Grabar" (F10): asks, then starts the re-post
  void Cancelar();          // clears the view
  void BorrarConError();    // "Borrar Pedidos Con Error"
  void CambiarCliente();    // "Cambiar Cliente"
  void CambiarTalonario();  // "Cambiar Talonario"
  void Excel();             // headers, every line and the new customers

  // Loads a log file as "Buscar" does after its dialog.
  void CargarArchivo(const QString& ruta);
  // True while a re-post runs; Esperar() waits for its end (tests).
  bool Grabando() const { return repost_->Ocupado(); }
  void Esperar() { repost_->Esperar(); }

  TZRComprobante& Comprobante() { return *comp_; }
  QTableView* GrillaCabeceras() const { return cabeceras_; }
  QTableView* GrillaRenglones() const { return renglones_; }
  QPlainTextEdit* Mensajes() const { return mensajes_; }
  QLabel* Titulo() const { return titulo_; }
  QAction* Accion(const QString& name) const;

 signals:
  void GrabacionTerminada(bool grabo);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void BuildUi();
  QMenu* BuildMenus();
  void Mostrar(Carga carga, const QString& nombre);
  void Adjuntar();
  void Desadjuntar();
  void ActualizarAcciones();
  void Mensaje(const QString& texto);
  void FinGrabacion(const ResultadoIngreso& resultado);
  void VincularRenglones();
  bool HayCabeceras() const;

  std::unique_ptr<TZRComprobante> comp_;
  ConnectionFactory fabrica_;
  OrigenCarga origen_;
  RepostEnSegundoPlano* repost_ = nullptr;
  DataSetModel* model_cabeceras_ = nullptr;
  DataSetModel* model_renglones_ = nullptr;
  QTableView* cabeceras_ = nullptr;
  QTableView* renglones_ = nullptr;
  QPlainTextEdit* mensajes_ = nullptr;
  QLabel* titulo_ = nullptr;
};

// Opens the order log viewer modally, centred over `parent`.
void MostrarLogPedidos(QWidget* parent);

}  // namespace mg::gui

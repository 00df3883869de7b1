#pragma once

#include <QString>
#include <string>
#include <vector>

#include "admin/log_ventana.h"

class QMenuBar;
class QTableView;
class QToolBar;

namespace mg::gui {

class TRegSele;

// "Leer LOG Pedidos/Comprobantes o Remitos": loads an order log, a device's database or a
// quarantined order upload into its posting object's datasets, shows the headers (upper grid)
// and the lines of the current header (lower grid), lets the operator correct them, and posts
// them again through the operator's re-post on a worker thread, with the posting's messages in
// the text area beside the lines. Corrections live in memory only. Main thread only.
class TfrmLog : public TfrmVisorLog {
  Q_OBJECT

 public:
  // `fabrica`: the connections of the re-post (the company database when empty).
  explicit TfrmLog(QWidget* parent = nullptr, ConnectionFactory fabrica = {});

  void LeerBaseAndroid();   // "Leer Base Android"
  void Grabar() override;   // "Grabar" (F10): asks, then starts the re-post
  void BorrarConError();    // "Borrar Pedidos Con Error"
  void CambiarCliente();    // "Cambiar Cliente"
  void CambiarTalonario();  // "Cambiar Talonario"

  QTableView* GrillaCabeceras() const { return grilla_maestro_; }
  QTableView* GrillaRenglones() const { return grilla_detalle_; }

 protected:
  DataSet* DatosMaestro() override { return comp_->Pedidos.get(); }
  DataSet* DatosDetalle() override { return comp_->Renglones.get(); }
  Carga CargarPartes(const std::vector<std::string>& partes) override;
  void Preparar() override;
  std::vector<std::string> Partes() override;
  void AccionesPropias(QToolBar* tools) override;
  QMenuBar* Menus() override;
  void QuitarDeLaVista(const ResultadoIngreso& resultado) override;
  void ExcelExtra() override;
};

// The selection windows of "Cambiar Cliente" and "Cambiar Talonario" (a series of `t_comp` whose
// numbers the ERP gives), each starting on the column whose value it takes back.
void BusquedaClientes(TRegSele& sele);
void BusquedaTalonario(TRegSele& sele, const std::string& t_comp);

// Opens the order log viewer modally, centred over `parent`.
void MostrarLogPedidos(QWidget* parent);

}  // namespace mg::gui

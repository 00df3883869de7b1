#pragma once

#include <QDialog>

#include "admin/param_campos.h"
#include "server/params/parametros.h"

class QAction;
class QLabel;
class QTabWidget;

namespace mg::gui {

class TPaginaVendedores;

// "Parámetros": the parameter row (ZRPm_Param), the seller options (page "Opciones por
// Vendedor") and the start-up keys Delay and AppMinimized of config.ini. "Grabar" (F10) runs the
// focused field's check, saves everything in one transaction and closes on success; "Cancelar"
// closes; "Generar Vistas" runs the view scripts. Any close saves without asking when the seller
// list was changed or its current row moved (a failed save then still closes). Enter moves to the
// next field. Opened modally from the main window; database work on the company connection,
// main thread only.
class TfrmParam : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmParam(QWidget* parent = nullptr);
  ~TfrmParam() override;

  // Fills the window from the database and clears the modified flag. Raises the statements'
  // errors.
  void Abrir();
  // Saves; true when everything was written (otherwise one error dialog and the window stays).
  bool GrabarDatos();
  // "Generar Vistas".
  void GenerarVistas();

  bool Modificado() const { return modificado_; }
  // The texts a save would write, as the fields show them now.
  ParamTexts Valores() const;

  QTabWidget* Paginas() const { return paginas_; }
  TPaginaVendedores* Vendedores() const { return vendedores_; }
  const CamposParametros& Campos() const { return campos_; }
  QAction* AccionGrabar() const { return grabar_; }
  QAction* AccionCancelar() const { return cancelar_; }
  QAction* AccionVistas() const { return vistas_; }
  QLabel* PanelUsuario() const { return usuario_; }
  QLabel* PanelEmpresa() const { return empresa_; }

 public slots:
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* PaginaComprobantes();
  QWidget* PaginaGeneral();
  QWidget* PaginaTesoreria();
  QWidget* PaginaDispositivo();
  QWidget* PaginaServidor();
  void Mostrar(const ParamTexts& valores);
  void Grabar();

  CamposParametros campos_;
  QTabWidget* paginas_ = nullptr;
  TPaginaVendedores* vendedores_ = nullptr;
  QAction* grabar_ = nullptr;
  QAction* cancelar_ = nullptr;
  QAction* vistas_ = nullptr;
  QLabel* usuario_ = nullptr;
  QLabel* empresa_ = nullptr;
  bool modificado_ = false;
  bool llenando_ = false;  // the window fills the seller list: its signals are no changes
};

// Opens "Parámetros" modally, centred over `parent`; a failing first read shows its error and no
// window.
void MostrarParametros(QWidget* parent);

}  // namespace mg::gui

#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
//
// The first page and the seller list are built with the window; every other page of fields is
// built, filled and its codes described the first time it is shown, so opening the window costs
// one page. A save writes what a page never shown was read with.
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
  // The texts a save would write, as the fields show them now (as read for a page never shown).
  ParamTexts Valores() const;

  QTabWidget* Paginas() const { return paginas_; }
  TPaginaVendedores* Vendedores() const { return vendedores_; }
  // The fields of every page; the pages not shown yet are built (and filled) first.
  const CamposParametros& Campos();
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
  static constexpr int kPaginasCampos = 5;  // the tabs before "Opciones por Vendedor"

  QWidget* PaginaComprobantes();
  QWidget* PaginaGeneral();
  QWidget* PaginaTesoreria();
  QWidget* PaginaDispositivo();
  QWidget* PaginaServidor();
  // Builds page `index` once and, when the window was read, fills it.
  void ConstruirPagina(int index);
  // Shows the values read in the fields of `pagina`, with their descriptions.
  void Mostrar(QWidget* pagina);
  void Grabar();

  CamposParametros campos_;
  QTabWidget* paginas_ = nullptr;
  std::array<QWidget*, kPaginasCampos> marcos_{};  // each tab's holder of its page
  std::array<QWidget*, kPaginasCampos> construidas_{};
  // What Abrir read: the parameter texts, the units of "Unidad Medida 2" and the start-up keys.
  bool leido_ = false;
  ParamTexts leidos_;
  std::vector<std::pair<int64_t, std::string>> unidades_;
  int delay_ = 0;
  bool minimizado_ = false;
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

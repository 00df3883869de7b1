#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "common/dataset.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;

namespace mg::gui {

class TZRCampoSele;
class TZRSuperEdit;

// One seller's options as the dialog edits them (the row of the seller list without the fields
// the dialog does not show).
struct OpcionVendedor {
  std::string cod_vended;
  std::string nombre_ven;
  std::string cod_deposi;
  int64_t talonario_remito = 0;
  int64_t talonario_comp = 0;
  int64_t talonario_cotizacion = 0;
  std::string cod_perfil;
  std::string clientes_todos = "S";
  std::string recibo_edita_fecha = "N";
  std::string listas;             // comma list of price list numbers
  std::string zonas;              // comma list of zone codes
  std::string talonarios_recibo;  // comma list of receipt series
};

// The options of row `fila` (from 0) of a seller list (NuevaListaVendedores).
OpcionVendedor OpcionDeFila(const DataSet& lista, size_t fila);

// "Opciones por Vendedor": the seller code (looked up in gva23, its name beside), warehouse,
// delivery-note, order/invoice and quotation series, sales profile, "all customers" and
// "receipt date editable" (S/N pick lists) and the check lists of zones, price lists and receipt
// series. "Grabar" (F10) accepts only a seller gva23 has ("Código Vendedor Inválido" otherwise)
// and rebuilds the three comma lists from the checked items; "Cancelar" closes. Main thread; the
// lists are read from the company connection when it is created (their errors are raised).
class TfrmOpcionVendedor : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmOpcionVendedor(QWidget* parent = nullptr);
  ~TfrmOpcionVendedor() override;

  // Shows `opcion` (items of its comma lists checked). With `editar` the seller code is looked up
  // and disabled.
  void Cargar(const OpcionVendedor& opcion, bool editar);
  // The values as the dialog holds them (after "Grabar": the rebuilt lists).
  const OpcionVendedor& Valores() const { return valores_; }

  // The seller check and the lists; closes with OK when the seller exists.
  void Grabar();

  TZRCampoSele* edVendedor() const { return ed_vendedor_; }
  QLineEdit* Nombre() const { return nombre_; }
  TZRCampoSele* Campo(const QString& name) const;
  TZRSuperEdit* edClientesTodos() const { return ed_clientes_todos_; }
  TZRSuperEdit* edReciboFecha() const { return ed_recibo_fecha_; }
  QListWidget* ListaZona() const { return lista_zona_; }
  QListWidget* ListasPrecio() const { return listas_precio_; }
  QListWidget* ListaRecibo() const { return lista_recibo_; }
  QAction* AccionGrabar() const { return grabar_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TZRCampoSele* NuevoCampo(const char* name, bool entero);
  void LeerCampos();

  OpcionVendedor valores_;
  TZRCampoSele* ed_vendedor_ = nullptr;
  QLineEdit* nombre_ = nullptr;
  TZRCampoSele* ed_dep_ = nullptr;
  TZRCampoSele* ed_rem_ = nullptr;
  TZRCampoSele* ed_comp_ = nullptr;
  TZRCampoSele* ed_cotiza_ = nullptr;
  TZRCampoSele* ed_perfil_ = nullptr;
  TZRSuperEdit* ed_clientes_todos_ = nullptr;
  TZRSuperEdit* ed_recibo_fecha_ = nullptr;
  QListWidget* lista_zona_ = nullptr;
  QListWidget* listas_precio_ = nullptr;
  QListWidget* lista_recibo_ = nullptr;
  QAction* grabar_ = nullptr;
};

}  // namespace mg::gui

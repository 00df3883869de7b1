#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/datetime.h"
#include "common/decimal.h"

namespace mg::sales {

// Reports a text cut to its column's length: (table.field, original text, length in characters).
using AvisoCorte =
    std::function<void(std::string_view campo, std::string_view original, size_t largo)>;

// Cuts `texto` to `largo` characters (never inside a character) and reports the cut, if any.
void CortarTexto(std::string& texto, size_t largo, std::string_view campo, const AvisoCorte& aviso);

// The in-memory tables of a sales document: typed rows kept in the order of their index fields,
// a row added after the rows with an equal key (so equal keys keep the order they were added
// in). Each row type gives Clave() (the index fields) and CortarTextos(), which cuts its texts to
// their column lengths in characters when the row is added. Not thread-safe: one document, one
// request thread.
template <typename Fila>
class Tabla {
 public:
  explicit Tabla(std::string nombre) : nombre_(std::move(nombre)) {}

  // Where cuts are reported; none: cuts are silent.
  void SetAvisoCorte(AvisoCorte aviso) { aviso_ = std::move(aviso); }

  // Adds a row at its place in index order (after equal keys), its texts cut, and returns it.
  // The reference is valid until the next Agregar or Vaciar.
  Fila& Agregar(Fila fila) {
    fila.CortarTextos([this](std::string& texto, size_t largo, std::string_view campo) {
      CortarTexto(texto, largo, nombre_ + "." + std::string(campo), aviso_);
    });
    auto pos = std::upper_bound(filas_.begin(), filas_.end(), fila,
                                [](const Fila& a, const Fila& b) { return a.Clave() < b.Clave(); });
    return *filas_.insert(pos, std::move(fila));
  }
  void Vaciar() { filas_.clear(); }

  size_t size() const { return filas_.size(); }
  bool empty() const { return filas_.empty(); }
  // Rows by position in index order. A caller that changes a row must not change its key.
  const Fila& operator[](size_t i) const { return filas_[i]; }
  Fila& operator[](size_t i) { return filas_[i]; }
  typename std::vector<Fila>::const_iterator begin() const { return filas_.begin(); }
  typename std::vector<Fila>::const_iterator end() const { return filas_.end(); }
  typename std::vector<Fila>::iterator begin() { return filas_.begin(); }
  typename std::vector<Fila>::iterator end() { return filas_.end(); }
  const std::string& nombre() const { return nombre_; }

 protected:
  std::vector<Fila>& filas() { return filas_; }
  std::string nombre_;
  AvisoCorte aviso_;

 private:
  std::vector<Fila> filas_;
};

// The cutter a row's CortarTextos receives: (text, length in characters, field name).
using Cortador = std::function<void(std::string& texto, size_t largo, std::string_view campo)>;

// A document line (RenglonesVenta), index `renglon`.
struct RenglonVenta {
  int64_t renglon = 0;
  std::string cod_articu;  // 15
  std::string descripcio;  // 30
  std::string desc_adic;   // 20
  std::string unidad_med;  // 3
  Decimal equivalencia;    // sales-to-stock unit factor
  Decimal cantidad;        // in sales units
  Decimal precio_net;      // net unit price
  Decimal precio_pan;      // line net amount as the invoice line's PRECIO_PAN takes it
  Decimal imp_neto_p;      // net unit price as the invoice line's IMP_NETO_P takes it
  Decimal bonificacion;    // line discount percentage
  Decimal total;
  Decimal IVA, SobretasaIVA, Interno, InternoImporte, SobretasaII;
  Decimal importe_exento, importe_gravado;
  Decimal cantidad_2, equivalencia_2;  // in the article's second stock unit
  int64_t TALON_PED = 0;               // series of the order the line comes from
  std::string NRO_PEDIDO;              // 14
  DateTime FECHA_PED;
  int64_t N_RENG_PED = 0;
  int64_t talonario_cotiza = 0;  // quotation the line comes from
  std::string numero_cotiza;     // 255
  int64_t renglon_cotiza = 0;
  Decimal PRECIO_LISTA;
  std::string zr_cod_vended;  // 10: the line's seller when it differs from the header's

  int64_t Clave() const { return renglon; }
  void CortarTextos(const Cortador& cortar) {
    cortar(cod_articu, 15, "cod_articu");
    cortar(descripcio, 30, "descripcio");
    cortar(desc_adic, 20, "desc_adic");
    cortar(unidad_med, 3, "unidad_med");
    cortar(NRO_PEDIDO, 14, "NRO_PEDIDO");
    cortar(numero_cotiza, 255, "numero_cotiza");
    cortar(zr_cod_vended, 10, "zr_cod_vended");
  }
};

// An additional description line of a document line (TextosRenglon), index "renglon; orden".
struct TextoRenglon {
  int64_t renglon = 0;
  int64_t orden = 0;      // 1 for the first text
  std::string desc;       // 30
  std::string desc_adic;  // 20

  std::tuple<int64_t, int64_t> Clave() const { return {renglon, orden}; }
  void CortarTextos(const Cortador& cortar) {
    cortar(desc, 30, "desc");
    cortar(desc_adic, 20, "desc_adic");
  }
};

// One rate of the tax summary (TablaImpuestos), index COD_ALICUO.
struct RenglonImpuesto {
  std::string COD_IMPUES;  // 10
  int64_t COD_ALICUO = 0;  // the ERP's rate code
  Decimal IMPORTE;         // tax amount
  Decimal NETO_GRAV;       // taxed base
  Decimal PORCENTAJE;
  std::string DESCRIPCIO;  // 255
  std::string TIP_IMPUES;  // 255
  Decimal MIN_IMPUES;

  int64_t Clave() const { return COD_ALICUO; }
  void CortarTextos(const Cortador& cortar) {
    cortar(COD_IMPUES, 10, "COD_IMPUES");
    cortar(DESCRIPCIO, 255, "DESCRIPCIO");
    cortar(TIP_IMPUES, 255, "TIP_IMPUES");
  }
};

// The tax summary: one row per (COD_IMPUES, COD_ALICUO); VAT and a perception may share a rate
// code, so the tax code is part of what makes a row.
class TablaImpuestos : public Tabla<RenglonImpuesto> {
 public:
  TablaImpuestos() : Tabla("TablaImpuestos") {}
  // The row of that tax and rate; when there is none, a new one with zero amounts, `COD_IMPUES`
  // cut to its length first so the same code always finds the same row. Valid until the next
  // row is added.
  RenglonImpuesto& BuscarOAgregar(std::string_view cod_impues, int64_t cod_alicuo);
  // The row of that tax and rate (the code compared as it is stored, cut), or nullptr.
  const RenglonImpuesto* Buscar(std::string_view cod_impues, int64_t cod_alicuo) const;
};

// A treasury value of a receipt (ValoresTesoreria), index fon_ctafon.
struct ValorTesoreria {
  double fon_ctafon = 0;   // treasury account (cod_cta)
  std::string fon_ctades;  // 30
  std::string fon_leyend;  // 30
  Decimal fon_import;
  std::string fon_tipo;   // 1
  std::string fon_fijo;   // 1
  std::string moneda_ex;  // 1

  double Clave() const { return fon_ctafon; }
  void CortarTextos(const Cortador& cortar) {
    cortar(fon_ctades, 30, "fon_ctades");
    cortar(fon_leyend, 30, "fon_leyend");
    cortar(fon_tipo, 1, "fon_tipo");
    cortar(fon_fijo, 1, "fon_fijo");
    cortar(moneda_ex, 1, "moneda_ex");
  }
};

// A pending due date a receipt pays (Vencimientos), index "cod_client; t_comp; n_comp;
// fecha_vto".
struct Vencimiento {
  std::string cod_client;  // 6
  std::string razon_soci;  // 50
  std::string t_comp;      // 3
  std::string n_comp;      // 14
  DateTime fecha_emis;
  DateTime fecha_vto;
  Decimal importe_vt;    // due amount
  Decimal saldo;         // open balance
  Decimal cobro;         // amount of this receipt applied
  std::string leyenda1;  // 100
  DateTime ALTERNATIVA_1;
  Decimal IMPORTE_TOTAL_1;
  DateTime ALTERNATIVA_2;
  Decimal IMPORTE_TOTAL_2;
  DateTime vencimiento_pan;
  Decimal importe_pan;

  std::tuple<const std::string&, const std::string&, const std::string&, DateTime> Clave() const {
    return {cod_client, t_comp, n_comp, fecha_vto};
  }
  void CortarTextos(const Cortador& cortar) {
    cortar(cod_client, 6, "cod_client");
    cortar(razon_soci, 50, "razon_soci");
    cortar(t_comp, 3, "t_comp");
    cortar(n_comp, 14, "n_comp");
    cortar(leyenda1, 100, "leyenda1");
  }
};

}  // namespace mg::sales

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/db/tzr_conn.h"
#include "common/decimal.h"
#include "common/log_sink.h"
#include "sales/tablas.h"

namespace mg {

// The data of an occasional customer (code "000000") of one document: written to the ERP's
// occasional-customer row (GVA38) and used for the customer's name and tax data. Each request
// has its own (a member of the engine), so two intakes never see each other's customer.
struct TRegClienteOCA {
  std::string razon_soci, domicilio, localidad, c_postal, cod_provin, e_mail, n_iva;
  int64_t tipo_doc = 0;
  std::string n_cuit, tipo = "N", n_ing_brut, iva_l = "S", iva_d = "N", sobre_iva = "N";
  Decimal porc_excl;
  std::string ii_l = "N", ii_d = "N", sobre_ii = "N", ib_l = "N";
  int64_t ali_fij_ib = 0, ali_adi_ib = 0, ib_l3 = 0, al_fij_ib3 = 0, ii_ib3 = 0;
  Decimal ali_nocate;
  std::string rg_3685_tipo_operacion = "0";  // RG 3685 operation type
  std::string telefono_1, telefono_2;

  // The reset (also a new record's values): every text "" except tipo "N", iva_l "S", iva_d
  // "N", sobre_iva "N", ii_l "N", ii_d "N", sobre_ii "N", ib_l "N" and the RG 3685 operation
  // type "0"; numbers 0.
  void Inicializar() { *this = TRegClienteOCA(); }
};

// The sales document engine's record: one document at a time (header, lines, their texts, the
// tax summary, treasury values and the due dates a receipt pays), reset by Inicializar for each
// document. The postings (invoice, delivery note, quotation, receipt) number and write it.
//
// Amounts are Decimal; the caller puts the line amounts, taxes and totals in (sales/importes.h
// keeps IMPORTE equal to its parts). One engine per request thread; nothing here is locked.
class TComprobanteVentas {
 public:
  // `conn` is the connection the engine reads and writes through; it is the caller's and must
  // outlive the engine. `usuario` is the ERP user written as author; empty takes the configured
  // ERP user (UsuarioTango). The ERP's decimal settings are read here when `conn` is open, else by
  // the first Inicializar on an open connection (a failed read keeps the settings in force).
  // `log` receives the engine's log lines (cut texts); none: the process log.
  TComprobanteVentas(TZRConn& conn, std::string_view usuario, LogCallback log = {});
  TComprobanteVentas(const TComprobanteVentas&) = delete;
  TComprobanteVentas& operator=(const TComprobanteVentas&) = delete;

  TZRConn& Conn;
  std::string UsuarioERP;

  // ---- Header ----
  int64_t Talonario = 0;   // document series; kept by Inicializar
  std::string CodCliente;  // 6; "000000": ClienteOcasional
  std::string RazonSocial;
  std::string Cuit;
  std::string TipoComprobante;  // 3, T_COMP
  std::string NroComprobante;   // in: number to use or empty; out: number assigned
  std::string TipoInterno;      // 2, TCOMP_IN_V / TCOMP_IN_S
  DateTime FechaComprobante;    // must be above 0
  DateTime FechaVigencia;       // quotation: 0 is issue date plus the ERP's validity days
  int64_t CondVenta = 0;
  int64_t NroLista = 0;
  std::string CodVendedor, NombreVendedor;
  std::string CodTransporte;
  std::string CodDeposito;
  std::string TipoAsiento;
  Decimal PORC_BONIF, IMPORTE_BO, IMPORTE_FL, IMPORTE_IN;
  Decimal PORC_FLE, PORC_INT;  // kept by Inicializar
  Decimal IMPORTE_GR, IMPORTE_IV, IMPORTE_EX, IMPORTE;
  std::string NroRecibo;  // in and out; kept by Inicializar (the receipt caller clears it)
  std::string NroCotizacion;
  std::string Observacion;
  std::array<std::string, 5> Leyendas;
  std::string MensajeError;  // text of the last refusal

  // ---- Tables ----
  sales::Tabla<sales::RenglonVenta> RenglonesVenta{"RenglonesVenta"};
  sales::Tabla<sales::TextoRenglon> TextosRenglon{"TextosRenglon"};
  sales::TablaImpuestos TablaImpuestos;
  sales::Tabla<sales::ValorTesoreria> ValoresTesoreria{"ValoresTesoreria"};
  sales::Tabla<sales::Vencimiento> Vencimientos{"Vencimientos"};

  // The occasional customer of this document (this request's, not shared).
  TRegClienteOCA ClienteOcasional;

  // Resets the header to "FAC", "FC", today and zero amounts, empties the tables and the
  // occasional customer; Conn, UsuarioERP, Talonario, PORC_FLE, PORC_INT and NroRecibo keep their
  // values. Reads the decimal settings when they have not been read yet and Conn is open.
  void Inicializar();
  // Whether the ERP's decimal settings were read by this engine.
  bool DecimalesLeidos() const { return decimales_leidos_; }

  // Begins a transaction on Conn when none is open; true when it began one.
  bool IniciarTransaccion();
  // Commits the open transaction; false when none is open. A failing commit raises (db::DbError)
  // and leaves nothing of the transaction.
  bool ConfirmarTransaccion();
  // Rolls back the open transaction; false when none is open. Never raises.
  bool CancelarTransaccion();

  // Whether `talonario` is a tourism series (letter "T", electronic or not bound to a fiscal
  // controller), whose invoices get the tourism rows. Raises when the count fails.
  bool EsTalonarioTurismo(int64_t talonario);

  // Posts the record as an invoice (kind TipoComprobante, internal kind TipoInterno): series
  // numbering, header, taxes, accounting header, lines and texts, order billing, the stock
  // movement (STA14, GVA54, STA20, STA19), the occasional customer and, for a credit sale, the
  // instalments and the customer's balance, in one transaction (the caller's when one is open).
  // NroComprobante holds the number assigned. Refusals before writing raise ErrorComprobante with
  // their texts (among them "Cliente no Existe: " + code for a customer without its row, and
  // "Condición de Venta sin cuotas: " + condition for a credit sale without instalments); a
  // failure while writing raises "Error al Grabar Comprobante de Ventas: " + message and leaves
  // nothing of a transaction the posting began.
  void GrabarDatos();
  // Posts the record as a delivery note ("REM", stock kind "RE") in series Talonario with state
  // `estado` ("P": pending invoicing, each line's quantity pending); NroComprobante holds the
  // number. Failures while writing raise "Error al Grabar Remito: " + message.
  void GrabarRemitoVenta(std::string_view estado);
  // Posts the record as a quotation in series `talonario`; NroCotizacion holds the number.
  // Failures while writing raise "Error al Grabar Cotización: " + message. True when posted.
  bool GrabarCotizacionVenta(int64_t talonario);

  // Logs a line through the engine's callback.
  void Log(const std::string& texto, bool forzado) const;

 private:
  void LeerDecimales();
  LogCallback log_;
  bool decimales_leidos_ = false;
};

namespace sales {

// Row stamps of the postings: the hour fields (HORA_COMP, HORA_INGRESO) "HHnnss", the treasury
// vouchers' HORA_ING "HHnn", and the ERP's empty date, 1 January 1800.
std::string HoraComprobante(DateTime ahora);
std::string HoraTesoreria(DateTime ahora);
DateTime FechaVacia();

}  // namespace sales
}  // namespace mg

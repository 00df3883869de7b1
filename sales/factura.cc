// The invoice posting of the sales engine: header, taxes, accounting header, lines with their
// texts, billing of the orders the lines come from, the stock movement, the occasional customer
// and, for credit sales, the instalments and the customer's balance, in one transaction.

#include <optional>
#include <vector>

#include "common/db/erp_lookups.h"
#include "common/decimal_settings.h"
#include "common/host.h"
#include "common/text.h"
#include "common/utils.h"
#include "sales/comprobante_ventas.h"
#include "sales/comun.h"
#include "sales/errores.h"
#include "sales/numeracion.h"
#include "sales/recibo.h"
#include "sales/stock.h"

namespace mg {

namespace {

using sales::ErrorComprobante;

// The ids an invoice reserves before writing; only the accounting header's and the tourism
// rows' are written.
struct IdsFactura {
  // Zero means not reserved; the two tourism ids stay zero unless the series is a tourism series.
  int64_t asiento_gv = 0;
  int64_t comprobante_turismo = 0;
  int64_t dato_turista = 0;
};

// Runs the statement prefix cuenta with id appended. A zero id appends the cero message followed
// by CRLF; an id that already has a row appends the existente message. Messages collect in
// mensajes, so the caller can report every problem at once.
void Reservar(TZRConn& conn, int64_t id, const std::string& cuenta, const char* cero,
              const char* existente, std::string& mensajes) {
  if (id == 0)
    mensajes += std::string(cero) + "\r\n";
  else if (conn.LeerEnteroEstricto(cuenta + std::to_string(id)) > 0)
    mensajes += std::string(existente) + "\r\n";
}

// The stock quantity of an invoice line: cantidad × equivalencia, × equivalencia_2 when the
// article has a second stock unit and the line a factor for it.
Decimal CantidadStock(const sales::RenglonVenta& r, int64_t id_medida_stock_2) {
  // For example, cantidad 2 × equivalencia 12 = 24. With a second stock unit and equivalencia_2
  // 0.5 the result is 12. A zero or negative equivalencia_2 skips the second factor.
  Decimal q = r.cantidad * r.equivalencia;
  if (id_medida_stock_2 > 0 && r.equivalencia_2 > Decimal())
    q = q * r.equivalencia_2;
  return q;
}

Decimal Abs(Decimal d) { return d < Decimal() ? -d : d; }

}  // namespace

// Runs the checks and reads that need no lock first. It then opens the transaction, numbers the
// document, resolves the customer and the sale condition, checks the reserved ids, writes every
// row and commits. Refusals before the try block raise ErrorComprobante as they are. Inside the
// block, every failure except StatementStopped is wrapped with one prefix.
void TComprobanteVentas::GrabarDatos() {
  // The connection is checked before anything is read from it.
  if (!Conn.Conectado())
    throw ErrorComprobante("Conexión Base Incorrecta");
  // An invoice carries no treasury values, so this check of a cash sale holds unless a caller
  // filled some.
  if (EsCondicionContado(Conn, CondVenta) && !sales::ControlarValores(*this))
    throw ErrorComprobante("Error Control Valores - " + MensajeError);
  // A default or otherwise empty date has a serial of zero or less.
  if (FechaComprobante.ToSerial() <= 0)
    throw ErrorComprobante(sales::TextoFechaInvalida(FechaComprobante));
  // A total of zero passes; only a negative one is refused, and the message shows it with one
  // decimal.
  if (IMPORTE < Decimal())
    throw ErrorComprobante("Total Inválido. No puede ser negativo: " + IMPORTE.ToFixed(1));

  // Read before the series is locked (the transaction holds the database's write lock, and
  // every other device's posting waits for it): the ERP version and the columns its version has.
  LongitudNumero(Conn);
  // Whether these columns exist decides whether the header carries RG_3685_TIPO_OPERACION_VENTAS
  // and COMPROBANTE_CREDITO.
  const bool rg3685 = Conn.ExisteColumna("GVA16", "RG_3685_TIPO_OPERACION_VENTAS");
  const bool comprobante_credito = Conn.ExisteColumna("GVA12", "COMPROBANTE_CREDITO");
  // The series is read with its lock inside the transaction, so it lasts to the commit.
  GuardaTransaccion guarda(Conn);
  const sales::Numeracion numeracion =
      sales::NumerarComprobante(Conn, sales::TipoNumeracion::kFactura, Talonario, FechaComprobante,
                                NroComprobante, TipoComprobante);
  // The record keeps the number actually written, and each legend is cut to 60 characters before
  // it reaches the header.
  NroComprobante = numeracion.texto;
  for (auto& leyenda : Leyendas)
    leyenda = sales::Leyenda60(leyenda);

  // ---- Customer data ----
  std::string tipo_operacion = "0";
  std::string cat_iva;
  // Code "000000" takes the name, CUIT and fiscal data from ClienteOcasional instead of from the
  // customer table gva14.
  const bool ocasional = CodCliente == "000000";
  if (!ocasional) {
    auto cliente =
        Conn.AbrirConsulta("select * from gva14 where cod_client = " + QuotedStr(CodCliente));
    // Without the customer's row its balance would change nothing.
    if (cliente->IsEmpty())
      throw ErrorComprobante("Cliente no Existe: " + CodCliente);
    // The name and CUIT given by the caller are replaced by the customer's stored ones.
    RazonSocial = cliente->Value("razon_soci").ToText();
    Cuit = cliente->Value("CUIT").ToText();
    // The value is read only when the header has the column and the query returned it; a blank
    // value keeps "0".
    if (rg3685 && cliente->FieldIndex("RG_3685_TIPO_OPERACION_VENTAS") >= 0) {
      const std::string t = Trim(cliente->Value("RG_3685_TIPO_OPERACION_VENTAS").ToText());
      if (!t.empty())
        tipo_operacion = t;
    }
    cat_iva = CondicionFiscal(Conn, CodCliente, 1);
  } else {
    RazonSocial = ClienteOcasional.razon_soci;
    Cuit = ClienteOcasional.n_cuit;
    if (rg3685) {
      // The order of preference is the customer's own value, then the first row of GVA16, then "0"
      // when that is blank as well.
      tipo_operacion = Trim(ClienteOcasional.rg_3685_tipo_operacion);
      if (tipo_operacion.empty()) {
        tipo_operacion =
            Conn.LeerTexto("SELECT TOP 1 RG_3685_TIPO_OPERACION_VENTAS FROM GVA16", "0");
        if (tipo_operacion.empty())
          tipo_operacion = "0";
      }
    }
    cat_iva = CondicionFiscalTexto(ClienteOcasional.iva_l, ClienteOcasional.iva_d, 1);
  }

  // ---- Sale condition: cash, or the instalments of a credit sale ----
  std::optional<std::vector<Cuota>> cuotas;
  try {
    // A cash condition gives no value; condition errors are re-raised as ErrorComprobante, so
    // callers catch a single type.
    cuotas = Cuotas(Conn, CondVenta, IMPORTE);
  } catch (const ErrorCondicionVenta& e) {
    throw ErrorComprobante(e.what());
  }
  const bool contado = !cuotas.has_value();
  // A credit condition that yields no instalments would leave nothing to charge, so it is refused.
  if (!contado && cuotas->empty())
    throw ErrorComprobante("Condición de Venta sin cuotas: " + std::to_string(CondVenta));

  // ---- Id reservation ----
  const bool turismo = EsTalonarioTurismo(Talonario);
  IdsFactura ids;
  std::string mensajes;
  // Only for a cash sale are the three treasury ids checked, for zero or for an existing row.
  if (contado) {
    Reservar(Conn, ValorIncremental(Conn, "SBA04", "N_INTERNO"),
             "select count(*) as TT from SBA04 where N_INTERNO = ", "ID Cero SBA04",
             "ID Existente SBA04", mensajes);
    Reservar(Conn, IdProveedor(Conn, "ASIENTO_COMPROBANTE_SB"),
             "select count(*) as TT from ASIENTO_COMPROBANTE_SB where ID_ASIENTO_COMPROBANTE_SB = ",
             "ID Cero ASIENTO SB", "ID Existente ASIENTO SB", mensajes);
    Reservar(Conn, IdProveedor(Conn, "COMPROBANTE_COTIZACION_SB"),
             "select count(*) as TT from COMPROBANTE_COTIZACION_SB where "
             "ID_COMPROBANTE_COTIZACION_SB = ",
             "ID Cero OTRO", "ID Existente OTRO", mensajes);
  }
  // The tourism ids are taken without the zero or existing-row check used for the others.
  if (turismo) {
    ids.comprobante_turismo = IdProveedor(Conn, "COMPROBANTE_TURISMO");
    ids.dato_turista = IdProveedor(Conn, "DATO_TURISTA");
  }
  // The accounting header id is reserved and checked for every invoice.
  ids.asiento_gv = IdProveedor(Conn, "ASIENTO_COMPROBANTE_GV");
  Reservar(Conn, ids.asiento_gv,
           "select count(*) as TT from ASIENTO_COMPROBANTE_GV where ID_ASIENTO_COMPROBANTE_GV = ",
           "ID Cero ASIENTO GV", "ID Existente ASIENTO GV", mensajes);
  // Trim drops the final CRLF; for example "ID Cero SBA04\r\nID Existente ASIENTO GV".
  if (!mensajes.empty())
    throw ErrorComprobante(Trim(mensajes));

  try {
    const sales::Talonario& serie = numeracion.serie;
    // The series moves on to the number used, inside the transaction, before any row of the
    // document is written.
    sales::AvanzarTalonario(Conn, Talonario, numeracion.numero);
    // The model id decides the header's accounting columns (see below) and whether the accounting
    // header row is written.
    const int64_t id_modelo = Conn.LeerEnteroEstricto(
        "select id_asiento_modelo_gv from ASIENTO_MODELO_GV where cod_asiento_modelo_gv = " +
        QuotedStr(TipoAsiento));
    // The same rate goes into COTIZ and divides the total: IMPORTE 1210 at rate 1 gives UNIDADES
    // 1210.
    const Decimal cotiz = CotizacionMaxima(Conn);
    const DateTime ahora = Now();
    // A single stamp serves the header and the stock movement header, so both carry the same time.
    const std::string hora = sales::HoraComprobante(ahora);

    // ---- Header ----
    TCampos h;
    h.Agregar("FILLER", "");
    h.Agregar("AFEC_STK", 1);
    h.Agregar("CANC_COMP", "");
    h.Agregar("CANT_HOJAS", 1);
    h.Agregar("CAT_IVA", cat_iva);
    h.Agregar("CENT_STK", "N");
    h.Agregar("CENT_COB", "N");
    h.Agregar("CITI_OPERA", "O");
    h.Agregar("CITI_TIPO", "B");
    h.Agregar("COD_CAJA", 0);
    h.Agregar("COD_CLIENT", CodCliente);
    h.Agregar("COD_SUCURS", CodDeposito);
    h.Agregar("COD_TRANSP", CodTransporte);
    h.Agregar("COD_VENDED", CodVendedor);
    h.Agregar("COND_VTA", CondVenta);
    h.Agregar("CONTABILIZ", 0);
    h.Agregar("CONTFISCAL", 0);
    h.Agregar("DOC_ELECTR", serie.doc_electr ? 1 : 0);
    h.Agregar("COTIZ", cotiz);
    h.Agregar("DESC_PANT", 0);
    // Cash invoices are written as "***" and credit ones as "PEN"; ESTADO_UNI repeats the value.
    const std::string estado = contado ? "***" : "PEN";
    h.Agregar("ESTADO", estado);
    h.Agregar("ESTADO_STK", "P");
    h.Agregar("EXPORTADO", 0);
    h.Agregar("FECHA_ANU", sales::FechaVacia());
    h.Agregar("FECHA_EMIS", FechaComprobante);
    h.Agregar("HORA_COMP", hora);
    h.Agregar("ID_CIERRE", 0);
    h.Agregar("IMPORTE", IMPORTE);
    h.Agregar("IMPORTE_BO", IMPORTE_BO);
    h.Agregar("IMPORTE_EX", IMPORTE_EX);
    h.Agregar("IMPORTE_FL", IMPORTE_FL);
    h.Agregar("IMPORTE_GR", IMPORTE_GR);
    h.Agregar("IMPORTE_IN", IMPORTE_IN);
    // A tourism invoice writes zero IVA in the header; with no tax table, a -IVA row with rate
    // code 91 is added below.
    h.Agregar("IMPORTE_IV", turismo ? Decimal() : IMPORTE_IV);
    h.Agregar("IMP_TICK_N", 0);
    h.Agregar("IMP_TICK_P", 0);
    h.Agregar("LEYENDA", "");
    h.Agregar("LOTE", 0);
    h.Agregar("MON_CTE", 1);
    h.Agregar("MOTI_ANU", "");
    h.Agregar("NRO_DE_LIS", NroLista);
    h.Agregar("NRO_SUCURS", 0);
    h.Agregar("N_COMP", NroComprobante);
    h.Agregar("ORIGEN", "");
    h.Agregar("PORC_BONIF", PORC_BONIF);
    h.Agregar("PORC_INT", PORC_INT);
    h.Agregar("PORC_FLE", PORC_FLE);
    for (const char* c :
         {"PORC_PRO", "PORC_REC", "PORC_TICK", "PROPINA", "PROPINA_EX", "PTO_VTA", "REC_PANT"})
      h.Agregar(c, 0);
    h.Agregar("TALONARIO", Talonario);
    h.Agregar("TICKET", "N");
    // With no model, the code stays in TIPO_ASIEN. With a model, TIPO_ASIEN is empty and the model
    // id plus GENERA_ASIENTO "S" are written instead.
    if (id_modelo < 1) {
      h.Agregar("TIPO_ASIEN", TipoAsiento);
    } else {
      h.Agregar("TIPO_ASIEN", "");
      h.Agregar("ID_ASIENTO_MODELO_GV", id_modelo);
      h.Agregar("GENERA_ASIENTO", "S");
    }
    h.Agregar("TIPO_EXPOR", "");
    h.Agregar("TIPO_VEND", "V");
    h.Agregar("T_COMP", TipoComprobante);
    h.Agregar("T_FORM", "");
    h.Agregar("TCOMP_IN_V", TipoInterno);
    // NCOMP_IN_V is not a bound value but the SQL expression, evaluated by the server when the row
    // is inserted; the value is read back further down.
    h.AgregarExpresion("NCOMP_IN_V", "IDENT_CURRENT('gva12')");
    h.Agregar("UNIDADES", IMPORTE / cotiz);
    // The five legend columns take Leyendas[0] to Leyendas[4].
    for (int i = 0; i < 5; ++i)
      h.Agregar("LEYENDA_" + std::to_string(i + 1), Leyendas[i]);
    h.Agregar("ESTADO_UNI", estado);
    h.Agregar("FECHA_INGRESO", Now().DateOnly());
    h.Agregar("HORA_INGRESO", hora);
    h.Agregar("USUARIO_INGRESO", UsuarioERP);
    h.Agregar("TERMINAL_INGRESO", NombreEquipo());
    if (rg3685)
      h.Agregar("RG_3685_TIPO_OPERACION_VENTAS", tipo_operacion);
    // The lookup also runs for the occasional code; the column is written only when an id above
    // zero is found.
    const int64_t direccion = sales::IdDireccionEntrega(Conn, CodCliente);
    if (direccion > 0)
      h.Agregar("ID_DIRECCION_ENTREGA", direccion);
    if (comprobante_credito)
      h.Agregar("COMPROBANTE_CREDITO", serie.comprobante_credito ? "S" : "N");
    Conn.Insertar(h, "gva12");

    // Electronic series also get a pending row in gva12DE, keyed by type and number.
    if (serie.doc_electr) {
      TCampos de;
      de.Agregar("FILLER", "");
      de.Agregar("T_COMP", TipoComprobante);
      de.Agregar("N_COMP", NroComprobante);
      de.Agregar("ESTADO_DE", "P");
      Conn.Insertar(de, "gva12DE");
    }

    if (turismo) {
      // No tourism codes reach this system: the lookups run with empty codes.
      const int64_t pais =
          Conn.LeerEnteroEstricto("select ID_PAIS_AFIP from PAIS_AFIP where codigo = ''");
      TCampos t;
      t.Agregar("ID_COMPROBANTE_TURISMO", ids.comprobante_turismo);
      t.Agregar("T_COMP", TipoComprobante);
      t.Agregar("N_COMP", NroComprobante);
      t.Agregar("ID_PAIS_RECEPTOR", pais);
      t.Agregar("ID_RELACION_EMISOR_RECEPTOR_TURISMO",
                Conn.LeerEnteroEstricto("select ID_RELACION_EMISOR_RECEPTOR_TURISMO from "
                                        "RELACION_EMISOR_RECEPTOR_TURISMO where codigo = ''"));
      t.Agregar("ID_TIPO_FORMA_PAGO_TURISMO",
                Conn.LeerEnteroEstricto("select ID_TIPO_FORMA_PAGO_TURISMO from "
                                        "TIPO_FORMA_PAGO_TURISMO where codigo = ''"));
      t.Agregar("NRO_TARJETA", "");
      Conn.Insertar(t, "COMPROBANTE_TURISMO");
      TCampos d;
      d.Agregar("ID_DATO_TURISTA", ids.dato_turista);
      d.Agregar("ID_COMPROBANTE_TURISMO", ids.comprobante_turismo);
      // TIPO_DOC comes from the occasional customer's record, or from gva14 for a registered
      // customer.
      d.Agregar("TIPO_DOC", ocasional ? ClienteOcasional.tipo_doc
                                      : Conn.LeerEnteroEstricto(
                                            "select tipo_doc from gva14 where cod_client = " +
                                            QuotedStr(CodCliente)));
      d.Agregar("CUIT", Cuit);
      d.Agregar("ID_PAIS_EMISOR_DOCUMENTO", pais);
      d.Agregar("ID_PAIS_NACIONALIDAD", pais);
      d.Agregar("ID_PAIS_RESIDENCIA", pais);
      d.Agregar("APELLIDO_NOMBRE_TURISTA", RazonSocial);
      d.Agregar("ES_RECEPTOR", "S");
      Conn.Insertar(d, "DATO_TURISTA");
    }

    // The header's internal number, read back; a failed read fails the invoice.
    const int64_t ncomp_in_v = Conn.LeerEnteroEstricto(
        "select NCOMP_IN_V from gva12 where TCOMP_IN_V = " + QuotedStr(TipoInterno) +
        "  and T_COMP = " + QuotedStr(TipoComprobante) +
        "  and N_COMP = " + QuotedStr(NroComprobante));

    // ---- Taxes ----
    auto impuesto = [&](int64_t alicuota, Decimal importe, Decimal neto, Decimal porcentaje) {
      TCampos t;
      t.Agregar("FILLER", "");
      t.Agregar("COD_ALICUO", alicuota);
      t.Agregar("IMPORTE", importe);
      t.Agregar("N_COMP", NroComprobante);
      t.Agregar("NETO_GRAV", neto);
      t.Agregar("PERCEP", 0);
      t.Agregar("PORCENTAJE", porcentaje);
      t.Agregar("T_COMP", TipoComprobante);
      Conn.Insertar(t, "gva42");
    };
    // With no tax summary, positive IVA gives one row with rate code 1: its percentage comes from
    // gva41 and its base is IMPORTE_GR. Zero IVA writes no tax row.
    if (TablaImpuestos.empty()) {
      if (IMPORTE_IV > Decimal()) {
        impuesto(1, IMPORTE_IV, IMPORTE_GR,
                 Conn.LeerDecimalEstricto(" select porcentaje from gva41 where cod_alicuo = 1 "));
        if (turismo)
          impuesto(91, -IMPORTE_IV, Decimal(), Decimal());
      }
    } else {
      // Summary rows whose amount is zero are skipped.
      for (const auto& t : TablaImpuestos)
        if (!t.IMPORTE.IsZero())
          impuesto(t.COD_ALICUO, t.IMPORTE, t.NETO_GRAV, t.PORCENTAJE);
    }

    // The accounting header is written only when a model exists and an id was reserved; it is
    // linked to the invoice through ncomp_in_v.
    if (id_modelo > 0 && ids.asiento_gv > 0) {
      TCampos a;
      a.Agregar("ID_ASIENTO_COMPROBANTE_GV", ids.asiento_gv);
      a.Agregar("NCOMP_IN_V", ncomp_in_v);
      a.Agregar("ASIENTO_ANULACION", "N");
      a.Agregar("CONTABILIZADO", "N");
      a.Agregar("USUARIO_CONTABILIZACION", UsuarioERP);
      a.Agregar("FECHA_CONTABILIZACION", FechaComprobante);
      a.Agregar("TERMINAL_CONTABILIZACION", NombreEquipo());
      a.Agregar("TRANSFERIDO_CN", "N");
      Conn.Insertar(a, "ASIENTO_COMPROBANTE_GV");
    }

    // ---- Stock movement header ----
    const std::string ncomp_in_s = sales::NumeroMovimientoStock(Conn, TipoInterno);
    {
      // This stock header row carries the ncomp_in_s that each line's GVA54 and STA20 rows refer
      // to.
      TCampos s;
      s.Agregar("FILLER", "");
      s.Agregar("COD_PRO_CL", CodCliente);
      s.Agregar("COD_TRANSP", CodTransporte);
      s.Agregar("COTIZ", cotiz);
      // Only the type "FAC" marks the movement "F".
      s.Agregar("ESTADO_MOV", TipoComprobante == "FAC" ? "F" : "");
      s.Agregar("FECHA_MOV", FechaComprobante);
      s.Agregar("MON_CTE", 1);
      s.Agregar("N_COMP", NroComprobante);
      s.Agregar("N_REMITO", "");
      s.Agregar("NCOMP_IN_S", ncomp_in_s);
      s.Agregar("NRO_SUCURS", 0);
      s.Agregar("OBSERVACIO", "");
      s.Agregar("T_COMP", TipoComprobante);
      s.Agregar("TALONARIO", Talonario);
      s.Agregar("TCOMP_IN_S", TipoInterno);
      s.Agregar("USUARIO", UsuarioERP);
      for (int i = 1; i <= 5; ++i)
        s.Agregar("LEYENDA" + std::to_string(i), "");
      s.Agregar("HORA_COMP", hora);
      // Here the entry date is the document's date, while the invoice header uses today's.
      s.Agregar("FECHA_INGRESO", FechaComprobante);
      s.Agregar("HORA_INGRESO", hora);
      s.Agregar("USUARIO_INGRESO", UsuarioERP);
      s.Agregar("TERMINAL_INGRESO", NombreEquipo());
      Conn.Insertar(s, "STA14");
    }

    // ---- Lines ----
    sales::ArticulosDocumento articulos(Conn);
    for (const sales::RenglonVenta& r : RenglonesVenta) {
      // Each article is read once per invoice however many lines repeat it; medida2 decides both
      // the stock quantity and the second-unit columns.
      const int64_t medida2 = articulos.IdMedidaStock2(r.cod_articu);
      const Decimal q = CantidadStock(r, medida2);
      TCampos l;
      l.Agregar("FILLER", "");
      l.Agregar("CANTIDAD", q);
      l.Agregar("CANC_CRE", 0);
      l.Agregar("CAN_EQUI_V", r.equivalencia);
      l.Agregar("CENT_STK", "N");
      l.Agregar("COD_ARTICU", r.cod_articu);
      l.Agregar("COD_DEPOSI", CodDeposito);
      l.Agregar("FALTAN_REM", 0);
      l.Agregar("FECHA_MOV", FechaComprobante);
      l.Agregar("IMP_NETO_P", r.imp_neto_p);
      l.Agregar("IMP_RE_PAN", 0);
      l.Agregar("N_COMP", NroComprobante);
      l.Agregar("N_PARTIDA", 0);
      l.Agregar("N_RENGL_V", r.renglon);
      l.Agregar("PORC_DTO", r.bonificacion);
      l.Agregar("PORC_IVA", r.IVA);
      l.Agregar("PPP_EX", 0);
      l.Agregar("PPP_LO", 0);
      l.Agregar("PRECIO_NET", r.precio_net);
      l.Agregar("PRECIO_PAN", r.precio_pan);
      l.Agregar("IMPORTE_GRAVADO", r.importe_gravado);
      l.Agregar("IMPORTE_EXENTO", r.importe_exento);
      l.Agregar("PREC_ULC_E", 0);
      l.Agregar("PREC_ULC_L", articulos.PrecioCompraLocal(r.cod_articu, FechaComprobante));
      l.Agregar("PROMOCION", 0);
      l.Agregar("T_COMP", TipoComprobante);
      l.Agregar("TCOMP_IN_V", TipoInterno);
      if (!r.zr_cod_vended.empty())
        l.Agregar("zr_cod_vended", r.zr_cod_vended);
      l.Agregar("ID_MEDIDA_STOCK", articulos.IdMedida(r.cod_articu, false));
      l.Agregar("ID_MEDIDA_VENTAS", articulos.IdMedida(r.cod_articu, true));
      // The invoice line records the sales unit as selected ("V"), while the stock movement line
      // below records "S".
      l.Agregar("UNIDAD_MEDIDA_SELECCIONADA", "V");
      if (medida2 > 0) {
        l.Agregar("ID_MEDIDA_STOCK_2", medida2);
        l.Agregar("CANTIDAD_2", r.cantidad_2);
      }
      l.Agregar("PRECIO_LISTA", articulos.PrecioLista(NroLista, r.cod_articu));
      Conn.Insertar(l, "gva53");

      // Billing of the order the line comes from.
      if (q > Decimal() && r.TALON_PED > 0 && !r.NRO_PEDIDO.empty() && r.N_RENG_PED > 0) {
        const std::string where = " where talon_ped = " + std::to_string(r.TALON_PED) +
                                  "  and nro_pedido = " + QuotedStr(r.NRO_PEDIDO) +
                                  "  and n_renglon = " + std::to_string(r.N_RENG_PED) +
                                  "  and cod_articu = " + QuotedStr(r.cod_articu);
        // A negative pending quantity is excluded by the condition, and the strict read raises if
        // the statement fails.
        const Decimal pendiente = Conn.LeerDecimalEstricto(" select cant_a_fac from gva03" + where +
                                                           "  and cant_a_fac >= 0");
        // The invoice bills at most what is pending: q 10 against 6 pending bills 6.
        const Decimal facturado = q > pendiente ? pendiente : q;
        if (facturado > Decimal()) {
          TCampos b;
          b.Agregar("FILLER", "");
          b.Agregar("CANT_FAC", facturado);
          b.Agregar("FECHA_FAC", FechaComprobante);
          b.Agregar("FECHA_PED", r.FECHA_PED);
          b.Agregar("NCOMP_V", NroComprobante);
          b.Agregar("N_RENG_PED", r.N_RENG_PED);
          b.Agregar("N_RENGL_V", r.renglon);
          b.Agregar("NRO_PEDIDO", r.NRO_PEDIDO);
          b.Agregar("TALON_PED", r.TALON_PED);
          b.Agregar("TCOMP_V", TipoComprobante);
          Conn.Insertar(b, "GVA105");
          const std::string f = NumeroSQL(facturado);
          // All four pending quantities drop by the billed amount; the row is updated only while
          // cant_a_fac still covers it.
          Conn.Ejecutar(" update gva03 set cant_a_fac = cant_a_fac - " + f +
                        " , cant_pen_f = cant_pen_f - " + f + " , cant_a_des = cant_a_des - " + f +
                        " , cant_pen_d = cant_pen_d - " + f + where + "  and cant_a_fac >= " + f);
          const std::string pedido = " where talon_ped = " + std::to_string(r.TALON_PED) +
                                     "  and nro_pedido = " + QuotedStr(r.NRO_PEDIDO);
          // When no line of the order still has both cant_a_fac and cant_pen_f positive, the order
          // header gva21 is set to estado 3.
          if (Conn.LeerEnteroEstricto(" select count(*) as TT from gva03" + pedido +
                                      "  and cant_a_fac > 0 and cant_pen_f > 0 ") == 0)
            Conn.Ejecutar(" update gva21 set estado = 3" + pedido);
        }
      }

      // Texts of the line.
      auto texto = [&](int64_t renglon, const std::string& desc, const std::string& desc_adic) {
        // Writes one gva45 text row for the given line number of this document.
        TCampos t;
        t.Agregar("filler", "");
        t.Agregar("cod_modelo", "");
        t.Agregar("desc", desc);
        t.Agregar("desc_adic", desc_adic);
        t.Agregar("n_comp", NroComprobante);
        t.Agregar("t_comp", TipoComprobante);
        t.Agregar("talonario", Talonario);
        t.Agregar("n_renglon", renglon);
        Conn.Insertar(t, "gva45");
      };
      // With no separate texts, the line's own description is written as a text only when it is
      // not empty and differs from the article's.
      if (TextosRenglon.empty()) {
        // A failed read raises: taken for an empty description it would add a text line the
        // article's own description already gives.
        std::string articulo = Conn.LeerTextoEstricto(
            "select descripcio from sta11 where cod_articu = " + QuotedStr(r.cod_articu));
        // An article with no description is compared as if it had the line's, so no text is
        // written.
        if (articulo.empty())
          articulo = r.descripcio;
        if (articulo != r.descripcio && !r.descripcio.empty())
          texto(r.renglon, r.descripcio, r.desc_adic);
      } else {
        // Texts are matched to the line by renglon; the table keeps them sorted by renglon, then
        // orden.
        for (const sales::TextoRenglon& t : TextosRenglon) {
          if (t.renglon != r.renglon)
            continue;
          if (t.orden > 0) {
            TCampos tl;
            tl.Agregar("FILLER", "");
            tl.Agregar("CANTIDAD", 0);
            tl.Agregar("CANC_CRE", 0);
            tl.Agregar("CAN_EQUI_V", 0);
            tl.Agregar("CENT_STK", "N");
            tl.Agregar("COD_ARTICU", "");
            tl.Agregar("COD_DEPOSI", "");
            tl.Agregar("FALTAN_REM", 0);
            tl.Agregar("FECHA_MOV", FechaComprobante);
            tl.Agregar("IMP_NETO_P", 0);
            tl.Agregar("IMP_RE_PAN", 0);
            tl.Agregar("N_COMP", NroComprobante);
            tl.Agregar("N_PARTIDA", 0);
            tl.Agregar("N_RENGL_V", r.renglon + t.orden);
            for (const char* c :
                 {"PORC_DTO", "PORC_IVA", "PPP_EX", "PPP_LO", "PRECIO_NET", "PRECIO_PAN",
                  "IMPORTE_GRAVADO", "IMPORTE_EXENTO", "PREC_ULC_E", "PREC_ULC_L", "PROMOCION"})
              tl.Agregar(c, 0);
            tl.Agregar("T_COMP", TipoComprobante);
            tl.Agregar("TCOMP_IN_V", TipoInterno);
            Conn.Insertar(tl, "gva53");
          }
          texto(r.renglon + t.orden, t.desc, t.desc_adic);
        }
      }

      // Link of the invoice line to its stock movement line.
      TCampos k;
      k.Agregar("FILLER", "");
      // The link always carries the absolute quantity, written as a double.
      k.Agregar("CANTIDAD", Abs(q).ToDouble());
      k.Agregar("N_COMP", NroComprobante);
      k.Agregar("N_RENGL_V", r.renglon);
      k.Agregar("N_RENGL_S", r.renglon);
      k.Agregar("NCOMP_IN_S", ncomp_in_s);
      k.Agregar("T_COMP_V", TipoComprobante);
      k.Agregar("TCOMP_IN_S", TipoInterno);
      Conn.Insertar(k, "GVA54");

      if (turismo) {
        // The tourism line row is written only when exactly one sta11 row matches the article.
        auto item = Conn.AbrirConsulta(
            "select ID_CODIGO_ITEM_TURISMO, ID_TIPO_UNIDAD_TURISMO, ID_TIPO_ITEM_AFIP from sta11  "
            "where cod_articu = " +
            QuotedStr(r.cod_articu));
        if (item->RecordCount() == 1) {
          TCampos t;
          // A fresh id is taken for each tourism line row at the moment it is written.
          t.Agregar("ID_RENGLON_TURISMO", IdProveedor(Conn, "RENGLON_TURISMO"));
          t.Agregar("T_COMP", TipoComprobante);
          t.Agregar("N_COMP", NroComprobante);
          t.Agregar("N_RENGL_V", r.renglon);
          t.Agregar("ID_CODIGO_ITEM_TURISMO", item->Value("ID_CODIGO_ITEM_TURISMO"));
          t.Agregar("ID_TIPO_UNIDAD_TURISMO", item->Value("ID_TIPO_UNIDAD_TURISMO"));
          t.Agregar("ID_TIPO_ITEM_AFIP", item->Value("ID_TIPO_ITEM_AFIP"));
          t.Agregar("FECHA_INGRESO", FechaComprobante);
          t.Agregar("CANT_UNIDAD", 1);
          t.Agregar("CANT_PERSONAS", 1);
          t.Agregar("CANT_NOCHES", 1);
          Conn.Insertar(t, "RENGLON_TURISMO");
        }
      }

      // Stock movement line and balance.
      TCampos m;
      m.Agregar("FILLER", "");
      m.Agregar("CAN_EQUI_V", r.equivalencia);
      m.Agregar("CANT_DEV", 0);
      m.Agregar("CANT_OC", 0);
      m.Agregar("CANT_PEND", 0);
      // The movement stores the absolute quantity and moves the sign into TIPO_MOV: a negative q
      // is "E", any other is "S".
      m.Agregar("CANTIDAD", Abs(q));
      m.Agregar("COD_ARTICU", r.cod_articu);
      m.Agregar("COD_DEPOSI", CodDeposito);
      m.Agregar("EQUIVALENC", 1);
      m.Agregar("FECHA_MOV", FechaComprobante);
      m.Agregar("N_RENGL_S", r.renglon);
      m.Agregar("NCOMP_IN_S", ncomp_in_s);
      m.Agregar("PRECIO", r.precio_net);
      m.Agregar("TCOMP_IN_S", TipoInterno);
      m.Agregar("TIPO_MOV", q < Decimal() ? "E" : "S");
      m.Agregar("ID_MEDIDA_STOCK", articulos.IdMedida(r.cod_articu, false));
      m.Agregar("ID_MEDIDA_VENTAS", articulos.IdMedida(r.cod_articu, true));
      m.Agregar("UNIDAD_MEDIDA_SELECCIONADA", "S");
      if (medida2 > 0) {
        m.Agregar("ID_MEDIDA_STOCK_2", medida2);
        m.Agregar("CANTIDAD_2", Abs(r.cantidad_2));
      }
      Conn.Insertar(m, "STA20");
      // The balance is changed only for articles that keep stock, and the signed quantity is
      // passed on.
      if (articulos.UsaStock(r.cod_articu))
        sales::DescontarStock(Conn, r.cod_articu, CodDeposito, q, r.cantidad_2, FechaComprobante);
    }

    // The occasional customer's row goes into GVA38 without the telephones, the invoice's form of
    // it.
    if (ocasional)
      sales::InsertarClienteOcasional(Conn, ClienteOcasional, TipoComprobante, NroComprobante,
                                      Talonario, false);

    // ---- Customer account of a credit sale ----
    if (!contado) {
      // The balance rises by the sum of the instalments that were written.
      Decimal suma;
      for (const Cuota& c : *cuotas) {
        TCampos v;
        v.Agregar("filler", "");
        v.Agregar("estado_vto", "PEN");
        v.Agregar("fecha_vto", c.fecha);
        v.Agregar("importe_vt", c.importe);
        v.Agregar("t_comp", TipoComprobante);
        v.Agregar("n_comp", NroComprobante);
        v.Agregar("estado_uni", "PEN");
        v.Agregar("imp_vt_uni", c.importe);
        Conn.Insertar(v, "gva46");
        suma += c.importe;
      }
      // Zero rows updated fails a registered customer; for the occasional code it is ignored.
      if (Conn.EjecutarFilas("update gva14 set saldo_cc = saldo_cc + " + NumeroSQL(suma) +
                             " where cod_client = " + QuotedStr(CodCliente)) == 0 &&
          !ocasional)
        throw ErrorComprobante("Cliente no Existe: " + CodCliente);
    }
    guarda.Confirmar();
  } catch (const db::StatementStopped&) {
    // A stopped statement passes through unwrapped, so callers can tell it apart from a refusal.
    throw;
  } catch (const std::exception& e) {
    // Every other failure, including an ErrorComprobante raised inside the block, reaches the
    // caller with this prefix.
    throw ErrorComprobante("Error al Grabar Comprobante de Ventas: " + std::string(e.what()));
  }
}

}  // namespace mg

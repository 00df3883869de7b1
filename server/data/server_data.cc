/*
 * Builds the JSON object of server data from the parameter row, the seller that matches the user
 * and several database reads. The order of BuildServerData's steps matters. Each member is written
 * where its first Set put it. Seller members are set only when the seller has a value, and the
 * later AddIfMissing calls fill the rest from the parameters. The series members come from gva43
 * rows picked by ChooseSeries, and the template texts are added only for device use.
 */
#include "server/data/server_data.h"

#include <optional>

#include "common/db/erp_lookups.h"
#include "common/db/tzr_conn.h"
#include "common/decimal_settings.h"
#include "common/encoding.h"
#include "common/scramble.h"
#include "common/series_codec.h"
#include "common/text.h"
#include "common/utils.h"
#include "server/data/print_templates.h"
#include "server/wire/tea.h"

namespace mg {
namespace {

// By name through RowView (RowRef's own Value takes a position only).
const Variant& Value(const RowView& row, std::string_view column) { return row.Value(column); }

std::string Text(const RowView& row, std::string_view column) {
  return Value(row, column).ToText();
}

bool IsBlank(const std::string& text) { return Trim(text).empty(); }

// Boolean parameters the device reads as the text "1" or "0".
std::string TextFlag(const RowView& row, std::string_view column) {
  return row.Value(column).ToBool() ? "1" : "0";
}

// Boolean parameters the device reads as the number 1 or 0.
int64_t NumberFlag(const RowView& row, std::string_view column) {
  return row.Value(column).ToBool() ? 1 : 0;
}

// The next number behind a series' stored `proximo`; a value the codec cannot read counts as 1,
// so the device still starts a series it cannot be told about.
int64_t NextNumber(const Variant& proximo) {
  int64_t number = DesencriptarNumero(proximo.ToText());
  return number < 0 ? 1 : number;
}

// Scans every stored row and returns the first whose cod_vended text equals `usuario` exactly,
// with no trimming; IndexOrThrow raises when the column is absent.
std::optional<RowRef> FindSeller(const DataSet& sellers, std::string_view usuario) {
  const size_t column = sellers.fields().IndexOrThrow("cod_vended");
  for (size_t i = 0; i < sellers.StoredRowCount(); ++i) {
    RowRef row = sellers.StoredRow(i);
    if (row.Value(column).ToText() == usuario)
      return row;
  }
  return std::nullopt;
}

// The first item of a comma-separated list of price lists as a whole number; 0 when it is none.
int64_t FirstList(const std::string& listas) {
  // "4,7" gives 4 and " 3 ,5" gives 3 because ParseWholeNumber trims; "x,4" gives 0.
  return ParseWholeNumber(Split(listas, ",").front()).value_or(0);
}

// Sets the members that lead the text. The empty "talonarios" array is created here, before any
// seller step, because AddReceiptSeries fills it through Find.
void AddFirstMembers(JsonObject& obj, TZRConn& conn, const RowView& param,
                     std::string_view usuario) {
  obj.Set("comando", "DATOS_SERVIDOR_JSON_OK");
  obj.Set("familia", Text(param, "familia"));
  obj.Set("tabla_gva14", Text(param, "tabla_cliente"));
  obj.Set("tabla_sta11", Text(param, "tabla_articulo"));
  const bool known_seller = conn.LeerEntero(SellerCountSql(usuario), 0) != 0;
  // The user is sent as cod_vended only when the gva23 count is non-zero; the read's default of 0
  // gives an empty string.
  obj.Set("cod_vended", known_seller ? std::string(usuario) : std::string());
  obj.Set("precio_con_iva", TextFlag(param, "precio_con_iva"));
  obj.Set("cotiza", FloatToText(conn.LeerNumero("select max(cotiz) as TT from gva16", 0)));
  obj.Set("cobranza", 1);
  const bool crm = TZRConn::ExisteTabla(conn.Conexion(), conn.BaseDatos, "ZRCrSeguimiento");
  obj.Set("crm", crm ? 1 : 0);
  obj.Set("cotizacion", 1);
  obj.Set("kit", 1);
  obj.Set("inhabilitado", NumberFlag(param, "clientes_inhabilitados"));

  // A failed read keeps, and sends, the settings in force: storing 0 would make every posting
  // that follows round its amounts to whole units.
  LeerDecimalesERP(conn);
  const DecimalSettings decimals = CurrentDecimalSettings();
  obj.Set("decimales_tot", decimals.decimales_tot);
  obj.Set("decimales_imp", decimals.decimales_imp);
  obj.Set("decimales_cnt", decimals.decimales_cnt);

  const std::string unidad_medida_2 = Text(param, "unidad_medida_2");
  // A blank column is sent as "0".
  obj.Set("unidad_medida_2", IsBlank(unidad_medida_2) ? std::string("0") : unidad_medida_2);
  obj.Set("campo_formula_cantidad", Text(param, "campo_formula_cantidad"));
  obj.Set("campo_dias_ctacte", Text(param, "campo_dias_cta_cte"));
  obj.Set("talonarios", JsonValue::Array());
}

void AddReceiptSeries(JsonObject& obj, TZRConn& conn, const std::string& talonarios_recibo) {
  obj.Set("talonarios_recibo", talonarios_recibo);
  std::unique_ptr<DataSet> rows = conn.AbrirConsulta(ReceiptSeriesListSql(talonarios_recibo));
  // Find cannot return null here only because AddFirstMembers has already set "talonarios".
  std::vector<JsonObject>& items = obj.Find("talonarios")->items;
  // Rows arrive ordered by talonario (ReceiptSeriesListSql), so the items are in ascending series
  // order.
  for (size_t i = 0; i < rows->StoredRowCount(); ++i) {
    RowRef row = rows->StoredRow(i);
    JsonObject item;
    item.Set("comprob", Text(row, "comprob"));
    item.Set("talonario", Value(row, "talonario").ToInt());
    item.Set("proximo", NextNumber(Value(row, "proximo")));
    items.push_back(std::move(item));
  }
}

// Each member is set only when the seller column is non-blank, which leaves it free for the
// parameter defaults. The one exception is recibo_edita_fecha, set to 1 for "S" and 0 otherwise.
void AddSellerMembers(JsonObject& obj, TZRConn& conn, const RowView& seller) {
  const std::string deposito = Text(seller, "cod_deposi");
  if (!IsBlank(deposito))
    obj.Set("deposito", deposito);
  const std::string listas = Text(seller, "listas");
  if (!IsBlank(listas)) {
    obj.Set("listas", listas);
    obj.Set("lista_precio", FirstList(listas));
  }
  // Only "S" sets the member; otherwise AddOptionMembers fills it from the parameter flag.
  if (Text(seller, "clientes_todos") == "S")
    obj.Set("cliente_vendedor", "0");
  const std::string zonas = Text(seller, "zonas");
  if (!IsBlank(zonas))
    obj.Set("zonas", ListaEntreComillas(zonas, ","));
  const std::string perfil = Text(seller, "cod_perfil");
  if (!IsBlank(perfil))
    obj.Set("cod_perfil_ventas", perfil);
  obj.Set("recibo_edita_fecha", Text(seller, "recibo_edita_fecha") == "S" ? 1 : 0);
  const std::string talonarios_recibo = Text(seller, "talonarios_recibo");
  if (!IsBlank(talonarios_recibo))
    AddReceiptSeries(obj, conn, talonarios_recibo);
}

// Uses AddIfMissing so seller values win. For example, seller listas "4,7" keeps lista_precio 4,
// and a seller without listas gets the parameter's nro_de_lis appended at the end.
void AddParameterDefaults(JsonObject& obj, const RowView& param) {
  obj.AddIfMissing("deposito", JsonValue::String(Text(param, "cod_deposi")));
  obj.AddIfMissing("lista_precio", JsonValue::Number(param.Value("nro_de_lis").ToInt()));
  obj.AddIfMissing("talonarios_recibo", JsonValue::String("0"));
  obj.AddIfMissing("cod_perfil_ventas", JsonValue::String(Text(param, "cod_perfil")));
}

// talonario_<suffix> and proximo_<suffix> from the series row `sql` selects; both "0" unless
// there is exactly one row.
void AddSeries(JsonObject& obj, TZRConn& conn, std::string_view suffix, const std::string& sql) {
  std::unique_ptr<DataSet> rows = conn.AbrirConsulta(sql);
  std::string talonario = "0";
  std::string proximo = "0";
  // Zero rows or several rows leave both members "0". Unlike the talonarios items, both go out as
  // text.
  if (rows->StoredRowCount() == 1) {
    RowRef row = rows->StoredRow(0);
    talonario = Text(row, "talonario");
    proximo = std::to_string(NextNumber(Value(row, "proximo")));
  }
  obj.Set("talonario_" + std::string(suffix), talonario);
  obj.Set("proximo_" + std::string(suffix), proximo);
}

// Uses AddIfMissing for members the seller steps may have set, and Set for members that come only
// from the parameters.
void AddOptionMembers(JsonObject& obj, const RowView& param) {
  obj.AddIfMissing("zonas", JsonValue::String(""));
  obj.AddIfMissing("cliente_vendedor", JsonValue::String(TextFlag(param, "cliente_vendedor")));
  obj.Set("ocacional", TextFlag(param, "ocacional"));
  obj.Set("mantiene_comp", TextFlag(param, "mantiene_comp"));
  obj.Set("exige_firma", TextFlag(param, "firma"));
  obj.Set("clave_parametros", DeviceParameterKey(Text(param, "clave_parametros")));
  for (const char* flag :
       {"valida_limite_credito_pedido", "recibo_a_cuenta", "lista_precio_cliente"}) {
    obj.Set(flag, NumberFlag(param, flag));
  }
  obj.Set("cuenta_fondo1_desc", Text(param, "cuenta_fondo1_desc"));
  obj.Set("cuenta_fondo2_desc", Text(param, "cuenta_fondo2_desc"));
  obj.Set("cliente_nuevo", TextFlag(param, "cliente_nuevo"));
  obj.Set("control_stock_negativo_pedido", TextFlag(param, "control_stock_negativo_pedido"));
  obj.AddIfMissing("recibo_edita_fecha", JsonValue::Number(0));
  for (const char* copias :
       {"copias_pedido", "copias_remito", "copias_recibo", "copias_cotizacion"}) {
    obj.Set(copias, Text(param, copias));
  }
}

// Each typ member carries the whole template text, or empty text when the name is blank or the
// file cannot be read.
void AddTemplateMembers(JsonObject& obj, const RowView& param) {
  obj.Set("typ", TemplateText(Text(param, "typ_pedido")));
  obj.Set("typ_remito", TemplateText(Text(param, "typ_remito")));
  obj.Set("typ_recibo", TemplateText(Text(param, "typ_recibo")));
  obj.Set("typ_cotizacion", TemplateText(Text(param, "typ_cotizacion")));
  obj.Set("fondo_cotizacion", QuotationBackgroundText());
}

}  // namespace

// The remito series comes from the parameters unless the seller's own is positive. Recibo, comp
// and cotizacion come from the seller alone, with values of zero or less taken as 0. With
// parameter remito 3, seller -2 keeps 3 and seller 5 gives 5. Without a seller, only remito is set
// here.
SeriesChoice ChooseSeries(const RowView* seller, const RowView& param) {
  SeriesChoice choice;
  choice.remito = param.Value("talonario_remito").ToInt();
  if (seller == nullptr)
    return choice;
  auto own = [seller](std::string_view column) {
    int64_t value = seller->Value(column).ToInt();
    return value > 0 ? value : 0;
  };
  if (own("talonario_remito") > 0)
    choice.remito = own("talonario_remito");
  choice.recibo = own("talonario_recibo");
  choice.comp = own("talonario_comp");
  choice.cotizacion = own("talonario_cotizacion");
  // kind becomes "FAC" only for "S"; any other value keeps what SeriesChoice starts with.
  if (Text(*seller, "ingreso_comp") == "S")
    choice.kind = "FAC";
  return choice;
}

std::string SellerCountSql(std::string_view usuario) {
  return "select count(*) as TT from gva23 where cod_vended = " + QuotedStr(usuario);
}

std::string SeriesSql(std::string_view comprob, int64_t talonario) {
  return "select talonario, proximo  from gva43  where comprob = '" + std::string(comprob) +
         "'   and talonario = " + std::to_string(talonario);
}

// Unlike SeriesSql, this also requires edita_nro = 1.
std::string DocumentSeriesSql(std::string_view kind, int64_t talonario) {
  return "select talonario, proximo  from gva43  where comprob = " + QuotedStr(kind) +
         "  and edita_nro = 1" + "  and talonario = " + std::to_string(talonario);
}

// The list goes inside IN (...) as it stands, so it must already be comma-separated series
// numbers.
std::string ReceiptSeriesListSql(std::string_view talonarios_recibo) {
  return "select comprob, talonario, proximo  from gva43  where comprob = 'REC'   and talonario "
         "in (" +
         std::string(talonarios_recibo) + ")" + " order by talonario";
}

// Blank input gives empty text. Otherwise the trimmed text goes through Descifrar, the code page
// conversion, TTea encipherment and AHex, in that order, so that the enciphered bytes are the code
// page bytes.
std::string DeviceParameterKey(std::string_view scrambled) {
  const std::string trimmed = Trim(scrambled);
  if (trimmed.empty())
    return {};
  std::string plain = Descifrar(trimmed);
  // The device compares the key as text of its ANSI code page.
  if (IsValidUtf8(plain))
    plain = Utf8ToCp1252(plain);
  return AHex(TTea().EncipherText(plain));
}

// The order of the steps is required. The first members and the seller members must come before
// the AddIfMissing defaults, and ChooseSeries needs the seller found here. Objects built for uses
// other than kDevice leave out the template members.
JsonObject BuildServerData(TZRConn& conn, const DataSet& param, const DataSet& sellers,
                           std::string_view usuario, ServerDataUse use) {
  JsonObject obj;
  AddFirstMembers(obj, conn, param, usuario);
  std::optional<RowRef> seller = FindSeller(sellers, usuario);
  if (seller)
    AddSellerMembers(obj, conn, *seller);
  AddParameterDefaults(obj, param);
  const SeriesChoice series = ChooseSeries(seller ? &*seller : nullptr, param);
  AddSeries(obj, conn, "cotizacion", SeriesSql("COT", series.cotizacion));
  AddSeries(obj, conn, "remito", SeriesSql("REM", series.remito));
  AddSeries(obj, conn, "recibo", SeriesSql("REC", series.recibo));
  AddSeries(obj, conn, "comp", DocumentSeriesSql(series.kind, series.comp));
  AddOptionMembers(obj, param);
  if (use == ServerDataUse::kDevice)
    AddTemplateMembers(obj, param);
  return obj;
}

}  // namespace mg

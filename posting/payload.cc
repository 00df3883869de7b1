/*
 * Checks the datasets of an upload against fixed column tables before anything is posted. Each
 * table pairs a column name with how its values are read (ClasePayload) and when it must be
 * present (Requisito). ValidarDataset sends a dataset without rows to a check of its kSiempre
 * columns only; otherwise Validar walks a copy row by row, using Necesita to decide whether a
 * missing column is needed for that row and Legible to test that each present value converts.
 * ValidarPedidos and ValidarRecibos chain these checks with unique-identifier checks and stop at
 * the first fault, whose text is returned.
 */
#include "posting/payload.h"

#include <set>

#include "common/text.h"

namespace mg {
namespace {

using C = ClasePayload;
using R = Requisito;

// The customer columns are needed only on a header for the occasional customer. leyenda_2 to
// leyenda_5 are needed only when the dataset carries leyenda_1.
constexpr ColumnaPayload kPedidosCols[] = {
    {"t_comp", C::kTexto, R::kSiempre},       {"n_comp", C::kTexto, R::kSiempre},
    {"nro_pedido", C::kTexto, R::kSiempre},   {"cod_client", C::kTexto, R::kSiempre},
    {"cod_vended", C::kTexto, R::kSiempre},   {"fecha_pedi", C::kFecha, R::kSiempre},
    {"hora", C::kTexto, R::kSiempre},         {"talon_ped", C::kEntero, R::kSiempre},
    {"cond_vta", C::kEntero, R::kSiempre},    {"n_lista", C::kEntero, R::kSiempre},
    {"porc_desc", C::kDecimal, R::kSiempre},  {"total_pedi", C::kDecimal, R::kSiempre},
    {"cod_transp", C::kTexto, R::kOpcional},  {"cod_sucurs", C::kTexto, R::kOpcional},
    {"comp_stk", C::kLogico, R::kOpcional},   {"remito", C::kEntero, R::kOpcional},
    {"cotizacion", C::kEntero, R::kOpcional}, {"leyenda_1", C::kTexto, R::kOpcional},
    {"leyenda_2", C::kTexto, R::kConLeyenda}, {"leyenda_3", C::kTexto, R::kConLeyenda},
    {"leyenda_4", C::kTexto, R::kConLeyenda}, {"leyenda_5", C::kTexto, R::kConLeyenda},
    {"razon_soci", C::kTexto, R::kOcasional}, {"domicilio", C::kTexto, R::kOcasional},
    {"c_postal", C::kTexto, R::kOcasional},   {"localidad", C::kTexto, R::kOcasional},
    {"cod_provin", C::kTexto, R::kOcasional}, {"e_mail", C::kTexto, R::kOcasional},
    {"tipo_doc", C::kEntero, R::kOcasional},  {"n_cuit", C::kTexto, R::kOcasional},
    {"iva_d", C::kTexto, R::kOcasional},      {"iva_l", C::kTexto, R::kOcasional},
    {"telefono_1", C::kTexto, R::kOcasional}, {"telefono_2", C::kTexto, R::kOcasional},
};

// rengl_padr is needed only when the dataset has a cod_articu_kit column, whatever that column
// holds in a given row.
constexpr ColumnaPayload kRenglonesCols[] = {
    {"nro_pedido", C::kTexto, R::kSiempre},
    {"n_renglon", C::kEntero, R::kSiempre},
    {"cod_articu", C::kTexto, R::kSiempre},
    {"cant_pedid", C::kDecimal, R::kSiempre},
    {"precio", C::kDecimal, R::kSiempre},
    {"descuento", C::kDecimal, R::kSiempre},
    {"can_equi_v", C::kDecimal, R::kSiempre},
    {"unidad_medida_seleccionada", C::kTexto, R::kOpcional},
    {"cod_articu_kit", C::kTexto, R::kOpcional},
    {"rengl_padr", C::kEntero, R::kConKit},
};

constexpr ColumnaPayload kTextosCols[] = {
    {"t_comp", C::kTexto, R::kSiempre},     {"n_comp", C::kTexto, R::kSiempre},
    {"n_renglon", C::kEntero, R::kSiempre}, {"desc", C::kTexto, R::kSiempre},
    {"desc_adic", C::kTexto, R::kSiempre},
};

// Needs follow each row's estado. For example, a row with estado "n" and an empty domicilio needs
// cuit and razon_soci, but not localidad or c_postal.
constexpr ColumnaPayload kClientesCols[] = {
    {"uuid_cliente", C::kTexto, R::kSiempre},   {"cod_client", C::kTexto, R::kSiempre},
    {"estado", C::kTexto, R::kSiempre},         {"cuit", C::kTexto, R::kClienteN},
    {"razon_soci", C::kTexto, R::kClienteN},    {"domicilio", C::kTexto, R::kClienteN},
    {"e_mail", C::kTexto, R::kClienteN},        {"cod_provin", C::kTexto, R::kClienteN},
    {"cod_vended", C::kTexto, R::kClienteN},    {"iva_d", C::kTexto, R::kClienteN},
    {"iva_l", C::kTexto, R::kClienteN},         {"localidad", C::kTexto, R::kDomicilioN},
    {"c_postal", C::kTexto, R::kDomicilioN},    {"telefono_2", C::kTexto, R::kClienteM},
    {"observaciones", C::kTexto, R::kClienteM}, {"fecha_nacido", C::kFecha, R::kOpcional},
};

// talonario and n_comp become required as soon as the dataset carries a t_comp column.
constexpr ColumnaPayload kRecibosCols[] = {
    {"uuid", C::kTexto, R::kSiempre},
    {"cod_client", C::kTexto, R::kSiempre},
    {"cod_vended", C::kTexto, R::kSiempre},
    {"fecha", C::kFecha, R::kSiempre},
    {"observacion", C::kTexto, R::kSiempre},
    {"efectivo", C::kDecimal, R::kSiempre},
    {"cheque", C::kDecimal, R::kSiempre},
    {"cuenta_fondo1", C::kDecimal, R::kOpcional},
    {"cuenta_fondo2", C::kDecimal, R::kOpcional},
    {"t_comp", C::kTexto, R::kOpcional},
    {"talonario", C::kEntero, R::kConTComp},
    {"n_comp", C::kTexto, R::kConTComp},
    {"leyenda_1", C::kTexto, R::kOpcional},
    {"leyenda_2", C::kTexto, R::kOpcional},
    {"leyenda_3", C::kTexto, R::kOpcional},
    {"leyenda_4", C::kTexto, R::kOpcional},
    {"leyenda_5", C::kTexto, R::kOpcional},
};

constexpr ColumnaPayload kImputacionesCols[] = {
    {"uuid", C::kTexto, R::kSiempre},
    {"t_comp", C::kTexto, R::kSiempre},
    {"n_comp", C::kTexto, R::kSiempre},
    {"fecha_vto", C::kFecha, R::kSiempre},
};

// A negative index reads as empty text, so a column the dataset lacks reads like an empty value.
std::string TextoDe(const RowView& row, int i) {
  return i < 0 ? std::string() : Trim(row.Value(static_cast<size_t>(i)).ToText());
}

// Whether the current row needs a column of this requisite.
bool Necesita(Requisito requisito, const DataSet& datos) {
  // kConKit, kConTComp and kConLeyenda test only whether a column exists, so they give the same
  // answer on every row. kOcasional and the estado cases read the current row. For example, estado
  // " m " is trimmed and upper-cased to "M", so kClienteM holds.
  switch (requisito) {
    case R::kSiempre:
      return true;
    case R::kOpcional:
      return false;
    case R::kOcasional:
      return TextoDe(datos, datos.FieldIndex("cod_client")) == kClienteOcasional;
    case R::kConKit:
      return datos.FieldIndex("cod_articu_kit") >= 0;
    case R::kConTComp:
      return datos.FieldIndex("t_comp") >= 0;
    case R::kConLeyenda:
      return datos.FieldIndex("leyenda_1") >= 0;
    case R::kClienteN:
      return UpperAscii(TextoDe(datos, datos.FieldIndex("estado"))) == "N";
    case R::kClienteM:
      return UpperAscii(TextoDe(datos, datos.FieldIndex("estado"))) == "M";
    case R::kDomicilioN:
      return UpperAscii(TextoDe(datos, datos.FieldIndex("estado"))) == "N" &&
             !TextoDe(datos, datos.FieldIndex("domicilio")).empty();
  }
  // Reached only for a value outside the listed enumerators; such a requirement counts as not
  // needed.
  return false;
}

// Whether a value reads as `clase`. An empty value reads as 0, empty text or false.
bool Legible(ClasePayload clase, const Variant& valor) {
  // A null value, or any value of a text column, is accepted without conversion.
  if (valor.IsNull() || clase == C::kTexto)
    return true;
  // Text that is blank after trimming passes for every class, since an empty value reads as 0,
  // empty or false.
  if (const std::string* texto = valor.AsTextPtr()) {
    if (Trim(*texto).empty())
      return true;
  }
  // The class picks the field type used for the trial conversion.
  FieldType tipo = FieldType::kString;
  switch (clase) {
    case C::kEntero:
      tipo = FieldType::kLargeInt;
      break;
    case C::kDecimal:
      tipo = FieldType::kBcd;
      break;
    case C::kFecha:
      tipo = FieldType::kDate;
      break;
    case C::kLogico:
      tipo = FieldType::kBoolean;
      break;
    case C::kTexto:
      break;
  }
  // Text is trimmed first, so " 12 " converts as the integer 12.
  if (const std::string* texto = valor.AsTextPtr())
    return CoerceToField(tipo, Variant(Trim(*texto))).has_value();
  // A value that is not text, such as one already held as a date, is tried as it stands.
  return CoerceToField(tipo, valor).has_value();
}

// Working copy: the dataset is walked without moving the caller's cursor.
std::optional<std::string> Validar(std::string_view nombre, DataSet datos,
                                   std::span<const ColumnaPayload> columnas) {
  // Clearing the filter and the index makes every stored row visited, in stored order. The row
  // number in a message then counts from 1 in that order.
  datos.SetFilter({});
  datos.SetIndexFieldNames("");
  size_t fila = 0;
  for (datos.First(); !datos.Eof(); datos.Next()) {
    ++fila;
    for (const ColumnaPayload& c : columnas) {
      // Presence is tested on every row, because for row-dependent requirements the same missing
      // column may be needed on one row and not on another.
      int i = datos.FieldIndex(c.nombre);
      if (i < 0) {
        if (Necesita(c.requisito, datos)) {
          return "Falta la columna " + std::string(nombre) + "." + std::string(c.nombre) +
                 ", fila " + std::to_string(fila);
        }
        continue;
      }
      const Variant& valor = datos.Value(static_cast<size_t>(i));
      // The first unreadable value ends the check. The message quotes the value untrimmed.
      if (!Legible(c.clase, valor)) {
        return "Valor no válido en " + std::string(nombre) + "." + std::string(c.nombre) +
               ", fila " + std::to_string(fila) + ": '" + valor.ToText() + "'";
      }
    }
  }
  return std::nullopt;
}

// Walks stored rows directly, so filters and indexes play no part, and rows are numbered from 1.
// Identifiers are compared after trimming and case-sensitively, so "A1 " repeats "A1". With the
// column absent, every identifier reads empty.
std::optional<std::string> IdentificadoresUnicos(std::string_view nombre, const DataSet& datos,
                                                 std::string_view columna) {
  int i = datos.FieldIndex(columna);
  std::set<std::string> vistos;
  for (size_t fila = 0; fila < datos.StoredRowCount(); ++fila) {
    std::string id = TextoDe(datos.StoredRow(fila), i);
    std::string lugar =
        std::string(nombre) + "." + std::string(columna) + ", fila " + std::to_string(fila + 1);
    // An empty identifier is reported before a repeat is looked for.
    if (id.empty())
      return "Identificador vacío en " + lugar;
    if (!vistos.insert(id).second)
      return "Identificador repetido en " + lugar + ": '" + id + "'";
  }
  return std::nullopt;
}

}  // namespace

// Each span views a static table and stays valid for the whole run.
std::span<const ColumnaPayload> ColumnasPedidos() { return kPedidosCols; }
std::span<const ColumnaPayload> ColumnasRenglones() { return kRenglonesCols; }
std::span<const ColumnaPayload> ColumnasTextos() { return kTextosCols; }
std::span<const ColumnaPayload> ColumnasClientesNuevos() { return kClientesCols; }
std::span<const ColumnaPayload> ColumnasRecibos() { return kRecibosCols; }
std::span<const ColumnaPayload> ColumnasImputaciones() { return kImputacionesCols; }

std::optional<std::string> ValidarDataset(std::string_view nombre, const DataSet& datos,
                                          std::span<const ColumnaPayload> columnas) {
  // A dataset without rows still has to announce the columns that every row needs.
  if (datos.StoredRowCount() == 0) {
    // Row-dependent requirements cannot be decided without rows, so only kSiempre columns are
    // checked here. A value class is never checked when there are no rows.
    for (const ColumnaPayload& c : columnas) {
      if (c.requisito == R::kSiempre && datos.FieldIndex(c.nombre) < 0)
        return "Falta la columna " + std::string(nombre) + "." + std::string(c.nombre);
    }
    return std::nullopt;
  }
  return Validar(nombre, datos, columnas);
}

std::optional<std::string> ValidarPedidos(const DataSet& pedidos, const DataSet& renglones,
                                          const DataSet& textos, const DataSet* clientes) {
  // This runs before any other check, so a Renglones carrying a computed column is refused even
  // when other datasets also have faults.
  for (std::string_view calculada : kColumnasCalculadas) {
    if (renglones.FieldIndex(calculada) >= 0) {
      return "Columna no permitida en " + std::string(kRenglones) + ": " + std::string(calculada);
    }
  }
  // The checks run in a fixed order: Pedidos columns, nro_pedido uniqueness, Renglones, Textos,
  // then ClientesNuevos. The first fault found is returned.
  std::optional<std::string> error = ValidarDataset(kPedidos, pedidos, ColumnasPedidos());
  if (!error)
    error = IdentificadoresUnicos(kPedidos, pedidos, "nro_pedido");
  if (!error)
    error = ValidarDataset(kRenglones, renglones, ColumnasRenglones());
  if (!error)
    error = ValidarDataset(kTextos, textos, ColumnasTextos());
  // A null clientes skips the customers check entirely.
  if (!error && clientes)
    error = ValidarDataset(kClientesNuevos, *clientes, ColumnasClientesNuevos());
  return error;
}

std::optional<std::string> ValidarRecibos(const DataSet& recibos, const DataSet& imputaciones) {
  // The uuid uniqueness check runs only after the Recibos columns have passed, so the uuid column
  // is known to be present unless Recibos has no rows.
  std::optional<std::string> error = ValidarDataset(kRecibos, recibos, ColumnasRecibos());
  if (!error)
    error = IdentificadoresUnicos(kRecibos, recibos, "uuid");
  if (!error)
    error = ValidarDataset(kImputaciones, imputaciones, ColumnasImputaciones());
  return error;
}

// ValidarPedidos refuses a Renglones that already carries any of these names, so after it passes,
// no column added here meets an existing one.
void AgregarColumnasCalculadas(DataSet& renglones) {
  for (std::string_view calculada : kColumnasCalculadas)
    renglones.AddField(std::string(calculada), FieldType::kBcd, 4);
}

}  // namespace mg

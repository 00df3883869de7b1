/*
 * Holds the fixed description of the parameters table, one entry per column, each with a kind from
 * ParamKind, a caption and a default text. FindParamColumn looks an entry up by its column name.
 * Both hand out references into one function-local static vector. That vector is built on first
 * use and kept for the life of the program, so the returned references and pointers never dangle.
 */
#include "server/params/param_table.h"

namespace mg {

const std::vector<ParamColumn>& ParamColumns() {
  using K = ParamKind;
  // The vector is built once, on the first call. The C++ rules for local statics make that first
  // build happen only once even when threads race to it. Captions repeat, since "Copias:" appears
  // for four columns, and some captions are empty, so only the column name identifies an entry.
  // Boolean columns carry an empty default text.
  static const std::vector<ParamColumn> columns = {
      {"id", K::kInteger, "", "1"},
      {"talonario_pedido", K::kInteger, "Talonario Pedido:", "0"},
      {"talonario_a", K::kInteger, "Talonario A:", "0"},
      {"talonario_b", K::kInteger, "Talonario B:", "0"},
      {"talonario_c", K::kInteger, "Talonario C:", "0"},
      {"cod_transp", K::kText, "Transporte:", ""},
      {"cod_deposi", K::kText, "Depósito:", ""},
      {"tipo_asiento", K::kText, "Tipo Asiento:", ""},
      {"lista_precio_cliente", K::kBoolean, "Usar lista de precio de cliente", ""},
      {"database2", K::kText, "Base Empresa 2:", ""},
      {"puerto_tcp", K::kInteger, "Puerto TCP:", "5000"},
      {"familia", K::kInteger, "Familia:", ""},
      {"cliente_vendedor", K::kBoolean, "Sincronizar solo clientes asociados al vendedor", ""},
      {"talonario_remito", K::kInteger, "Talonario Remito:", "0"},
      {"tabla_cliente", K::kText, "Tabla/Vista Cliente:", "GVA14"},
      {"tabla_articulo", K::kText, "Vista Artículos:", "v_sta11_movil"},
      {"condicion_venta_cliente", K::kBoolean, "Usar condición de venta de cliente", ""},
      {"precio_con_iva", K::kBoolean, "Mostrar precios con IVA en dispositivo", ""},
      {"compromete_stock", K::kBoolean, "Compromete stock en pedidos", ""},
      {"typ_pedido", K::kText, "Typ Pedido:", "pedido.typ"},
      {"typ_remito", K::kText, "Typ Remito:", "remito.typ"},
      {"copias_pedido", K::kInteger, "Copias:", "0"},
      {"copias_remito", K::kInteger, "Copias:", "0"},
      {"campo_formula_cantidad", K::kText, "Campo Formula Cantidad:", ""},
      {"cod_perfil", K::kText, "Perfil Ventas:", ""},
      {"campo_dias_cta_cte", K::kText, "Campo Días Cta. Cte.:", ""},
      {"typ_recibo", K::kText, "Typ Recibo:", "recibo.typ"},
      {"copias_recibo", K::kInteger, "Copias:", "0"},
      {"cuenta_efectivo", K::kNumber, "Cuenta Efectivo:", ""},
      {"cuenta_cheque", K::kNumber, "Cuenta Cheque:", ""},
      {"cuenta_fondo1", K::kNumber, "Cuenta/Desc. 1:", ""},
      {"cuenta_fondo1_desc", K::kText, "", ""},
      {"cuenta_fondo2", K::kNumber, "Cuenta/Desc. 2:", ""},
      {"cuenta_fondo2_desc", K::kText, "", ""},
      {"talonario_recibo", K::kInteger, "Talonario Recibo:", "0"},
      {"clientes_inhabilitados", K::kBoolean, "Sincronizar Clientes Inhabilitados", ""},
      {"ocacional", K::kBoolean, "Permitir Pedidos a Cliente Ocasional", ""},
      {"nro_de_lis", K::kInteger, "Lista de Precios:", "0"},
      {"clave_parametros", K::kText, "Clave Parámetros Dispositivo:", ""},
      {"valida_limite_credito_pedido", K::kBoolean, "Validar Límite de Crédito en Pedidos", ""},
      {"rango_clientes_nuevos", K::kText, "Rango Nuevos Clientes:", ""},
      {"recibo_a_cuenta", K::kBoolean, "Permitir Recibo a Cuenta", ""},
      {"talonario_cotizacion", K::kInteger, "Talonario Cotiza:", "0"},
      {"typ_cotizacion", K::kText, "Typ Cotiza:", ""},
      {"copias_cotizacion", K::kInteger, "Copias:", "0"},
      {"mantiene_comp", K::kBoolean, "Mantiene Comprobantes Sincronizados en Dispositivo", ""},
      {"firma", K::kBoolean, "Exige Firma Digital en Comprobantes", ""},
      {"cliente_nuevo_mayuscula", K::kBoolean, "Datos Cliente Nuevo en Mayúsculas", ""},
      {"cliente_nuevo", K::kBoolean, "Permitir Crear Cliente Nuevo", ""},
      {"control_stock_negativo_pedido", K::kBoolean, "Control Stock Negativo en Pedidos", ""},
      {"unidad_medida_2", K::kText, "Unidad Medida 2", ""},
  };
  // Callers get a reference, not a copy, so they see the same vector on every call.
  return columns;
}

// A linear scan in table order that returns the first entry whose name matches exactly, with no
// case folding or trimming. "puerto_tcp" finds its entry, and "PUERTO_TCP" does not.
const ParamColumn* FindParamColumn(std::string_view name) {
  for (const ParamColumn& column : ParamColumns()) {
    if (column.name == name)
      return &column;
  }
  // nullptr means the name is not a column of the table, so callers must check for it before using
  // the result.
  return nullptr;
}

}  // namespace mg

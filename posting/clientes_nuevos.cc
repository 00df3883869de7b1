#include "posting/clientes_nuevos.h"

#include <algorithm>
#include <cstdio>

#include "common/datetime.h"
#include "common/db/erp_lookups.h"
#include "common/text.h"
#include "common/utils.h"
#include "posting/tzr_comprobante.h"

namespace mg {

namespace {

constexpr std::string_view kOrigen = "ClaseTGComprobante.GrabarClientes";
constexpr int64_t kUltimoCodigo = 999999;

std::string Texto(const DataSet& datos, std::string_view columna) {
  const int i = datos.FieldIndex(columna);
  return i < 0 ? std::string() : datos.Value(size_t(i)).ToText();
}

void Asignar(DataSet& datos, std::string_view columna, const std::string& valor) {
  datos.Edit();
  datos.SetValue(columna, Variant(valor));
  datos.Post();
}

// The first group of customer columns with their defaults; NOM_COM, DIR_COM and MAIL_NEXO
// default to other columns of the row and are handled by AgregarCopia.
struct Columna {
  const char* nombre;
  Variant defecto;
};

std::vector<Columna> ColumnasCliente(DateTime hoy) {
  return {{"C_POSTAL", ""},       {"COD_PROVIN", ""},   {"COD_TRANSP", ""},
          {"COD_VENDED", ""},     {"COD_ZONA", "01"},   {"COND_VTA", 1},
          {"CUIT", ""},           {"DOMICILIO", ""},    {"E_MAIL", ""},
          {"GRUPO_EMPR", ""},     {"II_L", "N"},        {"II_D", "N"},
          {"IVA_D", "N"},         {"IVA_L", "S"},       {"LOCALIDAD", ""},
          {"NOM_COM", nullptr},   {"DIR_COM", nullptr}, {"NRO_LISTA", 1},
          {"OBSERVACIO", ""},     {"RAZON_SOCI", ""},   {"SOBRE_II", "N"},
          {"SOBRE_IVA", "N"},     {"TELEFONO_1", ""},   {"TELEFONO_2", ""},
          {"TIPO_DOC", 96},       {"FECHA_MODI", hoy},  {"FECHA_ALTA", hoy},
          {"MON_CTE", 1},         {"SUCUR_ORI", "0"},   {"LIMCRE_EN", "N"},
          {"MAIL_DE", ""},        {"EXPORTA", 1},       {"RG_3685_TIPO_OPERACION_VENTAS", "0"},
          {"MAIL_NEXO", nullptr}, {"OBSERVACIONES", ""}};
}

// The source of a column whose default is another column's written value.
const char* Fuente(std::string_view columna) {
  if (EqualsIgnoreCase(columna, "NOM_COM"))
    return "RAZON_SOCI";
  if (EqualsIgnoreCase(columna, "DIR_COM"))
    return "DOMICILIO";
  if (EqualsIgnoreCase(columna, "MAIL_NEXO"))
    return "E_MAIL";
  return nullptr;
}

// The text a customer column is written with: the row's value cut to the column's length and,
// with `mayusculas`, capitalised.
std::string Escrito(const ColumnasTabla& columnas, const DataSet& cliente, bool mayusculas,
                    std::string_view columna) {
  std::string texto = CortarCaracteres(Texto(cliente, columna), columnas.Largo(columna));
  return mayusculas ? MayusculasAZ(texto) : texto;
}

// A new id for an ERP table: the ERP's procedure, or without it the highest id + 1 read under an
// update lock inside the customer's transaction. A failed read fails the customer.
int64_t NuevoId(TZRConn& conn, const std::string& tabla) {
  int64_t id = IdProveedor(conn, tabla);
  if (id <= 0) {
    id = conn.LeerEnteroEstricto("select max(ID_" + tabla + ") as TT from " + tabla +
                                 " WITH (UPDLOCK, HOLDLOCK)") +
         1;
  }
  return id;
}

// The first free code of the range, held under an update lock until the transaction ends; 0 when
// the range is full. The search starts after the highest six-digit code of the range in use, so
// it costs one read plus one test per code taken since that read, never one per code in use.
int64_t CodigoLibre(TZRConn& conn, const RangoClientes& rango) {
  const int64_t maximo = conn.LeerEnteroEstricto(
      "select max(cast(cod_client as int)) as TT from GVA14 WITH (UPDLOCK, HOLDLOCK) where "
      "cod_client between " +
      QuotedStr(CodigoCliente(rango.primero)) + " and " + QuotedStr(CodigoCliente(rango.ultimo)) +
      "  and isnumeric(cod_client) = 1  and cod_client not like '%[^0-9]%'");
  for (int64_t codigo = std::max(rango.primero, maximo + 1); codigo <= rango.ultimo; ++codigo) {
    if (conn.LeerEnteroEstricto(
            "select count(*) as TT from gva14 WITH (UPDLOCK, HOLDLOCK) where cod_client = " +
            QuotedStr(CodigoCliente(codigo))) == 0) {
      return codigo;
    }
  }
  return 0;
}

// Inserts the customer row and its main delivery address with code `codigo`.
void GrabarCliente(TZRConn& conn, const ColumnasTabla& columnas, const ColumnasTabla& direcciones,
                   const DataSet& cliente, bool mayusculas, const std::string& codigo) {
  TCampos campos;
  campos.Agregar("FILLER", "");
  campos.Agregar("COD_CLIENT", codigo);
  for (const Columna& columna : ColumnasCliente(CurrentClock().Now().DateOnly())) {
    if (const char* fuente = Fuente(columna.nombre);
        fuente && cliente.FieldIndex(columna.nombre) < 0) {
      // The value its source column is written with, cut to this column's own length.
      if (columnas.Existe(columna.nombre)) {
        campos.Agregar(columna.nombre,
                       CortarCaracteres(Escrito(columnas, cliente, mayusculas, fuente),
                                        columnas.Largo(columna.nombre)));
      }
      continue;
    }
    AgregarCampoCliente(campos, columnas, cliente, mayusculas, columna.nombre, columna.defecto);
  }
  if (const int i = cliente.FieldIndex("fecha_nacido"); i >= 0)
    campos.Agregar("CUMPLEANIO", cliente.Value(size_t(i)));
  const int64_t id_gva14 = NuevoId(conn, "GVA14");
  campos.Agregar("ID_GVA14", id_gva14);
  campos.Agregar("COD_GVA05", "01");
  campos.Agregar("COD_GVA18", Texto(cliente, "COD_PROVIN"));
  campos.Agregar("COD_GVA23", Texto(cliente, "COD_VENDED"));
  campos.Agregar("COD_GVA24", "");
  campos.Agregar("ID_CATEGORIA_IVA",
                 IdCategoriaIva(conn, Texto(cliente, "IVA_L"), Texto(cliente, "IVA_D")));
  conn.Insertar(campos, "GVA14");

  if (Texto(cliente, "DOMICILIO").empty())
    return;
  // The address carries ID_GVA14: the perception setup reaches the customer through it.
  auto escrito = [&](const char* columna_cliente, const char* columna_direccion) {
    return CortarCaracteres(Escrito(columnas, cliente, mayusculas, columna_cliente),
                            direcciones.Largo(columna_direccion));
  };
  TCampos direccion;
  direccion.Agregar("ID_DIRECCION_ENTREGA", NuevoId(conn, "DIRECCION_ENTREGA"));
  direccion.Agregar("ID_GVA14", id_gva14);
  direccion.Agregar("COD_DIRECCION_ENTREGA", "PRINCIPAL");
  direccion.Agregar("COD_CLIENTE", codigo);
  direccion.Agregar("DIRECCION", escrito("DOMICILIO", "DIRECCION"));
  direccion.Agregar("COD_PROVINCIA", escrito("COD_PROVIN", "COD_PROVINCIA"));
  direccion.Agregar("LOCALIDAD", escrito("LOCALIDAD", "LOCALIDAD"));
  direccion.Agregar("HABITUAL", "S");
  direccion.Agregar("HABILITADO", "S");
  direccion.Agregar("CODIGO_POSTAL", escrito("C_POSTAL", "CODIGO_POSTAL"));
  conn.Insertar(direccion, "DIRECCION_ENTREGA");
}

// A new customer: linked to the customer of the same CUIT ("R"), created with the next free
// code ("N"), or left without a code when the range is full ("E"). Raises on any failure; the
// customer's transaction is then rolled back by the guard.
void TomarClienteNuevo(TZRComprobante& c, const RangoClientes& rango, bool mayusculas,
                       const ColumnasTabla& columnas, const ColumnasTabla& direcciones) {
  TZRConn& conn = *c.Conn;
  DataSet& cliente = *c.ClientesNuevos;
  const std::string cuit = QuotedStr(Texto(cliente, "cuit"));
  // A customer without a tax number is nobody's namesake: an empty CUIT links to no customer.
  if (!Trim(Texto(cliente, "cuit")).empty() &&
      conn.LeerEnteroEstricto("select count(*) as TT from gva14 where CUIT = " + cuit) > 0) {
    std::unique_ptr<DataSet> existente =
        conn.AbrirConsulta("select cod_client from gva14 where CUIT = " + cuit);
    std::string codigo = Texto(cliente, "cod_client");
    if (existente->RecordCount() == 1)
      codigo = existente->Value(size_t(0)).ToText();
    Asignar(cliente, "cod_client", codigo);
    Asignar(cliente, "estado", "R");
    return;
  }
  GuardaTransaccion transaccion(conn);
  const int64_t numero = CodigoLibre(conn, rango);
  if (numero == 0) {
    Asignar(cliente, "estado", "E");
    return;
  }
  const std::string codigo = CodigoCliente(numero);
  GrabarCliente(conn, columnas, direcciones, cliente, mayusculas, codigo);
  c.MarcarGrabado(conn, "CLIENTE", Texto(cliente, "uuid_cliente"), "", codigo);
  transaccion.Confirmar();
  Asignar(cliente, "cod_client", codigo);
}

}  // namespace

RangoClientes LeerRangoClientes(std::string_view texto) {
  RangoClientes rango;
  if (Trim(texto).empty())
    return rango;
  const std::vector<std::string> partes = Split(texto, ";");
  rango.primero = AEntero(Variant(Trim(partes[0])));
  if (partes.size() > 1)
    rango.ultimo = AEntero(Variant(Trim(partes[1])));
  // Codes have six digits: a code above 999999 would be refused after the device was told it.
  rango.primero = std::max<int64_t>(rango.primero, 1);
  rango.ultimo = std::min(rango.ultimo, kUltimoCodigo);
  return rango;
}

std::string CodigoCliente(int64_t numero) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%06lld", static_cast<long long>(numero));
  return texto;
}

std::string MayusculasAZ(std::string_view texto) {
  std::string resultado(texto);
  for (char& c : resultado) {
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
  }
  return resultado;
}

void AgregarCampoCliente(TCampos& campos, const ColumnasTabla& columnas, const DataSet& cliente,
                         bool mayusculas, std::string_view nombre, const Variant& defecto) {
  if (!columnas.Existe(nombre))
    return;
  const int i = cliente.FieldIndex(nombre);
  if (i < 0) {
    campos.Agregar(nombre, defecto);
    return;
  }
  const FieldType tipo = cliente.fields()[size_t(i)].type;
  const Variant& valor = cliente.Value(size_t(i));
  if (IsTextType(tipo)) {
    std::string texto = CortarCaracteres(valor.ToText(), columnas.Largo(nombre));
    campos.Agregar(nombre, mayusculas ? MayusculasAZ(texto) : texto);
  } else if (IsIntegerType(tipo) && tipo != FieldType::kSmallInt) {
    campos.Agregar(nombre, valor.IsNull() ? Variant() : Variant(valor.ToInt()));
  } else if (IsNumberType(tipo)) {
    campos.Agregar(nombre, valor.IsNull() ? Variant() : Variant(valor.ToDecimal()));
  } else if (tipo == FieldType::kDate || tipo == FieldType::kDateTime) {
    campos.Agregar(nombre, valor);
  }
  // Booleans, small integers, times and other kinds are not written, nor their default.
}

bool GrabarClientesNuevos(TZRComprobante& c) {
  if (!c.LeerParametros() || !c.ClientesNuevos || !c.Param || c.Param->IsEmpty())
    return false;
  const RangoClientes rango = LeerRangoClientes(c.Param->Value("rango_clientes_nuevos").ToText());
  const bool crear = c.Param->Value("cliente_nuevo").ToBool();
  const bool mayusculas = c.Param->Value("cliente_nuevo_mayuscula").ToBool();
  TZRConn& conn = *c.Conn;
  std::unique_ptr<ColumnasTabla> columnas, direcciones;
  bool resultado = true;
  DataSet& clientes = *c.ClientesNuevos;
  for (clientes.First(); !clientes.Eof(); clientes.Next()) {
    const std::string estado = Texto(clientes, "estado");
    try {
      if (estado == "M") {
        conn.Ejecutar("update gva14 set telefono_2 = " + QuotedStr(Texto(clientes, "telefono_2")) +
                      " , observaciones = " + QuotedStr(Texto(clientes, "observaciones")) +
                      " where cod_client = " + QuotedStr(Texto(clientes, "cod_client")));
      } else if (estado == "N" && crear) {
        if (!columnas) {
          columnas = std::make_unique<ColumnasTabla>(conn, "GVA14");
          direcciones = std::make_unique<ColumnasTabla>(conn, "DIRECCION_ENTREGA");
        }
        TomarClienteNuevo(c, rango, mayusculas, *columnas, *direcciones);
      }
    } catch (const std::exception& error) {
      // Nothing of this customer stays; its orders are dropped like those of a full range.
      conn.CancelarTransaccion();
      conn.RegistrarError(error, false, kOrigen, false);
      c.Informar("Error al grabar Cliente Nuevo: " + Texto(clientes, "razon_soci") +
                 " - Error: " + error.what());
      if (estado == "N" && Texto(clientes, "estado") == "N")
        Asignar(clientes, "estado", "E");
      resultado = false;
    }
  }
  return resultado;
}

}  // namespace mg

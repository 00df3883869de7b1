/*
 * Moves the parameters window's data between the company database and the window. It reads the
 * single ZRPm_Param row and the seller options into texts and an in-memory seller list, and writes
 * them back. ParamColumns() drives both directions: TextoDeColumna turns each stored value into
 * window text on read, and ValorDeColumna turns the text back into a value on save, with
 * clave_parametros descrambled on read and scrambled on save. A save updates or inserts the row
 * with id 1, then deletes every seller and reinserts each one after RevisarTalonario has checked
 * its series, all in one transaction. GenerarVistas runs the view scripts on the same connection.
 */
#include "server/params/parametros.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/config.h"
#include "common/db/campos.h"
#include "common/db/modulo_db.h"
#include "common/scramble.h"
#include "common/text.h"
#include "common/utils.h"
#include "server/params/param_table.h"

namespace mg {
namespace {

// Only the row with id 1 is read; the save always writes id 1, so reading and saving meet on the
// same row.
constexpr const char* kParamRow = "select * from ZRPm_Param where id = 1";
// The inner join drops seller options whose cod_vended has no gva23 row, and it brings in
// nombre_ven so the window can show the seller's name.
constexpr const char* kOpcionesVendedores =
    " select ZRPm_Vendedor.*, gva23.nombre_ven  from ZRPm_Vendedor  inner join gva23 on "
    "ZRPm_Vendedor.cod_vended = gva23.cod_vended order by ZRPm_Vendedor.cod_vended";

// A NULL gives "0" for a check box and empty text for every other kind; integers and numbers are
// rebuilt through AEntero and ANumero, so the window sees normalised number text rather than the
// stored form.
std::string TextoDeColumna(const ParamColumn& column, const Variant& value) {
  if (value.IsNull())
    return column.kind == ParamKind::kBoolean ? "0" : "";
  switch (column.kind) {
    case ParamKind::kBoolean:
      return value.ToBool() ? "1" : "0";
    case ParamKind::kInteger:
      return std::to_string(AEntero(value));
    case ParamKind::kNumber:
      return FloatToText(ANumero(value));
    case ParamKind::kText:
      break;
  }
  // Only the device password is stored scrambled; every other text column passes through
  // unchanged.
  if (column.name == "clave_parametros")
    return Descifrar(value.ToText());
  return value.ToText();
}

// The text counts as empty even when it is only blanks; operator[] creates a missing key, so the
// column always exists afterwards.
void SiVacio(ParamTexts& valores, const std::string& columna, std::string_view defecto) {
  if (Trim(valores[columna]).empty())
    valores[columna] = std::string(defecto);
}

// The value a save writes for a column from the window's text.
Variant ValorDeColumna(const ParamColumn& column, const std::string& texto) {
  // Inverse of TextoDeColumna: a check box saves true only for exactly "1", so "0", empty or any
  // other text saves false.
  switch (column.kind) {
    case ParamKind::kInteger:
      return AEntero(Variant(texto));
    case ParamKind::kNumber:
      return ANumero(Variant(texto));
    case ParamKind::kBoolean:
      return texto == "1";
    case ParamKind::kText:
      break;
  }
  if (column.name == "clave_parametros")
    return Cifrar(texto);
  return texto;
}

// A column absent from `valores` is saved from empty text instead of stopping the save; find takes
// the string_view directly because ParamTexts uses std::less<>.
std::string Buscar(const ParamTexts& valores, std::string_view columna) {
  auto it = valores.find(columna);
  return it == valores.end() ? std::string() : it->second;
}

// The seller's order/invoice series decides whether the device types the document number.
void RevisarTalonario(DataSet& vendedores) {
  // ingreso_comp is reset to "N" on every save, so a value set in the window is overwritten and
  // "S" returns only when the current series qualifies.
  vendedores.Edit();
  vendedores.SetValue("ingreso_comp", Variant("N"));
  int64_t talonario = AEntero(vendedores.Value("talonario_comp"));
  auto serie =
      AbrirConsulta("select *  from gva43  where comprob in ('PED',  'FAC' )   and talonario = " +
                    std::to_string(talonario));
  // Exactly one matching PED or FAC series is needed; zero or several matches, such as
  // talonario_comp 99 in the test, reset the number to 0 and leave "N".
  if (serie->RecordCount() == 1) {
    serie->First();
    // comprob is compared after trimming, so padding in the column does not matter; an order
    // series, or an invoice series without edita_nro, keeps "N".
    if (Trim(serie->Value("comprob").ToText()) == "FAC" && serie->Value("edita_nro").ToBool())
      vendedores.SetValue("ingreso_comp", Variant("S"));
  } else {
    vendedores.SetValue("talonario_comp", Variant(int64_t{0}));
  }
  // Post stores the edits in the caller's list, so after the save the list holds the same values
  // that are written to the table.
  vendedores.Post();
}

void InsertarVendedor(const DataSet& v) {
  // nombre_ven is not written: it comes from gva23 through the join and is only shown.
  TCampos campos;
  campos.Agregar("cod_vended", v.Value("cod_vended").ToText());
  campos.Agregar("cod_deposi", v.Value("cod_deposi").ToText());
  campos.Agregar("listas", v.Value("listas").ToText());
  campos.Agregar("talonario_remito", AEntero(v.Value("talonario_remito")));
  campos.Agregar("talonario_comp", AEntero(v.Value("talonario_comp")));
  campos.Agregar("zonas", v.Value("zonas").ToText());
  campos.Agregar("clientes_todos", v.Value("clientes_todos").ToText());
  campos.Agregar("ingreso_comp", v.Value("ingreso_comp").ToText());
  campos.Agregar("cod_perfil", v.Value("cod_perfil").ToText());
  campos.Agregar("talonario_cotizacion", AEntero(v.Value("talonario_cotizacion")));
  campos.Agregar("recibo_edita_fecha", v.Value("recibo_edita_fecha").ToText());
  campos.Agregar("talonarios_recibo", v.Value("talonarios_recibo").ToText());
  // Not edited by the window, but read by synchronisation: it goes back as it was read.
  campos.Agregar("talonario_recibo", AEntero(v.Value("talonario_recibo")));
  // The table was emptied before the loop, so rows from before the save cannot collide with these
  // inserts.
  Insertar(campos, "ZRPm_Vendedor");
}

}  // namespace

// Builds the texts in three passes: defaults from ParamColumns() (check boxes "0"), then the
// stored columns when exactly one row with id 1 exists, then fix-ups for empty values; a column
// the table lacks (FieldIndex < 0) keeps its default.
ParamTexts LeerParametrosVentana(std::string_view base_empresa) {
  ParamTexts valores;
  for (const ParamColumn& column : ParamColumns()) {
    if (column.name == "id")
      continue;
    valores[std::string(column.name)] =
        column.kind == ParamKind::kBoolean ? "0" : std::string(column.default_text);
  }
  // Only the templates the devices always print get a name before the row is read.
  for (const char* typ : {"typ_pedido", "typ_remito", "typ_recibo"})
    valores[typ].clear();
  // database2 starts as the company database; SiVacio below restores that value if the stored row
  // has it empty.
  valores["database2"] = std::string(base_empresa);

  auto fila = AbrirConsulta(kParamRow);
  // With no row the defaults stay, which is how the test sees puerto_tcp "5000" after deleting
  // ZRPm_Param.
  if (fila->RecordCount() == 1) {
    fila->First();
    for (const ParamColumn& column : ParamColumns()) {
      int index = fila->FieldIndex(column.name);
      if (column.name == "id" || index < 0)
        continue;
      valores[std::string(column.name)] =
          TextoDeColumna(column, fila->Value(static_cast<size_t>(index)));
    }
  }
  // A reference, so the assignment below changes the map entry itself; a stored 0, as in the
  // test's puerto_tcp = 0, or empty text falls back to 5510.
  std::string& puerto = valores["puerto_tcp"];
  if (Trim(puerto).empty() || AEntero(Variant(puerto)) == 0)
    puerto = "5510";
  SiVacio(valores, "tabla_cliente", "GVA14");
  SiVacio(valores, "tabla_articulo", "v_sta11_movil");
  SiVacio(valores, "typ_pedido", "pedido.typ");
  SiVacio(valores, "typ_remito", "remito.typ");
  SiVacio(valores, "typ_recibo", "recibo.typ");
  SiVacio(valores, "database2", base_empresa);
  return valores;
}

std::unique_ptr<DataSet> NuevaListaVendedores() {
  auto lista =
      std::make_unique<DataSet>(Fields({{"cod_vended", FieldType::kString, 10, {}},
                                        {"nombre_ven", FieldType::kString, 30, {}},
                                        {"cod_deposi", FieldType::kString, 2, {}},
                                        {"talonario_remito", FieldType::kInteger, 0, {}},
                                        {"talonario_comp", FieldType::kInteger, 0, {}},
                                        {"zonas", FieldType::kString, 255, {}},
                                        {"clientes_todos", FieldType::kString, 1, {}},
                                        {"ingreso_comp", FieldType::kString, 1, {}},
                                        {"cod_perfil", FieldType::kString, 6, {}},
                                        {"listas", FieldType::kString, 100, {}},
                                        {"talonario_cotizacion", FieldType::kInteger, 0, {}},
                                        {"recibo_edita_fecha", FieldType::kString, 1, {}},
                                        {"talonarios_recibo", FieldType::kString, 100, {}},
                                        {"talonario_recibo", FieldType::kInteger, 0, {}}}));
  // The index keeps the list in cod_vended order whatever order the rows are appended in.
  lista->SetIndexFieldNames("cod_vended");
  return lista;
}

// Copies each joined row into the list by field name: list fields the query lacks, or that are
// NULL in it, stay unset; integers pass through AEntero, and texts lose their trailing blanks.
void LeerOpcionesVendedores(DataSet& lista) {
  auto filas = AbrirConsulta(kOpcionesVendedores);
  lista.EmptyDataSet();
  const Fields& campos = lista.fields();
  for (filas->First(); !filas->Eof(); filas->Next()) {
    lista.Append();
    for (size_t f = 0; f < campos.size(); ++f) {
      int from = filas->FieldIndex(campos[f].name);
      if (from < 0)
        continue;
      const Variant& v = filas->Value(static_cast<size_t>(from));
      if (v.IsNull())
        continue;
      if (campos[f].type == FieldType::kInteger)
        lista.SetValue(f, Variant(AEntero(v)));
      else
        lista.SetValue(f, Variant(TrimRight(v.ToText())));
    }
    lista.Post();
  }
  // Leaves the cursor on the first seller after filling.
  lista.First();
}

// An empty medida table gives an empty vector.
std::vector<std::pair<int64_t, std::string>> LeerUnidadesMedida() {
  auto filas = AbrirConsulta("select id_medida, cod_medida from medida order by cod_medida");
  std::vector<std::pair<int64_t, std::string>> unidades;
  for (filas->First(); !filas->Eof(); filas->Next())
    unidades.emplace_back(AEntero(filas->Value("id_medida")), filas->Value("cod_medida").ToText());
  return unidades;
}

// `propia` records whether this call owns the transaction: when the caller already has one open,
// the caller decides whether to commit or roll back.
void GrabarParametros(const ParamTexts& valores, DataSet& vendedores) {
  db::Connection* conexion = ConexionEmpresa();
  // Raises before anything is written when there is no open company connection.
  if (conexion == nullptr || !conexion->IsOpen())
    throw db::DbError("La conexión no está abierta");
  const bool propia = !conexion->InTransaction();
  if (propia)
    conexion->BeginTransaction();
  try {
    TCampos campos;
    // id is forced to 1 whatever `valores` holds, matching the id = 1 of kParamRow on read.
    for (const ParamColumn& column : ParamColumns()) {
      if (column.name == "id")
        campos.Agregar("id", int64_t{1});
      else
        campos.Agregar(column.name, ValorDeColumna(column, Buscar(valores, column.name)));
    }
    TCampos claves;
    claves.Agregar("id", int64_t{1});
    // claves selects id 1 as the row the update-or-insert targets.
    ActualizarTabla(campos, claves, "ZRPm_Param");

    // Deleting every seller and reinserting the list makes the table match the window exactly,
    // including sellers removed there; a failure partway through is rolled back together with the
    // parameter row.
    Ejecutar("delete ZRPm_Vendedor");
    for (size_t i = 0; i < vendedores.RecordCount(); ++i) {
      // SetRecNo is 1-based, hence i + 1; RevisarTalonario edits the current record, so the
      // inserted row carries the checked series.
      vendedores.SetRecNo(i + 1);
      RevisarTalonario(vendedores);
      InsertarVendedor(vendedores);
    }
    vendedores.First();
    if (propia)
      conexion->Commit();
  } catch (...) {
    // InTransaction is checked again because the failure may already have ended the transaction;
    // the original exception is then rethrown to the caller.
    if (propia && conexion->InTransaction())
      conexion->Rollback();
    throw;
  }
}

// The config keys and running settings are written before the database save, and nothing here
// undoes them if the save then fails; any std::exception from either step is reported and turned
// into false.
bool GrabarDatosParametros(const ParamTexts& valores, int delay, bool app_minimized,
                           DataSet& vendedores, std::string_view origen) {
  try {
    UpdateCurrentConfig([&](Config& c) {
      c.Delay = delay;
      c.AppMinimized = app_minimized;
    });
    WritePdaKeys(ConfigPath(), delay, app_minimized);
    GrabarParametros(valores, vendedores);
    return true;
  } catch (const std::exception& e) {
    RegistrarError(e, false, origen, true);
    return false;
  }
}

// Takes regular files under carpeta/sql whose names start with "vista" in any case and end in
// ".sql", so a directory named vista_e.sql or a .sqlx file is skipped; a missing folder sets ec
// and leaves the loop empty.
std::vector<std::string> GenerarVistas(const std::string& carpeta) {
  namespace fs = std::filesystem;
  std::vector<fs::path> archivos;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(carpeta) / "sql", ec)) {
    const std::string nombre = entry.path().filename().string();
    if (!entry.is_directory(ec) && StartsWithIgnoreCase(nombre, "vista") &&
        entry.path().extension() == ".sql") {
      archivos.push_back(entry.path());
    }
  }
  // Views built on other views need a known order: the files run in name order.
  std::sort(archivos.begin(), archivos.end());
  std::vector<std::string> errores;
  // Path order is case-sensitive, so in the test VISTA_a.sql sorts before vista_b.sql and its view
  // exists when vb is created.
  for (const fs::path& archivo : archivos) {
    // Binary mode keeps the line ends as read; a trailing '\r' is stripped by hand below, so files
    // with CRLF endings give the same lines.
    std::ifstream file(archivo, std::ios::binary);
    if (!file) {
      errores.push_back("Error: no se puede leer " + archivo.string());
      continue;
    }
    std::vector<std::string> lineas;
    std::string linea;
    while (std::getline(file, linea)) {
      if (!linea.empty() && linea.back() == '\r')
        linea.pop_back();
      lineas.push_back(std::move(linea));
    }
    // Errors from each file are appended to the shared list, and a failing file does not stop the
    // files after it.
    EjecutarScriptPorSentencias(lineas, errores);
  }
  return errores;
}

}  // namespace mg

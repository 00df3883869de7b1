/*
 * Loads order or receipt uploads from a posting log's parts, a device SQLite file or a stored
 * intake row into a TZRComprobante, and checks and corrects the order headers. It also serialises
 * the datasets back into parts. The loaders fill Pedidos, Renglones, Textos and ClientesNuevos, or
 * Recibos and Imputaciones. RevisarCabeceras then marks headers through the viewer fields borrar,
 * motivo and nuevo, which BorrarConError reads and CambiarCliente and CambiarTalonario reset.
 * PartesPedidos strips those fields again. The checking, correcting and serialising functions
 * dereference the datasets, so a successful load must come first.
 */
#include "admin/visor_log.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>

#include "common/db/modulo_db.h"
#include "common/db/sqlite_file.h"
#include "common/encoding.h"
#include "common/tables/serialization.h"
#include "common/text.h"
#include "posting/document_hash.h"

namespace mg {
namespace {

// The occasional customer's code. Headers with this code skip the ERP customer and number checks.
constexpr std::string_view kOcasional = "000000";
// Identifiers per statement when the intake record is asked about many documents.
constexpr size_t kPorConsulta = 100;

// Returns the field's trimmed text, or empty when the dataset lacks the field. Callers cannot tell
// a missing field from a blank one.
std::string Texto(const RowView& row, std::string_view campo) {
  int i = row.fields().IndexOf(campo);
  return i < 0 ? std::string() : Trim(row.Value(static_cast<size_t>(i)).ToText());
}

// A whole-number field of the current row; 0 when the dataset lacks it or it is no number.
int64_t AEnteroCampo(const RowView& row, std::string_view campo) {
  int i = row.fields().IndexOf(campo);
  return i < 0 ? 0 : row.Value(static_cast<size_t>(i)).ToInt();
}

// Sets a field of the row being edited when the dataset has it; a value that does not fit its
// field leaves it as it was.
void Poner(DataSet& datos, std::string_view campo, const Variant& valor) {
  int i = datos.FieldIndex(campo);
  if (i < 0)
    return;
  try {
    datos.SetValue(static_cast<size_t>(i), valor);
  } catch (const DataSetError&) {
  }
}

std::unique_ptr<DataSet> Leer(std::string_view xml, const std::vector<std::string>& texto = {},
                              const std::vector<std::string>& numero = {}) {
  // A nullopt from XmlToDataSet becomes nullptr, which the loaders take as a block that did not
  // read. The two lists are passed on as extra text and number field names.
  std::optional<DataSet> datos = XmlToDataSet(xml, texto, numero);
  return datos ? std::make_unique<DataSet>(std::move(*datos)) : nullptr;
}

std::vector<std::string> Extras(const char* const* nombres, size_t n) {
  return std::vector<std::string>(nombres, nombres + n);
}

// The stored rows of `datos` without the fields named in `fuera`.
DataSet SinCampos(const DataSet& datos, const std::vector<std::string>& fuera) {
  std::vector<size_t> quedan;
  Fields campos;
  for (size_t i = 0; i < datos.fields().size(); ++i) {
    bool excluido = false;
    for (const std::string& f : fuera)
      excluido = excluido || EqualsIgnoreCase(f, datos.fields()[i].name);
    if (excluido)
      continue;
    quedan.push_back(i);
    FieldDef def = datos.fields()[i];
    def.display_format.clear();
    campos.Add(std::move(def), true);
  }
  DataSet copia(std::move(campos));
  copia.Reserve(datos.StoredRowCount());
  // Rows are read by stored index, without First/Next, so the loop does not walk the cursor over
  // `datos`.
  for (size_t r = 0; r < datos.StoredRowCount(); ++r) {
    RowRef fila = datos.StoredRow(r);
    std::vector<Variant> valores;
    valores.reserve(quedan.size());
    for (size_t i : quedan)
      valores.push_back(fila.Value(i));
    copia.AppendRow(std::move(valores));
  }
  return copia;
}

std::string Xml(const DataSet& datos, const std::vector<std::string>& fuera = {}) {
  DataSet copia = SinCampos(datos, fuera);
  return DataSetToXml(copia);
}

// The identifiers of `tipo` that `device_id` posted, with what they became, asked in groups.
std::map<std::string, std::pair<std::string, std::string>> Grabados(
    const std::string& device_id, std::string_view tipo, const std::vector<std::string>& ids) {
  std::map<std::string, std::pair<std::string, std::string>> grabados;
  // Example: 250 ids give three statements, covering ids 0–99, 100–199 and 200–249. With no ids no
  // statement runs and the map stays empty.
  for (size_t desde = 0; desde < ids.size(); desde += kPorConsulta) {
    std::string lista;
    for (size_t i = desde; i < ids.size() && i < desde + kPorConsulta; ++i)
      lista += (lista.empty() ? "" : ", ") + QuotedStr(ids[i]);
    std::unique_ptr<DataSet> filas =
        AbrirConsulta("select nro_pedido, t_comp, n_comp from ZRPm_IngresoComp where device_id = " +
                      QuotedStr(device_id) + " and tipo = " + QuotedStr(tipo) +
                      " and nro_pedido in (" + lista + ") order by id");
    for (filas->First(); !filas->Eof(); filas->Next()) {
      // Rows come in id order and overwrite earlier entries, so the latest record for a nro_pedido
      // is the one kept.
      grabados[Texto(*filas, "nro_pedido")] = {Texto(*filas, "t_comp"), Texto(*filas, "n_comp")};
    }
  }
  return grabados;
}

// Whether `texto` has the shape of `forma`, where '9' stands for a digit and any other
// character for itself.
bool Forma(std::string_view texto, std::string_view forma) {
  // Example with "99:99": "12:30" matches, "1:30" fails on length, and "12.30" fails at the '.'.
  if (texto.size() != forma.size())
    return false;
  for (size_t i = 0; i < forma.size(); ++i) {
    // The cast to unsigned char keeps isdigit defined for bytes above 127, such as Windows-1252
    // letters.
    bool digito = std::isdigit(static_cast<unsigned char>(texto[i])) != 0;
    if (forma[i] == '9' ? !digito : texto[i] != forma[i])
      return false;
  }
  return true;
}

// The value of a device column for a field of the copy; Null when it does not convert.
Variant Convertir(FieldType tipo, const std::string& texto) {
  switch (tipo) {
    case FieldType::kLargeInt: {
      int64_t v = 0;
      std::string t = Trim(texto);
      // The whole trimmed text must be consumed. "12" gives 12, while "12a", "" or a value outside
      // int64 gives Null.
      auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      return ec == std::errc() && fin == t.data() + t.size() && !t.empty() ? Variant(v) : Variant();
    }
    case FieldType::kFloat: {
      std::string t = Trim(texto);
      char* fin = nullptr;
      // The empty check is needed because strtod on "" stops at the start, which is also the end.
      // "1.5" and "1e3" convert, and "1.5x" gives Null.
      double v = std::strtod(t.c_str(), &fin);
      return !t.empty() && fin == t.c_str() + t.size() ? Variant(v) : Variant();
    }
    case FieldType::kBoolean:
      // Only exactly "1" is true. "0", "true" or " 1" give false, never Null.
      return Variant(texto == "1");
    case FieldType::kDateTime: {
      std::optional<DateTime> d = FechaDispositivo(texto);
      return d ? Variant(*d) : Variant();
    }
    default:
      // Text is kept as it came, without trimming.
      return Variant(texto);
  }
}

// The header check of one ERP table: with exactly one row the document exists.
void RevisarNumero(DataSet& p, const std::string& sql, std::string_view que) {
  std::unique_ptr<DataSet> filas = AbrirConsulta(sql);
  // Zero rows or several rows leave the header untouched.
  if (filas->RecordCount() != 1)
    return;
  std::string cliente = Texto(*filas, "cod_client");
  Poner(p, "borrar", Variant(std::string("S")));
  std::string motivo = "Número " + std::string(que) + " Existente - ";
  // When the ERP row's cod_client equals the header's, the reason ends "Mismo Cliente". Otherwise
  // the ERP code is appended, e.g. "Distinto Cliente: 123".
  motivo += cliente == Texto(p, "cod_client") ? "Mismo Cliente" : "Distinto Cliente: " + cliente;
  Poner(p, "motivo", Variant(motivo));
}

}  // namespace

std::string ClaveDeLog(const LogLeido& log) {
  // The stored upload is found by tipo and by the hash of the log's parts. "order by id desc"
  // picks the newest matching row.
  std::unique_ptr<DataSet> fila =
      AbrirConsulta("select top 1 device_id from ZRPm_Ingreso where tipo = " + QuotedStr(log.tipo) +
                    " and hash = " + QuotedStr(HashEnvio(log.partes)) + " order by id desc");
  // A matching row with a blank device_id falls through to the key built from the log header.
  if (!fila->IsEmpty() && !Texto(*fila, "device_id").empty())
    return fila->Value("device_id").ToText();
  return ClaveDeDispositivo(log.device, "", log.vendedor);
}

Carga CargarPartesPedidos(const std::vector<std::string>& partes, TZRComprobante& comp) {
  // Clearing first means a previous load never lingers when this one returns kNada.
  comp.LiberarDatos();
  // An index past the end reads as empty, so a short parts list behaves like blank blocks.
  auto parte = [&partes](size_t i) { return i < partes.size() ? partes[i] : std::string(); };
  if (Trim(parte(0)).empty() || Trim(parte(1)).empty())
    return Carga::kNada;
  comp.Pedidos = Leer(parte(0), Extras(kCamposVisor, std::size(kCamposVisor)));
  if (comp.Pedidos)
    comp.Renglones = Leer(parte(1), {}, Extras(kCamposImporte, std::size(kCamposImporte)));
  // Each block is read only when the one before it read. A non-null Textos therefore proves that
  // Pedidos and Renglones exist, and the check below relies on that to dereference them.
  if (comp.Renglones)
    comp.Textos = Leer(parte(2));
  // The lines are shown by their header's nro_pedido: without it in both there is nothing to show.
  bool ok = comp.Textos != nullptr && comp.Pedidos->FieldIndex("nro_pedido") >= 0 &&
            comp.Renglones->FieldIndex("nro_pedido") >= 0;
  // A blank fourth part leaves ClientesNuevos null and still counts as loaded. A non-blank one
  // that fails to read turns the whole load into kErrorXml.
  if (ok && !Trim(parte(3)).empty()) {
    comp.ClientesNuevos = Leer(parte(3));
    ok = comp.ClientesNuevos != nullptr;
  }
  if (!ok) {
    comp.LiberarDatos();
    return Carga::kErrorXml;
  }
  return Carga::kCargado;
}

Carga CargarPartesRecibos(const std::vector<std::string>& partes, TZRComprobante& comp) {
  // Only the receipt datasets are reset here; the order datasets are left as they were.
  comp.Recibos.reset();
  comp.Imputaciones.reset();
  if (partes.size() < 2 || Trim(partes[0]).empty() || Trim(partes[1]).empty())
    return Carga::kNada;
  comp.Recibos = Leer(partes[0]);
  if (comp.Recibos)
    comp.Imputaciones = Leer(partes[1]);
  // A null Imputaciones covers both a failed Recibos, because Imputaciones was never read, and a
  // failed Imputaciones.
  if (!comp.Imputaciones) {
    comp.Recibos.reset();
    return Carga::kErrorXml;
  }
  return Carga::kCargado;
}

std::optional<DateTime> FechaDispositivo(std::string_view texto) {
  std::string t = Trim(texto);
  static constexpr std::string_view kFormas[] = {"99/99/9999",          "99/99/9999 99:99",
                                                 "99/99/9999 99:99:99", "9999-99-99",
                                                 "9999-99-99 99:99",    "9999-99-99 99:99:99"};
  // Each shape differs from the others in length or separator, so at most one can match.
  for (std::string_view forma : kFormas) {
    // Only the shape is checked here. A text of the right shape with impossible values gets
    // whatever DateTime::Parse returns for it.
    if (Forma(t, forma))
      return DateTime::Parse(t);
  }
  return std::nullopt;
}

DataSet CopiarTabla(db::Connection& base, std::string_view tabla, std::string_view sql,
                    const std::vector<std::string>& extras) {
  Fields campos;
  std::unique_ptr<DataSet> info = base.Query("pragma table_info(" + std::string(tabla) + ")");
  for (info->First(); !info->Eof(); info->Next()) {
    std::string tipo = LowerAscii(Texto(*info, "type"));
    FieldDef def{Texto(*info, "name"), FieldType::kString, 1000, {}};
    // Type names are compared lowercased and whole, so "INTEGER" maps to an integer, while "int"
    // or "varchar(20)" stay text.
    if (tipo == "integer")
      def = {def.name, FieldType::kLargeInt, 0, {}};
    else if (tipo == "datetime")
      def = {def.name, FieldType::kDateTime, 0, {}};
    else if (tipo == "real")
      def = {def.name, FieldType::kFloat, 0, {}};
    else if (tipo == "bool")
      def = {def.name, FieldType::kBoolean, 0, {}};
    // Nameless rows and repeated names are skipped, so the first declaration of a name wins.
    if (!def.name.empty() && campos.IndexOf(def.name) < 0)
      campos.Add(std::move(def));
  }
  std::unique_ptr<DataSet> filas = base.Query(sql);
  // A column the statement names that the table does not declare (cod_client as uuid_cliente)
  // is kept as text: without it the copy would lose what the statement asked for.
  for (const FieldDef& f : filas->fields().defs()) {
    if (campos.IndexOf(f.name) < 0)
      campos.Add({f.name, FieldType::kString, 1000, {}});
  }
  for (const std::string& extra : extras) {
    // Fields end up in this order: declared columns, then columns only the statement has, then
    // extras. An extra that already exists keeps its earlier type.
    if (campos.IndexOf(extra) < 0)
      campos.Add({extra, FieldType::kString, 255, {}});
  }
  DataSet copia(std::move(campos));
  std::vector<int> origen;
  // Each copy field is mapped once to its column in the statement's result. Extras and declared
  // columns the statement did not select get -1 and stay empty.
  for (const FieldDef& f : copia.fields().defs())
    origen.push_back(filas->FieldIndex(f.name));
  for (filas->First(); !filas->Eof(); filas->Next()) {
    copia.Append();
    for (size_t i = 0; i < origen.size(); ++i) {
      if (origen[i] < 0)
        continue;
      const Variant& v = filas->Value(static_cast<size_t>(origen[i]));
      // Null values are skipped, so a boolean stays empty instead of becoming false.
      if (v.IsNull())
        continue;
      // Values pass through their text form. An integer column holding "abc" therefore ends up
      // Null.
      Poner(copia, copia.fields()[i].name, Convertir(copia.fields()[i].type, v.ToText()));
    }
    copia.Post();
  }
  // The cursor is left on the first row for the viewer.
  copia.First();
  return copia;
}

Carga CargarBaseAndroid(const std::string& ruta, TZRComprobante& comp) {
  comp.LiberarDatos();
  try {
    // The connection is released when `base` goes out of scope at the end of the try block, after
    // all four copies are made.
    std::unique_ptr<db::Connection> base = db::AbrirSqliteSoloLectura(ruta);
    auto copia = [&](std::string_view tabla, std::string_view sql,
                     const std::vector<std::string>& extras) {
      return std::make_unique<DataSet>(CopiarTabla(*base, tabla, sql, extras));
    };
    // Orders, lines and texts are taken only with estado 0, and texts only for the four types
    // named in the statement.
    comp.Pedidos = copia("gva21", "select * from gva21 where estado = 0 order by nro_pedido",
                         Extras(kCamposVisor, std::size(kCamposVisor)));
    comp.Renglones = copia("gva03", "select * from gva03 where estado = 0 order by nro_pedido", {});
    comp.Textos = copia("gva45",
                        "select * from gva45 where estado = 0 and t_comp in ('PED', 'FAC', "
                        "'REM', 'COT') order by n_comp",
                        {});
    // cod_client is selected a second time as uuid_cliente. The device's code therefore stays in
    // uuid_cliente, where RevisarCabeceras and BorrarConError match it against a header's
    // cod_client.
    comp.ClientesNuevos = copia(
        "gva14",
        "select cod_client, razon_soci, domicilio, nom_com, dir_com, c_postal, localidad, cuit, "
        "e_mail,   telefono_1, telefono_2, cod_provin, nombre_pro, tipo_doc, estado, cod_vended, "
        "cond_vta, nro_lista, observacio,  mon_cte, observaciones, iva_l, iva_d, cod_zona, "
        "cod_client as uuid_cliente  from gva14 where estado in ('N', 'M') order by cod_client",
        {});
  } catch (const std::exception&) {
    // Not a device database, or one without the tables: nothing is shown.
    comp.LiberarDatos();
    // Any partly filled datasets were released just above, so kNada always leaves `comp` empty.
    return Carga::kNada;
  }
  return Carga::kCargado;
}

void RevisarCabeceras(TZRComprobante& comp, const std::string& device_id) {
  DataSet& p = *comp.Pedidos;
  std::vector<std::string> ids;
  // The ids are collected first so the intake record is asked in batches rather than once per
  // header.
  for (size_t r = 0; r < p.StoredRowCount(); ++r)
    ids.push_back(Texto(p.StoredRow(r), "nro_pedido"));
  const auto grabados = Grabados(device_id, "PEDIDO", ids);
  DataSet* nuevos = comp.ClientesNuevos.get();
  for (p.First(); !p.Eof(); p.Next()) {
    const std::string cliente = Texto(p, "cod_client");
    const std::string nro = Texto(p, "nro_pedido");
    auto grabado = grabados.find(nro);
    // Occasional-customer headers that were never posted are left without Edit or Post.
    if (cliente == kOcasional && grabado == grabados.end())
      continue;
    p.Edit();
    // The defaults are borrar "N" and nuevo "S". nuevo turns "N" only when gva14 has exactly one
    // row for the code, and that row also fills razon_soci and n_cuit.
    if (cliente != kOcasional) {
      Poner(p, "borrar", Variant(std::string("N")));
      Poner(p, "nuevo", Variant(std::string("S")));
      std::unique_ptr<DataSet> erp =
          AbrirConsulta("select * from gva14 where cod_client = " + QuotedStr(cliente));
      if (erp->RecordCount() == 1) {
        Poner(p, "razon_soci", Variant(erp->Value("razon_soci").ToText()));
        Poner(p, "n_cuit", Variant(erp->Value("cuit").ToText()));
        Poner(p, "nuevo", Variant(std::string("N")));
      }
      if (nuevos) {
        for (nuevos->First(); !nuevos->Eof(); nuevos->Next()) {
          // Only a device customer with estado "N" overrides what the ERP gave; estado "M" rows
          // never match here. The first match ends the search.
          if (Texto(*nuevos, "uuid_cliente") != cliente || Texto(*nuevos, "estado") != "N")
            continue;
          const std::string cuit = Texto(*nuevos, "cuit");
          Poner(p, "nuevo", Variant(std::string("S")));
          Poner(p, "razon_soci", Variant(nuevos->Value("razon_soci").ToText()));
          Poner(p, "n_cuit", Variant(cuit));
          std::unique_ptr<DataSet> tt =
              AbrirConsulta("select count(*) as TT from gva14 where CUIT = " + QuotedStr(cuit));
          // An existing CUIT only sets motivo, and borrar stays "N". Example: a CUIT already on
          // one ERP customer gives "Documento Existente", yet the header is kept.
          if (tt->Value("TT").ToInt() >= 1)
            Poner(p, "motivo", Variant(std::string("Documento Existente")));
          break;
        }
      }
      const std::string t_comp = Texto(p, "t_comp");
      const std::string n_comp = Texto(p, "n_comp");
      const int64_t talon = AEnteroCampo(p, "talon_ped");
      // The number is checked only when the header has n_comp and a positive talon_ped. A missing
      // talon_ped field reads as 0 and skips the check. Types other than those below are never
      // checked.
      if (!n_comp.empty() && talon > 0) {
        const std::string talonario = std::to_string(talon);
        if (t_comp == "PED") {
          RevisarNumero(p,
                        "select * from gva21 where talon_ped = " + talonario +
                            "  and nro_pedido = " + QuotedStr(n_comp),
                        "Pedido");
        } else if (t_comp == "FAC" || t_comp == "REM") {
          RevisarNumero(p,
                        "select * from gva12 where talonario = " + talonario +
                            "  and t_comp = 'FAC' " + "  and n_comp = " + QuotedStr(n_comp),
                        "Comprobante");
        } else if (t_comp == "COT") {
          RevisarNumero(p,
                        "select * from GVA08 where talonario = " + talonario +
                            "  and n_cotiz = " + QuotedStr(n_comp),
                        "Cotización");
        }
      }
    }
    // This runs last, so its motivo replaces any reason set above. It also covers
    // occasional-customer headers, which is why those are not skipped once they appear in
    // `grabados`.
    if (grabado != grabados.end()) {
      // Posted before from this device: corrected, its content would differ from the record's
      // and it would post a second time.
      Poner(p, "borrar", Variant(std::string("S")));
      Poner(p, "motivo",
            Variant("Comprobante ya grabado: " + nro + " - " + grabado->second.first + " " +
                    grabado->second.second));
    }
    p.Post();
  }
  p.First();
}

int BorrarConError(TZRComprobante& comp) {
  DataSet& p = *comp.Pedidos;
  std::vector<std::string> clientes;
  p.First();
  // The loop advances only when it keeps a row, relying on Delete to leave the cursor on the
  // following row.
  while (!p.Eof()) {
    if (Texto(p, "borrar") == "S") {
      // Codes are collected for every deleted header, occasional customers included, so the count
      // returned equals the number of headers deleted.
      clientes.push_back(Texto(p, "cod_client"));
      p.Delete();
    } else {
      p.Next();
    }
  }
  if (comp.ClientesNuevos) {
    DataSet& nuevos = *comp.ClientesNuevos;
    for (const std::string& cliente : clientes) {
      bool usado = false;
      // Example: two headers of customer X, one of them deleted. X is still used, so its
      // new-customer row is kept.
      for (size_t r = 0; r < p.StoredRowCount() && !usado; ++r)
        usado = Texto(p.StoredRow(r), "cod_client") == cliente;
      // A header that stays still names this customer: it would post with the device's uuid.
      if (usado)
        continue;
      for (nuevos.First(); !nuevos.Eof(); nuevos.Next()) {
        if (Texto(nuevos, "uuid_cliente") == cliente) {
          nuevos.Delete();
          break;
        }
      }
    }
    nuevos.First();
  }
  p.First();
  return static_cast<int>(clientes.size());
}

void CambiarCliente(DataSet& pedidos, const std::string& codigo, const std::string& nombre,
                    const std::string& documento) {
  // This acts on the current row. Clearing nuevo and motivo and setting borrar "N" means
  // BorrarConError no longer deletes a header that RevisarCabeceras flagged.
  pedidos.Edit();
  Poner(pedidos, "cod_client", Variant(codigo));
  Poner(pedidos, "razon_soci", Variant(nombre));
  Poner(pedidos, "n_cuit", Variant(documento));
  Poner(pedidos, "nuevo", Variant(std::string()));
  Poner(pedidos, "motivo", Variant(std::string()));
  Poner(pedidos, "borrar", Variant(std::string("N")));
  pedidos.Post();
}

void CambiarTalonario(DataSet& pedidos, int64_t talonario) {
  // This acts on the current row, with the same reset of motivo and borrar as CambiarCliente.
  pedidos.Edit();
  Poner(pedidos, "talon_ped", Variant(talonario));
  Poner(pedidos, "n_comp", Variant(std::string()));
  Poner(pedidos, "motivo", Variant(std::string()));
  Poner(pedidos, "borrar", Variant(std::string("N")));
  pedidos.Post();
}

std::vector<std::string> PartesPedidos(TZRComprobante& comp) {
  std::vector<std::string> partes;
  partes.push_back(Xml(*comp.Pedidos, Extras(kCamposVisor, std::size(kCamposVisor))));
  partes.push_back(Xml(*comp.Renglones, Extras(kCamposImporte, std::size(kCamposImporte))));
  partes.push_back(Xml(*comp.Textos));
  // An empty fourth part matches the blank block that CargarPartesPedidos accepts as "no new
  // customers", so the parts load back the same way.
  partes.push_back(comp.ClientesNuevos ? Xml(*comp.ClientesNuevos) : std::string());
  return partes;
}

std::vector<std::string> PartesRecibos(TZRComprobante& comp) {
  return {Xml(*comp.Recibos), Xml(*comp.Imputaciones)};
}

int QuitarGrabados(DataSet& pedidos, const std::vector<TZRComprobante::Comprobante>& grabados,
                   const std::function<void(const std::string&)>& informar) {
  int quitados = 0;
  pedidos.First();
  while (!pedidos.Eof()) {
    const std::string nro = Texto(pedidos, "nro_pedido");
    const TZRComprobante::Comprobante* hecho = nullptr;
    for (const auto& g : grabados)
      hecho = g.nro_pedido == nro ? &g : hecho;
    if (!hecho) {
      // The cursor advances only past kept rows, since a deleted row's place is taken by the next
      // one.
      pedidos.Next();
      continue;
    }
    // `informar` may be empty; headers are still deleted, just without a report.
    if (informar)
      informar("Grabado, se quita de la grilla: " + nro + " - " + hecho->t_comp + " " +
               hecho->n_comp);
    pedidos.Delete();
    ++quitados;
  }
  pedidos.First();
  return quitados;
}

std::set<std::string> RecibosGrabados(const std::string& device_id,
                                      const std::vector<std::string>& uuids) {
  std::set<std::string> grabados;
  // Only the keys are kept; the t_comp and n_comp each receipt became are dropped.
  for (const auto& [uuid, comprobante] : Grabados(device_id, "RECIBO", uuids))
    grabados.insert(uuid);
  return grabados;
}

std::string SqlPendientes(std::string_view tipo) {
  // Only rows with estado 'E' are listed, oldest id first.
  return "select id, device_id, recibido, motivo, intentos from ZRPm_Ingreso where estado = 'E' "
         "and tipo = " +
         QuotedStr(tipo) + " order by id";
}

std::optional<Envio> LeerEnvioGuardado(int64_t id) {
  std::unique_ptr<DataSet> fila =
      AbrirConsulta("select * from ZRPm_Ingreso where id = " + std::to_string(id));
  if (fila->IsEmpty())
    return std::nullopt;
  Envio envio;
  auto valor = [&fila](std::string_view campo) {
    int i = fila->FieldIndex(campo);
    // A field the row lacks reads as empty text instead of failing.
    return i < 0 ? std::string() : fila->Value(static_cast<size_t>(i)).ToText();
  };
  envio.tipo = Trim(valor("tipo"));
  envio.device_id = valor("device_id");
  envio.sistema = valor("sistema");
  envio.version = valor("version");
  envio.version_interna = static_cast<int>(fila->Value("version_interna").ToInt());
  envio.vendedor = valor("vendedor");
  envio.device = valor("device");
  // Receipts have two stored parts and every other tipo has four, read from parte1 up to parteN.
  int partes = envio.tipo == "RECIBO" ? 2 : 4;
  for (int i = 1; i <= partes; ++i)
    envio.partes.push_back(Utf8ToCp1252(valor("parte" + std::to_string(i))));
  return envio;
}

}  // namespace mg

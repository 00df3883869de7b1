/*
 * Keeps the two shared connections and their server names in one function-local static Modulo, and
 * builds the main-thread database operations on it. AbrirBaseDiccionario must succeed before
 * ServidorDeEmpresa can ask the dictionary for a company's server, and AbrirBaseEmpresa chains
 * both, opening the company database on the server found. The query, statement and scalar helpers
 * all reach the company connection through Empresa() and trace their SQL under a debug mask.
 * Statement failures are rethrown as db::DbError carrying the SQL text, while scalar reads turn
 * any failure into the caller's default. CerrarBasesModulo resets the whole state, so the next
 * lookup starts again from the config.
 */
#include "common/db/modulo_db.h"

#include "common/app_log.h"
#include "common/config.h"
#include "common/db/error_log.h"
#include "common/db/tzr_conn.h"
#include "common/log_sink.h"
#include "common/text.h"

namespace mg {
namespace {

// Debug masks for DebugActivo: reads pass only the 4 bit, while Ejecutar passes both bits OR-ed
// together (20).
constexpr int kTraceQueries = 4;
constexpr int kTraceStatements = 16;

// Owns both connections; the raw pointers handed out by ConexionEmpresa and ConexionDiccionario
// stop being valid at the next reopen, UsarConexionEmpresa or CerrarBasesModulo.
struct Modulo {
  std::unique_ptr<db::Connection> empresa;
  std::unique_ptr<db::Connection> diccionario;
  std::string servidor_empresa;
  bool servidor_empresa_leido = false;  // starts as the configured ServerName
  // Empty means not chosen yet; AbrirBaseDiccionario then copies the company server into it.
  std::string servidor_diccionario;
};

// Created on first call and shared by every function here, with no locking.
Modulo& Estado() {
  static Modulo m;
  return m;
}

// ServerName is read from the config only on first use, so a value later assigned through the
// returned reference (by ServidorDeEmpresa) stays until CerrarBasesModulo clears the flag.
std::string& ServidorEmpresaRef() {
  Modulo& m = Estado();
  if (!m.servidor_empresa_leido) {
    m.servidor_empresa = CurrentConfig().ServerName;
    m.servidor_empresa_leido = true;
  }
  return m.servidor_empresa;
}

// Credentials come from a fresh config snapshot; errors from Open propagate to the callers, which
// catch them.
std::unique_ptr<db::Connection> Abrir(const std::string& servidor, const std::string& base) {
  Config c = CurrentConfig();
  auto conn =
      db::CreateConnection(ParametrosConexion(servidor, base, c.UserName, c.Password, c.NTConn));
  conn->Open();
  return conn;
}

// A null or closed company connection raises here, so each helper below wraps that error or turns
// it into its default like any query failure.
db::Connection& Empresa() {
  db::Connection* c = ConexionEmpresa();
  if (!c || !c->IsOpen())
    throw db::DbError("La conexión no está abierta");
  return *c;
}

void Trace(int mask, std::string_view sql) {
  if (DebugActivo(mask))
    LogAplicacion(sql);
}

// First column of the first row, or nullopt when there is none.
std::optional<Variant> PrimerValor(db::Connection& conexion, std::string_view sql) {
  return conexion.ReadScalar(sql);
}

}  // namespace

bool AbrirBaseDiccionario() {
  Modulo& m = Estado();
  try {
    // IsOpen sits inside try, so a connection that throws falls through to a reopen.
    if (m.diccionario && m.diccionario->IsOpen())
      return true;
  } catch (...) {
    // A connection that cannot say is treated as closed.
  }
  // Filled only when empty, so a server chosen earlier survives reopens.
  if (m.servidor_diccionario.empty())
    m.servidor_diccionario = ServidorEmpresaRef();
  try {
    // The old connection is dropped first, so a failed reopen leaves nullptr rather than a stale
    // connection.
    m.diccionario.reset();
    m.diccionario = Abrir(m.servidor_diccionario, CurrentConfig().DiccionarioTango);
    return m.diccionario->IsOpen();
  } catch (const std::exception&) {
    m.diccionario.reset();
    return false;
  }
}

std::string ServidorDeEmpresa(std::string_view base) {
  if (!AbrirBaseDiccionario())
    return "";
  db::Connection& dic = *Estado().diccionario;
  std::string dicc = CurrentConfig().DiccionarioTango;
  // The count picks the dictionary layout: a positive count uses the server/empresa tables, while
  // zero or no row uses ada07/ada04.
  auto total = PrimerValor(dic, "select count( name ) as Total from [" + dicc +
                                    "].dbo.sysobjects where name ='Empresa' ");
  std::string sql;
  if (total && total->ToInt() > 0) {
    sql =
        "select NombreServer  from server  inner join empresa on server.idserver = "
        "empresa.idserver where empresa.nombrebd = " +
        QuotedStr(base);
  } else {
    sql =
        " select desc_servidor from ada07  inner join ada04 on ada07.id_servidor = "
        "ada04.id_server where ada04.nombre_db = " +
        QuotedStr(base);
  }
  auto servidor = PrimerValor(dic, sql);
  // A missing or empty answer keeps the previous company server (at first the configured
  // ServerName) as the result.
  if (servidor && !servidor->ToText().empty())
    ServidorEmpresaRef() = servidor->ToText();
  return ServidorEmpresaRef();
}

bool AbrirBaseEmpresa() {
  Modulo& m = Estado();
  try {
    // ServidorDeEmpresa runs inside the try, so its query errors also end as false; an empty
    // server from an unopened dictionary is still passed to Abrir.
    std::string servidor = ServidorDeEmpresa(CurrentConfig().DatabaseTango);
    m.empresa.reset();
    m.empresa = Abrir(servidor, CurrentConfig().DatabaseTango);
    return m.empresa->IsOpen();
  } catch (const std::exception&) {
    m.empresa.reset();
    return false;
  }
}

db::Connection* ConexionEmpresa() { return Estado().empresa.get(); }
db::Connection* ConexionDiccionario() { return Estado().diccionario.get(); }
std::string ServidorEmpresa() { return ServidorEmpresaRef(); }
std::string ServidorDiccionario() { return Estado().servidor_diccionario; }

void UsarConexionEmpresa(std::unique_ptr<db::Connection> conexion) {
  Estado().empresa = std::move(conexion);
}

// Clearing the flag makes the next ServidorEmpresaRef read ServerName from the config again.
void CerrarBasesModulo() {
  Modulo& m = Estado();
  m.empresa.reset();
  m.diccionario.reset();
  m.servidor_empresa.clear();
  m.servidor_empresa_leido = false;
  m.servidor_diccionario.clear();
}

// Both flags are unnamed and never read.
std::unique_ptr<DataSet> AbrirConsulta(std::string_view sql, bool, bool) {
  Trace(kTraceQueries, sql);
  try {
    return Empresa().Query(sql);
  } catch (const std::exception& e) {
    throw db::DbError("Error al ejecutar sentencia sql: " + std::string(sql) +
                      "\r\nError: " + e.what());
  }
}

bool Ejecutar(std::string_view sql) {
  Trace(kTraceQueries | kTraceStatements, sql);
  try {
    Empresa().Execute(sql);
    return true;
  } catch (const std::exception& e) {
    throw db::DbError("Error al ejecutar sentencia sql: " + std::string(sql) +
                      " - Error: " + e.what());
  }
}

int64_t LeerEntero(std::string_view sql, int64_t defecto) {
  Trace(kTraceQueries, sql);
  try {
    // When EnteroDeResultado yields no value, value_or gives `defecto`, as a thrown error does.
    return EnteroDeResultado(Empresa().ReadScalar(sql)).value_or(defecto);
  } catch (const std::exception&) {
    return defecto;
  }
}

double LeerNumero(std::string_view sql, double defecto) {
  Trace(kTraceQueries, sql);
  try {
    auto v = Empresa().ReadScalar(sql);
    return v ? v->ToFloat(0) : 0;
  } catch (const std::exception&) {
    return defecto;
  }
}

std::string LeerTexto(std::string_view sql, std::string_view defecto, db::Connection* conexion) {
  Trace(kTraceQueries, sql);
  try {
    // A given connection is used as is, without the open check Empresa() makes.
    db::Connection& c = conexion ? *conexion : Empresa();
    auto cursor = c.OpenCursor(sql);
    if (cursor->Eof() || cursor->fields().empty())
      return std::string(defecto);
    std::string texto = cursor->Value(0).ToText();
    // Stepping once more detects a second row: with two rows, e.g. "select nombre from t" over two
    // names, the default is returned.
    cursor->Next();
    // An empty text (or NULL) in the one row also gives the default when there is one.
    return cursor->Eof() && !texto.empty() ? texto : std::string(defecto);
  } catch (const std::exception&) {
    return std::string(defecto);
  }
}

void Insertar(const TCampos& campos, std::string_view tabla) {
  Ejecutar(SentenciaInsertar(campos, tabla));
}

void Modificar(const TCampos& campos, const TCampos& claves, std::string_view tabla) {
  Ejecutar(SentenciaModificar(campos, claves, tabla, BuilderStyle::kModulo));
}

bool ActualizarTabla(const TCampos& campos, const TCampos& claves, std::string_view tabla) {
  try {
    // Exactly one row matching the keys updates; zero, several, or a failed count (read as 0)
    // inserts. Errors from Modificar or Insertar arrive already wrapped by Ejecutar, so the
    // message nests both prefixes.
    if (LeerEntero(SentenciaContar(claves, tabla, BuilderStyle::kModulo), 0) == 1) {
      Modificar(campos, claves, tabla);
    } else {
      Insertar(campos, tabla);
    }
    return true;
  } catch (const std::exception& e) {
    throw db::DbError("Error al ejecutar actualizar tabla: " + std::string(tabla) +
                      " - Error: " + e.what());
  }
}

void RegistrarError(const std::exception& error, bool deshacer, std::string_view origen,
                    bool mostrar) {
  std::string mensaje = error.what();
  if (mostrar) {
    ShowMessage(MessageKind::kWarning, "Error: " + mensaje + " | Sub: " + std::string(origen));
  }
  if (deshacer) {
    try {
      db::Connection* c = ConexionEmpresa();
      if (c && c->InTransaction())
        c->Rollback();
    } catch (...) {
      // Best effort, as for TZRConn.
    }
  }
  // Logged last, after the warning and the rollback, with only the message and origen as fields.
  AgregarErrorLog({mensaje, std::string(origen)});
}

bool ExisteTabla(db::Connection& conexion, std::string_view base, std::string_view tabla) {
  return TZRConn::ExisteTabla(conexion, base, tabla);
}

std::unique_ptr<DataSet> ListaEmpresas(std::string_view usuario, db::Connection& conexion,
                                       bool todas) {
  db::Connection* dic = ConexionDiccionario();
  // The open dictionary connection is preferred for the layout check, falling back to `conexion`;
  // the answer chooses among the three queries below.
  bool actual = ExisteTabla(dic && dic->IsOpen() ? *dic : conexion,
                            CurrentConfig().DiccionarioTango, "Empresa");
  // The login name is typed by the operator: its quotes are doubled so it stays a literal.
  std::string quoted = QuotedStr(usuario);
  std::string sql;
  if (!actual) {
    sql =
        "select distinct ADA04.NOM_EMPRES as Empresa, ADA04.NOMBRE_DB as EmpresaDB, "
        "ADA04.ID_EMPRESA as EmpresaID from ADA04 inner join ADA06 on ADA04.ID_EMPRESA = "
        "ADA06.ID_EMPRESA  where ADA04.HABILITADA=1   and ADA06.ID_USUARIO = ( select "
        "ID_USUARIO from ADA03 where ADA03.NOM_CORTO = " +
        quoted + " ) order by ADA04.NOM_EMPRES";
  } else if (todas) {
    sql =
        "select distinct Empresa.NombreEmpresa as Empresa, Empresa.NombreBD as EmpresaDB, "
        "Empresa.IDEmpresa as EmpresaID from Empresa order by Empresa.NombreEmpresa";
  } else {
    sql =
        "select distinct Empresa.NombreEmpresa as Empresa, Empresa.NombreBD as EmpresaDB, "
        "Empresa.IDEmpresa as EmpresaID from Empresa inner join Permiso on Empresa.IDEmpresa = "
        "Permiso.IDEmpresa where Empresa.Habilita='S'   and Permiso.IDUsuario = ( select "
        "IDUsuario from Usuario where NombreUsuario = " +
        quoted + " ) order by Empresa.NombreEmpresa";
  }
  Trace(kTraceQueries, sql);
  // Errors from Query propagate as they are, not rewrapped.
  return conexion.Query(sql);
}

}  // namespace mg

/*
 * Implements TZRConn over a db::Connection that Conectar creates, along with the transaction guard
 * and two shared helpers. Each statement and strict-read method traces its SQL into the
 * application log when its DebugLevel bit is on. It lets db::StatementStopped pass unchanged and
 * rewraps any other exception as a db::DbError that names the SQL. The lenient reads (LeerEntero,
 * LeerTexto, LeerNumero, LeerDecimal) turn errors into a default value instead of raising. The
 * procedimientos_ cache is emptied when a transaction begins, commits or rolls back, so
 * ExisteProcedimiento reuses an answer only within one transaction.
 */
#include "common/db/tzr_conn.h"

#include "common/app_log.h"
#include "common/db/error_log.h"
#include "common/log_sink.h"
#include "common/text.h"

namespace mg {
namespace {

// Bits of the configured DebugLevel that trace SQL into applog.txt.
constexpr int kTraceQueries = 4;
// Writes pass both bits to Trace and reads pass only kTraceQueries, so this bit traces statements
// that change data but not queries.
constexpr int kTraceStatements = 16;

void Trace(int mask, std::string_view sql) {
  if (DebugActivo(mask))
    LogAplicacion(sql);
}

// Wraps any failure with the statement's text, so the raised message always carries the SQL that
// failed along with the original error.
db::DbError SentenciaFallida(std::string_view sql, const std::exception& e) {
  return db::DbError("Error al ejecutar sentencia sql: " + std::string(sql) +
                     " - Error: " + e.what());
}

}  // namespace

db::ConnectionParams ParametrosConexion(const std::string& servidor, const std::string& base,
                                        const std::string& usuario, const std::string& clave,
                                        bool autenticacion_nt) {
  db::ConnectionParams p;
  p.server = servidor;
  p.database = base;
  p.user = usuario;
  p.password = clave;
  p.windows_auth = autenticacion_nt;
  return p;
}

// No value or NULL gives 0, and a blob gives nullopt. A text goes through CoerceToField as a large
// integer, so "12" gives 12, and a text that does not coerce gives nullopt. Every other kind is
// converted by ToInt.
std::optional<int64_t> EnteroDeResultado(const std::optional<Variant>& valor) {
  if (!valor || valor->IsNull())
    return 0;
  if (valor->AsBlobPtr())
    return std::nullopt;
  // A text must hold a whole number ("12", not "12.5" nor "abc").
  if (valor->AsTextPtr()) {
    auto v = CoerceToField(FieldType::kLargeInt, *valor);
    if (!v)
      return std::nullopt;
    return *v->AsIntPtr();
  }
  return valor->ToInt();
}

// The previous failure text is cleared first, so ErrorConexion() only ever reports this attempt.
bool TZRConn::Conectar(bool silencioso) {
  error_conexion_.clear();
  try {
    // Disconnecting first lets a repeated Conectar replace a live connection instead of leaving it
    // open.
    Desconectar();
    db::ConnectionParams params =
        ParametrosConexion(Servidor, BaseDatos, Usuario, Clave, AutenticacionNT);
    params.read_only = SoloLectura;
    // A zero or negative SegundosLimite leaves the timeout that ConnectionParams already holds.
    if (SegundosLimite > 0)
      params.timeout_seconds = SegundosLimite;
    // The new connection replaces conexion_, which drops the previous, already closed, connection
    // object.
    conexion_ = db::CreateConnection(std::move(params));
    conexion_->Open();
    return conexion_->IsOpen();
  } catch (const std::exception& e) {
    error_conexion_ = e.what();
    if (!silencioso)
      ShowMessage(MessageKind::kWarning, std::string("Error: ") + e.what());
    return false;
  }
}

void TZRConn::Desconectar() {
  if (conexion_)
    conexion_->Close();
}

// Outside a transaction every call queries sysobjects. Inside one, the first answer for a name is
// kept, and later calls return it without a query.
bool TZRConn::ExisteProcedimiento(std::string_view nombre) {
  const bool en_transaccion = TransaccionAbierta();
  if (en_transaccion) {
    if (auto visto = procedimientos_.find(nombre); visto != procedimientos_.end())
      return visto->second;
  }
  const bool existe = LeerEnteroEstricto("SELECT count(*) as TT FROM sysobjects WHERE name='" +
                                         std::string(nombre) + "' ") > 0;
  // emplace never overwrites, so the first answer read in this transaction stays cached.
  if (en_transaccion)
    procedimientos_.emplace(std::string(nombre), existe);
  return existe;
}

// Every statement method reaches the database through here, so a closed or never-opened connection
// raises before any SQL is sent.
db::Connection& TZRConn::Conexion() {
  if (!Conectado())
    throw db::DbError("La conexión no está abierta");
  return *conexion_;
}

std::unique_ptr<DataSet> TZRConn::AbrirConsulta(std::string_view sql) {
  Trace(kTraceQueries, sql);
  try {
    return Conexion().Query(sql);
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception& e) {
    throw SentenciaFallida(sql, e);
  }
}

std::unique_ptr<RowCursor> TZRConn::AbrirCursor(std::string_view sql) {
  Trace(kTraceQueries, sql);
  try {
    return Conexion().OpenCursor(sql);
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception& e) {
    throw SentenciaFallida(sql, e);
  }
}

bool TZRConn::Ejecutar(std::string_view sql) {
  Trace(kTraceQueries | kTraceStatements, sql);
  try {
    Conexion().Execute(sql);
    return true;
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception& e) {
    throw SentenciaFallida(sql, e);
  }
}

// Unlike Ejecutar, this returns Execute's count of changed rows, for example 0 for an UPDATE that
// matched nothing.
int64_t TZRConn::EjecutarFilas(std::string_view sql) {
  Trace(kTraceQueries | kTraceStatements, sql);
  try {
    return Conexion().Execute(sql);
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception& e) {
    throw SentenciaFallida(sql, e);
  }
}

std::optional<Variant> TZRConn::LeerEstricto(std::string_view sql) {
  Trace(kTraceQueries, sql);
  try {
    return Conexion().ReadScalar(sql);
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception& e) {
    throw SentenciaFallida(sql, e);
  }
}

// Integers and booleans convert directly. Decimals, floats and texts go through Decimal and pass
// only when they have no fractional part. Blobs and datetimes never convert, so they reach the
// throw below.
int64_t TZRConn::LeerEnteroEstricto(std::string_view sql) {
  auto valor = LeerEstricto(sql);
  if (!valor || valor->IsNull())
    return 0;
  std::optional<int64_t> entero;
  if (valor->AsIntPtr() || valor->AsBoolPtr()) {
    entero = valor->ToInt();
  } else if (!valor->AsBlobPtr() && !valor->AsDateTimePtr()) {
    // A decimal, float or text must hold a whole number: 2.5 is no count.
    std::optional<Decimal> d;
    if (const auto* dec = valor->AsDecimalPtr()) {
      d = *dec;
    } else if (const auto* f = valor->AsFloatPtr()) {
      d = Decimal::FromDouble(*f);
    } else {
      d = Decimal::Parse(Trim(valor->ToText()));
    }
    // A whole value has a raw value that is an exact multiple of Decimal::kScale, and only then
    // does Trunc give the integer. A value such as 2.5 fails this test and raises.
    if (d && d->raw() % Decimal::kScale == 0)
      entero = d->Trunc();
  }
  if (!entero) {
    throw SentenciaFallida(
        sql, db::DbError("El valor leído no es un número entero: " + valor->ToText()));
  }
  return *entero;
}

// A text is trimmed before parsing, so " 12.50 " parses. A blob or datetime leaves numero empty
// and raises.
Decimal TZRConn::LeerDecimalEstricto(std::string_view sql) {
  auto valor = LeerEstricto(sql);
  if (!valor || valor->IsNull())
    return Decimal();
  std::optional<Decimal> numero;
  if (const auto* d = valor->AsDecimalPtr()) {
    numero = *d;
  } else if (valor->AsIntPtr() || valor->AsBoolPtr() || valor->AsFloatPtr()) {
    numero = valor->ToDecimal();
  } else if (valor->AsTextPtr()) {
    numero = Decimal::Parse(Trim(*valor->AsTextPtr()));
  }
  if (!numero) {
    throw SentenciaFallida(sql, db::DbError("El valor leído no es un número: " + valor->ToText()));
  }
  return *numero;
}

std::string TZRConn::LeerTextoEstricto(std::string_view sql) {
  auto valor = LeerEstricto(sql);
  // Never raises on conversion: any value kind becomes its ToText form.
  return valor ? valor->ToText() : std::string();
}

bool TZRConn::IniciarTransaccion() {
  try {
    db::Connection& c = Conexion();
    // An already open transaction returns false without clearing the cache, so the outer
    // transaction keeps its cached answers.
    if (c.InTransaction())
      return false;
    procedimientos_.clear();
    c.BeginTransaction();
    return true;
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception& e) {
    throw db::DbError(std::string("Error al iniciar transacción: ") + e.what());
  }
}

void TZRConn::ConfirmarTransaccion() {
  // The cache is cleared before the commit, so no entry survives even when the commit raises.
  procedimientos_.clear();
  try {
    Conexion().Commit();
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception& e) {
    // A commit that failed leaves nothing half-open behind.
    CancelarTransaccion();
    throw db::DbError(std::string("Error al confirmar transacción: ") + e.what());
  }
}

bool TZRConn::CancelarTransaccion() {
  // The cache is cleared even when no transaction is open.
  procedimientos_.clear();
  if (!TransaccionAbierta())
    return false;
  try {
    conexion_->Rollback();
  } catch (...) {
    // The database ends the transaction when the connection closes.
  }
  return true;
}

GuardaTransaccion::~GuardaTransaccion() {
  // Rolls back only a transaction this guard began and Confirmar has not ended. A borrowed
  // transaction is left to its owner.
  if (propia_ && !terminada_)
    conexion_.CancelarTransaccion();
}

void GuardaTransaccion::Confirmar() {
  if (!propia_ || terminada_)
    return;
  // terminada_ is set before the commit, so a commit that raises is not rolled back again by the
  // destructor. ConfirmarTransaccion has already cancelled it.
  terminada_ = true;
  conexion_.ConfirmarTransaccion();
}

int64_t TZRConn::LeerEntero(std::string_view sql, int64_t defecto) {
  Trace(kTraceQueries, sql);
  try {
    // A blob, or a text that is no whole number, gives nullopt and therefore defecto. No row or
    // NULL gives 0, not defecto.
    return EnteroDeResultado(Conexion().ReadScalar(sql)).value_or(defecto);
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception&) {
    return defecto;
  }
}

std::string TZRConn::LeerTexto(std::string_view sql, std::string_view defecto) {
  Trace(kTraceQueries, sql);
  try {
    // A cursor is used to tell one row from several: after reading the first value it steps once
    // more, and only Eof there means exactly one row. Two matching rows give defecto.
    auto cursor = Conexion().OpenCursor(sql);
    if (cursor->Eof() || cursor->fields().empty())
      return std::string(defecto);
    std::string texto = cursor->Value(0).ToText();
    cursor->Next();
    // An empty text (or NULL) in the one row also gives the default when there is one.
    return cursor->Eof() && !texto.empty() ? texto : std::string(defecto);
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception&) {
    // Errors return an empty text, not defecto.
    return "";
  }
}

double TZRConn::LeerNumero(std::string_view sql, double defecto) {
  Trace(kTraceQueries, sql);
  try {
    auto v = Conexion().ReadScalar(sql);
    // No row gives 0, not defecto; only an exception reaches defecto.
    return v ? v->ToFloat(0) : 0;
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception&) {
    return defecto;
  }
}

Decimal TZRConn::LeerDecimal(std::string_view sql, Decimal defecto) {
  Trace(kTraceQueries, sql);
  try {
    auto v = Conexion().ReadScalar(sql);
    // No row gives a default-constructed Decimal, not defecto.
    return v ? v->ToDecimal() : Decimal();
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception&) {
    return defecto;
  }
}

void TZRConn::Insertar(const TCampos& campos, std::string_view tabla) {
  Ejecutar(SentenciaInsertar(campos, tabla));
}

void TZRConn::Modificar(const TCampos& campos, const TCampos& claves, std::string_view tabla) {
  Ejecutar(SentenciaModificar(campos, claves, tabla, BuilderStyle::kConexion));
}

bool TZRConn::ActualizarTabla(const TCampos& campos, const TCampos& claves,
                              std::string_view tabla) {
  try {
    // The count uses LeerEntero with default 0, so a count that fails looks like no match and
    // leads to an INSERT. Only a count of exactly 1 updates; 0 or 2 matches insert.
    int64_t filas = LeerEntero(SentenciaContar(claves, tabla, BuilderStyle::kConexion), 0);
    if (filas == 1) {
      Modificar(campos, claves, tabla);
    } else {
      Insertar(campos, tabla);
    }
    return true;
  } catch (const db::StatementStopped&) {
    throw;
  } catch (const std::exception& e) {
    throw db::DbError("Error al ejecutar actualizar tabla: " + std::string(tabla) + " - " +
                      e.what());
  }
}

void TZRConn::RegistrarError(const std::exception& error, bool deshacer, std::string_view origen,
                             bool mostrar) {
  std::string mensaje = error.what();
  // The rollback comes before the dialog: a transaction left open while the operator reads the
  // message would hold the database's write lock against every device until it is closed.
  if (deshacer && conexion_) {
    try {
      if (conexion_->InTransaction())
        conexion_->Rollback();
    } catch (...) {
      // Rolling back is best effort: the error being reported is what matters.
    }
  }
  if (mostrar) {
    ShowMessage(MessageKind::kError, "Error: " + mensaje + " | Sub: " + std::string(origen));
  }
  // The error log entry is written whether or not the message was shown.
  AgregarErrorLog({BaseDatos, mensaje, std::string(origen)});
}

void TZRConn::RegistrarMensaje(std::string_view mensaje, std::string_view origen, bool mostrar) {
  if (mostrar) {
    ShowMessage(MessageKind::kWarning,
                "Error: " + std::string(mensaje) + " | Sub: " + std::string(origen));
  }
  AgregarErrorLog({BaseDatos, std::string(mensaje), std::string(origen)});
}

bool TZRConn::ExisteTabla(db::Connection& conexion, std::string_view base, std::string_view tabla) {
  // Only ASCII capitals are lowered, to match lower( name ) in the query. The database name is
  // bracketed into a three-part name, so the check can reach another database on the same server.
  std::string lower(tabla);
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  auto v = conexion.ReadScalar("select count( name ) as Total from [" + std::string(base) +
                               "].dbo.sysobjects where lower( name ) = " + QuotedStr(lower));
  return v && v->ToInt() > 0;
}

bool TZRConn::ExisteColumna(std::string_view tabla, std::string_view columna) {
  // Errors inside LeerEntero give 0, so a failing query answers false.
  return LeerEntero(
             " SELECT count(*) AS TT FROM sys.tables AS t  INNER JOIN sys.columns c ON "
             "t.OBJECT_ID = c.OBJECT_ID WHERE c.name = " +
                 QuotedStr(columna) + "  AND t.name = " + QuotedStr(tabla),
             0) > 0;
}

}  // namespace mg

/*
 * Exercises TZRConn against a real SQLite company file created in a fresh temporary home folder
 * for each test, holding table t, with a connected TZRConn and a sink that records every message
 * shown. The tests cover how failures are reported on connect and on statements, the lenient and
 * strict scalar reads with their different default rules, row counts, transaction ownership
 * through GuardaTransaccion, observers that fail or stop statements, the insert and update
 * helpers, error logging with rollback, tracing by debug level, and cursors. SetUp sets the home
 * folder and message sink before connecting. TearDown resets the sink, DebugLevel and home folder,
 * which are process-wide, so no test leaks settings into the next.
 */
#include "common/db/tzr_conn.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>

#include "common/config.h"
#include "common/db/sqlite_connection.h"
#include "common/db/testing.h"
#include "common/home.h"
#include "common/log_sink.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// Message sink that records each message, so a test can assert on what the connection showed and,
// through the hook, on the state at the moment it was shown.
class CapturingMessages : public MessageSink {
 public:
  // The kind and the text are appended under the same lock, so kinds[i] and texts[i] always
  // describe the same message. The hook runs while the non-recursive mutex is still held, so it
  // must not show another message through this sink.
  void ShowMessage(MessageKind kind, const std::string& text) override {
    std::lock_guard lock(mutex_);
    kinds.push_back(kind);
    texts.push_back(text);
    if (al_mostrar)
      al_mostrar();
  }
  std::function<void()> al_mostrar;  // runs while the "dialog" is up
  std::vector<MessageKind> kinds;
  std::vector<std::string> texts;

 private:
  std::mutex mutex_;
};

// Returns the whole file as one string. A file that cannot be opened yields an empty string,
// because the stream then supplies no characters.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh home folder with an empty company database "empresa" (table t) and a connected TZRConn.
class TZRConnTest : public ::testing::Test {
 protected:
  // The order matters: the home folder and the sink are set first, the schema is created through a
  // separate SqliteConnection with create_if_missing, and only then does conn_ connect, so
  // Conectar finds an existing database. Conectar(true) is the quiet mode, which the first test
  // shows reports nothing on failure.
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place and creates the folder, so the template must be a
    // writable array, not a string literal.
    char tmpl[] = "/tmp/mg_tzrconn_test_XXXXXX";
    home_ = mkdtemp(tmpl);
    SetHomeFolder(home_);
    messages_ = std::make_shared<CapturingMessages>();
    SetMessageSink(messages_);
    db::ConnectionParams p;
    p.server = "sqlite:" + home_;
    p.database = "empresa";
    p.create_if_missing = true;
    db::SqliteConnection setup(p);
    setup.Open();
    // These columns serve every test: n may hold NULL for the scalar-read rules, and activo (bit)
    // receives the boolean in the Insertar test.
    setup.Execute("create table t (id int, nombre varchar(30), n int, activo bit)");
    conn_.Servidor = "sqlite:" + home_;
    conn_.BaseDatos = "empresa";
    // An ASSERT in SetUp stops the test body from running when the connection cannot be made.
    ASSERT_TRUE(conn_.Conectar(true));
  }
  // The connection is closed before the folder is removed. DebugLevel is reset because the tracing
  // test changes the process-wide Config.
  void TearDown() override {
    conn_.Desconectar();
    SetMessageSink(nullptr);
    UpdateCurrentConfig([](Config& c) { c.DebugLevel = 0; });
    SetHomeFolder("");
    fs::remove_all(home_);
  }
  // Runs SQLite's own text on the company file, outside the compatibility layer (triggers).
  void RawSql(const std::string& sql) {
    // Opens a second sqlite3 handle on the same file, so the triggers created here act on conn_'s
    // statements without passing through conn_'s own statement layer.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home_ + "/empresa.db").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec runs every statement of the text in turn. On failure, error holds SQLite's
    // message, which is attached to the expectation and then freed (sqlite3_free accepts null).
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
  // -99 is the value LeerEntero falls back to on error, so a count that fails shows up as -99
  // rather than as a plausible 0.
  int64_t Count(const std::string& where = "1=1") {
    return conn_.LeerEntero("select count(*) from t where " + where, -99);
  }

  std::string home_;
  std::shared_ptr<CapturingMessages> messages_;
  TZRConn conn_;
};

// A failed connect shows nothing in quiet mode and exactly one warning otherwise. A connection
// that failed to open still raises DbError when a statement is run on it.
TEST_F(TZRConnTest, ConectarFailsQuietlyOrWithAWarning) {
  TZRConn other;
  other.Servidor = "sqlite:" + home_;
  other.BaseDatos = "no_existe";
  EXPECT_FALSE(other.Conectar(true));
  EXPECT_TRUE(messages_->texts.empty());
  EXPECT_FALSE(other.Conectar(false));
  ASSERT_EQ(messages_->texts.size(), 1u);
  EXPECT_EQ(messages_->kinds[0], MessageKind::kWarning);
  // rfind(prefix, 0) == 0 is a starts-with check: a search backwards from position 0 can only
  // match at 0, so any text after the prefix is allowed.
  EXPECT_EQ(messages_->texts[0].rfind("Error: Cannot open database \"no_existe\"", 0), 0u);
  EXPECT_THROW(other.Ejecutar("select 1"), db::DbError);
}

TEST_F(TZRConnTest, ScalarReadsFollowTheirOwnDefaultRules) {
  // Row 1 has n NULL and row 2 has n = 7. These two rows drive the NULL, no-row and two-row cases
  // below.
  conn_.Ejecutar("insert into t (id, nombre, n) values (1, 'uno', null)");
  conn_.Ejecutar("insert into t (id, nombre, n) values (2, 'dos', 7)");
  const struct {
    const char* sql;
    int64_t entero;
    std::string texto;
    double numero;
  } cases[] = {
      // LeerEntero: no row or NULL -> 0; error or non-number -> default (-1).
      // LeerTexto: exactly one row -> its text (empty or NULL -> the default), else the
      // default ("def"); error -> "".
      // LeerNumero: no row, NULL -> 0; error -> default (-1).
      {"select n from t where id = 2", 7, "7", 7},
      {"select n from t where id = 99", 0, "def", 0},
      {"select n from t where id = 1", 0, "def", 0},
      {"select '' from t where id = 1", -1, "def", 0},
      {"select nombre from t where id = 1", -1, "uno", 0},
      {"select nombre from t", -1, "def", 0},  // two rows: LeerTexto gives the default
      {"selec mal escrito", -1, "", -1},
      {"select nada from t", -1, "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(conn_.LeerEntero(c.sql, -1), c.entero);
    EXPECT_EQ(conn_.LeerTexto(c.sql, "def"), c.texto);
    EXPECT_EQ(conn_.LeerNumero(c.sql, -1), c.numero);
  }
  // LeerDecimal keeps all four places of 12.3456. A misspelled statement returns the caller's
  // default, -1 here.
  EXPECT_EQ(conn_.LeerDecimal("select 12.3456", Decimal()), *Decimal::Parse("12.3456"));
  EXPECT_EQ(conn_.LeerDecimal("selec", Decimal::FromInt(-1)), Decimal::FromInt(-1));
}

TEST_F(TZRConnTest, FailingStatementsRaiseTheFixedTexts) {
  const std::string sql = "insert into nada values (1)";
  try {
    conn_.Ejecutar(sql);
    FAIL();
  } catch (const db::DbError& e) {
    // The message is the fixed prefix, then the statement itself, then " - Error: " and the
    // database's own text, which varies and so is not compared.
    EXPECT_EQ(
        std::string(e.what()).rfind("Error al ejecutar sentencia sql: " + sql + " - Error: ", 0),
        0u)
        << e.what();
  }
  // AbrirConsulta and AbrirCursor raise DbError on a bad statement instead of returning an empty
  // result.
  EXPECT_THROW(conn_.AbrirConsulta("select * from nada"), db::DbError);
  EXPECT_THROW(conn_.AbrirCursor("select * from nada"), db::DbError);
}

TEST_F(TZRConnTest, EjecutarFilasCountsTheRowsOfTheStatementItself) {
  // A trigger's own changes never count as the statement's.
  RawSql(
      "create table log_t (id int); create trigger tr_t after update on t begin insert into "
      "log_t values (1); insert into log_t values (2); insert into log_t values (3); end");
  // The rows run in order on the same table. One insert gives id 1, a copy gives id 2, and copying
  // both gives ids 3 and 4. So "id > 1" updates 3 rows, while the trigger's 9 log_t inserts are
  // not counted. Deleting "id > 2" removes ids 3 and 4. The last text updates the 2 remaining
  // rows, and its create table adds nothing.
  const struct {
    const char* sql;
    int64_t filas;
  } cases[] = {
      {"insert into t (id, n) values (1, 10)", 1},
      {"insert into t (id, n) select id + 1, n from t", 1},
      {"insert into t (id, n) select id + 2, n from t", 2},
      {"update t set n = n + 1 where id > 1", 3},
      {"update t set n = 0 where id = 99", 0},
      {"update t set n = 5 where id = 1", 1},
      {"delete from t where id = 99", 0},
      {"delete from t where id > 2", 2},
      {"select * from t", 0},
      {"update t set n = 1; create table otra (x int)", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(conn_.EjecutarFilas(c.sql), c.filas);
  }
  try {
    // EjecutarFilas raises with the same prefix that Ejecutar uses.
    conn_.EjecutarFilas("update nada set x = 1");
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(
                  "Error al ejecutar sentencia sql: update nada set x = 1 - Error: ", 0),
              0u)
        << e.what();
  }
}

TEST_F(TZRConnTest, StrictReadsRaiseInsteadOfPassingForNone) {
  conn_.Ejecutar("insert into t (id, nombre, n) values (1, 'uno', null)");
  conn_.Ejecutar("insert into t (id, nombre, n) values (2, '12', 7)");
  struct Caso {
    const char* sql;
    std::optional<int64_t> entero;  // nullopt: raises
    std::optional<std::string> decimal;
    std::optional<std::string> texto;
  };
  // A nullopt field means that reader must raise DbError. No row or NULL reads as 0 or "", and
  // several rows read the first one. "select '3.0'" gives the integer 3 but keeps the text "3.0".
  // 2.5 has a fraction, so the integer read raises, while "uno" raises for both numeric reads.
  const Caso cases[] = {
      {"select n from t where id = 2", 7, "7", "7"},
      {"select n from t where id = 99", 0, "0", ""},  // no row
      {"select n from t where id = 1", 0, "0", ""},   // NULL
      {"select count(*) from t", 2, "2", "2"},
      {"select nombre from t where id = 2", 12, "12", "12"},
      {"select nombre from t where id = 1", std::nullopt, std::nullopt, "uno"},
      {"select 2.5", std::nullopt, "2.5", "2.5"},
      {"select '3.0'", 3, "3", "3.0"},
      {"select nombre from t order by id", std::nullopt, std::nullopt, "uno"},  // first row
      {"selec mal escrito", std::nullopt, std::nullopt, std::nullopt},
      {"select nada from t", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    if (c.entero) {
      EXPECT_EQ(conn_.LeerEnteroEstricto(c.sql), *c.entero);
    } else {
      EXPECT_THROW(conn_.LeerEnteroEstricto(c.sql), db::DbError);
    }
    if (c.decimal) {
      EXPECT_EQ(conn_.LeerDecimalEstricto(c.sql), *Decimal::Parse(*c.decimal));
    } else {
      EXPECT_THROW(conn_.LeerDecimalEstricto(c.sql), db::DbError);
    }
    if (c.texto) {
      EXPECT_EQ(conn_.LeerTextoEstricto(c.sql), *c.texto);
    } else {
      EXPECT_THROW(conn_.LeerTextoEstricto(c.sql), db::DbError);
    }
  }
  // The error text is the one AbrirConsulta raises for the same statement.
  std::string consulta, estricta;
  // The strict read must report a bad statement with exactly the message AbrirConsulta gives, so
  // the two are captured and compared.
  try {
    conn_.AbrirConsulta("select nada from t");
  } catch (const db::DbError& e) {
    consulta = e.what();
  }
  try {
    conn_.LeerDecimalEstricto("select nada from t");
  } catch (const db::DbError& e) {
    estricta = e.what();
  }
  EXPECT_FALSE(consulta.empty());
  EXPECT_EQ(estricta, consulta);
}

TEST_F(TZRConnTest, OnlyTheTransactionsOwnerEndsIt) {
  ASSERT_TRUE(conn_.IniciarTransaccion());
  EXPECT_TRUE(conn_.TransaccionAbierta());
  // A second start while one is open returns false and leaves the outer transaction in place.
  EXPECT_FALSE(conn_.IniciarTransaccion());  // nested: starts nothing
  conn_.Ejecutar("insert into t (id) values (1)");
  {
    // A posting run inside the caller's transaction neither commits nor rolls it back, even
    // when it fails.
    GuardaTransaccion interna(conn_);
    // Propia() is false because conn_ already had a transaction open, so this guard's Confirmar
    // does not commit. The transaction is still open when the outer code commits later.
    EXPECT_FALSE(interna.Propia());
    conn_.Ejecutar("insert into t (id) values (2)");
    interna.Confirmar();
  }
  try {
    // A non-owning guard destroyed during unwinding does not roll back, so the insert of id 3
    // survives and the final count is 3.
    GuardaTransaccion interna(conn_);
    conn_.Ejecutar("insert into t (id) values (3)");
    throw std::runtime_error("fallo de la posting interna");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(conn_.TransaccionAbierta());
  conn_.ConfirmarTransaccion();
  EXPECT_FALSE(conn_.TransaccionAbierta());
  EXPECT_EQ(Count(), 3);
  // Cancelling with no transaction open returns false, but confirming with none open raises.
  EXPECT_FALSE(conn_.CancelarTransaccion());  // none open
  EXPECT_THROW(conn_.ConfirmarTransaccion(), db::DbError);
}

TEST_F(TZRConnTest, GuardRollsBackOnUnwindAndCommitsWhenConfirmed) {
  try {
    // This guard opened the transaction itself, so Propia() is true. The failing insert throws
    // before Confirmar, and the guard's destructor rolls back the insert of id 1, leaving no rows
    // and no open transaction.
    GuardaTransaccion guarda(conn_);
    EXPECT_TRUE(guarda.Propia());
    conn_.Ejecutar("insert into t (id) values (1)");
    conn_.Ejecutar("insert into nada values (1)");
    guarda.Confirmar();
    FAIL();
  } catch (const db::DbError&) {
  }
  EXPECT_FALSE(conn_.TransaccionAbierta());
  EXPECT_EQ(Count(), 0);
  {
    GuardaTransaccion guarda(conn_);
    conn_.Ejecutar("insert into t (id) values (1)");
    guarda.Confirmar();
  }
  EXPECT_EQ(Count(), 1);
  {
    // Leaving the scope without Confirmar rolls back, so the insert of id 2 is discarded and the
    // count stays 1.
    GuardaTransaccion guarda(conn_);  // an early return: nothing confirmed
    conn_.Ejecutar("insert into t (id) values (2)");
  }
  EXPECT_EQ(Count(), 1);
}

TEST_F(TZRConnTest, CommitIsRefusedWhenTheDatabaseEndedTheTransaction) {
  // The database ends the transaction by itself inside a statement (as SQLite does on a full
  // disk), and the posting goes on as if the failure did not matter.
  RawSql(
      "create trigger tr_fin before insert on t when new.id = 99 begin "
      "select raise(rollback, 'disco lleno'); end");
  GuardaTransaccion guarda(conn_);
  conn_.Ejecutar("insert into t (id) values (1)");
  // The insert fires the trigger, which rolls back the whole transaction, including id 1.
  // LeerEntero therefore returns its default -1, and the connection reports the transaction as no
  // longer alive.
  EXPECT_EQ(conn_.LeerEntero("insert into t (id) values (99); select 1", -1), -1);
  EXPECT_FALSE(conn_.Conexion().TransactionAlive());
  // Nothing runs on its own after that: it would be committed alone.
  EXPECT_THROW(conn_.Ejecutar("insert into t (id) values (2)"), db::DbError);
  try {
    // Confirmar refuses to commit a transaction the database already ended. The error text is
    // fixed, and afterwards no transaction is open.
    guarda.Confirmar();
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string("Error al confirmar transacción: ") + db::kTransactionEnded);
  }
  EXPECT_FALSE(conn_.TransaccionAbierta());
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(conn_.IniciarTransaccion());  // the connection is usable again
  conn_.CancelarTransaccion();
}

TEST_F(TZRConnTest, ObserverSeesEveryStatementAndFailsOrStopsOne) {
  db::StatementFaults faults;
  // The third statement the observer sees (index 2 in statements) is refused. It is recorded but
  // never run, so the table still holds only the one row, and four statements are seen in all.
  faults.FailAt(3);
  conn_.Conexion().SetObserverForTesting(&faults);
  conn_.Ejecutar("insert into t (id) values (1)");
  EXPECT_EQ(conn_.LeerEnteroEstricto("select count(*) from t"), 1);
  EXPECT_THROW(conn_.Ejecutar("insert into t (id) values (2)"), db::DbError);  // not run
  EXPECT_EQ(conn_.LeerEntero("select count(*) from t", -1), 1);
  EXPECT_EQ(faults.statements.size(), 4u);
  EXPECT_EQ(faults.statements[2], "insert into t (id) values (2)");

  // Stopping before a statement leaves the transaction unfinished: nothing of it stays, and the
  // connection runs nothing more.
  db::StatementFaults stop;
  // kStop throws StatementStopped out of the matching statement. The guard then rolls back, which
  // the last recorded statement confirms. From then on every call raises StatementStopped, even
  // LeerEntero, which otherwise returns its default on error.
  stop.FailWhenContains("VALUES (3)", db::StatementObserver::Action::kStop);
  conn_.Conexion().SetObserverForTesting(&stop);
  try {
    GuardaTransaccion guarda(conn_);
    conn_.Ejecutar("insert into t (id) values (2)");
    conn_.Ejecutar("insert into t (id) values (3)");
    guarda.Confirmar();
    FAIL();
  } catch (const db::StatementStopped&) {
  }
  EXPECT_THROW(conn_.LeerEntero("select count(*) from t", -1), db::StatementStopped);
  EXPECT_THROW(conn_.LeerEnteroEstricto("select count(*) from t"), db::StatementStopped);
  EXPECT_EQ(stop.statements.back(), "ROLLBACK TRANSACTION");
  // Removing the observer lets statements run again. Count then shows that only the row from
  // before the stopped transaction remains.
  conn_.Conexion().SetObserverForTesting(nullptr);
  EXPECT_EQ(Count(), 1);
}

TEST_F(TZRConnTest, ActualizarTablaUpdatesOnlyASingleMatch) {
  TCampos campos, claves;
  // The lambda clears both lists on each call, so every upsert sends only id and nombre, with id
  // as the key.
  auto upsert = [&](int id, const char* nombre) {
    campos.Clear();
    claves.Clear();
    campos.Agregar("id", id);
    campos.Agregar("nombre", nombre);
    claves.Agregar("id", id);
    return conn_.ActualizarTabla(campos, claves, "t");
  };
  EXPECT_TRUE(upsert(1, "nuevo"));  // no match: insert
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(upsert(1, "cambiado"));  // one match: update
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(conn_.LeerTexto("select nombre from t", ""), "cambiado");
  conn_.Ejecutar("insert into t (id, nombre) values (1, 'copia')");
  // With two matching rows, ActualizarTabla updates neither of them and inserts a new one, giving
  // three rows with id 1.
  EXPECT_TRUE(upsert(1, "tercero"));  // two matches: a third row is inserted
  EXPECT_EQ(Count("id = 1"), 3);
  EXPECT_EQ(Count("nombre = 'tercero'"), 1);

  campos.Clear();
  // claves still holds id = 1 from the last upsert. Only the field list changes, to a column that
  // does not exist.
  campos.Agregar("no_existe", 1);
  try {
    conn_.ActualizarTabla(campos, claves, "t");
    FAIL();
  } catch (const db::DbError& e) {
    // The error nests the helper's prefix and table name around Ejecutar's own message.
    EXPECT_EQ(std::string(e.what()).rfind(
                  "Error al ejecutar actualizar tabla: t - Error al ejecutar sentencia sql: ", 0),
              0u)
        << e.what();
  }
}

TEST_F(TZRConnTest, InsertarWritesExpressionsBooleansAndQuotes) {
  TCampos campos;
  // AgregarExpresion writes its text into the SQL unquoted, so (40 + 2) is stored as 42. Agregar
  // quotes values, so the apostrophe in O'Neil survives, and true reads back as a boolean.
  campos.AgregarExpresion("id", "(40 + 2)");
  campos.Agregar("nombre", "O'Neil");
  campos.Agregar("activo", true);
  conn_.Insertar(campos, "t");
  auto ds = conn_.AbrirConsulta("select id, nombre, activo from t");
  EXPECT_EQ(ds->Value("id"), Variant(42));
  EXPECT_EQ(ds->Value("nombre"), Variant("O'Neil"));
  EXPECT_EQ(ds->Value("activo"), Variant(true));

  // Text starting with "@@" (as a device may send) is stored literally, in INSERT and UPDATE.
  TCampos texto;
  texto.Agregar("id", 7);
  // The text is stored as given, not evaluated as an expression, in both Insertar and Modificar.
  texto.Agregar("nombre", "@@(select 1)");
  conn_.Insertar(texto, "t");
  EXPECT_EQ(conn_.LeerTexto("select nombre from t where id = 7", ""), "@@(select 1)");
  TCampos cambio, claves;
  cambio.Agregar("nombre", "@@upper('x')");
  // Row 42 is the one inserted above. The expression sets n to 43, while the "@@" text in the same
  // change stays literal.
  cambio.AgregarExpresion("n", "40 + 3");
  claves.Agregar("id", 42);
  conn_.Modificar(cambio, claves, "t");
  EXPECT_EQ(conn_.LeerTexto("select nombre from t where id = 42", ""), "@@upper('x')");
  EXPECT_EQ(conn_.LeerEntero("select n from t where id = 42", -1), 43);
}

TEST_F(TZRConnTest, RegistrarErrorShowsRollsBackAndLogs) {
  conn_.Conexion().BeginTransaction();
  conn_.Ejecutar("insert into t (id) values (1)");
  // While the operator reads the dialog, the transaction is already rolled back: an open one
  // would keep every device's posting waiting on its write lock.
  std::optional<bool> abierta_con_dialogo;
  // The hook runs while the message is being shown and records whether a transaction was still
  // open at that moment.
  messages_->al_mostrar = [&] { abierta_con_dialogo = conn_.Conexion().InTransaction(); };
  // With the flags this call passes, the transaction is rolled back before the error is shown, so
  // the insert of id 1 is lost and the count is 0.
  conn_.RegistrarError(std::runtime_error("se cayó"), true, "Prueba.GrabarDatos", true);
  messages_->al_mostrar = nullptr;
  EXPECT_EQ(abierta_con_dialogo, false);
  EXPECT_FALSE(conn_.Conexion().InTransaction());
  EXPECT_EQ(Count(), 0);
  ASSERT_EQ(messages_->texts.size(), 1u);
  // The shown text is "Error: " + the exception's what() + " | Sub: " + the routine name.
  EXPECT_EQ(messages_->texts[0], "Error: se cayó | Sub: Prueba.GrabarDatos");
  EXPECT_EQ(messages_->kinds[0], MessageKind::kError);

  // No "log" folder: errores.log sits in the home folder.
  std::string line = ReadFile(home_ + "/errores.log");
  // The line is a 16-character "yyyy-mm-dd HH:nn" stamp followed by tab-separated database, text
  // and routine, with an empty last field. Checking the full length proves the file holds exactly
  // this one line.
  ASSERT_EQ(line.size(), 16 + std::string("\tempresa\tse cayó\tPrueba.GrabarDatos\t\n").size());
  EXPECT_EQ(line.substr(16), "\tempresa\tse cayó\tPrueba.GrabarDatos\t\n");
  EXPECT_EQ(line[4], '-');  // yyyy-mm-dd HH:nn
  EXPECT_EQ(line[13], ':');

  // With a "log" folder the file goes there; quiet and without rollback.
  fs::create_directory(home_ + "/log");
  conn_.Conexion().BeginTransaction();
  // With false, nothing is shown (the message count stays 1) and the open transaction is kept. The
  // line goes to log/errores.log once that folder exists.
  conn_.RegistrarMensaje("aviso", "Prueba.Otra", false);
  EXPECT_TRUE(conn_.Conexion().InTransaction());
  EXPECT_EQ(messages_->texts.size(), 1u);
  EXPECT_NE(ReadFile(home_ + "/log/errores.log").find("\tempresa\taviso\tPrueba.Otra\t\n"),
            std::string::npos);
  // Ends the transaction opened above so that TearDown does not disconnect with one still open.
  conn_.Conexion().Rollback();
}

TEST_F(TZRConnTest, TracesStatementsByDebugLevelBits) {
  const struct {
    int level;
    bool query_traced;
    bool statement_traced;
  } cases[] = {{0, false, false}, {4, true, true}, {16, false, true}, {128 + 16, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // The trace file is removed on each pass, so each case reads only its own lines.
    fs::remove(home_ + "/applog.txt");
    UpdateCurrentConfig([&](Config& cfg) { cfg.DebugLevel = c.level; });
    conn_.LeerEntero("select 101", 0);
    conn_.Ejecutar("update t set n = 202");
    std::string log = ReadFile(home_ + "/applog.txt");
    EXPECT_EQ(log.find("Mensaje: select 101") != std::string::npos, c.query_traced);
    EXPECT_EQ(log.find("Mensaje: update t set n = 202") != std::string::npos, c.statement_traced);
  }
}

TEST_F(TZRConnTest, CursorStreamsRows) {
  for (int i = 0; i < 5; ++i)
    conn_.Ejecutar("insert into t (id) values (" + std::to_string(i) + ")");
  // Five rows with ids 0 to 4 are read in order. The column is found as "ID" although it was
  // created as id.
  auto cursor = conn_.AbrirCursor("select id from t order by id");
  int64_t expected = 0;
  for (; !cursor->Eof(); cursor->Next())
    EXPECT_EQ(cursor->Value("ID"), Variant(expected++));
  EXPECT_EQ(expected, 5);
  DataSet ds = *conn_.AbrirConsulta("select id from t");
  // VaciarDatos leaves the data set empty and accepts a null pointer without effect.
  TZRConn::VaciarDatos(&ds);
  EXPECT_TRUE(ds.IsEmpty());
  TZRConn::VaciarDatos(nullptr);
}

}  // namespace
}  // namespace mg

namespace mg {
namespace {

TEST_F(TZRConnTest, ExisteTablaYColumnaReadTheCatalogue) {
  // When the catalogue view is missing, the test is skipped rather than failed.
  try {
    conn_.Conexion().ReadScalar("select count(*) from sys.tables");
  } catch (const db::DbError&) {
    GTEST_SKIP() << "the T-SQL layer offers no catalogue views in this build";
  }
  // "T" finds table t, so the lookup ignores case.
  EXPECT_TRUE(conn_.ExisteTabla("empresa", "T"));
  EXPECT_FALSE(conn_.ExisteTabla("empresa", "nada"));
  EXPECT_TRUE(conn_.ExisteColumna("t", "nombre"));
  EXPECT_FALSE(conn_.ExisteColumna("t", "nada"));
  EXPECT_FALSE(conn_.ExisteColumna("nada", "nombre"));
  // The name is passed as a value, so the embedded quotes cannot change the query and the column
  // is reported missing.
  EXPECT_FALSE(conn_.ExisteColumna("t", "x' or '1'='1"));  // quoted, never part of the SQL
}

}  // namespace
}  // namespace mg

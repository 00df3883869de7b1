/*
 * Tests the upload commands end to end. Requests are scripted into a stream, handled by
 * RequestHandler, and the written frames are split into answers. A SQLite company in a temporary
 * folder holds the upload record built from the upgrade script. TestPostings writes one row per
 * document into posted and draws numbers from one shared counter. The cases cover each answer
 * branch, partial failure, replay, resume, held documents, customers, refused input, receipts,
 * concurrent uploads, an upload owned by another server and start-up recovery.
 */
#include "server/intake_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "common/home.h"
#include "common/log_sink.h"
#include "common/text.h"
#include "posting/document_hash.h"
#include "posting/intake.h"
#include "posting/test_payloads.h"
#include "posting/tzr_comprobante.h"
#include "server/request_handler.h"
#include "server/test_stream.h"
#include "server/wire/frames.h"
#include "server/wire/tea.h"

namespace mg {
namespace {

using namespace testpayloads;
using testutil::ScriptedStream;
using testutil::SplitAnswers;
using Strings = std::vector<std::string>;

class CapturingSink : public LogSink {
 public:
  Strings Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The lines are returned as a copy under the lock, because intakes on several threads, as in
    // the concurrent test, may still be writing.
    return lines_;
  }

 protected:
  void Write(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }

 private:
  std::mutex mutex_;
  Strings lines_;
};

std::string Line(std::string_view comando, std::string_view version = "3.1.0 [40]",
                 std::string_view device = "d1") {
  // usuario is fixed at 7, which names the log files checked later; the bracketed number in
  // version is the internal version, so [32] gets DATOS_PEDIDO and [33] or more gets
  // DATOS_PEDIDO_CLIENTE.
  return R"({"comando":")" + std::string(comando) +
         R"(","usuario":"7","sistema":"test","version":")" + std::string(version) +
         R"(","device_id":")" + std::string(device) + "\"}\n";
}

std::string Frames(const Strings& parts) {
  std::string out;
  // Each part is enciphered and framed the way a device sends it.
  for (const std::string& p : parts)
    out += BuildInboundFrame(TTea().EncipherText(p));
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream text;
  text << f.rdbuf();
  return text.str();
}

// Postings that write one row per document into `posted` (and a customer into gva14) and mark
// it, each in its own transaction, the way the real postings do. A document whose identifier is
// in `fail` fails after its insert; `fail_once` fails the first time only.
struct TestPostings {
  std::set<std::string> fail;
  std::set<std::string> fail_once;
  std::atomic<int> numero{0};
  std::mutex mutex;

  // Returns false when any document failed but keeps looping, so the documents after a failure
  // still post.
  bool Posting(TZRComprobante& c, const std::string& tipo, DataSet& datos,
               const std::string& id_col, const std::string& t_comp) {
    if (!c.LeerParametros())
      return false;
    bool ok = true;
    for (datos.First(); !datos.Eof(); datos.Next()) {
      std::string id = Trim(datos.Value(id_col).ToText());
      // Documents already marked are skipped; this is what keeps replays and resumed uploads from
      // posting twice.
      if (c.YaGrabado(tipo, id))
        continue;
      // numero is shared by all slots and keeps counting through a whole test. It grows before the
      // insert, so a document that then fails still uses up its number.
      std::string n_comp = "X" + std::to_string(1000 + ++numero);
      db::Connection& db = c.Conn->Conexion();
      db.BeginTransaction();
      try {
        c.Conn->Ejecutar("insert into posted (tipo, nro, n_comp) values ('" + tipo + "', " +
                         QuotedStr(id) + ", '" + n_comp + "')");
        // The mark is written in the same transaction as the insert, so the rollback below removes
        // both.
        c.MarcarGrabado(*c.Conn, tipo, id, t_comp, n_comp);
        bool failing;
        {
          std::lock_guard<std::mutex> lock(mutex);
          // erase removes the identifier from fail_once, so that document fails only on its first
          // try.
          failing = fail.count(id) > 0 || fail_once.erase(id) > 0;
        }
        if (failing)
          throw std::runtime_error("falla de prueba en " + id);
        db.Commit();
      } catch (const std::exception& e) {
        db.Rollback();
        c.Informar("Error: " + std::string(e.what()));
        ok = false;
        continue;
      }
      // Only committed documents are added to the answer and become the last document.
      c.AgregarComprobante(id, t_comp, n_comp);
      c.UltimoComprobante = n_comp;
    }
    return ok;
  }

  bool Clientes(TZRComprobante& c) {
    if (!c.LeerParametros())
      return false;
    DataSet& d = *c.ClientesNuevos;
    for (d.First(); !d.Eof(); d.Next()) {
      if (Trim(d.Value("estado").ToText()) != "N")
        continue;
      std::string cuit = Trim(d.Value("cuit").ToText());
      std::string uuid = Trim(d.Value("uuid_cliente").ToText());
      d.Edit();
      // A cuit of "lleno" marks the customer rejected with estado E; any other cuit gets code
      // 900000 + n, a gva14 row and a CLIENTE mark under its uuid.
      if (cuit == "lleno") {
        d.SetValue("estado", Variant(std::string("E")));
      } else {
        std::string code = std::to_string(900000 + ++numero);
        db::Connection& db = c.Conn->Conexion();
        db.BeginTransaction();
        c.Conn->Ejecutar("insert into gva14 (cod_client, cuit, cod_vended, fecha_alta) values ('" +
                         code + "', " + QuotedStr(cuit) + ", '1', '20200101')");
        c.MarcarGrabado(*c.Conn, "CLIENTE", uuid, "", code);
        db.Commit();
        d.SetValue("cod_client", Variant(code));
      }
      d.Post();
    }
    return true;
  }

  // The slots run in order customers, orders, receipts.
  Postings Slots() {
    return {
        [this](TZRComprobante& c) { return Clientes(c); },
        [this](TZRComprobante& c) { return Posting(c, "PEDIDO", *c.Pedidos, "nro_pedido", "PED"); },
        [this](TZRComprobante& c) { return Posting(c, "RECIBO", *c.Recibos, "uuid", "REC"); }};
  }
};

// A stand-in company with the parameter tables, the upload record (the shipped script), a
// customer table and the table the test postings write.
class IntakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg_intake_XXXXXX";
    dir_ = mkdtemp(tmpl);
    db::ConnectionParams params;
    params.server = "sqlite:" + dir_;
    params.database = "empresa";
    params.create_if_missing = true;
    auto setup = db::CreateConnection(params);
    setup->Open();
    setup->Execute("create table ZRPm_Param (id int, version varchar(20))");
    setup->Execute("insert into ZRPm_Param (id, version) values (1, '101000')");
    setup->Execute("create table ZRPm_Vendedor (cod_vended varchar(10))");
    setup->Execute(
        "create table gva14 (cod_client varchar(6), cuit varchar(20), cod_vended varchar(10), "
        "fecha_alta datetime)");
    setup->Execute("create table posted (tipo varchar(10), nro varchar(40), n_comp varchar(20))");
    std::string script = ReadFile(std::string(MG_SOURCE_DIR) + "/sql/de100000a101000.sql");
    std::string statement;
    for (const std::string& line : Split(script, "\n")) {
      if (line.rfind("/*", 0) == 0)
        continue;
      statement += line + "\n";
      if (!line.empty() && line.back() == ';') {
        setup->Execute(statement);
        statement.clear();
      }
    }
    // Each intake opens its own company connection through this factory.
    services_.company_connection = [this] { return Company(); };
    services_.postings = std::make_shared<Postings>(postings_.Slots());
    // The capturing sink receives every log line so that Logged can search them.
    SetLogSink(sink_);
    SetHomeFolder(dir_);
  }
  void TearDown() override {
    SetLogSink(nullptr);
    SetHomeFolder("");
    std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<TZRConn> Company() {
    auto conn = std::make_unique<TZRConn>();
    conn->Servidor = "sqlite:" + dir_;
    conn->BaseDatos = "empresa";
    return conn;
  }

  Strings Run(const std::string& input) {
    ScriptedStream stream(input);
    RequestHandler handler(stream, services_);
    while (!stream.closed && handler.HandleRequest()) {
    }
    return SplitAnswers(stream.written);
  }

  // Uploads the parts with GRABAR_PEDIDO and returns the answer frame's text.
  std::string Upload(const Strings& parts, std::string_view version = "3.1.0 [40]",
                     std::string_view device = "d1") {
    Strings a = Run(Line("GRABAR_PEDIDO", version, device) + Frames(parts));
    // A handled upload writes two frames, the announcement and the answer; substr(6) drops
    // "frame:". Any other count comes back as text, so the failing comparison shows it.
    return a.size() == 2 ? a[1].substr(6) : "answers: " + std::to_string(a.size());
  }

  std::string Query(const std::string& sql) {
    auto c = Company();
    c->Conectar(true);
    std::unique_ptr<DataSet> d = c->AbrirConsulta(sql);
    std::string out;
    for (d->First(); !d->Eof(); d->Next()) {
      // Trimmed values are joined with | and each row ends with ;, giving for example
      // "F1|X1001;F2|X1002;".
      for (size_t i = 0; i < d->FieldCount(); ++i)
        out += (i ? "|" : "") + Trim(d->Value(i).ToText());
      out += ";";
    }
    return out;
  }
  std::string Posted() { return Query("select nro, n_comp from posted order by n_comp"); }
  std::string Uploads() {
    return Query("select id, estado, intentos from ZRPm_Ingreso order by id");
  }
  bool Logged(const std::string& text) {
    for (const std::string& l : sink_->Lines()) {
      if (l.find(text) != std::string::npos)
        return true;
    }
    return false;
  }

  std::string dir_;
  TestPostings postings_;
  RequestServices services_;
  std::shared_ptr<CapturingSink> sink_ = std::make_shared<CapturingSink>();
};

TEST_F(IntakeTest, AnswersEachBranchOfAnOrderUpload) {
  Strings con_cliente = PedidoParts({Pedido("A1", "u1"), Pedido("A2")});
  con_cliente[3] = Table(ClientesCols(), {Cliente("u1", "20-1"), Cliente("u2", "20-2")});
  Strings rechazado = PedidoParts({Pedido("B1", "u9")});
  // u9 has cuit "lleno" and is rejected, so order B1 that names it is dropped, while u8 still gets
  // a code.
  rechazado[3] = Table(ClientesCols(), {Cliente("u9", "lleno"), Cliente("u8", "20-8")});
  Strings tres_partes = PedidoParts({Pedido("P1"), Pedido("P2")});
  // Dropping the fourth part reproduces a device below internal version 33.
  tres_partes.pop_back();
  Strings solo_rechazado = PedidoParts({Pedido("C1", "u7")});
  solo_rechazado[3] = Table(ClientesCols(), {Cliente("u7", "lleno")});
  const struct {
    const char* name;
    Strings parts;
    std::string version;
    std::string announce;
    std::string answer;
  } cases[] = {
      {"three parts before version 33", tres_partes, "3.1.0 [32]", "DATOS_PEDIDO",
       R"({"comando":"PEDIDO_OK","last_comp":"X1002","comprobantes":[{"nro_pedido":"P1","t_comp":"PED","n_comp":"X1001"},{"nro_pedido":"P2","t_comp":"PED","n_comp":"X1002"}]})"},
      {"four parts with customers", con_cliente, "3.1.0 [33]", "DATOS_PEDIDO_CLIENTE",
       R"({"comando":"PEDIDO_OK","last_comp":"X1006","clientes":[{"uuid_cliente":"u1","cod_client":"900003"},{"uuid_cliente":"u2","cod_client":"900004"}],"comprobantes":[{"nro_pedido":"A1","t_comp":"PED","n_comp":"X1005"},{"nro_pedido":"A2","t_comp":"PED","n_comp":"X1006"}]})"},
      // The dropped order was not posted: the device must not forget it, but learns the code.
      {"every order dropped, one customer given", rechazado, "3.1.0 [40]", "DATOS_PEDIDO_CLIENTE",
       R"({"comando":"PEDIDO_ERROR","last_comp":"","clientes":[{"uuid_cliente":"u8","cod_client":"900007"}]})"},
      {"every order dropped, no customer", solo_rechazado, "3.1.0 [40]", "DATOS_PEDIDO_CLIENTE",
       R"({"comando":"PEDIDO_ERROR","last_comp":""})"},
      {"empty fourth part: no customers", PedidoParts({Pedido("D1")}), "3.1.0 [40]",
       "DATOS_PEDIDO_CLIENTE",
       R"({"comando":"PEDIDO_OK","last_comp":"X1008","comprobantes":[{"nro_pedido":"D1","t_comp":"PED","n_comp":"X1008"}]})"},
      {"unreadable part",
       {"<nada", PedidoParts({})[1], PedidoParts({})[2], ""},
       "3.1.0 [40]",
       "DATOS_PEDIDO_CLIENTE",
       R"({"comando":"PEDIDO_ERROR","last_comp":""})"},
  };
  // The cases share one company and one counter, so the numbers carry on. Case 1 posts X1001 and
  // X1002. Case 2 creates customers 900003 and 900004, then orders X1005 and X1006. Case 3 gives
  // u8 900007, and D1 later posts as X1008.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Strings a = Run(Line("GRABAR_PEDIDO", c.version) + Frames(c.parts));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], "frame:" + c.announce);
    EXPECT_EQ(a[1], "frame:" + c.answer);
  }
  // Rejected customers leave a log line.
  EXPECT_TRUE(Logged("Cliente Nuevo Rechazado:"));
}

TEST_F(IntakeTest, PartialFailureAnswersWhatPostedAndQuarantines) {
  postings_.fail = {"F3"};
  std::string answer = Upload(PedidoParts({Pedido("F1"), Pedido("F2"), Pedido("F3")}));
  // last_comp stays empty because F3 failed, although F1 and F2 are listed.
  EXPECT_EQ(
      answer,
      R"({"comando":"PEDIDO_OK","last_comp":"","comprobantes":[{"nro_pedido":"F1","t_comp":"PED","n_comp":"X1001"},{"nro_pedido":"F2","t_comp":"PED","n_comp":"X1002"}]})");
  // The failing document's insert and mark went back with its transaction.
  EXPECT_EQ(Posted(), "F1|X1001;F2|X1002;");
  EXPECT_EQ(Query("select nro_pedido from ZRPm_IngresoComp order by id"), "F1;F2;");
  // The upload is marked E and its motivo carries the posting's error text.
  EXPECT_EQ(Query("select estado, motivo from ZRPm_Ingreso"), "E|Error: falla de prueba en F3;");
}

TEST_F(IntakeTest, IdenticalReplayGetsTheSameBytesAndPostsNothing) {
  Strings parts = PedidoParts({Pedido("R1"), Pedido("R2")});
  std::string first = Upload(parts);
  std::string again = Upload(parts);
  EXPECT_EQ(again, first);
  EXPECT_EQ(Posted(), "R1|X1001;R2|X1002;");
  // One record in state G with one attempt: the replay neither posted nor counted as a new
  // attempt.
  EXPECT_EQ(Uploads(), "1|G|1;");
  // Another device sending the same bytes is another upload.
  Upload(parts, "3.1.0 [40]", "d2");
  EXPECT_EQ(Posted(), "R1|X1001;R2|X1002;R1|X1003;R2|X1004;");
}

TEST_F(IntakeTest, ResumedUploadPostsTheRestAndAnswersAsOnePosting) {
  postings_.fail_once = {"S2"};
  Strings parts = PedidoParts({Pedido("S1"), Pedido("S2"), Pedido("S3")});
  // First try: S1 posts as X1001, S2 takes X1002 and fails, S3 posts as X1003, and the record ends
  // in E.
  Upload(parts);
  EXPECT_EQ(Uploads(), "1|E|1;");
  // The resume posts only S2, as X1004. The answer lists all three in posting order with last_comp
  // X1004, and intentos becomes 2.
  std::string resumed = Upload(parts);
  EXPECT_EQ(
      resumed,
      R"({"comando":"PEDIDO_OK","last_comp":"X1004","comprobantes":[{"nro_pedido":"S1","t_comp":"PED","n_comp":"X1001"},{"nro_pedido":"S3","t_comp":"PED","n_comp":"X1003"},{"nro_pedido":"S2","t_comp":"PED","n_comp":"X1004"}]})");
  EXPECT_EQ(Posted(), "S1|X1001;S3|X1003;S2|X1004;");
  EXPECT_EQ(Uploads(), "1|G|2;");
}

TEST_F(IntakeTest, EditedResendIsHeldAndReusedIdentifierPosts) {
  // The first upload posts E1 as X1001.
  Upload(PedidoParts({Pedido("E1", "010001", "12/12/2026", "100")}));
  // Same identifier, customer and date, other content: held, the upload quarantined.
  std::string held = Upload(PedidoParts({Pedido("E1", "010001", "12/12/2026", "150")}));
  // A held document posts nothing and leaves an empty comprobantes list.
  EXPECT_EQ(held, R"({"comando":"PEDIDO_OK","last_comp":"","comprobantes":[]})");
  EXPECT_TRUE(Logged("Comprobante retenido: E1"));
  EXPECT_EQ(Query("select estado, motivo from ZRPm_Ingreso where id = 2"),
            "E|Comprobante retenido: E1;");
  // Same identifier for another customer: a reused identifier, which posts.
  std::string reused = Upload(PedidoParts({Pedido("E1", "010002", "12/12/2026", "150")}));
  EXPECT_EQ(
      reused,
      R"({"comando":"PEDIDO_OK","last_comp":"X1002","comprobantes":[{"nro_pedido":"E1","t_comp":"PED","n_comp":"X1002"}]})");
  // The first document sent again in a new upload: not posted again, absent from the answer.
  std::string again =
      Upload(PedidoParts({Pedido("E1", "010001", "12/12/2026", "100"), Pedido("E9")}));
  // The held upload used no number, so the reused E1 took X1002 and E9 now takes X1003; the first
  // E1 is only logged as already posted.
  EXPECT_EQ(
      again,
      R"({"comando":"PEDIDO_OK","last_comp":"X1003","comprobantes":[{"nro_pedido":"E9","t_comp":"PED","n_comp":"X1003"}]})");
  EXPECT_TRUE(Logged("Comprobante ya grabado: E1 - PED X1001"));
  EXPECT_EQ(Posted(), "E1|X1001;E1|X1002;E9|X1003;");
}

TEST_F(IntakeTest, CustomerCreatedBeforeIsNotCreatedAgain) {
  Strings parts = PedidoParts({Pedido("K1", "u1")});
  parts[3] = Table(ClientesCols(), {Cliente("u1", "20-1")});
  Upload(parts);
  Strings second = PedidoParts({Pedido("K2", "u1")});
  second[3] = parts[3];
  // u1 got 900001 in the first upload and keeps it, so gva14 still has one row. K1 took X1002, so
  // K2 is X1003.
  std::string answer = Upload(second);
  EXPECT_EQ(
      answer,
      R"({"comando":"PEDIDO_OK","last_comp":"X1003","clientes":[{"uuid_cliente":"u1","cod_client":"900001"}],"comprobantes":[{"nro_pedido":"K2","t_comp":"PED","n_comp":"X1003"}]})");
  EXPECT_EQ(Query("select cod_client from gva14"), "900001;");
}

TEST_F(IntakeTest, BadInputPostsNothingAndIsQuarantinedWithItsReason) {
  Strings computed = PedidoParts({Pedido("Q1")});
  std::vector<Col> cols = RenglonesCols();
  // A computed column added to the lines makes the intake refuse the whole upload.
  cols.push_back({"IMPORTE_SIN_IMPUESTOS", "9"});
  Row line = Renglon("Q1", 1);
  line.push_back("1");
  computed[1] = Table(cols, {line});
  Strings customers = PedidoParts({Pedido("Q2", "u1")});
  std::vector<Col> no_cuit = ClientesCols();
  // Removing the fourth column drops cuit, which is required for every customer.
  no_cuit.erase(no_cuit.begin() + 3);
  Row c = Cliente("u1", "x");
  c.erase(c.begin() + 3);
  customers[3] = Table(no_cuit, {c});
  const struct {
    const char* name;
    Strings parts;
    std::string motivo;
  } cases[] = {
      {"computed column", computed, "Columna no permitida en Renglones: IMPORTE_SIN_IMPUESTOS"},
      {"repeated identifier", PedidoParts({Pedido("Q3"), Pedido("Q3")}),
       "Identificador repetido en Pedidos.nro_pedido, fila 2: 'Q3'"},
      {"customer without a required column", customers,
       "Falta la columna ClientesNuevos.cuit, fila 1"},
  };
  // Each refused upload opens a new record, so ids run 1, 2, 3 in case order.
  int id = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Upload(k.parts), R"({"comando":"PEDIDO_ERROR","last_comp":""})");
    EXPECT_EQ(Query("select estado, motivo from ZRPm_Ingreso where id = " + std::to_string(++id)),
              "E|" + k.motivo + ";");
  }
  EXPECT_EQ(Posted(), "");
  EXPECT_EQ(Query("select count(*) from gva14"), "0;");
  // Each left its order log with the error answer as its last line.
  int logs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    std::string name = entry.path().filename().string();
    // Order logs are named after usuario 7.
    if (name.rfind("log_pedidos_7_", 0) == 0) {
      ++logs;
      std::string text = ReadFile(entry.path().string());
      EXPECT_NE(text.find("\r\n{\"comando\":\"PEDIDO_ERROR\",\"last_comp\":\"\"}\r\n"),
                std::string::npos);
    }
  }
  EXPECT_EQ(logs, 3);
}

TEST_F(IntakeTest, ReceiptsAnswerOkOrErrorAndLogOnlyWhenOk) {
  Strings ok = {Table(RecibosCols(), {Recibo("r1"), Recibo("r2")}),
                Table(ImputacionesCols(), {{"r1", "FAC", "A0001", "01/12/2026"}})};
  // Three receipt uploads in one stream: the same data twice, then an unreadable first part.
  Strings a = Run(Line("GRABAR_RECIBO") + Frames(ok) + Line("GRABAR_RECIBO") + Frames(ok) +
                  Line("GRABAR_RECIBO") + Frames({"<mal", ok[1]}));
  EXPECT_EQ(a, (Strings{"frame:DATOS_RECIBO", "frame:RECIBO_OK", "frame:DATOS_RECIBO",
                        "frame:RECIBO_OK", "frame:DATOS_RECIBO", "frame:RECIBO_ERROR"}));
  EXPECT_EQ(Posted(), "r1|X1001;r2|X1002;");
  // The identical second upload reuses record 1, so only the good record G and the unreadable one
  // E remain.
  EXPECT_EQ(Query("select estado from ZRPm_Ingreso order by id"), "G;E;");
  // r3 fails in its posting, which answers RECIBO_ERROR and writes no receipt log.
  postings_.fail = {"r3"};
  EXPECT_EQ(Run(Line("GRABAR_RECIBO") + Frames({Table(RecibosCols(), {Recibo("r3")}), ok[1]}))[1],
            "frame:RECIBO_ERROR");
  int logs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    logs += entry.path().filename().string().rfind("log_recibos_", 0) == 0;
  // Two receipt logs exist, one for the first upload and one for its replay, since both answered
  // RECIBO_OK.
  EXPECT_EQ(logs, 2);
}

TEST_F(IntakeTest, ConcurrentIdenticalUploadsPostOnce) {
  Envio envio;
  envio.tipo = "PEDIDO";
  envio.device_id = "d1";
  envio.partes = PedidoParts({Pedido("C1"), Pedido("C2")});
  OpcionesIngreso opciones;
  opciones.fabrica = [this] { return Company(); };
  opciones.grabaciones = postings_.Slots();
  opciones.servidor = "test";
  std::vector<std::string> answers(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < answers.size(); ++i) {
    // Four threads run the same upload at once; each document posts once and every thread gets the
    // same answer.
    threads.emplace_back([&, i] { answers[i] = Ingresar(envio, opciones).respuesta; });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(Posted(), "C1|X1001;C2|X1002;");
  for (const std::string& a : answers)
    EXPECT_EQ(a, answers[0]);
  EXPECT_NE(answers[0].find("PEDIDO_OK"), std::string::npos);
}

// The same upload in the hands of another server process (state 'P' by another server in the
// record): this intake waits for it and repeats its answer, or, when it does not end in time,
// answers an error for the device to try again and leaves the record and the company as they were.
TEST_F(IntakeTest, UploadPostingInAnotherServerIsWaitedForNotPostedAgain) {
  Envio envio;
  envio.tipo = "PEDIDO";
  envio.device_id = "d1";
  envio.partes = PedidoParts({Pedido("S1")});
  auto c = Company();
  c->Conectar(true);
  c->Ejecutar(
      "insert into ZRPm_Ingreso (device_id, tipo, hash, estado, intentos, servidor) values "
      "('d1', 'PEDIDO', '" +
      HashEnvio(envio.partes) + "', 'P', 1, 'otro 1010')");
  OpcionesIngreso opciones;
  opciones.fabrica = [this] { return Company(); };
  opciones.grabaciones = postings_.Slots();
  opciones.servidor = "equipo 1000";
  opciones.log = DefaultLogCallback();
  // The wait is short, so the first call gives up while the other server's record is still P.
  opciones.espera_otro_servidor = std::chrono::milliseconds(300);

  ResultadoIngreso r = Ingresar(envio, opciones);
  EXPECT_EQ(r.respuesta, R"({"comando":"PEDIDO_ERROR","last_comp":""})");
  EXPECT_FALSE(r.grabo);
  EXPECT_TRUE(Logged("Envío en proceso en otro servidor (otro 1010): d1"));
  EXPECT_EQ(Query("select estado, intentos, servidor from ZRPm_Ingreso"), "P|1|otro 1010;");
  EXPECT_EQ(Posted(), "");

  // The other server ends it while this intake waits: its answer is repeated.
  const std::string suya = R"({"comando":"PEDIDO_OK","last_comp":"X7"})";
  // This wait is long enough for the thread below to mark the record G with its own answer after
  // 200 ms.
  opciones.espera_otro_servidor = std::chrono::seconds(20);
  std::thread otro([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto o = Company();
    o->Conectar(true);
    o->Ejecutar("update ZRPm_Ingreso set estado = 'G', respuesta = '" + suya + "'");
  });
  r = Ingresar(envio, opciones);
  otro.join();
  EXPECT_EQ(r.respuesta, suya);
  EXPECT_TRUE(r.repetido);
  // intentos and servidor are unchanged: the waiting intake only read the record.
  EXPECT_EQ(Query("select estado, intentos, servidor from ZRPm_Ingreso"), "G|1|otro 1010;");
  EXPECT_EQ(Posted(), "");
}

TEST_F(IntakeTest, StoreFailurePostsNothing) {
  auto c = Company();
  c->Conectar(true);
  // Without the record table the upload cannot be stored, so nothing may post.
  c->Ejecutar("drop table ZRPm_Ingreso");
  EXPECT_EQ(Upload(PedidoParts({Pedido("N1")})), R"({"comando":"PEDIDO_ERROR","last_comp":""})");
  EXPECT_EQ(Posted(), "");
  EXPECT_TRUE(Logged("No se pudo guardar el envío: "));
}

TEST_F(IntakeTest, InterruptedUploadsOfThisServerAreQuarantinedAtStart) {
  auto c = Company();
  c->Conectar(true);
  c->Ejecutar(
      "insert into ZRPm_Ingreso (device_id, tipo, hash, estado, intentos, servidor) values "
      "('d1', 'PEDIDO', 'h1', 'P', 1, 'equipo 1000'), ('d2', 'PEDIDO', 'h2', 'P', 1, 'otro 1000'), "
      "('d3', 'PEDIDO', 'h3', 'G', 1, 'equipo 1000')");
  // Only d1 is both in state P and owned by "equipo 1000"; d2 belongs to another server and d3 is
  // done, so one record turns E with motivo Interrumpido.
  EXPECT_EQ(RegistroIngresos(*c).RecuperarInterrumpidos("equipo 1000"), 1);
  EXPECT_EQ(Query("select device_id, estado, motivo from ZRPm_Ingreso order by id"),
            "d1|E|Interrumpido;d2|P|;d3|G|;");
}

}  // namespace
}  // namespace mg

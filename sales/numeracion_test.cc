/*
 * Tests the numbering in two layers: first the pure decision and checks against hand-built
 * Talonario rows, then whole postings against a generated ERP company on a real connection.
 * Fixture helpers read and set a series' proximo through the series codec. They also run
 * NumerarComprobante plus AvanzarTalonario inside a transaction guard, turning an ErrorComprobante
 * into its text. The last test runs twenty connections at once and checks that the series lock
 * hands every document a distinct, consecutive number.
 */
#include "sales/numeracion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "common/db/erp_lookups.h"
#include "common/series_codec.h"
#include "common/text.h"
#include "sales/comprobante_ventas.h"
#include "tools/erpgen/test_company.h"

namespace mg::sales {
namespace {

// A fixed document date; the expiry test sets fecha_vto around it.
const DateTime kHoy = *DateTime::FromDate(2024, 5, 15);

// Builds series 7 with the whole range 1..99999999 open, so only the decision is exercised.
// `proximo` is encoded with the codec in force, as the row would hold it.
Talonario Serie(const char* tipo, int64_t sucursal, int64_t proximo, bool edita) {
  Talonario s;
  s.talonario = 7;
  s.tipo = tipo;
  s.sucursal = sucursal;
  s.proximo = EncriptarNumero(proximo);
  s.edita_nro = edita;
  s.nro_desde = 1;
  s.nro_hasta = 99999999;
  return s;
}

// Returns the ErrorComprobante's text, or "" when nothing was thrown; any other exception type
// escapes to the test.
std::string Refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const ErrorComprobante& e) {
    return e.what();
  }
  return "";
}

// ---- The decision, per kind ----

TEST(DecidirNumero, ManualOAutomaticoPorTipo) {
  using T = TipoNumeracion;
  // `longitud` is the length passed in; `manual`, `numero` and `texto` are the expected decision.
  struct Case {
    const char* name;
    T tipo;
    bool edita;
    const char* campo;
    int longitud;
    bool manual;
    int64_t numero;
    const char* texto;
  } cases[] = {
      {"invoice, editable, typed", T::kFactura, true, "A000100000123", 13, true, 123,
       "A000100000123"},
      {"invoice, editable, empty", T::kFactura, true, "", 13, false, 45, "B000300000045"},
      {"invoice, not editable: typed ignored", T::kFactura, false, "A000100000123", 13, false, 45,
       "B000300000045"},
      {"receipt, editable, typed", T::kRecibo, true, "X000300000077", 13, true, 77,
       "X000300000077"},
      {"receipt, not editable: series' next", T::kRecibo, false, "X000300000077", 13, false, 45,
       "B000300000045"},
      {"delivery note typed on any series", T::kRemito, false, "R000300000009", 13, true, 9,
       "R000300000009"},
      {"quotation typed on any series", T::kCotizacion, false, "X000300000010", 13, true, 10,
       "X000300000010"},
      {"quotation automatic", T::kCotizacion, false, "", 14, false, 45, "B0000300000045"},
      {"typed 13 normalised to 14", T::kRemito, false, "R000300000009", 14, true, 9,
       "R0000300000009"},
      {"typed without letter", T::kRemito, false, "000300000009", 13, true, 9, " 000300000009"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses series letter B, branch 3 and proximo 45, so each automatic result is
    // "B000300000045" or its 14-character form, whatever was typed. Only `edita` varies the
    // series.
    NumeroDecidido d = DecidirNumero(c.tipo, Serie("B", 3, 45, c.edita), c.campo, c.longitud);
    EXPECT_EQ(d.manual, c.manual);
    EXPECT_EQ(d.numero, c.numero);
    EXPECT_EQ(d.texto, c.texto);
  }
}

TEST(DecidirNumero, Rechazos) {
  using T = TipoNumeracion;
  Talonario serie = Serie("B", 3, 45, true);
  // `ilegible` holds a text the codec cannot decode. `cero` encodes 0, which decodes but is
  // refused as no number a series can give.
  Talonario ilegible = serie;
  ilegible.proximo = "NO-ES-DEL-CODEC";
  Talonario cero = serie;
  cero.proximo = EncriptarNumero(0);
  struct Case {
    const char* name;
    T tipo;
    const Talonario* serie;
    const char* campo;
    const char* texto;
  } cases[] = {
      {"typed dash", T::kRemito, &serie, "0003-00000045", "Número de comprobante Inválido"},
      {"typed quote", T::kFactura, &serie, "A0003'0000045", "Número de comprobante Inválido"},
      {"typed receipt with letters", T::kRecibo, &serie, "X0003000000AB",
       "Número de comprobante Inválido"},
      {"typed quotation with blanks", T::kCotizacion, &serie, "   ",
       "Número de comprobante Inválido"},
      {"typed 0", T::kFactura, &serie, "A000300000000",
       "Error al leer número de comprobante TANGO"},
      {"foreign proximo", T::kFactura, &ilegible, "",
       "Error al leer próximo número de Talonario TANGO"},
      {"decoded 0", T::kRemito, &cero, "", "Error al leer próximo número de Talonario TANGO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case decides at length 13. For "A000300000000" the last 8 characters read as 0, so it
    // fails the above-zero check, not the validity check.
    EXPECT_EQ(Refusal([&] { DecidirNumero(c.tipo, *c.serie, c.campo, 13); }), c.texto);
  }
}

TEST(DecidirNumero, SinCodecFallaComoIlegible) {
  // The codec in force is saved and restored around the test. EXPECT_EQ is used rather than
  // ASSERT, so the restore runs even when the check fails.
  auto codec = CurrentSeriesCodec();
  Talonario serie = Serie("B", 3, 45, false);
  // Without a codec, decoding fails, and DecidirNumero reports that exactly like an unreadable
  // proximo.
  SetSeriesCodec(nullptr);
  EXPECT_EQ(Refusal([&] { DecidirNumero(TipoNumeracion::kFactura, serie, "", 13); }),
            "Error al leer próximo número de Talonario TANGO");
  SetSeriesCodec(codec);
}

TEST(ControlesPuros, RangoYForma) {
  Talonario serie = Serie("B", 3, 45, false);
  // With a range of 10..20, both ends are accepted and 9 and 21 are refused.
  serie.nro_desde = 10;
  serie.nro_hasta = 20;
  const std::string vencida = "Error al leer próximo número de Talonario TANGO. Numeración vencida";
  EXPECT_EQ(Refusal([&] { ControlarRango(serie, 10); }), "");
  EXPECT_EQ(Refusal([&] { ControlarRango(serie, 20); }), "");
  EXPECT_EQ(Refusal([&] { ControlarRango(serie, 21); }), vencida);
  EXPECT_EQ(Refusal([&] { ControlarRango(serie, 9); }), vencida);
  const std::string invalido = "Número de comprobante Inválido";
  // The form check needs exactly the given length. 13 characters pass at 13 and fail at 14, and 12
  // characters fail at 13. 13 blanks fail because they are empty once trimmed.
  EXPECT_EQ(Refusal([] { ControlarForma("B000300000045", 13); }), "");
  EXPECT_EQ(Refusal([] { ControlarForma("B000300000045", 14); }), invalido);
  EXPECT_EQ(Refusal([] { ControlarForma("B00030000045", 13); }), invalido);
  EXPECT_EQ(Refusal([] { ControlarForma("             ", 13); }), invalido);
}

// ---- On the stand-in ----

class NumeracionTest : public ::testing::Test {
 protected:
  // One generated company serves the whole suite. Before each test, SetUp runs Copy("empresa") and
  // opens a new connection, since the tests change rows and drop tables.
  static void SetUpTestSuite() { company_ = new erpgen::TestCompany(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  void SetUp() override {
    company_->Copy("empresa");
    conn_ = company_->Connect("empresa");
  }
  void Run(const std::string& sql) { conn_->Ejecutar(sql); }
  std::string Proximo(int64_t talonario) {
    return conn_->LeerTexto(
        "select proximo from gva43 where talonario = " + std::to_string(talonario), "");
  }
  // Decodes the stored proximo; -1 means the codec could not read it.
  int64_t ProximoNumero(int64_t talonario) { return DesencriptarNumero(Proximo(talonario)); }
  void SetProximo(int64_t talonario, int64_t numero) {
    // Writes proximo directly with the codec's encoding to place the series at a known number.
    Run("update gva43 set proximo = " + QuotedStr(EncriptarNumero(numero)) +
        " where talonario = " + std::to_string(talonario));
  }

  // Numbers inside a transaction of its own, as a posting does, and returns the refusal text
  // ("" when it numbered, then `texto` holds the number).
  std::string Numerar(TipoNumeracion tipo, int64_t talonario, const std::string& campo,
                      const std::string& t_comp, std::string* texto = nullptr,
                      DateTime fecha = kHoy) {
    // The guard rolls back unless Confirmar is reached, so a refusal leaves the series as it was.
    // Only ErrorComprobante is caught, so DbError and logic_error reach the test.
    GuardaTransaccion guarda(*conn_);
    try {
      Numeracion n = NumerarComprobante(*conn_, tipo, talonario, fecha, campo, t_comp);
      AvanzarTalonario(*conn_, talonario, n.numero);
      guarda.Confirmar();
      if (texto)
        *texto = n.texto;
      return "";
    } catch (const ErrorComprobante& e) {
      return e.what();  // the guard rolls back
    }
  }

  static erpgen::TestCompany* company_;
  std::unique_ptr<TZRConn> conn_;
};
erpgen::TestCompany* NumeracionTest::company_ = nullptr;

TEST_F(NumeracionTest, SerieLeidaSoloEnTransaccion) {
  // No transaction is open here, so the read is refused with logic_error.
  EXPECT_THROW(LeerTalonario(*conn_, TipoNumeracion::kRemito, 30, kHoy), std::logic_error);
}

// Series missing, of another kind, or expired before the document date are refused alike; an
// expiry of 1900-01-01 or earlier, or none, is no expiry.
TEST_F(NumeracionTest, SerieInexistenteOtraClaseOVencida) {
  // Series 21 expires the day before kHoy. Series 20 expires on 1900-01-01, which means no expiry.
  // Series 30 expires on kHoy itself and is still valid, because fecha_vto >= the date passes.
  Run("update gva43 set fecha_vto = '20240514' where talonario = 21");
  Run("update gva43 set fecha_vto = '19000101' where talonario = 20");
  Run("update gva43 set fecha_vto = '20240515' where talonario = 30");
  using T = TipoNumeracion;
  struct Case {
    T tipo;
    int64_t talonario;
    const char* error;
  } cases[] = {
      {T::kFactura, 99, "Error al leer Talonario TANGO: 99"},
      {T::kRemito, 40, "Error al leer Talonario TANGO: 40"},
      {T::kCotizacion, 30, "Error al leer Talonario TANGO: 30"},
      {T::kRecibo, 50, "Error al leer Talonario TANGO: 50"},
      {T::kFactura, 21, "Error al leer Talonario TANGO: 21"},
      {T::kFactura, 20, ""},
      {T::kRemito, 30, ""},
  };
  // Missing series 99 fails. Series 40 read as a delivery note, 30 as a quotation and 50 as a
  // receipt also fail, because each belongs to another comprob. Series 21 fails as expired.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.talonario);
    EXPECT_EQ(Numerar(c.tipo, c.talonario, "", "FAC"), c.error);
  }
}

// A typed invoice number on an editable series is used as typed and moves the series to the
// number after it, also backwards.
TEST_F(NumeracionTest, NumeroTipeadoMueveLaSerie) {
  // proximo is 500 and the typed 123 lies below it; after the typed number the series goes back to
  // 124.
  SetProximo(23, 500);
  std::string texto;
  ASSERT_EQ(Numerar(TipoNumeracion::kFactura, 23, "A000100000123", "FAC", &texto), "");
  EXPECT_EQ(texto, "A0000100000123");  // the demo's ERP version writes 14 characters
  EXPECT_EQ(ProximoNumero(23), 124);
  ASSERT_EQ(Numerar(TipoNumeracion::kFactura, 23, "", "FAC", &texto), "");
  // The next automatic number continues from the typed one, with series 23's own letter and
  // branch.
  EXPECT_EQ(texto, "B0002100000124");
  EXPECT_EQ(ProximoNumero(23), 125);
}

TEST_F(NumeracionTest, RangoHastaIncluido) {
  // Range 5..6 with proximo 6: the first delivery note takes 6 and moves the series to 7, which
  // the next one finds out of range.
  Run("update gva43 set nro_desde = 5, nro_hasta = 6 where talonario = 30");
  SetProximo(30, 6);
  EXPECT_EQ(Numerar(TipoNumeracion::kRemito, 30, "", "REM"), "");
  EXPECT_EQ(Numerar(TipoNumeracion::kRemito, 30, "", "REM"),
            "Error al leer próximo número de Talonario TANGO. Numeración vencida");
  EXPECT_EQ(ProximoNumero(30), 7);  // the refusal wrote nothing
  // A typed 4 is below nro_desde. Its form is right for this company's 14 characters, so the range
  // check is what refuses it.
  EXPECT_EQ(Numerar(TipoNumeracion::kRemito, 30, "R0000300000004", "REM"),
            "Error al leer próximo número de Talonario TANGO. Numeración vencida");
}

// Delivery notes check the form before the range; invoices the range first.
TEST_F(NumeracionTest, OrdenDeLosControles) {
  Run("update gva43 set nro_desde = 5, nro_hasta = 6 where talonario in (23, 30)");
  const char* largo = "R12345600000009";  // a branch too wide: bad form, and out of range
  // Its last 8 characters read as 9, above nro_hasta 6, and it has 15 characters where 14 are
  // expected. The message returned therefore shows which check ran first.
  EXPECT_EQ(Numerar(TipoNumeracion::kRemito, 30, largo, "REM"), "Número de comprobante Inválido");
  EXPECT_EQ(Numerar(TipoNumeracion::kFactura, 23, largo, "FAC"),
            "Error al leer próximo número de Talonario TANGO. Numeración vencida");
}

// Each insert creates exactly the row one count should find, and each message names the number as
// typed.
TEST_F(NumeracionTest, Duplicados) {
  const std::string n = "B0002100000077";
  // An invoice of another series with the same number is still a duplicate.
  Run("insert into gva12 (t_comp, n_comp, talonario, cod_client, fecha_emis) values ('FAC', '" + n +
      "', 22, '000001', '20240501')");
  // The invoice was stored under series 22, so only the second count, over any series, finds it.
  EXPECT_EQ(Numerar(TipoNumeracion::kFactura, 23, n, "FAC"), "Comprobante existente: FAC " + n);
  Run("insert into sta14 (t_comp, n_comp, talonario, tcomp_in_s, ncomp_in_s) values ('REM', "
      "'R0000300000012', 99, 'RE', '99000001')");
  // Series 99's 'REM' row is caught by the delivery-note count over any series.
  EXPECT_EQ(Numerar(TipoNumeracion::kRemito, 30, "R0000300000012", "REM"),
            "Comprobante existente: REM R0000300000012");
  Run("insert into sta14 (t_comp, n_comp, talonario, tcomp_in_s, ncomp_in_s) values ('FAC', "
      "'R0000300000013', 30, 'RE', '99000002')");
  // A 'FAC' row in series 30 is caught by the first count, which uses the t_comp passed in and
  // names it in the message.
  EXPECT_EQ(Numerar(TipoNumeracion::kRemito, 30, "R0000300000013", "FAC"),
            "Comprobante existente: FAC R0000300000013");
  Run("insert into gva08 (talonario, n_cotiz) values (50, 'X0000300000014')");
  // Quotations are found in GVA08 by series and n_cotiz.
  EXPECT_EQ(Numerar(TipoNumeracion::kCotizacion, 50, "X0000300000014", "COT"),
            "Comprobante existente: X0000300000014");
  Run("insert into gva12 (t_comp, n_comp, talonario, cod_client, fecha_emis) values ('REC', "
      "'X0000300000015', 40, '000001', '20240501')");
  // Receipts are matched as 'REC' in GVA12 in any series; the message spans two lines separated by
  // CR LF.
  EXPECT_EQ(Numerar(TipoNumeracion::kRecibo, 40, "X0000300000015", "REC"),
            "Ya existe el comprobante REC X0000300000015\r\nRevise el próximo número en el "
            "Talonario de Tango");
}

TEST_F(NumeracionTest, ConteoFallidoNoDejaPasarUnDuplicado) {
  // With GVA08 gone, the quotation count itself fails. The DbError must escape rather than be read
  // as a count of zero that would let the number pass.
  Run("drop table gva08");
  conn_->IniciarTransaccion();
  EXPECT_THROW(NumerarComprobante(*conn_, TipoNumeracion::kCotizacion, 50, kHoy, "", "COT"),
               db::DbError);
  conn_->CancelarTransaccion();
}

// A receipt number typed on a series that does not take typed numbers is ignored.
TEST_F(NumeracionTest, ReciboTipeadoEnSerieNoEditable) {
  // With edita_nro = 0 the typed receipt number is ignored; the series' 31 is used and proximo
  // moves to 32.
  Run("update gva43 set edita_nro = 0 where talonario = 40");
  SetProximo(40, 31);
  std::string texto;
  ASSERT_EQ(Numerar(TipoNumeracion::kRecibo, 40, "X0000300000099", "REC", &texto), "");
  EXPECT_EQ(texto, "X0000300000031");
  EXPECT_EQ(ProximoNumero(40), 32);
}

// With an ERP version below 1900000, numbers have 13 characters and typed 14-character ones are
// brought down to them.
TEST_F(NumeracionTest, VersionAntigua) {
  // These changes set up an ERP version below 1900000, for which numbers have 13 characters.
  Run("drop table dato_sistema");
  Run("update version set version = '1800000'");
  std::string texto;
  SetProximo(30, 8);
  ASSERT_EQ(Numerar(TipoNumeracion::kRemito, 30, "", "REM", &texto), "");
  EXPECT_EQ(texto, "R000300000008");
  // The typed 14-character number is normalised down to 13 before the form check, so it passes.
  ASSERT_EQ(Numerar(TipoNumeracion::kRemito, 30, "R0000300000020", "REM", &texto), "");
  EXPECT_EQ(texto, "R000300000020");
}

// proximo unreadable (foreign text, no codec) or impossible to encode: the posting is refused and
// proximo stays as it was; it is never written empty.
TEST_F(NumeracionTest, ProximoQuedaSiElCodecFalla) {
  // A proximo the codec cannot read refuses the automatic number, and the stored text stays as it
  // was.
  Run("update gva43 set proximo = 'AJENO' where talonario = 30");
  EXPECT_EQ(Numerar(TipoNumeracion::kRemito, 30, "", "REM"),
            "Error al leer próximo número de Talonario TANGO");
  EXPECT_EQ(Proximo(30), "AJENO");

  SetProximo(50, 10);
  const std::string antes = Proximo(50);
  auto codec = CurrentSeriesCodec();
  SetSeriesCodec(nullptr);
  // With no codec, the automatic path fails at decoding. A typed number passes the decision and
  // fails only when AvanzarTalonario cannot encode the next one. Neither writes proximo.
  EXPECT_EQ(Numerar(TipoNumeracion::kCotizacion, 50, "", "COT"),
            "Error al leer próximo número de Talonario TANGO");
  EXPECT_EQ(Numerar(TipoNumeracion::kCotizacion, 50, "X0000300000011", "COT"),
            "Error al grabar próximo número de Talonario TANGO: 50");
  SetSeriesCodec(codec);
  EXPECT_EQ(Proximo(50), antes);

  // 99,999,999 is the last number the codec can hold: the one after it cannot be stored.
  EXPECT_EQ(Numerar(TipoNumeracion::kCotizacion, 50, "X0000399999999", "COT"),
            "Error al grabar próximo número de Talonario TANGO: 50");
  // The typed 99999999 passes every check; only numero + 1 cannot be encoded, so proximo again
  // keeps its earlier text.
  EXPECT_EQ(Proximo(50), antes);
}

TEST_F(NumeracionTest, SerieDesaparecidaNoSeDaPorAvanzada) {
  // Series 98 has no row, so the update touches none, and AvanzarTalonario reports that instead of
  // treating the series as advanced.
  conn_->IniciarTransaccion();
  EXPECT_EQ(Refusal([&] { AvanzarTalonario(*conn_, 98, 1); }),
            "Error al grabar próximo número de Talonario TANGO: 98");
  conn_->CancelarTransaccion();
}

// 20 threads, each with its own connection, number 10 delivery notes each in transactions of
// their own, then 10 receipts each inside one outer transaction: 200 distinct consecutive
// numbers per series, and proximo one past the last. A rolled-back document leaves no gap.
TEST_F(NumeracionTest, VeinteHilosNumerosDistintosYConsecutivos) {
  // Expected counts are 20 × 9 = 180 delivery notes, since each thread rolls back its fourth, and
  // 20 × 10 = 200 receipts.
  constexpr int kHilos = 20, kCada = 10;
  // Above the demo's own documents of both series.
  const int64_t kDesde = 1000;
  // Both series start at 1000, so delivery notes must come out as 1000..1179 and receipts as
  // 1000..1199.
  SetProximo(30, kDesde);
  SetProximo(40, kDesde);
  std::vector<std::vector<int64_t>> remitos(kHilos), recibos(kHilos);
  std::vector<std::string> errores(kHilos);
  std::vector<std::thread> hilos;
  for (int h = 0; h < kHilos; ++h) {
    hilos.emplace_back([&, h] {
      try {
        // Each thread opens its own connection, so its transactions are separate and contend for
        // the series row lock.
        auto conn = company_->Connect("empresa");
        TComprobanteVentas c(*conn, "U");
        for (int i = 0; i < kCada; ++i) {
          // A delivery note without an outer transaction: the posting begins its own.
          LongitudNumero(*conn);
          // `propia` is whether this call began the transaction; the loop confirms only a
          // transaction it began.
          const bool propia = c.IniciarTransaccion();
          Numeracion n = NumerarComprobante(*conn, TipoNumeracion::kRemito, 30, kHoy, "", "REM");
          AvanzarTalonario(*conn, 30, n.numero);
          // The note row is inserted in the same transaction as the series update; ncomp_in_s is
          // made unique per thread and iteration.
          conn->Ejecutar(
              "insert into sta14 (t_comp, n_comp, talonario, tcomp_in_s, ncomp_in_s) "
              "values ('REM', " +
              QuotedStr(n.texto) + ", 30, 'RE', " +
              QuotedStr("T" + std::to_string(h) + "-" + std::to_string(i)) + ")");
          // Cancelling after AvanzarTalonario also undoes the series update, so another document
          // reuses the number and the sequence keeps no gap.
          if (i == 3) {
            c.CancelarTransaccion();  // rolled back: its number is given again
            continue;
          }
          if (propia)
            c.ConfirmarTransaccion();
          remitos[h].push_back(n.numero);
        }
        // Receipts of one intake inside the caller's transaction.
        ASSERT_TRUE(c.IniciarTransaccion());
        for (int i = 0; i < kCada; ++i) {
          // All ten receipts of a thread share one transaction. The series lock holds from the
          // first read until the confirm, and each read sees the thread's own last update, so the
          // thread takes ten numbers in a row.
          Numeracion n = NumerarComprobante(*conn, TipoNumeracion::kRecibo, 40, kHoy, "", "REC");
          AvanzarTalonario(*conn, 40, n.numero);
          recibos[h].push_back(n.numero);
        }
        c.ConfirmarTransaccion();
      } catch (const std::exception& e) {
        // Failures are kept per thread and checked after every thread has joined.
        errores[h] = e.what();
      }
    });
  }
  for (auto& t : hilos)
    t.join();
  for (const auto& e : errores)
    EXPECT_EQ(e, "");
  // For each series, all numbers taken, once sorted, must be exactly kDesde, kDesde + 1 and so on,
  // with no gap or repeat. proximo must be one past the last: 1180 for series 30 and 1200 for
  // series 40.
  for (auto [lista, talonario, cuantos] :
       {std::tuple{&remitos, 30, kHilos * (kCada - 1)}, std::tuple{&recibos, 40, kHilos * kCada}}) {
    SCOPED_TRACE(talonario);
    std::vector<int64_t> todos;
    for (const auto& v : *lista)
      todos.insert(todos.end(), v.begin(), v.end());
    std::sort(todos.begin(), todos.end());
    ASSERT_EQ(todos.size(), static_cast<size_t>(cuantos));
    for (size_t i = 0; i < todos.size(); ++i)
      ASSERT_EQ(todos[i], kDesde + static_cast<int64_t>(i));
    EXPECT_EQ(ProximoNumero(talonario), kDesde + cuantos);
  }
}

}  // namespace
}  // namespace mg::sales

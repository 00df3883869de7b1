// engine_bench: the sales document engine on a copy of the demo company, each figure a ratio
// against a floor measured in the same run.
//
//   engine_ratio     a 20-line invoice-like document (totals, instalments, numbering in its own
//                    transaction, per line IdMedida x2, UsaStock and PrecioArticulo kind 1, a
//                    header row, commit) over the same statement texts, captured from the SQL
//                    trace, replayed through one db::Connection in one transaction.
//   contention_ratio documents per second with 8 threads numbering one series, over one thread.
//   calculo_share    totals and schedule of a 200-line document over writing its rows.
//
// Usage: engine_bench [--docs N] [--rounds N]. Prints "name: value (goal ...)" lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/capture/sentencias.h"
#include "common/db/erp_lookups.h"
#include "common/decimal_settings.h"
#include "sales/comprobante_ventas.h"
#include "sales/importes.h"
#include "sales/numeracion.h"
#include "tools/erpgen/test_company.h"

namespace mg {
namespace {

using Reloj = std::chrono::steady_clock;
using sales::TipoNumeracion;

constexpr int kTalonario = 21;  // invoices B
constexpr int kCondicion = 3;   // three instalments

double Segundos(Reloj::duration d) { return std::chrono::duration<double>(d).count(); }

// Dereferences the parse result directly; it is only fed constant literals.
Decimal D(const char* texto) { return *Decimal::Parse(texto); }

// Ordered by code, so every copy of the company returns the same articles.
std::vector<std::string> Articulos(TZRConn& conn, int cuantos) {
  std::vector<std::string> articulos;
  auto datos = conn.AbrirConsulta("select top " + std::to_string(cuantos) +
                                  " cod_articu from sta11 where stock = 1 order by cod_articu");
  for (datos->First(); !datos->Eof(); datos->Next())
    articulos.push_back(datos->Value(size_t{0}).ToText());
  return articulos;
}

// Fills the record with `lineas` lines and adds their amounts through the totals kernel; with
// `consultas`, each line asks the article lookups an invoice line asks.
void CargarDocumento(TComprobanteVentas& c, const std::vector<std::string>& articulos, int lineas,
                     bool consultas) {
  // Callers reuse one record for many documents, so each load starts from Inicializar.
  c.Inicializar();
  c.Talonario = kTalonario;
  c.CodCliente = "000001";
  c.CondVenta = kCondicion;
  c.TipoInterno = "FR";
  sales::Totales totales;
  for (int i = 0; i < lineas; ++i) {
    // Cycles through the articles: with 50 articles and 200 lines, each article appears four
    // times. The list must not be empty.
    const std::string& art = articulos[static_cast<size_t>(i) % articulos.size()];
    // Synthetic prices 123.45, 124.45, 125.45, … so lines differ.
    Decimal precio = D("123.45") + Decimal::FromInt(i);
    if (consultas) {
      IdMedida(c.Conn, art, true);
      IdMedida(c.Conn, art, false);
      UsaStock(c.Conn, art);
      Decimal lista = PrecioArticulo(c.Conn, art, 1, c.FechaComprobante);
      // A list price replaces the synthetic one only when it is not zero.
      if (!lista.IsZero())
        precio = lista;
    }
    sales::RenglonVenta r;
    r.renglon = i + 1;
    r.cod_articu = art;
    // Quantities cycle 1 to 5; for example, line i = 1 has quantity 2 at 124.45, a total of
    // 248.90.
    r.cantidad = Decimal::FromInt(1 + i % 5);
    r.precio_net = precio;
    r.total = (r.cantidad * precio).Redondear(2);
    // Every third line, starting with the first, uses 10.5 with alicuota code 2; the rest use 21
    // with code 1.
    r.IVA = i % 3 == 0 ? D("10.5") : D("21");
    r.importe_gravado = r.total;
    totales.Sumar(sales::Total::kGravado, r.total);
    sales::ImpuestoLinea iva;
    iva.COD_IMPUES = "IVA";
    iva.COD_ALICUO = i % 3 == 0 ? 2 : 1;
    iva.PORCENTAJE = r.IVA;
    iva.importe = sales::Porcentaje(r.total, r.IVA).Redondear(2);
    iva.neto_gravado = r.total;
    sales::SumarImpuesto(c.TablaImpuestos, totales, sales::Total::kIva, iva);
    c.RenglonesVenta.Agregar(std::move(r));
  }
  // Moves the accumulated totals into the record, where Cuotas and the header read IMPORTE and the
  // other amounts.
  sales::AplicarTotales(totales, c);
}

void EscribirCabecera(TComprobanteVentas& c) {
  TCampos campos;
  campos.Agregar("t_comp", c.TipoComprobante);
  campos.Agregar("n_comp", c.NroComprobante);
  campos.Agregar("tcomp_in_v", c.TipoInterno);
  campos.Agregar("talonario", c.Talonario);
  campos.Agregar("cod_client", c.CodCliente);
  campos.Agregar("cond_vta", c.CondVenta);
  campos.Agregar("fecha_emis", c.FechaComprobante);
  campos.Agregar("hora_comp", sales::HoraComprobante(Now()));
  campos.Agregar("importe", c.IMPORTE);
  campos.Agregar("importe_gr", c.IMPORTE_GR);
  campos.Agregar("importe_iv", c.IMPORTE_IV);
  c.Conn.Insertar(campos, "GVA12");
}

// Numbers the document in a transaction of its own and writes its header.
void NumerarYEscribir(TComprobanteVentas& c) {
  // Numbering, the series advance and the header all run inside the guard's transaction and are
  // committed together by Confirmar.
  GuardaTransaccion guarda(c.Conn);
  sales::Numeracion n = sales::NumerarComprobante(c.Conn, TipoNumeracion::kFactura, kTalonario,
                                                  c.FechaComprobante, "", c.TipoComprobante);
  c.NroComprobante = n.texto;
  sales::AvanzarTalonario(c.Conn, kTalonario, n.numero);
  EscribirCabecera(c);
  guarda.Confirmar();
}

// One whole document of the engine_ratio figure.
void Documento(TComprobanteVentas& c, const std::vector<std::string>& articulos) {
  CargarDocumento(c, articulos, 20, false);
  auto cuotas = Cuotas(c.Conn, kCondicion, c.IMPORTE, 2);
  // Aborts rather than time a document without instalments.
  if (!cuotas || cuotas->empty())
    std::abort();
  GuardaTransaccion guarda(c.Conn);
  sales::Numeracion n = sales::NumerarComprobante(c.Conn, TipoNumeracion::kFactura, kTalonario,
                                                  c.FechaComprobante, "", c.TipoComprobante);
  c.NroComprobante = n.texto;
  // Four lookups per line inside the numbering transaction, 80 for the 20 lines, as an invoice
  // line asks them.
  for (const auto& r : c.RenglonesVenta) {
    IdMedida(c.Conn, r.cod_articu, true);
    IdMedida(c.Conn, r.cod_articu, false);
    UsaStock(c.Conn, r.cod_articu);
    PrecioArticulo(c.Conn, r.cod_articu, 1, c.FechaComprobante);
  }
  sales::AvanzarTalonario(c.Conn, kTalonario, n.numero);
  EscribirCabecera(c);
  guarda.Confirmar();
}

struct Figuras {
  double engine_ratio = 0;
  size_t sentencias = 0;
  double contention_ratio = 0;
  double docs_1 = 0, docs_8 = 0;
  double calculo_share = 0;
};

double EngineRatio(erpgen::TestCompany& empresa, int docs, size_t& sentencias_por_doc) {
  empresa.Copy("motor");
  empresa.Copy("floor");
  auto conn = empresa.Connect("motor");
  TComprobanteVentas c(*conn, "BENCH");
  auto articulos = Articulos(*conn, 20);
  // The first document pays the one-time statements, so the captured second one holds only those
  // every document runs.
  Documento(c, articulos);  // warm: version, settings, statement caches
  auto sentencias = bench::CapturarSentencias([&] { Documento(c, articulos); });
  sentencias_por_doc = sentencias.size();
  auto floor = empresa.Open("floor");
  // This warm-up replay also writes into the floor copy, outside the timed loop.
  bench::ReproducirSentencias(*floor, sentencias);  // warm

  Reloj::duration motor{}, base{};
  // Interleaved halves so a slow moment of the machine weighs on both sides alike.
  for (int ronda = 0; ronda < 2; ++ronda) {
    auto t0 = Reloj::now();
    for (int i = 0; i < docs / 2; ++i)
      Documento(c, articulos);
    auto t1 = Reloj::now();
    for (int i = 0; i < docs / 2; ++i) {
      // Each replay gets its own transaction, matching the engine's commit per document.
      floor->BeginTransaction();
      bench::ReproducirSentencias(*floor, sentencias);
      floor->Commit();
    }
    auto t2 = Reloj::now();
    motor += t1 - t0;
    base += t2 - t1;
  }
  // Above 1 means the engine took longer than the bare statements.
  return Segundos(motor) / Segundos(base);
}

double DocumentosPorSegundo(erpgen::TestCompany& empresa, int hilos, int docs_total) {
  empresa.Copy("contencion");
  std::vector<std::unique_ptr<TZRConn>> conexiones;
  // One connection per thread; each thread builds its own record on it.
  for (int h = 0; h < hilos; ++h)
    conexiones.push_back(empresa.Connect("contencion"));
  std::vector<std::string> articulos = Articulos(*conexiones[0], 20);
  std::vector<std::thread> trabajadores;
  auto t0 = Reloj::now();
  for (int h = 0; h < hilos; ++h) {
    trabajadores.emplace_back([&, h] {
      TComprobanteVentas c(*conexiones[h], "BENCH");
      // Integer division: with docs_total = 402 and 8 threads, each runs 50, so 400 are run and
      // counted.
      for (int i = 0; i < docs_total / hilos; ++i) {
        CargarDocumento(c, articulos, 5, false);
        NumerarYEscribir(c);
      }
    });
  }
  for (auto& t : trabajadores)
    t.join();
  // The elapsed time includes starting and joining the threads.
  return (docs_total / hilos * hilos) / Segundos(Reloj::now() - t0);
}

double CalculoShare(erpgen::TestCompany& empresa, int rondas) {
  empresa.Copy("escritura");
  auto conn = empresa.Connect("escritura");
  TComprobanteVentas c(*conn, "BENCH");
  auto articulos = Articulos(*conn, 50);
  std::vector<RenglonCondicion> condicion = {{0, 1, 0, "D", D("40")}, {30, 2, 30, "D", D("60")}};
  Reloj::duration calculo{}, escritura{};
  for (int r = 0; r < rondas; ++r) {
    // The timed calculation covers loading 200 lines and the schedule. The write phase covers the
    // header and the 200 GVA53 rows in one transaction.
    auto t0 = Reloj::now();
    CargarDocumento(c, articulos, 200, false);
    auto cuotas = CalcularCuotas(5, condicion, c.FechaComprobante, c.IMPORTE, 2);
    // Aborts when the schedule does not come out with the three instalments expected.
    if (cuotas.size() != 3)
      std::abort();
    auto t1 = Reloj::now();
    GuardaTransaccion guarda(*conn);
    // 1 + r gives each round a document number of its own.
    c.NroComprobante = ArmarNumeroTexto("B", 99, 1 + r, 14);
    EscribirCabecera(c);
    for (const auto& l : c.RenglonesVenta) {
      TCampos campos;
      campos.Agregar("t_comp", c.TipoComprobante);
      campos.Agregar("n_comp", c.NroComprobante);
      campos.Agregar("n_rengl_v", l.renglon);
      campos.Agregar("tcomp_in_v", c.TipoInterno);
      campos.Agregar("cantidad", l.cantidad);
      campos.Agregar("cod_articu", l.cod_articu);
      campos.Agregar("fecha_mov", c.FechaComprobante);
      campos.Agregar("precio_net", l.precio_net);
      campos.Agregar("precio_pan", l.total);
      campos.Agregar("porc_iva", l.IVA);
      campos.Agregar("importe_gravado", l.importe_gravado);
      conn->Insertar(campos, "GVA53");
    }
    guarda.Confirmar();
    auto t2 = Reloj::now();
    calculo += t1 - t0;
    escritura += t2 - t1;
  }
  return Segundos(calculo) / Segundos(escritura);
}

int Main(int argc, char** argv) {
  int docs = 200, rondas = 20;
  // Reads options in pairs; an unknown option is skipped with its value, and a trailing option
  // without a value is ignored. Non-numeric values give 0 from atoi, which the clamps raise to 2
  // and 1.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opcion = argv[i];
    if (opcion == "--docs")
      docs = std::max(2, std::atoi(argv[i + 1]));
    else if (opcion == "--rounds")
      rondas = std::max(1, std::atoi(argv[i + 1]));
  }
  std::printf("engine_bench: creando la empresa de prueba (demo: 300 clientes, 2000 artículos)\n");
  std::fflush(stdout);
  erpgen::TestCompany empresa(300, 2000);
  SetDecimalSettings({2, 2, 2});

  Figuras f;
  f.engine_ratio = EngineRatio(empresa, docs, f.sentencias);
  // Both thread counts post docs * 2 documents, so the two rates cover the same work.
  f.docs_1 = DocumentosPorSegundo(empresa, 1, docs * 2);
  f.docs_8 = DocumentosPorSegundo(empresa, 8, docs * 2);
  // Ratio of the 8-thread rate to the 1-thread rate: 1.0 means eight threads post as fast as one.
  f.contention_ratio = f.docs_8 / f.docs_1;
  f.calculo_share = CalculoShare(empresa, rondas);

  std::printf("statements_per_document: %zu\n", f.sentencias);
  std::printf("documents_per_second_1_thread: %.0f\n", f.docs_1);
  std::printf("documents_per_second_8_threads: %.0f\n", f.docs_8);
  std::printf("engine_ratio: %.3f (goal <= 1.15)\n", f.engine_ratio);
  std::printf("contention_ratio: %.3f (goal >= 0.7)\n", f.contention_ratio);
  std::printf("calculo_share: %.4f (goal <= 0.02)\n", f.calculo_share);
  return 0;
}

}  // namespace
}  // namespace mg

int main(int argc, char** argv) { return mg::Main(argc, argv); }

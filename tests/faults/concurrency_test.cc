// Twenty devices posting at once to the real server, one series per kind in turn (orders,
// invoices, delivery notes, receipts): every device gets its answer, every number is given once
// and the numbers follow each other, the series' next number is the last + 1, the stock moves by
// exactly the quantities sent, and no due date is paid beyond its amount.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/faults/concurrencia.h"
#include "bench/faults/hogar_demo.h"
#include "bench/sync/child_server.h"
#include "common/series_codec.h"

namespace mg::faults {
namespace {

constexpr int kDispositivos = 20;
constexpr int64_t kDesde = 3000;  // every series gives this number first

class ConcurrencyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    hogar_ = new HogarDemo();
    servidor_ = Arrancar(MG_MOBILEGATE_PATH, *hogar_, &puerto_).release();
  }
  static void TearDownTestSuite() {
    delete servidor_;
    delete hogar_;
  }
  void SetUp() override { ASSERT_NE(puerto_, 0) << "el servidor no inició"; }

  static std::string Leer(const std::string& sql) {
    const std::vector<std::string> filas = LeerFilas(hogar_->Datos(), sql);
    return filas.size() == 1 ? filas[0] : "(" + std::to_string(filas.size()) + " filas)";
  }
  static void DesdeNumero(int talonario) {
    EjecutarEnEmpresa(hogar_->Datos(), "update gva43 set proximo = '" + EncriptarNumero(kDesde) +
                                           "' where talonario = " + std::to_string(talonario));
  }
  static int64_t Proximo(int talonario) {
    return DesencriptarNumero(
        Leer("select proximo from gva43 where talonario = " + std::to_string(talonario)));
  }
  static double Stock(const std::string& columna) {
    return std::stod(Leer("select " + columna +
                          " from sta19 where cod_articu = '800102' and cod_deposi = '01'"));
  }

  // Every device sent its upload once and got a success answer listing its one document of
  // `t_comp`; the documents' numbers are those the series gave from kDesde on, each once, and the
  // intake record holds each document once under its device. Returns the numbers by device.
  static std::map<std::string, std::string> VerificarNumeros(
      const std::vector<Envio>& envios, const std::vector<std::optional<std::string>>& respuestas,
      const std::string& t_comp, const std::string& sql_numeros, const std::string& identidad,
      int talonario, bool tipeados = false) {
    std::map<std::string, std::string> por_dispositivo;
    for (size_t i = 0; i < envios.size(); ++i) {
      SCOPED_TRACE(envios[i].device_id);
      if (!respuestas[i]) {
        ADD_FAILURE() << "sin respuesta";
        continue;
      }
      const std::vector<DocumentoRespondido> docs = DocumentosDeRespuesta(*respuestas[i]);
      EXPECT_TRUE(RespuestaGrabada(*respuestas[i])) << *respuestas[i] << MensajesDe(envios[i]);
      if (t_comp == "REC")
        continue;
      EXPECT_EQ(docs.size(), 1u) << *respuestas[i];
      if (docs.empty())
        continue;
      EXPECT_EQ(docs[0].t_comp, t_comp);
      por_dispositivo[envios[i].device_id] = docs[0].n_comp;
    }
    std::vector<int64_t> numeros;
    for (const std::string& n : LeerFilas(hogar_->Datos(), sql_numeros))
      numeros.push_back(NumeroDeSerie(n));
    std::sort(numeros.begin(), numeros.end());
    std::vector<int64_t> esperados;
    for (int64_t n = kDesde; n < kDesde + kDispositivos; ++n)
      esperados.push_back(n);
    EXPECT_EQ(numeros, esperados);
    // The series moves past the document posted last (the highest identity): for numbers the
    // series gave, the last of them; for typed numbers, whichever was posted last.
    const std::string ultimo =
        Leer("select top 1" + sql_numeros.substr(6) + " order by " + identidad + " desc");
    EXPECT_EQ(Proximo(talonario), NumeroDeSerie(ultimo) + 1) << ultimo;
    if (!tipeados) {
      EXPECT_EQ(Proximo(talonario), kDesde + kDispositivos);
    }
    // The record: one row per document, under the device that sent it, with the number the
    // device was told.
    std::map<std::string, std::string> registrados;
    for (const std::string& fila : LeerFilas(
             hogar_->Datos(), "select device_id, n_comp from ZRPm_IngresoComp where t_comp = '" +
                                  t_comp + "' and device_id like 'conc-%'")) {
      const size_t bar = fila.find('|');
      EXPECT_TRUE(registrados.emplace(fila.substr(0, bar), fila.substr(bar + 1)).second) << fila;
    }
    EXPECT_EQ(registrados.size(), size_t(kDispositivos));
    if (t_comp != "REC") {
      EXPECT_EQ(registrados, por_dispositivo);
    }
    return registrados;
  }

  // The server's lines about a device's upload (what a failed posting said).
  static std::string MensajesDe(const Envio& envio) {
    std::string texto;
    const std::string id = envio.device_id.substr(envio.device_id.rfind('-') + 1);
    for (const std::string& linea : servidor_->Lines()) {
      if (linea.find(envio.device_id) != std::string::npos ||
          linea.find("Nº Interno: " + id) != std::string::npos ||
          linea.find("Error") != std::string::npos)
        texto += "\n  " + linea;
    }
    return texto;
  }

  static inline HogarDemo* hogar_ = nullptr;
  static inline bench::ChildServer* servidor_ = nullptr;
  static inline uint16_t puerto_ = 0;
};

// Orders of customer 800105 on the server-numbered series 10, each committing its quantity.
TEST_F(ConcurrencyTest, Pedidos) {
  DesdeNumero(10);
  const double comprometido = Stock("cant_comp");
  std::vector<Envio> envios;
  int suma = 0;
  for (int i = 0; i < kDispositivos; ++i) {
    const std::string n = std::to_string(i);
    envios.push_back(EnvioDeDescripcion("pedido P" + n +
                                            " cliente=800105 vendedor=01 fecha=15/05/2024 lista=1 "
                                            "compromete=1\nrenglon 800102 cantidad=" +
                                            std::to_string(i + 1) + " precio=500\n",
                                        "conc-pedido-" + n));
    suma += i + 1;
  }
  const auto respuestas = SubirALaVez({puerto_}, envios);
  VerificarNumeros(envios, respuestas, "PED",
                   "select nro_pedido from gva21 where TALON_PED = 10 and LEYENDA_2 like "
                   "'PEDIDO PDA Nº P%'",
                   "ID_GVA21", 10);
  EXPECT_DOUBLE_EQ(Stock("cant_comp"), comprometido + suma);
  // Each order whole: its line and its tax rows.
  EXPECT_EQ(Leer("select count(*) from gva03 where TALON_PED = 10 and nro_pedido in (select "
                 "nro_pedido from gva21 where TALON_PED = 10 and LEYENDA_2 like 'PEDIDO PDA Nº "
                 "P%')"),
            std::to_string(kDispositivos));
}

// Cash invoices of seller 02 in the devices' invoice series 23, whose numbers the devices type
// (each its own): the series moves past the number of the invoice posted last.
TEST_F(ConcurrencyTest, Facturas) {
  const double stock = Stock("cant_stock");
  std::vector<Envio> envios;
  int suma = 0;
  for (int i = 0; i < kDispositivos; ++i) {
    const std::string n = std::to_string(i);
    Envio e = EnvioDeDescripcion(
        "factura F" + n + " cliente=800302 vendedor=02 fecha=15/05/2024 lista=1 n_comp=" +
            NumeroFactura(kDesde + i) + "\nrenglon 800102 cantidad=" + std::to_string(i + 1) +
            " precio=500\n",
        "conc-factura-" + n);
    e.vendedor = "02";
    envios.push_back(std::move(e));
    suma += i + 1;
  }
  const auto respuestas = SubirALaVez({puerto_}, envios);
  const auto numeros = VerificarNumeros(
      envios, respuestas, "FAC",
      "select N_COMP from gva12 where T_COMP = 'FAC' and TALONARIO = 23 and N_COMP >= "
      "'B0002100003000'",
      "ID_GVA12", 23, true);
  EXPECT_DOUBLE_EQ(Stock("cant_stock"), stock - suma);
  // Each invoice whole: its line, its VAT row, its stock movement with its line.
  for (const auto& [device, n_comp] : numeros) {
    SCOPED_TRACE(device + " " + n_comp);
    EXPECT_EQ(Leer("select count(*) from gva53 where N_COMP = '" + n_comp + "'"), "1");
    EXPECT_EQ(Leer("select count(*) from gva42 where N_COMP = '" + n_comp + "'"), "1");
    EXPECT_EQ(Leer("select count(*) from sta20 s join sta14 c on c.TCOMP_IN_S = s.TCOMP_IN_S "
                   "and c.NCOMP_IN_S = s.NCOMP_IN_S where c.N_COMP = '" +
                   n_comp + "' and c.T_COMP = 'FAC'"),
              "1");
  }
  // Every movement its own number.
  EXPECT_EQ(Leer("select count(*) - count(distinct NCOMP_IN_S) from sta14 where TCOMP_IN_S = "
                 "'FR'"),
            "0");
}

// Delivery notes of seller 01 on the server's delivery-note series 30, from warehouse 01.
TEST_F(ConcurrencyTest, Remitos) {
  DesdeNumero(30);
  const double stock = Stock("cant_stock");
  std::vector<Envio> envios;
  int suma = 0;
  for (int i = 0; i < kDispositivos; ++i) {
    const std::string n = std::to_string(i);
    envios.push_back(EnvioDeDescripcion("remito R" + n +
                                            " cliente=800105 vendedor=01 fecha=15/05/2024\n"
                                            "renglon 800102 cantidad=" +
                                            std::to_string(i + 1) + " precio=500\n",
                                        "conc-remito-" + n));
    suma += i + 1;
  }
  const auto respuestas = SubirALaVez({puerto_}, envios);
  const auto numeros = VerificarNumeros(
      envios, respuestas, "REM",
      "select N_COMP from sta14 where TCOMP_IN_S = 'RE' and TALONARIO = 30 and N_COMP >= "
      "'R0000300003000'",
      "NCOMP_IN_S", 30);
  EXPECT_DOUBLE_EQ(Stock("cant_stock"), stock - suma);
  for (const auto& [device, n_comp] : numeros) {
    SCOPED_TRACE(device + " " + n_comp);
    EXPECT_EQ(Leer("select count(*) from sta20 s join sta14 c on c.TCOMP_IN_S = s.TCOMP_IN_S "
                   "and c.NCOMP_IN_S = s.NCOMP_IN_S where c.N_COMP = '" +
                   n_comp + "' and c.TCOMP_IN_S = 'RE'"),
              "1");
  }
}

// Receipts of twenty collectors for one customer, each paying the same three due dates (60, 70
// and 100 pending) with 20 in cash: together they pay them off exactly and the rest goes on
// account; the customer's balance falls by everything collected.
TEST_F(ConcurrencyTest, Recibos) {
  DesdeNumero(40);
  const double saldo = std::stod(Leer("select saldo_cc from gva14 where cod_client = '800201'"));
  std::vector<Envio> envios;
  for (int i = 0; i < kDispositivos; ++i) {
    envios.push_back(
        ReciboTresVencimientos("R" + std::to_string(i), "conc-recibo-" + std::to_string(i)));
  }
  const auto respuestas = SubirALaVez({puerto_}, envios);
  for (const auto& r : respuestas)
    EXPECT_EQ(r.value_or("(sin respuesta)"), "RECIBO_OK");
  VerificarNumeros(envios, respuestas, "REC",
                   "select N_COMP from gva12 where T_COMP = 'REC' and TALONARIO = 40 and "
                   "N_COMP >= 'X0000300003000'",
                   "ID_GVA12", 40);
  // No due date of the customer paid beyond its amount; the three named ones paid off.
  EXPECT_EQ(Leer("select count(*) from gva46 v join gva12 f on f.T_COMP = v.T_COMP and f.N_COMP "
                 "= v.N_COMP where f.COD_CLIENT = '800201' and v.IMPORTE_VT < (select "
                 "IsNull(sum(a.IMPORT_CAN), 0) from gva07 a where a.T_COMP = v.T_COMP and "
                 "a.N_COMP = v.N_COMP and a.FECHA_VTO = v.FECHA_VTO)"),
            "0");
  EXPECT_EQ(LeerFilas(hogar_->Datos(),
                      "select v.N_COMP, v.IMPORTE_VT - (select sum(a.IMPORT_CAN) from gva07 a "
                      "where a.T_COMP = v.T_COMP and a.N_COMP = v.N_COMP and a.FECHA_VTO = "
                      "v.FECHA_VTO) from gva46 v where v.N_COMP in ('A0000300800201', "
                      "'A0000300800202') order by v.N_COMP, v.FECHA_VTO"),
            (std::vector<std::string>{"A0000300800201|0", "A0000300800201|0", "A0000300800202|0"}));
  EXPECT_DOUBLE_EQ(std::stod(Leer("select saldo_cc from gva14 where cod_client = '800201'")),
                   saldo - 20 * kDispositivos);
}

}  // namespace
}  // namespace mg::faults

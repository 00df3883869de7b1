// Two server processes on one company database (two homes with process numbers 1000 and 1010
// pointing at the same stand-in folder), as a larger distributor scales out: devices upload to
// both at once; every upload sent again, to either server or to both at the same moment, gets the
// stored answer; an upload that reaches both servers at the same moment (a retry through the other
// server while the first still posts) is posted once and both answers name the same document.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench/faults/concurrencia.h"
#include "bench/faults/hogar_demo.h"
#include "bench/sync/child_server.h"
#include "common/series_codec.h"

namespace mg::faults {
namespace {

constexpr int64_t kDesde = 3000;

class TwoServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const HogarDemo* hogar : {&a_, &b_}) {
      uint16_t puerto = 0;
      servidores_.push_back(Arrancar(MG_MOBILEGATE_PATH, *hogar, &puerto));
      ASSERT_TRUE(servidores_.back()) << "el servidor no inició";
      puertos_.push_back(puerto);
    }
    for (int talonario : {10, 23, 30, 40}) {
      EjecutarEnEmpresa(a_.Datos(), "update gva43 set proximo = '" + EncriptarNumero(kDesde) +
                                        "' where talonario = " + std::to_string(talonario));
    }
  }

  std::vector<std::string> Filas(const std::string& sql) { return LeerFilas(a_.Datos(), sql); }
  double Stock(const std::string& columna) {
    const auto filas = Filas("select " + columna +
                             " from sta19 where cod_articu = '800102' and cod_deposi = '01'");
    return filas.size() == 1 ? std::stod(filas[0]) : -1;
  }

  // The numbers series `talonario` gave (by `sql`, one column of document numbers), sorted.
  std::vector<int64_t> Numeros(const std::string& sql) {
    std::vector<int64_t> numeros;
    for (const std::string& n : Filas(sql))
      numeros.push_back(NumeroDeSerie(n));
    std::sort(numeros.begin(), numeros.end());
    return numeros;
  }

  HogarDemo a_;
  HogarDemo b_{a_.Datos(), 1010};
  std::vector<std::unique_ptr<bench::ChildServer>> servidores_;
  std::vector<uint16_t> puertos_;
};

TEST_F(TwoServersTest, EachDocumentPostedOnceAndEveryReplayAnswered) {
  const double stock = Stock("cant_stock"), comprometido = Stock("cant_comp");
  const std::vector<Envio> primeros = EnviosMixtos("a", 5, kDesde);
  const std::vector<Envio> dobles = EnviosMixtos("b", 5, kDesde + 5);
  // Each round moves 1 + ... + 5 units per kind.
  const int cantidad = 2 * 15;

  // Half the devices on each server, each kind on both, all at once.
  std::vector<uint16_t> alternados;
  for (size_t i = 0; i < primeros.size(); ++i)
    alternados.push_back(puertos_[(i + i / 4) % 2]);
  const auto respuestas = SubirALaVez(alternados, primeros);
  for (size_t i = 0; i < primeros.size(); ++i) {
    ASSERT_TRUE(respuestas[i]) << primeros[i].device_id;
    EXPECT_TRUE(RespuestaGrabada(*respuestas[i]))
        << primeros[i].device_id << ": " << *respuestas[i];
  }

  // Each new upload to both servers at the same moment, and each first upload again to both.
  std::vector<Envio> envios;
  std::vector<uint16_t> puertos;
  for (const std::vector<Envio>* lista : {&dobles, &primeros}) {
    for (const Envio& e : *lista) {
      for (uint16_t p : puertos_) {
        envios.push_back(e);
        puertos.push_back(p);
      }
    }
  }
  const auto segundas = SubirALaVez(puertos, envios);
  for (size_t i = 0; i < dobles.size(); ++i) {
    SCOPED_TRACE(dobles[i].device_id);
    ASSERT_TRUE(segundas[2 * i] && segundas[2 * i + 1]) << "una subida quedó sin respuesta";
    EXPECT_TRUE(RespuestaGrabada(*segundas[2 * i])) << *segundas[2 * i];
    EXPECT_EQ(*segundas[2 * i], *segundas[2 * i + 1]);
  }
  for (size_t i = 0; i < primeros.size(); ++i) {
    SCOPED_TRACE(primeros[i].device_id);
    const size_t k = 2 * (dobles.size() + i);
    EXPECT_EQ(segundas[k].value_or("(sin respuesta)"), *respuestas[i]);
    EXPECT_EQ(segundas[k + 1].value_or("(sin respuesta)"), *respuestas[i]);
  }
  for (auto& s : servidores_)
    EXPECT_EQ(s->Stop(), 0);

  // Each upload stored once and posted; each document marked once; the series gave each number
  // once and without gaps; the stock moved by exactly the quantities sent.
  EXPECT_EQ(Filas("select count(*), count(distinct device_id), min(estado), max(estado) from "
                  "ZRPm_Ingreso where device_id like 'mixto-%'"),
            std::vector<std::string>{"40|40|G|G"});
  EXPECT_EQ(Filas("select t_comp, count(*), count(distinct device_id) from ZRPm_IngresoComp "
                  "where device_id like 'mixto-%' group by t_comp order by t_comp"),
            (std::vector<std::string>{"FAC|10|10", "PED|10|10", "REC|10|10", "REM|10|10"}));
  std::vector<int64_t> esperados;
  for (int64_t n = kDesde; n < kDesde + 10; ++n)
    esperados.push_back(n);
  EXPECT_EQ(Numeros("select nro_pedido from gva21 where TALON_PED = 10 and LEYENDA_2 like "
                    "'PEDIDO PDA Nº P%'"),
            esperados);
  EXPECT_EQ(Numeros("select N_COMP from gva12 where T_COMP = 'FAC' and TALONARIO = 23 and "
                    "N_COMP >= 'B0002100003000'"),
            esperados);
  EXPECT_EQ(Numeros("select N_COMP from sta14 where TCOMP_IN_S = 'RE' and TALONARIO = 30 and "
                    "N_COMP >= 'R0000300003000'"),
            esperados);
  EXPECT_EQ(Numeros("select N_COMP from gva12 where T_COMP = 'REC' and TALONARIO = 40 and "
                    "N_COMP >= 'X0000300003000'"),
            esperados);
  EXPECT_DOUBLE_EQ(Stock("cant_stock"), stock - 2 * cantidad);
  EXPECT_DOUBLE_EQ(Stock("cant_comp"), comprometido + cantidad);
  EXPECT_EQ(Filas("select count(*) from gva46 v where v.IMPORTE_VT < (select "
                  "IsNull(sum(a.IMPORT_CAN), 0) from gva07 a where a.T_COMP = v.T_COMP and "
                  "a.N_COMP = v.N_COMP and a.FECHA_VTO = v.FECHA_VTO)"),
            std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace mg::faults

/*
 * Checks the receipt builder by reading its XML back with TryXmlToDataSet, as the server does. It
 * covers option parsing, the optional numbering and legend columns, escaping, date conversion and
 * the refusal messages, plus AgregarPendientes' filtering by customer and its due-date order.
 */
#include "tools/devicesim/receipt_parts.h"

#include <gtest/gtest.h>

#include "common/tables/serialization.h"

namespace mg::devicesim {
namespace {

// The parts read back as the server reads them: "column=value" per column of the first row,
// and "t_comp n_comp fecha_vto" per application.
std::vector<std::string> Columnas(const std::string& xml) {
  // Only the first row is listed. A part that does not parse, or a table with no rows, gives an
  // empty vector.
  std::string error;
  std::optional<DataSet> data = TryXmlToDataSet(xml, &error);
  EXPECT_TRUE(data) << error;
  std::vector<std::string> out;
  if (!data || data->IsEmpty())
    return out;
  data->First();
  for (size_t i = 0; i < data->FieldCount(); ++i)
    out.push_back(data->fields()[i].name + "=" + data->Value(i).ToText());
  return out;
}

TEST(ReciboDeOpcionesTest, BuildsTheTwoPartsADeviceSends) {
  std::string error;
  auto recibo = ReciboDeOpciones({{"cliente", "800201"},
                                  {"uuid", "u1"},
                                  {"fecha", "15/05/2024"},
                                  {"efectivo", "80"},
                                  {"cheque", "20.5"},
                                  {"talonario", "40"},
                                  {"leyenda2", "Ñandú & <cía>"},
                                  {"imputar", "FAC:A0000300800201:05/05/2024,FAC:A1:2024-06-04"}},
                                 &error);
  ASSERT_TRUE(recibo) << error;
  const std::vector<std::string> partes = PartesRecibo(*recibo);
  ASSERT_EQ(partes.size(), 2u);
  // The fecha comes back as the server's datetime text. n_comp appears, empty, because talonario
  // alone turns on the numbering columns. leyenda_1 is an empty filler before the only legend
  // given, and & and < survive the escaping.
  EXPECT_EQ(Columnas(partes[0]),
            (std::vector<std::string>{
                "uuid=u1", "cod_client=800201", "cod_vended=01", "fecha=2024-05-15 00:00:00",
                "observacion=", "efectivo=80", "cheque=20.5", "cuenta_fondo1=0", "cuenta_fondo2=0",
                "t_comp=REC", "talonario=40", "n_comp=", "leyenda_1=", "leyenda_2=Ñandú & <cía>"}));
  std::string error2;
  std::optional<DataSet> imputaciones = TryXmlToDataSet(partes[1], &error2);
  ASSERT_TRUE(imputaciones) << error2;
  EXPECT_EQ(imputaciones->RecordCount(), 2u);
  imputaciones->Last();
  // The yyyy-mm-dd due date given in --imputar was converted to dd/mm/yyyy, and it reads back as
  // the full datetime.
  EXPECT_EQ(imputaciones->Value("fecha_vto").ToText(), "2024-06-04 00:00:00");

  // Each failing option set must return nullopt with a reason containing the given text.
  for (const auto& [opciones, mensaje] :
       std::vector<std::pair<std::map<std::string, std::string>, std::string>>{
           {{{"efectivo", "1"}}, "Falta --cliente"},
           {{{"cliente", "1"}, {"cheque", "1,5"}}, "Importe no válido en --cheque: 1,5"},
           {{{"cliente", "1"}, {"imputar", "FAC:A1"}}, "--imputar espera"}}) {
    std::string motivo;
    EXPECT_FALSE(ReciboDeOpciones(opciones, &motivo));
    EXPECT_NE(motivo.find(mensaje), std::string::npos) << motivo;
  }
}

// --pagar: the customer's pending due dates of the account download, earliest first.
TEST(AgregarPendientesTest, TakesTheCustomersDueDatesInDateOrder) {
  ReciboSimulado recibo;
  recibo.cod_client = "800201";
  // The 800202 row has the earliest date but belongs to another customer, and "not json" is
  // skipped. A1 must come before A2 by due date despite the download order.
  AgregarPendientes(recibo,
                    {R"({"1":"800201","2":"FAC","3":"A2","6":"2024-06-04 00:00:00"})",
                     R"({"1":"800202","2":"FAC","3":"B1","6":"2024-05-01 00:00:00"})",
                     R"({"1":"800201","2":"FAC","3":"A1","6":"2024-05-05 00:00:00"})", "not json"});
  std::vector<std::string> vistos;
  for (const auto& i : recibo.imputaciones)
    vistos.push_back(i.t_comp + " " + i.n_comp + " " + i.fecha_vto);
  EXPECT_EQ(vistos, (std::vector<std::string>{"FAC A1 05/05/2024", "FAC A2 04/06/2024"}));
}

}  // namespace
}  // namespace mg::devicesim

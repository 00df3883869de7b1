/*
 * Drives the order log viewer end to end on a test server home. Real uploads through the intake
 * produce logs and ERP rows, or logs and device databases are written directly, and the viewer is
 * then worked only through its public actions. File dialogs, confirmations and selection windows
 * are answered in advance through the fixture's scripted dialogs and AnswerSelection. Helpers read
 * grid cells by column title, find headers by internal number, and flatten exported workbooks into
 * "type:value format" cells so that whole sheets compare at once. Grabar waits for the worker's
 * run, so every check after it sees the finished re-post.
 */
#include "admin/log_pedidos.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "admin/admin_test_home.h"
#include "common/config.h"
#include "common/db/tzr_conn.h"
#include "common/testing/xlsx_reader.h"
#include "gui/widgets/dataset_model.h"
#include "posting/posting_log.h"
#include "tools/devicesim/pedido_desc.h"

namespace mg::gui {
namespace {

// The parts are returned in the order pedidos, renglones, textos, clientes. TextoLog passes them
// on in that order, and BadFilesLoadNothing indexes them that way.
std::vector<std::string> Partes(const std::string& descripcion) {
  devicesim::PartesPedido p = devicesim::PartesDesdeDescripcion(descripcion);
  return {p.pedidos, p.renglones, p.textos, p.clientes};
}

// A log as the server writes it, for an upload that never reached a server.
std::string TextoLog(const std::vector<std::string>& partes, const std::string& device) {
  CabeceraLog c;
  c.empresa = "Distribuidora Demo";
  c.sistema = "visor";
  c.version = "3.1.0 [40]";
  c.version_interna = 40;
  c.vendedor = "vlog";
  c.device = device;
  return TextoLogPedidos(c, partes, R"({"comando":"PEDIDO_ERROR","last_comp":""})");
}

// Row `fila` of a workbook, one "type:value" per column from A to its last cell (a number's
// format after a blank), "" where a column has no cell.
std::vector<std::string> FilaLibro(const testing::LibroLeido& libro, int fila) {
  // Example: if the last cell is C2, B2 is missing and C2 holds the number 10 formatted
  // "#,##0.00", the row is {"s:…", "", "n:10 #,##0.00"}. Only the first character of the last
  // cell's name is compared, so the walk runs from A to that letter.
  std::vector<std::string> celdas;
  const std::string ultima = libro.UltimaDeFila(fila);
  for (char col = 'A'; !ultima.empty() && col <= ultima[0]; ++col) {
    auto it = libro.celdas.find(col + std::to_string(fila));
    if (it == libro.celdas.end()) {
      celdas.emplace_back();
      continue;
    }
    std::string celda = it->second.tipo + ":" + it->second.valor;
    if (!it->second.formato.empty())
      celda += " " + it->second.formato;
    celdas.push_back(celda);
  }
  return celdas;
}

// The spreadsheet's serial number of a date (days since 30/12/1899).
int DiasExcel(int y, int m, int d) {
  // The difference of two sys_days values is a day count, so the epoch day gives 0 and each later
  // day one more. Paired with " dd/mm/yyyy", it matches a date cell as FilaLibro renders it.
  return static_cast<int>((std::chrono::sys_days(std::chrono::year(y) / m / d) -
                           std::chrono::sys_days(std::chrono::year(1899) / 12 / 30))
                              .count());
}

class LogPedidosTest : public ServerHomeTest {
 protected:
  // Cell text of the headers grid by column title.
  static QString Celda(TfrmLog& form, int row, const QString& title) {
    // CellText gives the text the grid displays, so comparisons see formatted values.
    auto* m = qobject_cast<DataSetModel*>(form.GrillaCabeceras()->model());
    for (int c = 0; c < m->columnCount(); ++c) {
      if (m->headerData(c, Qt::Horizontal).toString() == title)
        return m->CellText(row, c);
    }
    // A missing column fails the test but still returns "", so the caller's own expectation
    // reports as well.
    ADD_FAILURE() << "no hay columna " << title.toStdString();
    return {};
  }
  // The header row whose "Nº Interno" is `nro`; -1 when absent.
  static int Fila(TfrmLog& form, const QString& nro) {
    for (int r = 0; r < form.GrillaCabeceras()->model()->rowCount(); ++r) {
      if (Celda(form, r, "Nº Interno") == nro)
        return r;
    }
    return -1;
  }
  static void Cargar(TfrmLog& form, const std::string& ruta) {
    // The scripted file dialog hands this path to the next request, so Buscar loads it without a
    // window.
    home_->dialogs().files = {QString::fromStdString(ruta)};
    form.Buscar();
  }
  static void Grabar(TfrmLog& form) {
    // Answers the "¿Graba Comprobantes?" confirmation with yes.
    home_->dialogs().answers = {true};
    form.Grabar();
    // Either the run is still going or it has already written messages. Esperar then blocks until
    // it ends, so every later assertion sees the finished re-post.
    EXPECT_TRUE(form.Grabando() || form.Mensajes()->toPlainText().size() > 0);
    form.Esperar();
  }
};

// Real uploads: one order posts in the device's own series; the second upload repeats its number
// for the same and for another customer and names an unknown customer, so none of it posts. The
// viewer shows why, the operator corrects it and posts the rest again.
TEST_F(LogPedidosTest, LoadCorrectAndPostARealUploadAgain) {
  auto device = AdminTestHome::Device("visor-ped", "vlog1");
  std::string log;
  // The first upload posts, so the number X0001100000057 exists in gva21 before the second upload
  // repeats it.
  home_->UploadPedido(Partes(R"(
      pedido E1 cliente=800102 vendedor=01 fecha=15/05/2024 talonario=11 n_comp=X0001100000057
      renglon 800101 cantidad=1 precio=1000
    )"),
                      device, nullptr);
  ASSERT_EQ(home_->FirstRow("select count(*) from gva21 where nro_pedido = 'X0001100000057'"), "1");
  // E2 repeats the number for the same customer, E3 repeats it for another customer, and E4 names
  // customer 999999, which does not exist. &log receives the path of the log written for this
  // upload.
  home_->UploadPedido(Partes(R"(
      pedido E2 cliente=800102 vendedor=01 fecha=15/05/2024 talonario=11 n_comp=X0001100000057
      renglon 800101 cantidad=2 precio=1000
      pedido E3 cliente=800103 vendedor=01 fecha=15/05/2024 talonario=11 n_comp=X0001100000057
      renglon 800103 cantidad=3 precio=500
      pedido E4 cliente=999999 vendedor=01 fecha=15/05/2024
      renglon 800101 cantidad=4 precio=100 texto="Entregar lunes"
    )"),
                      device, &log);
  ASSERT_FALSE(log.empty());
  ASSERT_EQ(home_->FirstRow("select count(*) from gva21 where cod_client in ('800103', '999999')"),
            "0");

  TfrmLog form;
  Cargar(form, log);
  ASSERT_EQ(home_->dialogs().file_requests.size(), 1u);
  EXPECT_EQ(home_->dialogs().file_requests[0].caption, "Seleccionar LOG Pedidos");
  EXPECT_EQ(home_->dialogs().file_requests[0].filter, "Log Pedidos (log_pedidos_*.txt);;Todos (*)");
  // The log's file name, as written for this upload, follows the caption in the title.
  EXPECT_TRUE(form.Titulo()->text().startsWith(" COMPROBANTES LEIDOS: log_pedidos_vlog1_"));
  ASSERT_EQ(form.GrillaCabeceras()->model()->rowCount(), 3);
  // Headers are found by internal number because the grid follows the index order, not the
  // upload's order.
  const int e2 = Fila(form, "E2"), e3 = Fila(form, "E3"), e4 = Fila(form, "E4");
  EXPECT_EQ(Celda(form, e2, "Motivo Error"), "Número Pedido Existente - Mismo Cliente");
  EXPECT_EQ(Celda(form, e3, "Motivo Error"), "Número Pedido Existente - Distinto Cliente: 800102");
  EXPECT_EQ(Celda(form, e4, "Nuevo"), "S");
  EXPECT_EQ(Celda(form, e2, "Nuevo"), "N");
  EXPECT_FALSE(Celda(form, e2, "Razón Social").isEmpty());  // from the ERP's customer
  // Save is enabled as soon as documents are loaded.
  EXPECT_TRUE(form.Accion("GeneralSave")->isEnabled());
  AdminTestHome::Shot(form, "log_pedidos.png");

  // The lines follow the current header.
  form.GrillaCabeceras()->setCurrentIndex(form.GrillaCabeceras()->model()->index(e3, 0));
  ASSERT_EQ(form.GrillaRenglones()->model()->rowCount(), 1);
  EXPECT_EQ(form.GrillaRenglones()->model()->index(0, 2).data().toString(), "800103");

  // "Cambiar Talonario" on E3: the series with numbers the ERP gives, the number emptied.
  bool opened = false;
  // The next selection window is answered with the row whose Talonario is 10, and opened records
  // that it was shown. E3 is current from the line check above.
  AnswerSelection("Talonario", "10", &opened);
  form.CambiarTalonario();
  EXPECT_TRUE(opened);
  // Read after the change, since emptying the number can move E3 while the viewer keeps it
  // current.
  int fila = form.GrillaCabeceras()->currentIndex().row();
  EXPECT_EQ(Celda(form, fila, "Nº Interno"), "E3");
  EXPECT_EQ(Celda(form, fila, "Talonario"), "10");
  EXPECT_EQ(Celda(form, fila, "Nº Comp."), "");
  EXPECT_EQ(Celda(form, fila, "Motivo Error"), "");

  // "Cambiar Cliente" on the unknown customer.
  form.GrillaCabeceras()->setCurrentIndex(
      form.GrillaCabeceras()->model()->index(Fila(form, "E4"), 0));
  AnswerSelection("Codigo", "800104", &opened);
  form.CambiarCliente();
  EXPECT_TRUE(opened);
  fila = Fila(form, "E4");
  EXPECT_EQ(Celda(form, fila, "Cliente"), "800104");
  // The chosen customer is a known one, so the header is no longer flagged new.
  EXPECT_EQ(Celda(form, fila, "Nuevo"), "");

  // "Borrar Pedidos Con Error" asks, and removes only E2 now.
  home_->dialogs().answers = {true};
  form.BorrarConError();
  ASSERT_FALSE(home_->dialogs().shown.empty());
  EXPECT_EQ(home_->dialogs().shown.back().text,
            "Esta operación borra todos los Comprobantes Existentes de la grilla\n¿Confirma?");
  EXPECT_EQ(form.GrillaCabeceras()->model()->rowCount(), 2);
  EXPECT_EQ(Fila(form, "E2"), -1);

  // Read before posting; a different value afterwards shows that the re-post drew numbers from
  // series 10.
  const std::string proximo10 = home_->FirstRow("select proximo from gva43 where talonario = 10");
  Grabar(form);
  EXPECT_EQ(form.GrillaCabeceras()->model(), form.GrillaCabeceras()->model());
  // Everything was posted, so the grid is empty, Save is disabled and the title is back to the
  // bare caption.
  EXPECT_EQ(form.GrillaCabeceras()->model()->rowCount(), 0);  // cleared
  EXPECT_FALSE(form.Accion("GeneralSave")->isEnabled());
  EXPECT_EQ(form.Titulo()->text(), " COMPROBANTES LEIDOS:");
  EXPECT_TRUE(form.Mensajes()->toPlainText().contains("Pedido Grabado: "))
      << form.Mensajes()->toPlainText().toStdString();
  // Both corrected headers were posted under series 10.
  EXPECT_EQ(home_->Rows("select cod_client, talon_ped from gva21 where cod_client in ('800103', "
                        "'800104') order by cod_client"),
            (std::vector<std::string>{"800103|10", "800104|10"}));
  EXPECT_NE(home_->FirstRow("select proximo from gva43 where talonario = 10"), proximo10);

  // Loaded again, every posted header says so and is marked to be deleted.
  Cargar(form, log);
  for (const char* nro : {"E3", "E4"}) {
    SCOPED_TRACE(nro);
    fila = Fila(form, nro);
    EXPECT_TRUE(Celda(form, fila, "Motivo Error")
                    .startsWith(QString("Comprobante ya grabado: ") + nro + " - PED "));
    EXPECT_EQ(form.Comprobante().Pedidos->RowAt(fila).Value("borrar").ToText(), "S");
  }
}

// Three documents, one failing: the two posted leave the view, a second "Grabar" posts nothing of
// them again.
TEST_F(LogPedidosTest, PartialPostKeepsOnlyTheFailedDocument) {
  // Written directly as a log. P2 differs from P1 only in seller 99 and is the one expected to
  // stay behind; P3 is on another customer.
  std::string log = home_->WriteFile("log_pedidos_parcial.txt", TextoLog(Partes(R"(
      pedido P1 cliente=800105 vendedor=01 fecha=16/05/2024
      renglon 800101 cantidad=1 precio=10
      pedido P2 cliente=800105 vendedor=99 fecha=16/05/2024
      renglon 800101 cantidad=1 precio=20
      pedido P3 cliente=800103 vendedor=01 fecha=16/05/2024
      renglon 800101 cantidad=1 precio=30
    )"),
                                                                         "visor-parcial"));
  // Counted before posting so that only this test's new rows are measured.
  const std::string antes = home_->FirstRow("select count(*) from gva21");
  TfrmLog form;
  Cargar(form, log);
  ASSERT_EQ(form.GrillaCabeceras()->model()->rowCount(), 3);
  Grabar(form);
  EXPECT_EQ(std::stoi(home_->FirstRow("select count(*) from gva21")), std::stoi(antes) + 2)
      << form.Mensajes()->toPlainText().toStdString();
  ASSERT_EQ(form.GrillaCabeceras()->model()->rowCount(), 1);
  EXPECT_EQ(Celda(form, 0, "Nº Interno"), "P2");
  // Each posted document leaves the grid with its own message line.
  EXPECT_TRUE(form.Mensajes()->toPlainText().contains("Grabado, se quita de la grilla: P1"));
  EXPECT_TRUE(form.Accion("GeneralSave")->isEnabled());
  // A second Grabar sends only what is left, P2, which fails again; the count stays at two more
  // and the row stays in the grid.
  Grabar(form);
  EXPECT_EQ(std::stoi(home_->FirstRow("select count(*) from gva21")), std::stoi(antes) + 2);
  EXPECT_EQ(form.GrillaCabeceras()->model()->rowCount(), 1);
}

// The occasional customer's headers are not checked; a new customer of the upload is shown with
// its own name and a tax number the ERP already has.
TEST_F(LogPedidosTest, OccasionalAndNewCustomers) {
  // An existing customer's tax number, reused by the new customer U1 so that its header reports
  // "Documento Existente".
  std::string cuit = home_->FirstRow("select cuit from gva14 where cod_client = '800101'");
  // O1 is the occasional customer 000000, with its own name and number. U1 appears twice among the
  // customers, first with estado M and then with estado N, and the grid shows the name of the N
  // row.
  std::string log = home_->WriteFile("log_pedidos_clientes.txt", TextoLog(Partes(R"(
      pedido O1 cliente=000000 vendedor=01 fecha=16/05/2024 razon="Juan Paz" cuit=20-1
      renglon 800101 cantidad=1 precio=10
      pedido N1 cliente=U1 vendedor=01 fecha=16/05/2024
      renglon 800101 cantidad=1 precio=10
      cliente U1 estado=M cuit=30-1 razon="Otro"
      cliente U1 estado=N cuit=)" + cuit + R"( razon="Kiosco O'Brien" domicilio="Calle 1"
    )"),
                                                                          "visor-clientes"));
  TfrmLog form;
  Cargar(form, log);
  ASSERT_EQ(form.GrillaCabeceras()->model()->rowCount(), 2);
  DataSet& p = *form.Comprobante().Pedidos;
  int o1 = Fila(form, "O1"), n1 = Fila(form, "N1");
  // The occasional customer's header is left unchecked: the new flag, the reason and the delete
  // mark are all null rather than empty.
  for (const char* campo : {"nuevo", "motivo", "borrar"})
    EXPECT_TRUE(p.RowAt(o1).Value(campo).IsNull()) << campo;
  EXPECT_EQ(Celda(form, n1, "Nuevo"), "S");
  EXPECT_EQ(Celda(form, n1, "Razón Social"), "Kiosco O'Brien");
  EXPECT_EQ(Celda(form, n1, "Motivo Error"), "Documento Existente");
  // A reason alone does not mark the header for deletion.
  EXPECT_EQ(p.RowAt(n1).Value("borrar").ToText(), "N");

  // Excel: three workbooks, told apart by their first cell; every row of each, cell by cell.
  size_t antes = home_->Workbooks().size();
  form.Excel();
  std::vector<std::string> libros = home_->Workbooks();
  ASSERT_EQ(libros.size(), antes + 3);
  std::map<std::string, std::vector<std::vector<std::string>>> hojas;
  for (size_t i = antes; i < libros.size(); ++i) {
    testing::LibroLeido libro = testing::LeerLibro(libros[i]);
    // Each workbook is keyed by its A1 text: "Cliente" for the headers, "Nº Interno" for the
    // lines, and the sheet title for the new customers.
    auto& filas = hojas[libro.celdas["A1"].valor];
    for (int f = 1; f <= libro.max_fila; ++f)
      filas.push_back(FilaLibro(libro, f));
  }
  // A date cell is its day serial followed by the date format, and an amount cell is its value
  // followed by the money format, as FilaLibro joins them.
  const std::string fecha = std::to_string(DiasExcel(2024, 5, 16)) + " dd/mm/yyyy";
  const std::string importe = " #,##0.00;[Red]-#,##0.00";
  // Rows follow the grid's order: both orders have type PED and an empty number, so N1 sorts
  // before O1 by internal number. Empty strings are columns with no cell, such as the empty
  // number, transport and warehouse. The header row holds Clase()'s captions in its order, and the
  // lines and customer sheets below follow the same rules.
  EXPECT_EQ(hojas["Cliente"],
            (std::vector<std::vector<std::string>>{
                {"s:Cliente", "s:Razón Social", "s:Documento", "s:Nuevo", "s:Motivo Error",
                 "s:Vendedor", "s:Fecha", "s:Nº Interno", "s:T. Comp.", "s:Nº Comp.", "s:Talonario",
                 "s:Transp.", "s:Depósito", "s:Lista", "s:Cond. Venta", "s:Total"},
                {"s:U1", "s:Kiosco O'Brien", "s:" + cuit, "s:S", "s:Documento Existente", "s:01",
                 "n:" + fecha, "s:N1", "s:PED", "", "n:10", "", "", "n:0", "n:1", "n:0" + importe},
                {"s:000000", "s:Juan Paz", "s:20-1", "", "", "s:01", "n:" + fecha, "s:O1", "s:PED",
                 "", "n:10", "", "", "n:0", "n:1", "n:0" + importe}}));
  // Every line, not only the current header's.
  EXPECT_EQ(hojas["Nº Interno"], (std::vector<std::vector<std::string>>{
                                     {"s:Nº Interno", "s:Renglon", "s:Artículo", "s:Cantidad",
                                      "s:Equivalencia", "s:Descuento", "s:Precio"},
                                     {"s:N1", "n:1", "s:800101", "n:1" + importe, "n:1" + importe,
                                      "n:0" + importe, "n:10" + importe},
                                     {"s:O1", "n:1", "s:800101", "n:1" + importe, "n:1" + importe,
                                      "n:0" + importe, "n:10" + importe}}));
  // Every field of the new customers under its own name (a row ends at its last value).
  EXPECT_EQ(hojas["Clientes Nuevos o Modificados"],
            (std::vector<std::vector<std::string>>{
                {"s:Clientes Nuevos o Modificados"},
                {"s:uuid_cliente", "s:cod_client", "s:estado", "s:cuit", "s:razon_soci",
                 "s:domicilio", "s:localidad", "s:c_postal", "s:e_mail", "s:cod_provin",
                 "s:cod_vended", "s:iva_d", "s:iva_l", "s:telefono_2", "s:observaciones"},
                {"s:U1", "", "s:M", "s:30-1", "s:Otro", "", "", "", "", "", "", "s:N", "s:S"},
                {"s:U1", "", "s:N", "s:" + cuit, "s:Kiosco O'Brien", "s:Calle 1", "", "", "", "",
                 "", "s:N", "s:S"}}));
}

// Files that are no log, a log with a block that does not read.
TEST_F(LogPedidosTest, BadFilesLoadNothing) {
  // One header and one line, enough for a valid log that is then broken in three ways.
  auto partes = Partes("pedido B1 cliente=800101\nrenglon 800101 cantidad=1 precio=1\n");
  std::string texto = TextoLog(partes, "visor-malo");
  // The three broken inputs are a log whose first 16 characters are replaced by another log's
  // heading, one cut just before its lines part, and one with a malformed closing tag. Only the
  // last should show "Error al leer XML". All three must leave the grid empty and Save disabled.
  struct Caso {
    const char* nombre;
    std::string texto;
    bool aviso;
  } casos[] = {
      {"no es un log", "LOG DE RECIBOS\r\n" + texto.substr(16), false},
      {"sin renglones", texto.substr(0, texto.find(partes[1].substr(0, 40))), false},
      {"bloque ilegible",
       [&] {
         std::string t = texto;
         // The 17 characters replaced are exactly the B1 value element, written back with its
         // closing tag broken.
         size_t at = t.find("<value>B1</value>");
         return t.replace(at, 17, "<value>B1</valu>");
       }(),
       true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    // Shown dialogs are cleared for each case, so one case's warning cannot count for the next.
    home_->dialogs().shown.clear();
    TfrmLog form;
    // Every case writes the same file name, overwriting the previous case's file.
    Cargar(form, home_->WriteFile("malo.txt", caso.texto));
    EXPECT_EQ(form.GrillaCabeceras()->model()->rowCount(), 0);
    EXPECT_FALSE(form.Accion("GeneralSave")->isEnabled());
    bool aviso = false;
    for (const auto& d : home_->dialogs().shown)
      aviso = aviso || d.text == "Error al leer XML";
    EXPECT_EQ(aviso, caso.aviso);
  }
}

// Runs `sql` on both demo companies (orders are copied into the second one).
void EnAmbas(const std::string& folder, const std::string& sql) {
  for (const char* base : {"empresa_demo", "empresa_demo2"}) {
    TZRConn conn;
    conn.Servidor = "sqlite:" + folder + "/data";
    conn.BaseDatos = base;
    ASSERT_TRUE(conn.Conectar(true));
    conn.Ejecutar(sql);
  }
}

// A quarantined upload (its series could not number) is taken from the intake record once the
// series is mended and posted on its own row.
TEST_F(LogPedidosTest, QuarantinedUploadIsPostedOnItsOwnRow) {
  // Series 10's next number is saved, then emptied in both companies so the upload cannot be
  // numbered and stays in the intake with estado 'E'. It is restored before Grabar.
  const std::string proximo = home_->FirstRow("select proximo from gva43 where talonario = 10");
  EnAmbas(home_->folder(), "update gva43 set proximo = '' where talonario = 10");
  home_->UploadPedido(Partes(R"(
      pedido Q1 cliente=800101 vendedor=01 fecha=17/05/2024
      renglon 800101 cantidad=1 precio=10
    )"),
                      AdminTestHome::Device("visor-pend", "vpend"), nullptr);
  const std::string id = home_->FirstRow(
      "select id from ZRPm_Ingreso where device_id = 'visor-pend' and estado = 'E'");
  ASSERT_FALSE(id.empty());
  TfrmLog form;
  bool opened = false;
  // The pending-uploads selection window is answered with this device's row.
  AnswerSelection("device_id", "visor-pend", &opened);
  form.LeerPendientes();
  ASSERT_TRUE(opened);
  ASSERT_EQ(form.GrillaCabeceras()->model()->rowCount(), 1);
  // A quarantined upload is named in the title by its intake id instead of a file name.
  EXPECT_EQ(form.Titulo()->text(), QString(" COMPROBANTES LEIDOS: Envío ") + id.c_str());
  EnAmbas(home_->folder(), "update gva43 set proximo = '" + proximo + "' where talonario = 10");
  Grabar(form);
  EXPECT_EQ(form.GrillaCabeceras()->model()->rowCount(), 0)
      << form.Mensajes()->toPlainText().toStdString();
  // The re-post updates the same intake row, setting estado G and a second attempt, and adds no
  // new row for the device.
  EXPECT_EQ(home_->FirstRow("select estado, intentos from ZRPm_Ingreso where id = " + id), "G|2");
  EXPECT_EQ(home_->FirstRow("select count(*) from ZRPm_Ingreso where device_id = 'visor-pend'"),
            "1");
  EXPECT_EQ(home_->FirstRow("select count(*) from gva21 where cod_client = '800101'"), "1");
}

// The customers table of a device's database, where new and changed customers wait.
constexpr const char* kClientesDispositivo = R"(
    create table gva14 (cod_client varchar(30), razon_soci varchar(60), domicilio varchar(60),
      nom_com varchar(60), dir_com varchar(60), c_postal varchar(8), localidad varchar(30),
      cuit varchar(20), e_mail varchar(60), telefono_1 varchar(30), telefono_2 varchar(30),
      cod_provin varchar(2), nombre_pro varchar(30), tipo_doc INTEGER, estado varchar(1),
      cod_vended varchar(10), cond_vta INTEGER, nro_lista INTEGER, observacio varchar(60),
      mon_cte bool, observaciones varchar(200), iva_l varchar(1), iva_d varchar(1),
      cod_zona varchar(2));
)";

// Creates a device's database at `ruta`: the customers table, then `sql`.
void CrearBaseDispositivo(const std::string& ruta, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(ruta.c_str(), &db), SQLITE_OK);
  // The customers table is created first, so the statements in sql may insert into it;
  // sqlite3_exec runs the whole text one statement after another.
  const std::string todo = std::string(kClientesDispositivo) + sql;
  EXPECT_EQ(sqlite3_exec(db, todo.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// A device's own database: the columns typed by their declared types, dates in either of the
// device's forms, only the rows still to send; the file is left as it was.
TEST_F(LogPedidosTest, DeviceDatabaseIsCopiedAndLeftUntouched) {
  const std::string ruta = home_->folder() + "/android.db";
  // A1 has a date with a time, A2 a dashed date and A3 a date in neither form, while A4 has estado
  // 1. A2's customer exists only in the device's gva14, and only A1 has a line.
  CrearBaseDispositivo(ruta, R"(
    create table gva21 (t_comp varchar(3), n_comp varchar(30), nro_pedido varchar(30),
      cod_client varchar(30), razon_soci varchar(60), cod_vended varchar(10), fecha_pedi datetime,
      talon_ped INTEGER, cond_vta INTEGER, n_lista INTEGER, total_pedi real, comp_stk bool,
      estado INTEGER);
    insert into gva21 values ('PED', '', 'A1', '800102', '', '01', '15/05/2024 10:30', 10, 1, 1,
      121.5, 1, 0);
    insert into gva21 values ('PED', '', 'A2', 'O''Hara', '', '01', '2024-05-16', 10, 1, 1, 50, 0,
      0);
    insert into gva21 values ('PED', '', 'A3', '800103', '', '01', 'mayo de 2024', 10, 1, 1, 7,
      0, 0);
    insert into gva21 values ('PED', '', 'A4', '800103', '', '01', '2024-05-16', 10, 1, 1, 7, 0, 1);
    create table gva03 (nro_pedido varchar(30), n_renglon INTEGER, cod_articu varchar(15),
      cant_pedid real, precio real, estado INTEGER);
    insert into gva03 values ('A1', 1, '800101', 2, 60.75, 0);
    create table gva45 (t_comp varchar(3), n_comp varchar(30), n_renglon INTEGER,
      desc varchar(60), estado INTEGER);
    insert into gva14 (cod_client, razon_soci, cuit, estado, nro_lista) values
      ('O''Hara', 'Kiosco O''Hara', '20-1', 'N', 2);
  )");
  // The file's bytes are read before loading, so the comparison at the end can show the load left
  // it untouched.
  std::ifstream antes_f(ruta, std::ios::binary);
  std::string antes((std::istreambuf_iterator<char>(antes_f)), {});

  TfrmLog form;
  home_->dialogs().files = {QString::fromStdString(ruta)};
  form.LeerBaseAndroid();
  EXPECT_EQ(home_->dialogs().file_requests.back().caption, "Seleccionar Base Android");
  // A4, whose estado is 1, is not loaded.
  ASSERT_EQ(form.GrillaCabeceras()->model()->rowCount(), 3);
  DataSet& p = *form.Comprobante().Pedidos;
  const Fields& f = p.fields();
  // Column types follow the declared SQL types. INTEGER becomes kLargeInt, varchar becomes kString
  // of size 1000 whatever the declared length, datetime becomes kDateTime, real becomes kFloat and
  // bool becomes kBoolean; motivo is an added column of size 255.
  EXPECT_EQ(f[f.IndexOf("talon_ped")].type, FieldType::kLargeInt);
  EXPECT_EQ(f[f.IndexOf("cod_client")].type, FieldType::kString);
  EXPECT_EQ(f[f.IndexOf("cod_client")].size, 1000);
  EXPECT_EQ(f[f.IndexOf("fecha_pedi")].type, FieldType::kDateTime);
  EXPECT_EQ(f[f.IndexOf("total_pedi")].type, FieldType::kFloat);
  EXPECT_EQ(f[f.IndexOf("comp_stk")].type, FieldType::kBoolean);
  EXPECT_EQ(f[f.IndexOf("motivo")].size, 255);
  // Locate makes the order current, so Value reads that row; a null date prints as "(vacía)".
  auto fecha = [&](const char* nro) {
    EXPECT_TRUE(p.Locate("nro_pedido", {Variant(nro)})) << nro;
    const Variant& v = p.Value("fecha_pedi");
    return v.IsNull() ? std::string("(vacía)") : v.ToDateTime().Format("dd/mm/yyyy HH:nn");
  };
  EXPECT_EQ(fecha("A1"), "15/05/2024 10:30");
  EXPECT_EQ(fecha("A2"), "16/05/2024 00:00");
  // A date in neither form loads as null rather than raising an error.
  EXPECT_EQ(fecha("A3"), "(vacía)");
  ASSERT_TRUE(p.Locate("nro_pedido", {Variant("A1")}));
  EXPECT_TRUE(p.Value("comp_stk").ToBool());
  // The new customer carried by the device: its name, by the copied uuid_cliente.
  ASSERT_TRUE(p.Locate("nro_pedido", {Variant("A2")}));
  EXPECT_EQ(p.Value("nuevo").ToText(), "S");
  EXPECT_EQ(p.Value("razon_soci").ToText(), "Kiosco O'Hara");
  EXPECT_EQ(form.Comprobante().ClientesNuevos->Value("nro_lista").ToInt(), 2);

  std::ifstream despues_f(ruta, std::ios::binary);
  std::string despues((std::istreambuf_iterator<char>(despues_f)), {});
  EXPECT_EQ(antes, despues);

  // A file that is no device database shows nothing and says nothing.
  home_->dialogs().shown.clear();
  // A text file that is not a database loads nothing and shows no dialog.
  home_->dialogs().files = {QString::fromStdString(home_->WriteFile("no_es_base.db", "hola"))};
  form.LeerBaseAndroid();
  EXPECT_EQ(form.GrillaCabeceras()->model()->rowCount(), 0);
  EXPECT_TRUE(home_->dialogs().shown.empty());
}

// A device's database with three orders still to send (and one sent): the unknown customer of
// one is corrected, "Grabar" posts the three in the ERP's series with their lines and text, and
// the intake records them under the device's seller, so loading the database again marks every
// order as posted.
TEST_F(LogPedidosTest, DeviceDatabaseIsCorrectedAndPosted) {
  const std::string ruta = home_->folder() + "/android_grabar.db";
  // AD1 has a text line, AD2 a customer code the ERP lacks and AD3 a discount. AD0 has estado 1
  // and is left out. Dates come in both the dashed and the slashed form.
  CrearBaseDispositivo(ruta, R"(
    create table gva21 (t_comp varchar(3), n_comp varchar(30), nro_pedido varchar(30),
      cod_client varchar(30), cod_vended varchar(10), fecha_pedi datetime, hora varchar(5),
      talon_ped INTEGER, cond_vta INTEGER, n_lista INTEGER, porc_desc real, total_pedi real,
      cod_transp varchar(10), cod_sucurs varchar(10), comp_stk bool, remito INTEGER,
      cotizacion INTEGER, leyenda_1 varchar(60), leyenda_2 varchar(60), leyenda_3 varchar(60),
      leyenda_4 varchar(60), leyenda_5 varchar(60), razon_soci varchar(60), n_cuit varchar(20),
      tipo_doc INTEGER, iva_d varchar(1), iva_l varchar(1), estado INTEGER);
    insert into gva21 values ('PED', '', 'AD1', '800102', '01', '2024-05-15 10:30:00', '10:30',
      10, 1, 0, 0, 0, '', '', 0, 0, 0, 'Por la tarde', '', '', '', '', '', '', 96, 'N', 'S', 0);
    insert into gva21 values ('PED', '', 'AD2', 'dev-sin-alta', '01', '15/05/2024', '11:00', 10,
      1, 0, 0, 0, '', '', 0, 0, 0, '', '', '', '', '', '', '', 96, 'N', 'S', 0);
    insert into gva21 values ('PED', '', 'AD3', '800103', '01', '2024-05-16', '09:15', 10, 1, 0,
      0, 0, '', '', 0, 0, 0, '', '', '', '', '', '', '', 96, 'N', 'S', 0);
    insert into gva21 values ('PED', '', 'AD0', '800103', '01', '2024-05-14', '09:00', 10, 1, 0,
      0, 0, '', '', 0, 0, 0, '', '', '', '', '', '', '', 96, 'N', 'S', 1);
    create table gva03 (nro_pedido varchar(30), n_renglon INTEGER, cod_articu varchar(15),
      cant_pedid real, precio real, descuento real, can_equi_v real, rengl_padr INTEGER,
      estado INTEGER);
    insert into gva03 values ('AD1', 1, '800101', 2, 1000, 0, 2, 0, 0);
    insert into gva03 values ('AD1', 2, '800103', 1, 350.5, 0, 1, 0, 0);
    insert into gva03 values ('AD2', 1, '800101', 4, 100, 0, 4, 0, 0);
    insert into gva03 values ('AD3', 1, '800103', 3, 500, 10, 3, 0, 0);
    insert into gva03 values ('AD0', 1, '800103', 1, 500, 0, 1, 0, 1);
    create table gva45 (t_comp varchar(3), n_comp varchar(30), n_renglon INTEGER,
      desc varchar(60), desc_adic varchar(60), estado INTEGER);
    insert into gva45 values ('PED', 'AD1', 1, '800101', 'Entregar lunes', 0);
  )");

  TfrmLog form;
  home_->dialogs().files = {QString::fromStdString(ruta)};
  form.LeerBaseAndroid();
  ASSERT_EQ(form.GrillaCabeceras()->model()->rowCount(), 3);
  const int ad2 = Fila(form, "AD2");
  EXPECT_EQ(Celda(form, ad2, "Nuevo"), "S");
  EXPECT_EQ(Celda(form, Fila(form, "AD1"), "Nuevo"), "N");
  form.GrillaCabeceras()->setCurrentIndex(form.GrillaCabeceras()->model()->index(ad2, 0));
  bool opened = false;
  AnswerSelection("Codigo", "800104", &opened);
  // AD2 gets a known customer before posting.
  form.CambiarCliente();
  ASSERT_TRUE(opened);
  EXPECT_EQ(Celda(form, Fila(form, "AD2"), "Cliente"), "800104");

  const std::string antes = home_->FirstRow("select count(*) from gva21");
  Grabar(form);
  EXPECT_EQ(form.GrillaCabeceras()->model()->rowCount(), 0)
      << form.Mensajes()->toPlainText().toStdString();
  // AD0 is not posted, so the count grows by three, not four.
  EXPECT_EQ(std::stoi(home_->FirstRow("select count(*) from gva21")), std::stoi(antes) + 3);

  // The ERP rows: each order in series 10 under the number the record kept, with its lines.
  const std::vector<std::string> comps = home_->Rows(
      "select c.nro_pedido, c.t_comp, c.n_comp, c.cod_client, p.talon_ped, p.cod_client, "
      "(select count(*) from gva03 r where r.nro_pedido = p.nro_pedido and r.talon_ped = "
      "p.talon_ped) from ZRPm_IngresoComp c join gva21 p on p.nro_pedido = c.n_comp and "
      "p.talon_ped = 10 where c.device_id = 'vendedor 01' and c.tipo = 'PEDIDO' "
      "order by c.nro_pedido");
  // The query pairs each of the device's intake records with the gva21 row of series 10 that
  // carries its number, and counts that order's lines in the same series. Three pairs mean all
  // three orders were both recorded and posted.
  ASSERT_EQ(comps.size(), 3u);
  // Each entry holds the internal number, the customer and the line count, sorted by internal
  // number.
  const char* esperado[][3] = {
      {"AD1", "800102", "2"}, {"AD2", "800104", "1"}, {"AD3", "800103", "1"}};
  for (size_t i = 0; i < comps.size(); ++i) {
    SCOPED_TRACE(comps[i]);
    // The columns are internal number, type, assigned number, the record's customer, series, the
    // order's customer and line count.
    QStringList c = QString::fromStdString(comps[i]).split('|');
    ASSERT_EQ(c.size(), 7);
    EXPECT_EQ(c[0].toStdString(), esperado[i][0]);
    EXPECT_EQ(c[1], "PED");
    EXPECT_FALSE(c[2].isEmpty());
    EXPECT_EQ(c[3].toStdString(), esperado[i][1]);
    EXPECT_EQ(c[5].toStdString(), esperado[i][1]);
    EXPECT_EQ(c[6].toStdString(), esperado[i][2]);
  }
  // The line text of AD1 went with it.
  EXPECT_EQ(home_->Rows("select t.DESC, t.DESC_ADIC from gva45 t join ZRPm_IngresoComp c on "
                        "c.n_comp = t.N_COMP where c.nro_pedido = 'AD1'"),
            (std::vector<std::string>{"Aceite de girasol 1,5 L|Entregar lunes"}));
  // The intake: one upload, posted, under the device's seller.
  EXPECT_EQ(home_->Rows("select tipo, estado, intentos, vendedor from ZRPm_Ingreso where "
                        "device_id = 'vendedor 01'"),
            (std::vector<std::string>{"PEDIDO|G|1|01"}));

  // Loaded again, every order is one the device already posted.
  home_->dialogs().files = {QString::fromStdString(ruta)};
  // The seller again gives the same device_id, so the check finds the intake records and marks
  // each order as posted, while the estado 1 order still stays out.
  form.LeerBaseAndroid();
  ASSERT_EQ(form.GrillaCabeceras()->model()->rowCount(), 3);
  for (const char* nro : {"AD1", "AD2", "AD3"}) {
    SCOPED_TRACE(nro);
    const int fila = Fila(form, nro);
    EXPECT_TRUE(Celda(form, fila, "Motivo Error")
                    .startsWith(QString("Comprobante ya grabado: ") + nro + " - PED "));
    EXPECT_EQ(form.Comprobante().Pedidos->RowAt(fila).Value("borrar").ToText(), "S");
  }
}

}  // namespace
}  // namespace mg::gui

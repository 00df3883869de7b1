/*
 * Tests the posting log's exact byte layout, its file names and exclusive numbering, and the
 * reading of a log back into its parts. It also fixes the upload normalization and the hashes from
 * document_hash. The reader cases parse text made by the writer, so the layout and the parser must
 * change together.
 */
#include "posting/posting_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "common/tables/serialization.h"
#include "posting/document_hash.h"
#include "posting/test_payloads.h"

namespace mg {
namespace {

using namespace testpayloads;
using Strings = std::vector<std::string>;

// The date 3 Dec 2026 09:05:07 gives "03/12/2026 09:05" in the text and "20261203 090507" in
// names. Writes with this header share one second, so their names collide on purpose.
CabeceraLog Header(std::string vendedor = "7") {
  CabeceraLog c;
  c.empresa = "Empresa Demo";
  c.fecha = *DateTime::FromParts({2026, 12, 3, 9, 5, 7, 0});
  c.sistema = "app";
  c.version = "3.1.0 [40]";
  c.version_interna = 40;
  c.vendedor = std::move(vendedor);
  c.device = "dev-1";
  return c;
}

// The empty fourth part still takes its slot: two CR LF pairs follow the third part and two more
// follow the empty one. UnaLinea turns the UTF-8 answer into single-byte Windows-1252.
TEST(PostingLogTest, OrderLogLayoutToTheByte) {
  std::string text = TextoLogPedidos(Header(), {"<?xml a?>", "<?xml b?>", "<?xml c?>", ""},
                                     R"({"comando":"PEDIDO_OK","last_comp":"Ñ"})");
  EXPECT_EQ(text,
            "LOG DE PEDIDOS\r\n--------------\r\nEmpresa: Empresa Demo\r\nFecha: 03/12/2026 "
            "09:05\r\nSistema: app\r\nVersion: 3.1.0 [40]\r\nVersion Interna: 40\r\nVendedor: "
            "7\r\nDevice: dev-1\r\n\r\n<?xml a?>\r\n\r\n<?xml b?>\r\n\r\n<?xml c?>\r\n\r\n\r\n\r\n"
            "{\"comando\":\"PEDIDO_OK\",\"last_comp\":\"\xD1\"}\r\n");
  std::string receipts = TextoLogRecibos(Header(), {"<?xml r?>", "<?xml i?>"});
  // 16 bytes: the 14-letter title and its CR LF.
  EXPECT_EQ(receipts.substr(0, 16), "LOG DE RECIBOS\r\n");
  // 26 bytes: the header's closing CR LF (2), the first part (9), two CR LF (4), the second part
  // (9) and the final CR LF (2).
  EXPECT_EQ(receipts.substr(receipts.size() - 26), "\r\n<?xml r?>\r\n\r\n<?xml i?>\r\n");
  // A header value with a line break cannot shift the layout.
  std::string hostile = TextoLogRecibos(Header("a\r\nb"), {"<?xml r?>", "<?xml i?>"});
  // Each CR and each LF becomes its own space, so "a", CR LF, "b" reads "a  b" with two spaces.
  EXPECT_NE(hostile.find("Vendedor: a  b\r\n"), std::string::npos);
}

TEST(PostingLogTest, FileNamesStayInTheFolderAndNeverOverwrite) {
  const struct {
    std::string usuario;
    std::string expected;
  } cases[] = {
      {"7", "7"},
      {"../../etc/x", ".._.._etc_x"},
      {"a:b*c?d\"e<f>g|h\\i", "a_b_c_d_e_f_g_h_i"},
      {"tab\there", "tab_here"},
      {"..", "__"},
      {std::string(70, 'z'), std::string(64, 'z')},
      {std::string(63, 'z') + "ñy", std::string(63, 'z') + "ñ"},
  };
  // Dots stay unless the whole name is "." or "..". The 63 z plus a two-byte ñ make 64 characters,
  // so the cut drops only the y.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usuario);
    EXPECT_EQ(UsuarioEnNombre(c.usuario), c.expected);
  }
  EXPECT_EQ(NombreLog("pedidos", "7", Header().fecha), "log_pedidos_7_20261203 090507.txt");

  // A new folder on each run: the process-wide record of taken numbers is keyed by folder, so the
  // first write gets the name without a number.
  char tmpl[] = "/tmp/mg_log_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::vector<std::string> paths;
  // After the first write, Primero starts each later call one past the recorded number, which
  // gives _2 and then _3.
  for (int i = 0; i < 3; ++i) {
    std::string error;
    std::optional<std::string> path = EscribirLogPedidos(
        Header("../x"), {"<?xml a?>", "<?xml b?>", "<?xml c?>", ""}, "{}", &error, dir);
    ASSERT_TRUE(path) << error;
    paths.push_back(*path);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{dir + "/log_pedidos_.._x_20261203 090507.txt",
                                             dir + "/log_pedidos_.._x_20261203 090507_2.txt",
                                             dir + "/log_pedidos_.._x_20261203 090507_3.txt"}));
  // Numbers follow the order of writing, also when earlier logs of that second are gone.
  std::filesystem::remove(paths[0]);
  std::filesystem::remove(paths[1]);
  std::string error;
  // With _1 and _2 gone, the next name is still _4. The record holds 3 for this base, so freed
  // names are not reused.
  EXPECT_EQ(EscribirLogPedidos(Header("../x"), {"", "", "", ""}, "{}", &error, dir),
            dir + "/log_pedidos_.._x_20261203 090507_4.txt");
  // The folder is never created. fopen fails with an errno other than EEXIST, so the writer stops
  // at once instead of trying more numbers.
  EXPECT_FALSE(EscribirLogRecibos(Header(), {"", ""}, &error, dir + "/missing"));
  EXPECT_NE(error.find("No se pudo crear"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(PostingLogTest, ReaderGivesBackTheParts) {
  // Parte joins these lines with CR LF, and the reader trims each line again.
  std::string multi = "<?xml version=\"1.0\"?>\n<server_data>  \n <x/></server_data>";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> parts;
  } cases[] = {
      {"order log",
       TextoLogPedidos(Header(),
                       {"<?xml version= \"1.0\"?><a/>  ", "<?xml version= \"1.0\"?><b/>",
                        "<?xml version= \"1.0\"?><c/>", "<?xml version= \"1.0\"?><d/>"},
                       "{}"),
       {"<?xml version= \"1.0\"?><a/>", "<?xml version= \"1.0\"?><b/>",
        "<?xml version= \"1.0\"?><c/>", "<?xml version= \"1.0\"?><d/>"}},
      {"order log below version 33",
       TextoLogPedidos(Header(),
                       {"<?xml version= \"1.0\"?><a/>", "<?xml version= \"1.0\"?><b/>",
                        "<?xml version= \"1.0\"?><c/>", ""},
                       "{}"),
       {"<?xml version= \"1.0\"?><a/>", "<?xml version= \"1.0\"?><b/>",
        "<?xml version= \"1.0\"?><c/>", ""}},
      {"document over several lines",
       TextoLogPedidos(Header(), {multi, multi, multi, ""}, "{}"),
       {"<?xml version=\"1.0\"?>\r\n<server_data>\r\n<x/></server_data>",
        "<?xml version=\"1.0\"?>\r\n<server_data>\r\n<x/></server_data>",
        "<?xml version=\"1.0\"?>\r\n<server_data>\r\n<x/></server_data>", ""}},
      {"receipt log",
       TextoLogRecibos(Header(), {"<?xml version= \"1.0\"?><r/>", "<?xml version= \"1.0\"?><i/>"}),
       {"<?xml version= \"1.0\"?><r/>", "<?xml version= \"1.0\"?><i/>"}},
  };
  // Documents are found by "<?xml version=", which these payloads contain even with a space after
  // "=". An order log with three documents gets an empty fourth.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::optional<LogLeido> log = LeerTextoLog(c.text, &error);
    ASSERT_TRUE(log) << error;
    EXPECT_EQ(log->partes, c.parts);
    EXPECT_EQ(log->sistema, "app");
    EXPECT_EQ(log->version, "3.1.0 [40]");
    EXPECT_EQ(log->version_interna, "40");
    EXPECT_EQ(log->vendedor, "7");
    EXPECT_EQ(log->device, "dev-1");
  }
  std::string error;
  EXPECT_FALSE(LeerTextoLog("LOG DE OTRA COSA\r\n", &error));
  // A bare order title has no documents, fewer than the three an order log needs.
  EXPECT_FALSE(LeerTextoLog("LOG DE PEDIDOS\r\n", &error));
}

// The upload's hash is kept in the intake record: the text it is taken over must not change, or
// an upload stored before would no longer be found when it comes again.
TEST(DocumentHashTest, UploadTextAndHashAreStable) {
  // Blank lines at both ends are dropped and every line is trimmed. Empty lines inside are kept,
  // and the lines are joined by CR LF with no final break.
  const struct {
    const char* name;
    std::string parte;
    std::string normal;
  } cases[] = {
      {"blank lines around and inside, CR LF, tabs",
       "\r\n  <?xml version= \"1.0\"?>\r\n <a>1</a> \r\n\r\n\t<b/>\r\n\r\n",
       "<?xml version= \"1.0\"?>\r\n<a>1</a>\r\n\r\n<b/>"},
      {"empty", "", ""},
      {"only blank lines", " \n\n", ""},
      {"one line", "x", "x"},
      {"LF only, two empty lines inside", "a\n\n\nb\n", "a\r\n\r\n\r\nb"},
  };
  std::vector<std::string> partes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizarParte(c.parte), c.normal);
    partes.push_back(c.parte);
  }
  // The last case is removed, so the hash covers the raw text of the first four cases, an empty
  // part among them.
  partes.pop_back();
  EXPECT_EQ(HashEnvio(partes), "58e30c3994695bb43010d058a61231ff6b1342864c42bafd8a901f9be8536210");
}

// A parse failure marks the test as failed, but the test goes on with an empty DataSet.
DataSet Parse(const std::string& xml) {
  std::string error;
  std::optional<DataSet> d = TryXmlToDataSet(xml, &error);
  EXPECT_TRUE(d) << error;
  return d ? std::move(*d) : DataSet();
}

TEST(DocumentHashTest, SameDocumentSameHashWhateverTheLayout) {
  Strings parts = PedidoParts({Pedido("H1"), Pedido("H2")}, 2);
  DataSet pedidos = Parse(parts[0]);
  DataSet renglones = Parse(parts[1]);
  DataSet textos = Parse(parts[2]);
  std::string h1 = HashPedido(pedidos.StoredRow(0), renglones, textos);

  // Columns in reverse order, lines in another order, numbers written with decimals.
  std::vector<Col> pcols = PedidosCols();
  std::vector<Row> prow = {Pedido("H1")};
  std::reverse(pcols.begin(), pcols.end());
  std::reverse(prow[0].begin(), prow[0].end());
  // Reversed columns and reordered lines must still give h1, so the hash follows the content, not
  // its position in the document.
  std::vector<Row> lines = {Renglon("H1", 2), Renglon("H1", 1, "0100100", "1.0000", "100.00")};
  DataSet pedidos2 = Parse(Table(pcols, prow));
  DataSet renglones2 = Parse(Table(RenglonesCols(), lines));
  EXPECT_EQ(HashPedido(pedidos2.StoredRow(0), renglones2, textos), h1);

  // Through a log and back.
  std::string error;
  // Reading the log trims lines and changes line ends, yet HashEnvio must match the originals.
  // This keeps the upload hash the same when a logged upload is posted again.
  std::optional<LogLeido> log = LeerTextoLog(TextoLogPedidos(Header(), parts, "{}"), &error);
  ASSERT_TRUE(log) << error;
  EXPECT_EQ(HashEnvio(log->partes), HashEnvio(parts));
  DataSet pedidos3 = Parse(log->partes[0]);
  EXPECT_EQ(HashPedido(pedidos3.StoredRow(0), Parse(log->partes[1]), Parse(log->partes[2])), h1);

  // Any change of content, in the header or a line, changes it; other orders' lines do not.
  DataSet otro = Parse(Table(PedidosCols(), {Pedido("H1", "010001", "12/12/2026", "101")}));
  EXPECT_NE(HashPedido(otro.StoredRow(0), renglones, textos), h1);
  DataSet menos = Parse(Table(RenglonesCols(), {Renglon("H1", 1), Renglon("H2", 1)}));
  EXPECT_NE(HashPedido(pedidos.StoredRow(0), menos, textos), h1);
  DataSet solo_h1 = Parse(Table(RenglonesCols(), {Renglon("H1", 1), Renglon("H1", 2)}));
  EXPECT_EQ(HashPedido(pedidos.StoredRow(0), solo_h1, textos), h1);
}

}  // namespace
}  // namespace mg

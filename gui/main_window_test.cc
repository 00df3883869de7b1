/*
 * Exercises the server's main window against a GuiTestHome database, plus the LogView on its own.
 * Each fixture case builds a TfrmMain through Window(), which runs Iniciar as a real start does,
 * then checks captions, menu and tool buttons, the information label and how the listeners follow
 * taken or changed ports. Devices are simulated with the devicesim client over loopback, and
 * dialogs never block: the home records each one shown and hands out preset answers. Lines written
 * from other threads reach the view only after DrainLog, so LogText drains before reading.
 */
#include "gui/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "admin/param_form.h"
#include "common/config.h"
#include "common/home.h"
#include "common/settings_store.h"
#include "gui/gui_test_home.h"
#include "gui/log_view.h"
#include "gui/tray_icon.h"
#include "gui/widgets/align_edit.h"
#include "server/log_sync.h"
#include "tools/devicesim/device_client.h"

namespace mg::gui {
namespace {

// Reads the whole file in binary, so config.ini can be compared byte for byte before and after the
// window runs.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class MainWindowTest : public ::testing::Test {
 protected:
  // A window on free ports, created and started as at a real start.
  std::unique_ptr<TfrmMain> Window(std::optional<int> tcp_port = 0) {
    // tcp_port 0 lets the system pick a free port, while std::nullopt makes the window use
    // puerto_tcp from the parameter row.
    MainWindowOptions options;
    options.tcp_port = tcp_port;
    // Port 0 for discovery as well, so no run needs the fixed kDiscoveryPort.
    options.udp_port = 0;
    auto window = std::make_unique<TfrmMain>(options);
    // Iniciar must follow construction: it updates the schema and starts the listeners the cases
    // inspect.
    window->Iniciar();
    return window;
  }
  QString LogText(TfrmMain& window) {
    // Without the drain, lines queued by connection threads just before this call could be missing
    // from the text.
    window.DrainLog();
    return window.Log()->Text();
  }

  // A fresh home per case; it also holds the dialog recorder read through dialogs().
  GuiTestHome home_;
};

TEST_F(MainWindowTest, DemoHomeShowsCaptionSizeStatusPanelsAndListens) {
  auto window = Window();
  window->ShowAtStart(false);
  EXPECT_EQ(window->windowTitle(), kMainCaption);
  // The client area excludes the menu bar, so this is smaller than the frame.
  EXPECT_EQ(window->ClientSize(), QSize(734, 392));
  // Five panels, in order: user, company, an empty one, the file version, and a fixed last text.
  EXPECT_EQ(window->StatusTexts(),
            (QStringList{"admin", "Distribuidora Demo", "",
                         QString::fromStdString(VersionArchivo()), "Orvane"}));
  // ASSERT, because the next lines read the port the TCP listener got.
  ASSERT_TRUE(window->Server().TcpActive());
  QString info = window->InfoLabel()->text();
  EXPECT_TRUE(info.startsWith("IP Local: ")) << info.toStdString();
  EXPECT_TRUE(info.contains(" - Puerto TCP: " + QString::number(window->Server().TcpPort())));
  EXPECT_TRUE(info.endsWith(" [Broadcast Server ON]")) << info.toStdString();
  // A clean start shows no dialog at all.
  EXPECT_TRUE(home_.dialogs().shown.empty());

  // Every menu item is there; those whose window is not built yet are disabled.
  const struct {
    const char* caption;
    bool enabled;
  } items[] = {{"Salir", true},
               {"Parámetros", true},
               {"Limpiar LOG", true},
               {"Leer Log Pedidos", true},
               {"Leer Log Recibos", true},
               {"Reiniciar Tablas de Sincronización", true},
               {"Dispositivos Registrados", true},
               {"Acerca de ...", true}};
  // SCOPED_TRACE names the caption in any failure inside this iteration.
  for (const auto& item : items) {
    SCOPED_TRACE(item.caption);
    QAction* action = window->Action(QString::fromUtf8(item.caption));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->isEnabled(), item.enabled);
  }
  // findChildren also returns tool buttons that carry no action; those are skipped and only the
  // panel's buttons are checked.
  QList<QToolButton*> tools = window->findChildren<QToolButton*>();
  QStringList hints;
  for (QToolButton* tool : tools) {
    if (tool->defaultAction() == nullptr)
      continue;
    hints.append(tool->toolTip());
    EXPECT_EQ(tool->size(), QSize(41, 37));
    EXPECT_FALSE(tool->icon().isNull());
  }
  // The expected order relies on findChildren returning the buttons in the order the panel creates
  // them.
  EXPECT_EQ(hints, (QStringList{"Parámetros", "Dispositivos Registrados", "Limpiar LOG"}));
}

// Lines from connection threads reach the view through the hand-over; verbose lines only while
// "Modo Debug" is checked, and the box never writes config.ini.
TEST_F(MainWindowTest, ModoDebugShowsVerboseLinesOnlyWhileChecked) {
  // Taken before the window exists, so any write by Iniciar or by toggling the box shows up in the
  // last check.
  std::string config_before = FileBytes(ConfigPath());
  auto window = Window();
  const struct {
    bool checked;
    const char* verbose_line;
    bool shown;
  } steps[] = {
      {false, "detalle uno", false}, {true, "detalle dos", true}, {false, "detalle tres", false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.verbose_line);
    window->DebugCheck()->setChecked(step.checked);
    // A separate thread sends the lines through the cross-thread hand-over rather than straight
    // into the view; join before LogText so both are queued before the drain.
    std::thread writer([&] {
      // The free LogLine goes to the installed log sink; `false` marks the line as verbose and
      // `true` forces it.
      LogLine(step.verbose_line, false);
      LogLine(std::string("forzada ") + step.verbose_line, true);
    });
    writer.join();
    // Splitting makes contains match whole lines, so "detalle dos" is not found inside "forzada
    // detalle dos".
    QStringList lines = LogText(*window).split('\n');
    EXPECT_EQ(lines.contains(step.verbose_line), step.shown);
    EXPECT_TRUE(lines.contains(QString("forzada ") + step.verbose_line));
  }
  // Invalid UTF-8 from a device is shown replaced, and the lines after it still arrive.
  LogLine("ma\xffl", true);
  LogLine("siguiente", true);
  QString text = LogText(*window);
  EXPECT_TRUE(text.contains(QString("ma") + QChar(0xFFFD) + "l"));
  // endsWith shows the line after the bad one arrived, last and in order.
  EXPECT_TRUE(text.endsWith("siguiente"));
  EXPECT_EQ(FileBytes(ConfigPath()), config_before);
}

TEST(LogViewTest, KeepsTheNewestLinesUpToItsBound) {
  LogView view;
  view.resize(400, 200);
  view.show();
  QStringList burst;
  // kMaxLogLines + 250 numbered lines, 0 to kMaxLogLines + 249.
  for (int i = 0; i < kMaxLogLines + 250; ++i)
    burst.append(QString::number(i));
  view.AppendLines(burst);
  // These two entries give three lines: a trailing newline adds no empty line and "\r\n" splits
  // like "\n". Total: kMaxLogLines + 253 lines, so the 253 oldest (0 to 252) are dropped.
  view.AppendLines({"con salto\n", "dos\r\nlíneas"});
  ASSERT_EQ(view.LineCount(), kMaxLogLines);
  QStringList lines = view.Text().split('\n');
  // After dropping 0 to 252, the oldest kept line is "253".
  EXPECT_EQ(lines.first(), QString::number(253));
  EXPECT_EQ(lines.mid(lines.size() - 3), QStringList({"con salto", "dos", "líneas"}));
  // Small bursts past the bound drop as many of the oldest lines.
  view.AppendLines({"uno", "otro"});
  EXPECT_EQ(view.LineCount(), kMaxLogLines);
  EXPECT_EQ(view.Text().section('\n', 0, 0), QString::number(255));
  EXPECT_EQ(view.font().family(), "Arial");
  EXPECT_EQ(view.font().pointSize(), 10);
  view.Clear();
  EXPECT_EQ(view.LineCount(), 0);
}

// The last line stays in sight as lines arrive; a line longer than all before widens the rows,
// so the horizontal scroll bar reaches its end (no wrapping, nothing cut); selected lines are
// copied whole, in log order.
TEST(LogViewTest, FollowsTheEndScrollsToLongLinesAndCopiesSelectedLines) {
  LogView view;
  view.resize(300, 120);
  view.show();
  // Fifty rows in a 120-pixel view are enough to need vertical scrolling, while each short row
  // fits the width.
  for (int i = 0; i < 50; ++i)
    view.AppendLines({"línea " + QString::number(i)});
  // Lets the view lay out and scroll before the scroll bars are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
  EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
  // No row is wider than the view yet, so there is nothing to scroll sideways.
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);

  // The wide line has fewer characters than the long narrow one before it: it is measured when
  // painted.
  const QString narrow_line = QString("i").repeated(200);
  // 133 characters against the narrow line's 200, but each W is far wider than an i, so this line
  // is the widest by pixels.
  const QString wide_line = "Conexión 1 - " + QString("W").repeated(120);
  view.AppendLines({narrow_line, wide_line, "corta"});
  // Run twice: the width is taken when the row is painted, and the scroll range follows from that
  // measurement.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  const int needed = QFontMetrics(view.font()).horizontalAdvance(wide_line);
  // Scrollable range plus visible width must reach the line's pixel advance, so its end can be
  // scrolled into view.
  EXPECT_GE(view.horizontalScrollBar()->maximum() + view.viewport()->width(), needed);
  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
  // Following the end moves only the vertical bar; the horizontal one stays at the start.
  EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
  // The row just above the viewport's bottom edge is the newest one.
  EXPECT_EQ(view.indexAt(QPoint(4, view.viewport()->height() - 4)).data().toString(), "corta");

  // Rows 0 to 49 hold "línea 0" to "línea 49", then 50 the narrow line, 51 the wide one and 52
  // "corta". Selected last row first, yet the copy comes out in log order.
  view.selectionModel()->select(view.model()->index(52, 0), QItemSelectionModel::Select);
  view.selectionModel()->select(view.model()->index(3, 0), QItemSelectionModel::Select);
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "línea 3\ncorta");
  // Selected lines keep their text when older lines are dropped under them.
  QStringList many;
  // 53 rows plus kMaxLogLines - 10 exceeds the bound by 43, so rows 0 to 42 go, "línea 3" among
  // them, while "corta" stays selected.
  for (int i = 0; i < kMaxLogLines - 10; ++i)
    many.append("relleno");
  view.AppendLines(many);
  EXPECT_EQ(view.SelectedText(), "corta");
}

// The close box hides the window (or minimises it without a tray); the server answers on.
TEST_F(MainWindowTest, CloseBoxKeepsTheServerRunning) {
  auto window = Window();
  window->ShowAtStart(false);
  // close() returns false because the window refuses the close event and only hides or minimises.
  EXPECT_FALSE(window->close());
  // Without a system tray the window cannot hide into it, so it is minimised instead.
  if (TrayIcon::Available())
    EXPECT_FALSE(window->isVisible());
  else
    EXPECT_TRUE(window->isMinimized());
  std::string error;
  // The connection is made after the close, proving the listener is still up.
  auto device = devicesim::DeviceClient::Connect("127.0.0.1", window->Server().TcpPort(), &error);
  ASSERT_TRUE(device) << error;
  devicesim::Request login;
  login.comando = "LOGIN";
  ASSERT_TRUE(device->Send(login));
  EXPECT_EQ(device->ReadLine(), "LOGIN_OK");

  // Must undo both the hidden and the minimised state.
  window->ShowFromTray();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
}

TEST_F(MainWindowTest, TakenPortWarnsAndTheLabelSaysSoWhileDiscoveryStarts) {
  // Another listener holds a system-chosen port, and that port is handed to the window, so its TCP
  // listen fails while discovery on port 0 still starts.
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
  auto window = Window(other.serverPort());
  EXPECT_FALSE(window->Server().TcpActive());
  EXPECT_TRUE(window->Server().UdpActive());
  QString info = window->InfoLabel()->text();
  EXPECT_TRUE(info.contains(" - Puerto TCP ERROR. Revise Parámetros")) << info.toStdString();
  EXPECT_TRUE(info.endsWith(" [Broadcast Server ON]"));
  // Exactly one dialog, the warning; the failure does not raise a second message.
  ASSERT_EQ(home_.dialogs().shown.size(), 1u);
  EXPECT_EQ(home_.dialogs().shown[0].icon, DialogIcon::kWarning);
  EXPECT_TRUE(
      home_.dialogs().shown[0].text.startsWith("Error al conectar TCP Server\nRevise Puerto " +
                                               QString::number(other.serverPort()) + "\nError: "));
}

TEST_F(MainWindowTest, StartServersMovesTheListenerToTheStoredPort) {
  int first = FreeTcpPort();
  // Row id 1 is the parameter row the window reads.
  home_.Execute("update ZRPm_Param set puerto_tcp = " + std::to_string(first) + " where id = 1");
  // std::nullopt, so the port comes from the row rather than the options.
  auto window = Window(std::nullopt);
  EXPECT_EQ(window->Server().TcpPort(), first);
  int second = FreeTcpPort();
  home_.Execute("update ZRPm_Param set puerto_tcp = " + std::to_string(second) + " where id = 1");
  // StartServers rereads the row, so the listener moves to the new port.
  window->StartServers();
  EXPECT_EQ(window->Server().TcpPort(), second);
  EXPECT_TRUE(window->InfoLabel()->text().contains("Puerto TCP: " + QString::number(second)));
  std::string error;
  // The old port must now refuse; 2000 is the connect timeout in milliseconds.
  EXPECT_FALSE(devicesim::DeviceClient::Connect("127.0.0.1", first, &error, 2000));
  EXPECT_TRUE(devicesim::DeviceClient::Connect("127.0.0.1", second, &error, 2000)) << error;
}

// "Parámetros" from the tool button: the port saved there is where devices find the server as
// soon as the window closes.
TEST_F(MainWindowTest, ParametrosMovesTheListenerToTheSavedPort) {
  int first = FreeTcpPort();
  home_.Execute("update ZRPm_Param set puerto_tcp = " + std::to_string(first) + " where id = 1");
  auto window = Window(std::nullopt);
  ASSERT_EQ(window->Server().TcpPort(), first);
  int second = FreeTcpPort();
  QToolButton* button = nullptr;
  // The button is found by its tool tip, the caption of its action.
  for (QToolButton* tool : window->findChildren<QToolButton*>()) {
    if (tool->toolTip() == "Parámetros")
      button = tool;
  }
  ASSERT_NE(button, nullptr);
  // click() blocks in the form's modal loop, so this zero-delay timer only runs once that loop is
  // running; there it edits the port field and saves.
  QTimer::singleShot(0, [second] {
    auto* form = qobject_cast<TfrmParam*>(QApplication::activeModalWidget());
    // An ASSERT inside the lambda only leaves the lambda, not the case.
    ASSERT_NE(form, nullptr);
    form->Campos().edits.at("puerto_tcp")->setText(QString::number(second));
    form->AccionGrabar()->trigger();
  });
  button->click();
  // The form wrote the new port to the database before closing.
  EXPECT_EQ(home_.Scalar("select puerto_tcp from ZRPm_Param where id = 1"), std::to_string(second));
  // By the time click() returns the listener has already moved, without a separate StartServers
  // call.
  EXPECT_EQ(window->Server().TcpPort(), second);
  std::string error;
  EXPECT_FALSE(devicesim::DeviceClient::Connect("127.0.0.1", first, &error, 2000));
  auto device = devicesim::DeviceClient::Connect("127.0.0.1", second, &error, 2000);
  ASSERT_TRUE(device) << error;
  devicesim::Request login;
  login.comando = "LOGIN";
  ASSERT_TRUE(device->Send(login));
  EXPECT_EQ(device->ReadLine(), "LOGIN_OK");
}

// Devices keep connecting and logging while the listeners restart twice: nothing deadlocks (the
// test ends), and a long answer that was being sent when the restart came arrives whole.
TEST_F(MainWindowTest, RestartWhileDevicesLogKeepsTheAnswerInFlight) {
  // A fixed free port, so restarting reopens the same port the devices use.
  auto window = Window(FreeTcpPort());
  // Verbose mode on, so every login also writes log lines during the restarts.
  window->DebugCheck()->setChecked(true);
  uint16_t port = window->Server().TcpPort();
  std::atomic<bool> stop{false};
  std::atomic<int> logins{0};
  std::vector<std::thread> devices;
  // Twenty threads reconnect and log in every 5 ms until stop is set; failures during a restart
  // are simply counted out.
  for (int i = 0; i < 20; ++i) {
    devices.emplace_back([&] {
      while (!stop) {
        std::string error;
        auto device = devicesim::DeviceClient::Connect("127.0.0.1", port, &error, 2000);
        devicesim::Request login;
        login.comando = "LOGIN";
        if (device && device->Send(login) && device->ReadLine() == "LOGIN_OK")
          ++logins;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  std::string error;
  auto reader = devicesim::DeviceClient::Connect("127.0.0.1", port, &error);
  ASSERT_TRUE(reader) << error;
  devicesim::Request query;
  query.comando = "SQL_JSON";
  // A cross join big enough to need many pages, so the answer is still being sent during the
  // restarts.
  query.datos = "select top 60000 a.cod_articu, b.cod_client from sta11 a, gva14 b";
  ASSERT_TRUE(reader->Send(query));
  // Reading the first frame ensures the answer has started before StartServers runs.
  std::optional<std::string> header = reader->ReadFrame();  // the request is being answered
  ASSERT_TRUE(header);
  for (int restart = 0; restart < 2; ++restart) {
    window->StartServers();
    // Delivers queued events, such as log lines, between the two restarts.
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(window->Server().TcpActive());
  int pages = 0;
  std::optional<std::string> frame;
  // Reads pages until the end frame or until the connection yields nothing more.
  while ((frame = reader->ReadFrame()) && *frame != "SQL_JSON_END")
    ++pages;
  EXPECT_EQ(frame, "SQL_JSON_END") << "after " << pages << " pages";
  // At 1000 rows a page, 60,000 rows need at least 60 pages.
  EXPECT_GE(pages, 60);  // 60,000 rows in pages of 1000
  // Stop the device loops before joining, or the joins would never return.
  stop = true;
  for (std::thread& device : devices)
    device.join();
  EXPECT_GT(logins.load(), 0);
  // The log shows that login lines kept flowing through the restarts.
  EXPECT_TRUE(LogText(*window).contains("Comando: LOGIN"));
}

TEST_F(MainWindowTest, SalirStopsTheServerAndSavesThePosition) {
  auto window = Window();
  window->ShowAtStart(false);
  // A known position, so the saved values can be compared.
  window->move(40, 30);
  window->Salir();
  EXPECT_FALSE(window->Server().TcpActive());
  EXPECT_FALSE(window->Server().UdpActive());
  EXPECT_FALSE(window->Tray()->Visible());
  // Compared with the window's actual x and y, which the platform may set differently from the
  // requested 40, 30.
  EXPECT_EQ(LeerRegistro(kPositionKey, "Left", ""), std::to_string(window->x()));
  EXPECT_EQ(LeerRegistro(kPositionKey, "Top", ""), std::to_string(window->y()));
}

TEST_F(MainWindowTest, SavedPositionOffEveryScreenOpensCentred) {
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* name;
    int left, top;
    bool kept;
  } cases[] = {{"on screen", screen.left() + 10, screen.top() + 20, true},
               {"far away", screen.right() + 5000, screen.bottom() + 5000, false},
               {"negative", -5000, -5000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GrabarRegistro(kPositionKey, "Left", std::to_string(c.left));
    GrabarRegistro(kPositionKey, "Top", std::to_string(c.top));
    // The constructor alone restores the stored position; Iniciar is not needed for this.
    TfrmMain window(MainWindowOptions{0, 0});
    if (c.kept) {
      EXPECT_EQ(window.pos(), QPoint(c.left, c.top));
    } else {
      // An off-screen position is replaced by one whose centre lies within the primary screen's
      // available area.
      EXPECT_TRUE(screen.contains(window.geometry().center())) << window.x() << "," << window.y();
    }
  }
}

TEST_F(MainWindowTest, ReiniciarTablasAsksAndEmptiesOnYes) {
  auto window = Window();
  // Exactly one row is left in the table before the action runs.
  home_.Execute("delete from ZRCambioEnTablas");
  home_.Execute("insert into ZRCambioEnTablas (tabla) values ('clientes')");
  // The first question is answered No, the second Yes.
  home_.dialogs().answers = {false, true};
  QAction* reset = window->Action("Reiniciar Tablas de Sincronización");
  reset->trigger();
  // No: the row is still there.
  EXPECT_EQ(home_.Scalar("select count(*) from ZRCambioEnTablas"), "1");
  reset->trigger();
  // Yes: the table is emptied.
  EXPECT_EQ(home_.Scalar("select count(*) from ZRCambioEnTablas"), "0");
  ASSERT_EQ(home_.dialogs().shown.size(), 2u);
  // The second dialog shown is a question ending in "¿Realiza Proceso?".
  EXPECT_TRUE(home_.dialogs().shown[1].question);
  EXPECT_TRUE(home_.dialogs().shown[1].text.endsWith("¿Realiza Proceso?"));
}

}  // namespace
}  // namespace mg::gui

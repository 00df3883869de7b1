// grid_bench: the selection window and the spreadsheet report on customer-sized tables, each
// against the bare operation underneath it, measured in the same run. Runs offscreen.
//
//   grid_bench [--work DIR] [--key K] [--escala 100000] [--repeat 5]
//
// On the generated company of --escala customers (kept in DIR/escala-N and reused while its key
// holds, as scripts/bench's other programs do), with the customers statement the order log
// viewer's "Cambiar Cliente" opens:
//   sele_open_ratio    opening the window (statement, model, first paint) over the bare query
//                      into a DataSet on the same connection. Goal <= 1.3.
//   sele_sort_ratio    a title click (sort by "Nombre", then the same title again: descending,
//                      and the window painted) over DataSet::SetIndexFieldNames. Goal <= 1.5.
//   sele_search_ratio  one keystroke in the search field with "Incremental" (the prefix of a
//                      name found, the grid moved to it and painted) over DataSet::Locate of the
//                      same text on the same rows. Goal <= 1.5.
// On 100,000 rows x 16 columns (texts, decimals with a display format, an integer, a date):
//   export_ratio       the grid's "Excel" (ExportarGrilla) over the same cells, formats and widths
//                      written with bare libxlsxwriter calls. Goal <= 1.3.
// Each figure is the median of --repeat runs, ours and the baseline alternating.
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/sync/bench_home.h"
#include "common/dataset.h"
#include "common/db/connection.h"
#include "gui/widgets/app_look.h"
#include "gui/widgets/dataset_model.h"
#include "gui/widgets/exportar.h"
#include "gui/widgets/sele_form.h"

namespace mg::gui {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kClientes =
    "select cod_client as Codigo, razon_soci as Nombre, Domicilio, cuit as Documento from gva14";

struct Args {
  std::string work = "bench-work";
  std::string key = "grid";
  int escala = 100000;
  int repeat = 5;
};

double Seconds(const std::function<void()>& f) {
  auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Figure {
  double ours = 0, base = 0;
  double ratio() const { return base > 0 ? ours / base : 0; }
};

// Runs `ours` and `base` alternately `repeat` times; the medians.
Figure Measure(int repeat, const std::function<double()>& ours,
               const std::function<double()>& base) {
  std::vector<double> a, b;
  for (int i = 0; i < repeat; ++i) {
    b.push_back(base());
    a.push_back(ours());
  }
  return {Median(a), Median(b)};
}

void Report(const char* name, const Figure& f, double goal, const char* what) {
  std::printf("%s: %.2f (goal <= %.1f)  [%s: %.3f ms, base %.3f ms]\n", name, f.ratio(), goal, what,
              f.ours * 1e3, f.base * 1e3);
  std::fflush(stdout);
}

// --- The selection window ---

std::unique_ptr<db::Connection> OpenCompany(const bench::BenchHome& home) {
  db::ConnectionParams p;
  p.server = "sqlite:" + home.data;
  p.database = home.database;
  auto conn = db::CreateConnection(p);
  conn->Open();
  return conn;
}

Figure MeasureOpen(db::Connection& conn, int repeat) {
  return Measure(
      repeat,
      [&] {
        TRegSele request;
        request.titulo = "Buscar Clientes";
        request.sql = kClientes;
        request.columna_busqueda = "Codigo";
        request.conexion = &conn;
        std::unique_ptr<TSeleForm> form;
        double s = Seconds([&] {
          form = std::make_unique<TSeleForm>(request);
          form->Abrir();
          form->show();
          form->repaint();
        });
        form.reset();
        QApplication::processEvents();
        return s;
      },
      [&] {
        std::unique_ptr<DataSet> rows;
        return Seconds([&] { rows = conn.Query(kClientes); });
      });
}

// An open window searching on "Nombre" with "Incremental" ticked and "Filtrar" not.
std::unique_ptr<TSeleForm> OpenOnNames(TRegSele& request, db::Connection& conn) {
  request.titulo = "Buscar Clientes";
  request.sql = kClientes;
  request.columna_busqueda = "Nombre";
  request.texto_inicial = "A";  // starts on the given column, not on the remembered one
  request.conexion = &conn;
  auto form = std::make_unique<TSeleForm>(request);
  form->Abrir();
  form->Incremental()->setChecked(true);
  form->Filtrar()->setChecked(false);
  form->Todos()->setChecked(false);
  form->show();
  QApplication::processEvents();
  return form;
}

Figure MeasureSort(db::Connection& conn, int repeat) {
  TRegSele request;
  std::unique_ptr<TSeleForm> form = OpenOnNames(request, conn);
  DataSet bare = *form->Modelo()->dataset();
  constexpr int kClicks = 6;
  return Measure(
      repeat,
      [&] {
        form->OrdenarPorColumna(0);  // another column first: the clicks below start ascending
        return Seconds([&] {
                 for (int i = 0; i < kClicks; ++i) {
                   form->OrdenarPorColumna(1);
                   form->repaint();
                 }
               }) /
               kClicks;
      },
      [&] {
        bare.SetIndexFieldNames("[Codigo] ASC");
        return Seconds([&] {
                 for (int i = 0; i < kClicks; ++i)
                   bare.SetIndexFieldNames(i % 2 ? "[Nombre] DESC" : "[Nombre] ASC");
               }) /
               kClicks;
      });
}

Figure MeasureSearch(db::Connection& conn, int repeat) {
  TRegSele request;
  std::unique_ptr<TSeleForm> form = OpenOnNames(request, conn);
  form->OrdenarPorColumna(0);
  form->OrdenarPorColumna(1);  // by name, ascending
  DataSet bare = *form->Modelo()->dataset();
  bare.SetIndexFieldNames("[Nombre] ASC");
  // Prefixes of names spread over the sorted rows (where a search usually lands: anywhere).
  std::vector<std::string> prefixes;
  const size_t rows = bare.RecordCount();
  for (int k = 1; k <= 10; ++k) {
    std::string name = bare.RowAt(rows * k / 11).Value(1).ToText();
    prefixes.push_back(name.substr(0, std::min<size_t>(name.size(), 6)));
  }
  QLineEdit* field = form->Campo0();
  field->setFocus();
  return Measure(
      repeat,
      [&] {
        double total = 0;
        for (const std::string& prefix : prefixes) {
          QString text = QString::fromStdString(prefix);
          field->setText(text.left(text.size() - 1));
          QApplication::processEvents();  // the keystrokes before this one are shown
          QString last = text.right(1);
          // Letters, digits and the blank have their character's code as key code.
          const int key = last.at(0).toUpper().unicode();
          QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, last);
          QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, last);
          total += Seconds([&] {
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
            QApplication::processEvents();
          });
        }
        return total / static_cast<double>(prefixes.size());
      },
      [&] {
        double total = 0;
        for (const std::string& prefix : prefixes) {
          bare.First();
          total += Seconds([&] { bare.Locate("Nombre", {Variant(prefix)}, {true, true}); });
        }
        return total / static_cast<double>(prefixes.size());
      });
}

// --- The spreadsheet report ---

constexpr int kRows = 100000;
constexpr int kTextColumns = 8;    // code, name, address...: texts
constexpr int kNumberColumns = 6;  // balances and limits: decimals with a display format
                                   // plus a zone (integer) and a date: 16 columns in all

DataSet Customers() {
  DataSet d;
  for (int c = 0; c < kTextColumns; ++c)
    d.AddField("t" + std::to_string(c), FieldType::kString, 40);
  for (int c = 0; c < kNumberColumns; ++c) {
    d.AddField("n" + std::to_string(c), FieldType::kBcd, 2);
    d.SetDisplayFormat("n" + std::to_string(c), "0.00");
  }
  d.AddField("zona", FieldType::kInteger);
  d.AddField("alta", FieldType::kDateTime);
  d.Reserve(kRows);
  for (int r = 0; r < kRows; ++r) {
    std::vector<Variant> row;
    for (int c = 0; c < kTextColumns; ++c)
      row.emplace_back("CLIENTE " + std::to_string((r * 7919 + c * 104729) % 1000003));
    for (int c = 0; c < kNumberColumns; ++c)
      row.emplace_back(Decimal::FromRaw(int64_t{r} * 12345 + c));
    row.emplace_back(int64_t{r % 50});
    row.emplace_back(DateTime::FromMs(int64_t{45000 + r % 365} * DateTime::kMsPerDay));
    d.AppendRow(std::move(row));
  }
  return d;
}

// The floor: the same cells, formats and widths written straight through the library.
void BareWorkbook(const DataSet& ds, const std::string& file) {
  std::string tmp = fs::temp_directory_path().string();
  lxw_workbook_options o{};
  o.constant_memory = LXW_TRUE;
  o.tmpdir = tmp.data();
  lxw_workbook* wb = workbook_new_opt(file.c_str(), &o);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Informe");
  lxw_format* header = workbook_add_format(wb);
  format_set_bold(header);
  format_set_font_color(header, LXW_COLOR_RED);
  lxw_format* num = workbook_add_format(wb);
  format_set_num_format(num, "#,##0.00;[Red]-#,##0.00");
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "dd/mm/yyyy hh:mm");
  for (size_t c = 0; c < ds.fields().size(); ++c)
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), ds.fields()[c].name.c_str(), header);
  for (size_t r = 0; r < ds.RecordCount(); ++r) {
    RowRef row = ds.RowAt(r);
    auto out = static_cast<lxw_row_t>(r + 1);
    lxw_col_t c = 0;
    for (int k = 0; k < kTextColumns; ++k, ++c)
      worksheet_write_string(ws, out, c, row.Value(c).AsTextPtr()->c_str(), nullptr);
    for (int k = 0; k < kNumberColumns; ++k, ++c)
      worksheet_write_number(ws, out, c, row.Value(c).AsDecimalPtr()->ToDouble(), num);
    worksheet_write_number(ws, out, c, static_cast<double>(*row.Value(c).AsIntPtr()), nullptr);
    ++c;
    DateParts p = row.Value(c).AsDateTimePtr()->Parts();
    lxw_datetime dt{p.year, p.month, p.day, p.hour, p.minute, static_cast<double>(p.second)};
    worksheet_write_datetime(ws, out, c, &dt, date);
  }
  for (lxw_col_t c = 0; c < ds.fields().size(); ++c)
    worksheet_set_column(ws, c, c, 20, nullptr);
  workbook_close(wb);
}

Figure MeasureExport(const std::string& folder, int repeat) {
  DataSet ds = Customers();
  DataSetModel model;
  model.SetDataSet(&ds);
  QTableView view;
  view.setModel(&model);
  SetAbrirInforme([](const QString&) { return true; });
  const std::string bare_file = folder + "/bare.xlsx";
  Figure f = Measure(
      repeat,
      [&] {
        QString written;
        double s = Seconds([&] { written = ExportarGrilla(&view, {}); });
        fs::remove(written.toStdString());
        return s;
      },
      [&] { return Seconds([&] { BareWorkbook(ds, bare_file); }); });
  SetAbrirInforme(nullptr);
  return f;
}

bool Parse(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc)
      return false;
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--work")
      a.work = value;
    else if (name == "--key")
      a.key = value;
    else if (name == "--escala")
      a.escala = std::stoi(value);
    else if (name == "--repeat")
      a.repeat = std::max(1, std::stoi(value));
    else
      return false;
  }
  return true;
}

int Run(const Args& args) {
  char tmpl[] = "/tmp/mg-grid-bench-XXXXXX";
  const std::string folder = mkdtemp(tmpl);
  // The window's remembered options and the reports stay in this run's folder.
  setenv("MOBILEGATE_REGISTRY", (folder + "/registry.ini").c_str(), 1);
  setenv("MG_EXPORT_DIR", (folder + "/excel").c_str(), 1);

  std::cerr << "Empresa de " << args.escala << " clientes en " << args.work << " ..." << std::endl;
  const bench::BenchHome home = bench::PrepareHome(
      args.work + "/escala-" + std::to_string(args.escala), args.escala, args.key);
  std::unique_ptr<db::Connection> conn = OpenCompany(home);

  Report("sele_open_ratio", MeasureOpen(*conn, args.repeat), 1.3, "open");
  Report("sele_sort_ratio", MeasureSort(*conn, args.repeat), 1.5, "click");
  Report("sele_search_ratio", MeasureSearch(*conn, args.repeat), 1.5, "keystroke");
  Report("export_ratio", MeasureExport(folder, std::max(3, args.repeat / 2)), 1.3, "export");
  fs::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace mg::gui

int main(int argc, char** argv) {
  mg::gui::Args args;
  if (!mg::gui::Parse(argc, argv, args)) {
    std::cerr << "Uso: grid_bench [--work CARPETA] [--key K] [--escala 100000] [--repeat 5]\n";
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  mg::gui::ApplyAppLook(app);
  try {
    return mg::gui::Run(args);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}

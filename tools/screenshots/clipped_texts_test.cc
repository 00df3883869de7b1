/*
 * Tests ClippedTexts on one control of each kind, each built twice in its own window. At 40 px the
 * text must be reported once under that kind's name, and at 400 px not at all.
 */
#include "tools/screenshots/clipped_texts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>

namespace mg::shots {
namespace {

// Each case puts one control in a window at a given width; the report names it exactly when its
// text does not fit.
TEST(ClippedTextsTest, ReportsOnlyTextsWiderThanTheirRoom) {
  // The text is long enough to overflow 40 px and short enough to fit in 400 px in every control.
  const QString text = "Dispositivos Registrados";
  const struct {
    const char* name;
    std::function<QWidget*(QWidget*, int)> make;
  } kinds[] = {
      {"Etiqueta",
       [&](QWidget* parent, int width) {
         auto* label = new QLabel(text, parent);
         label->setFixedWidth(width);
         return label;
       }},
      {"Botón",
       [&](QWidget* parent, int width) {
         auto* button = new QPushButton(text, parent);
         button->setFixedWidth(width);
         return button;
       }},
      {"Casilla",
       [&](QWidget* parent, int width) {
         auto* box = new QCheckBox(text, parent);
         box->setFixedWidth(width);
         return box;
       }},
      {"Columna",
       [&](QWidget* parent, int width) {
         // Parented to the window so it is freed along with it.
         auto* model = new QStandardItemModel(1, 1, parent);
         model->setHorizontalHeaderLabels({text});
         auto* view = new QTableView(parent);
         view->setModel(model);
         // The section gets the tested width, and the view is 80 px wider so the header shows all
         // of it.
         view->horizontalHeader()->resizeSection(0, width);
         view->setFixedWidth(width + 80);
         return view;
       }},
      {"Lista",
       [&](QWidget* parent, int width) {
         auto* combo = new QComboBox(parent);
         combo->addItem(text);
         combo->setFixedWidth(width + 30);  // the arrow takes its own room
         return combo;
       }},
      {"Campo",
       [&](QWidget* parent, int width) {
         auto* edit = new QLineEdit(text, parent);
         edit->setReadOnly(true);
         edit->setFixedWidth(width);
         return edit;
       }},
      {"Elemento",
       [&](QWidget* parent, int width) {
         auto* list = new QListWidget(parent);
         auto* item = new QListWidgetItem(text, list);
         item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
         item->setCheckState(Qt::Unchecked);
         // Even with the check indicator added to the text's width, 70 px cannot hold it, while
         // 430 px can.
         list->setFixedWidth(width + 30);
         return list;
       }},
  };
  for (const auto& kind : kinds) {
    for (int width : {40, 400}) {
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(width));
      QWidget window;
      auto* layout = new QVBoxLayout(&window);
      layout->addWidget(kind.make(&window, width));
      // Showing the window lays it out and makes its widgets visible; ClippedTexts skips widgets
      // that are not visible.
      window.show();
      QStringList report = ClippedTexts(&window);
      if (width == 40) {
        // Exactly one line means the control itself overflows and nothing else in the window does.
        ASSERT_EQ(report.size(), 1) << report.join("\n").toStdString();
        // The report starts with the kind's name and the quoted text, in the form Line writes.
        EXPECT_TRUE(report[0].startsWith(QString::fromUtf8(kind.name) + " \"" + text + "\""))
            << report[0].toStdString();
      } else {
        EXPECT_TRUE(report.isEmpty()) << report.join("\n").toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace mg::shots

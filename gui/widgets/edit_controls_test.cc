/*
 * Widget tests for the edit controls under an Argentine Spanish locale. They check TZRAlignEdit's
 * per-type filtering of typed and pasted keys, its number checking and mask formatting, and Enter
 * moving focus. They check TZRSuperEdit replacing an off-list value and opening its pick menu.
 * They check TZRCampoSele's existence query, selection window and description lookup against a
 * test database. Selection windows are modal, so the answers are queued on zero-delay timers that
 * run inside the dialog's own event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "gui/widgets/align_edit.h"
#include "gui/widgets/campo_sele.h"
#include "gui/widgets/sele_form.h"
#include "gui/widgets/super_edit.h"
#include "gui/widgets/widgets_test_db.h"

namespace mg::gui {
namespace {

using ET = TZRAlignEdit::EditType;
using CS = TZRAlignEdit::StringCharSet;

// The decimal comma and thousands point of es_AR drive the expected texts. The C locale is
// restored after each test so other tests are not affected.
class ArgentineLocale : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina)); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

using AlignEditTest = ArgentineLocale;

// Types text key by key; characters outside ASCII go as key events carrying their text, as a
// keyboard with them would send.
void Type(QWidget* w, const QString& text) {
  // Only ASCII goes through keyClick; other characters such as "ñ" are sent as a single press
  // event carrying the character as text, with Key_unknown as the key.
  for (QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(w, c.toLatin1());
    } else {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(w, &press);
    }
  }
}

// Each case runs twice, typed and pasted, and both ways must give the same filtered text. E.g. an
// integer allowing negatives with keys "12a-3" drops the letter and the minus after digits,
// leaving "123".
TEST_F(AlignEditTest, TypingAndPastingFollowTheEditType) {
  const struct {
    const char* name;
    ET type;
    CS set;
    bool negative;
    const char* start;  // text before typing, all of it selected when `select` holds
    bool select;
    const char* keys;
    const char* text;
  } cases[] = {
      {"integer refuses letters and a late minus", ET::etInteger, CS::scFull, true, "", false,
       "12a-3", "123"},
      {"integer without negatives", ET::etInteger, CS::scFull, false, "", false, "-12", "12"},
      {"integer with a leading minus", ET::etInteger, CS::scFull, true, "", false, "-12", "-12"},
      {"a second minus is refused", ET::etInteger, CS::scFull, true, "", false, "--5", "-5"},
      {"a second minus over a selection starts again", ET::etInteger, CS::scFull, true, "-5", true,
       "-7", "-7"},
      {"float: point becomes the locale's comma", ET::etFloat, CS::scFull, false, "", false, "1.5",
       "1,5"},
      {"float: one decimal separator", ET::etFloat, CS::scFull, false, "", false, "1.5,2", "1,52"},
      {"float: exponent upper-cased", ET::etFloat, CS::scFull, false, "", false, "2e3x", "2E3"},
      {"hexadecimal", ET::etHex, CS::scFull, false, "", false, "1aFg9", "1AF9"},
      {"binary", ET::etBinary, CS::scFull, false, "", false, "10201-", "1001"},
      {"letters only", ET::etString, CS::scAlpha, false, "", false, "ab1C-ñz", "abCz"},
      {"digits only", ET::etString, CS::scDigit, false, "", false, "12:3a", "123"},
      {"time", ET::etString, CS::scTime, false, "", false, "12:30a", "12:30"},
      {"date", ET::etString, CS::scDate, false, "", false, "01.02.2024/", "01.02.2024"},
      {"anything", ET::etString, CS::scFull, false, "", false, "Ñandú 1-2", "Ñandú 1-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool paste : {false, true}) {
      SCOPED_TRACE(paste ? "pasted" : "typed");
      TZRAlignEdit edit;
      edit.SetStringCharSet(c.set);
      edit.SetEditType(c.type);
      edit.SetNegativeValue(c.negative);
      // The caret sits either after the starting text or with all of it selected, so the keys
      // replace it; this is how "-5" plus "-7" ends as "-7".
      edit.setText(c.start);
      if (c.select)
        edit.selectAll();
      else
        edit.end(false);
      if (paste) {
        // Pasting goes through the system clipboard and the platform's standard Paste shortcut.
        QApplication::clipboard()->setText(QString::fromUtf8(c.keys));
        QTest::keySequence(&edit, QKeySequence::Paste);
      } else {
        Type(&edit, QString::fromUtf8(c.keys));
      }
      EXPECT_EQ(edit.text().toStdString(), c.text);
    }
  }
}

TEST_F(AlignEditTest, NumberTypesCheckAndFormatTheirText) {
  TZRAlignEdit edit;
  const struct {
    const char* before;
    const char* after;
  } to_integer[] = {{"", "0"}, {"-", "0"}, {"12-3", "0"}, {"ab", "0"}, {"-45", "-45"}};
  for (const auto& c : to_integer) {
    SCOPED_TRACE(c.before);
    edit.SetEditType(ET::etString);
    edit.setText(c.before);
    // Switching a string's text to etInteger keeps only a whole number and puts "0" in place of
    // anything else: "12-3" and a bare "-" become "0", while "-45" stays.
    edit.SetEditType(ET::etInteger);
    EXPECT_EQ(edit.text().toStdString(), c.after);
  }
  edit.SetEditType(ET::etFloat);
  edit.setText("1234,5");
  // Setting a mask reformats the current text at once: "1234,5" under "#,##0.00" with es_AR
  // separators gives "1.234,50", and formatting it again reads the same number back.
  edit.SetEditMask("#,##0.00");
  EXPECT_EQ(edit.text().toStdString(), "1.234,50");
  edit.Formatear();  // formatted text reads back
  EXPECT_EQ(edit.text().toStdString(), "1.234,50");
  edit.setText("1,2,3");
  edit.Formatear();  // not a number: left alone
  EXPECT_EQ(edit.text().toStdString(), "1,2,3");
  edit.SetTextHint("Importe");
  EXPECT_EQ(edit.placeholderText(), "Importe");
}

TEST_F(AlignEditTest, EnterMovesToTheNextFieldAndLeavingFormats) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* first = new TZRAlignEdit(&window);
  auto* second = new TZRAlignEdit(&window);
  layout->addWidget(first);
  layout->addWidget(second);
  first->SetEditType(ET::etFloat);
  first->SetEditMask("0.00");
  window.show();
  // Focus moves only in an active window, so the test waits for activation before typing. The
  // typed "3.5" gets a comma, and leaving applies the mask "0.00", giving "3,50".
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  first->setFocus();
  first->clear();
  QTest::keyClicks(first, "3.5");
  QTest::keyClick(first, Qt::Key_Return);
  EXPECT_TRUE(second->hasFocus());
  EXPECT_EQ(first->text().toStdString(), "3,50");
}

using SuperEditTest = ArgentineLocale;

// An off-list "X" is replaced by the first entry's code "S" when focus leaves, and the pick menu
// opens with "SI" highlighted. The menu shows the text after "=", and choosing an entry sets the
// code before it.
TEST_F(SuperEditTest, AValueOffTheListBecomesTheFirstAndOpensTheMenu) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* edit = new TZRSuperEdit(&window);
  auto* other = new TZRAlignEdit(&window);
  layout->addWidget(edit);
  layout->addWidget(other);
  edit->SetPickList({"S=SI", "N=NO"});
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  edit->setFocus();
  QTest::keyClicks(edit, "X");
  QTest::keyClick(edit, Qt::Key_Return);  // Enter does not leave a pick-list field
  EXPECT_TRUE(edit->hasFocus());
  // Moving focus with a tab reason makes the field leave, which runs the pick-list check.
  other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(edit->text(), "S");
  ASSERT_NE(edit->Menu(), nullptr);
  EXPECT_TRUE(edit->Menu()->isVisible());
  ASSERT_EQ(edit->Menu()->actions().size(), 2);
  EXPECT_EQ(edit->Menu()->actions()[0]->text(), "SI");
  EXPECT_EQ(edit->Menu()->activeAction(), edit->Menu()->actions()[0]);
  GuardarCaptura(edit->Menu(), "pick_list_menu");
  GuardarCaptura(&window, "pick_list_field");
  edit->Menu()->actions()[1]->trigger();
  EXPECT_EQ(edit->text(), "N");
  edit->Menu()->close();

  // Valid values, and an empty one when empty texts are accepted, open nothing.
  const struct {
    const char* text;
    bool empty_text;
    const char* after;
  } cases[] = {{"N", false, "N"}, {"", true, ""}, {"", false, "S"}, {"n", false, "S"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    edit->SetEmptyText(c.empty_text);
    edit->setText(c.text);
    edit->Salir();
    EXPECT_EQ(edit->text().toStdString(), c.after);
    // The menu that a fallback opens is closed between cases, so no case starts with one showing.
    if (edit->Menu())
      edit->Menu()->close();
  }
}

class CampoSeleTest : public ArgentineLocale {
 protected:
  // Answers the next selection window: cancel it, or accept the row whose first column is
  // `code`.
  void AnswerSelection(const QString& code) {
    // The timer fires once the modal window's event loop is running, so the Salir call of the test
    // blocks until this answer closes the window. opened_ records whether a TSeleForm was the
    // active modal widget.
    QTimer::singleShot(0, [code, this] {
      auto* form = qobject_cast<TSeleForm*>(QApplication::activeModalWidget());
      opened_ = form != nullptr;
      if (!form)
        return;
      if (code.isEmpty()) {
        form->reject();
        return;
      }
      // With no row matching, the current row stays where it was before accepting.
      for (int r = 0; r < form->Modelo()->rowCount(); ++r) {
        if (form->Modelo()->CellText(r, 0) == code)
          form->Grilla()->setCurrentIndex(form->Modelo()->index(r, 0));
      }
      form->AceptarSeleccion();
    });
  }

  WidgetsTestDb db_;
  bool opened_ = false;
};

TEST_F(CampoSeleTest, EmptyValueAcceptedQueriesNothing) {
  TZRCampoSele field;
  field.SetEditType(ET::etInteger);
  field.SelSQL = "select talonario Codigo, descrip Descripcion from gva43";
  field.SelNombreTabla = "gva43";
  field.SelCampoPrincipal = "talonario";
  field.SelColumnaInicial = "Codigo";
  field.SelColumnaDescripcion = "Descripcion";
  field.SelCampoVacio = true;
  // Statements from the field's setup are drained first, so only those caused by Salir are
  // counted.
  db_.TakeStatements();
  field.setText("");
  field.Salir();
  // With SelCampoVacio set, an empty integer field becomes "0" on leaving and queries nothing.
  EXPECT_EQ(field.text(), "0");
  EXPECT_TRUE(db_.TakeStatements().empty());
}

TEST_F(CampoSeleTest, UnknownCodeOpensTheSelectionWindow) {
  const struct {
    const char* name;
    ET type;
    const char* typed;
    const char* answer;  // "" cancels
    const char* value;
    const char* description;
  } cases[] = {
      {"integer, cancelled", ET::etInteger, "77", "", "0", ""},
      {"integer, chosen", ET::etInteger, "77", "4", "4", "Pedidos sucursal"},
      {"text, cancelled", ET::etString, "99", "", "", ""},
  };
  // A cancelled search clears the value ("0" for integers, empty for text) and the description
  // label. Choosing the row with code "4" sets both the value and the label.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QLabel label;
    TZRCampoSele field;
    field.SetEditType(c.type);
    if (c.type == ET::etInteger) {
      field.SelSQL = "select talonario Codigo, descrip Descripcion from gva43";
      field.SelNombreTabla = "gva43";
      field.SelCampoPrincipal = "talonario";
    } else {
      field.SelSQL = "select cod_transp as Codigo, nombre_tra as Nombre from gva24";
      field.SelNombreTabla = "gva24";
      field.SelCampoPrincipal = "cod_transp";
    }
    field.SelColumnaInicial = "Codigo";
    field.SelColumnaDescripcion = c.type == ET::etInteger ? "Descripcion" : "Nombre";
    field.SelEtiqueta = &label;
    field.setText(c.typed);
    opened_ = false;
    AnswerSelection(c.answer);
    field.Salir();
    EXPECT_TRUE(opened_);
    EXPECT_EQ(field.text().toStdString(), c.value);
    EXPECT_EQ(label.text().toStdString(), c.description);
  }
  // A code that exists opens nothing; the quotes of a typed code are doubled.
  TZRCampoSele field;
  field.SelSQL = "select cod_transp as Codigo, nombre_tra as Nombre from gva24";
  field.SelNombreTabla = "gva24";
  field.SelCampoPrincipal = "cod_transp";
  field.SelColumnaInicial = "Codigo";
  field.setText("O'X");
  // The existence query puts the table in brackets and doubles the single quote of "O'X".
  EXPECT_EQ(field.SentenciaExistencia(),
            "select count(*) from [gva24] where ( cod_transp = 'O''X' ) ");
  field.setText("02");
  opened_ = false;
  AnswerSelection("");
  field.Salir();
  // processEvents lets the queued timer run; it finds no modal window, so opened_ staying false
  // shows that an existing code "02" opened nothing.
  QApplication::processEvents();
  EXPECT_FALSE(opened_);
  EXPECT_EQ(field.text(), "02");
}

// RefrescarDescripcion looks the value up through statements of several shapes: no where, a plain
// where, a top-level OR, and a trailing order by with a semicolon. Row "3" of gva43 falls outside
// the OR's condition, so it gets no description.
TEST_F(CampoSeleTest, DescriptionsForEveryStatementShape) {
  const char* kPedFac =
      "select comprob Comprobante, talonario Codigo, Tipo, Sucursal, descrip Descripcion, "
      "[Edita Numero] = case when edita_nro = 1 then 'S' else 'N' end from gva43 where ( "
      "comprob = 'PED' ) or ( comprob = 'FAC' and edita_nro = 1 ) ";
  const struct {
    const char* name;
    ET type;
    const char* sql;
    const char* column;
    const char* description_column;
    const char* value;
    const char* description;
  } cases[] = {
      {"no where", ET::etString, "select cod_transp as Codigo, nombre_tra as Nombre from gva24",
       "Codigo", "Nombre", "02", "Transportes O'Higgins"},
      {"where", ET::etInteger,
       "select comprob Comprobante, Talonario, Tipo, Sucursal, descrip Descripcion, [Edita "
       "Numero] = case when edita_nro = 1 then 'S' else 'N' end from gva43 where comprob = "
       "'PED' ",
       "Talonario", "Descripcion", "4", "Pedidos sucursal"},
      {"top-level OR, PED row", ET::etInteger, kPedFac, "Codigo", "Descripcion", "1",
       "Pedidos casa central"},
      {"top-level OR, FAC row", ET::etInteger, kPedFac, "Codigo", "Descripcion", "2", "Facturas A"},
      {"top-level OR, row outside", ET::etInteger, kPedFac, "Codigo", "Descripcion", "3", ""},
      {"order by and semicolon", ET::etInteger,
       "select talonario Codigo, descrip Descripcion from gva43 where comprob = 'REM' order by "
       "1;",
       "Codigo", "Descripcion", "5", "Remitos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QLabel label;
    TZRCampoSele field;
    field.SetEditType(c.type);
    field.SelSQL = c.sql;
    field.SelColumnaInicial = c.column;
    field.SelColumnaDescripcion = c.description_column;
    field.SelEtiqueta = &label;
    QString announced = "-";
    QObject::connect(&field, &TZRCampoSele::OnSetTextEvent,
                     [&](TZRCampoSele*, const QString& code, const QString& description) {
                       announced = code + "|" + description;
                     });
    field.setText(c.value);
    field.RefrescarDescripcion();
    EXPECT_EQ(label.text().toStdString(), c.description);
    // The announcement is checked only when a description was found; otherwise announced keeps its
    // "-" and is not compared.
    if (*c.description) {
      EXPECT_EQ(announced.toStdString(), std::string(c.value) + "|" + c.description);
    }
  }
}

}  // namespace
}  // namespace mg::gui

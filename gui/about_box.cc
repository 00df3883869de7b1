/*
 * Builds the modal "about" dialog: a 32-pixel application icon on the left, a bold name and a
 * details text stacked on its right, and an OK button below that closes the dialog through
 * accept().
 */
#include "gui/about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "common/home.h"
#include "gui/icons.h"
#include "gui/widgets/operator_dialogs.h"

namespace mg::gui {

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Acerca de ...");
  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* name = new QLabel("ZR Servidor Campoventa", this);
  QFont bold = name->font();
  bold.setPointSize(11);
  bold.setBold(true);
  name->setFont(bold);
  // The version line is filled when the dialog is built, from VersionArchivo().
  auto* details = new QLabel(
      "Servidor de pedidos para dispositivos móviles\nVersión " + Q(VersionArchivo()) + "\nOrvane",
      this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(name);
  text->addWidget(details);
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addSpacing(12);
  // Stretch 1 gives any extra width to the text column, so the icon keeps its width.
  top->addLayout(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addWidget(buttons);
  // Fixes the dialog at its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace mg::gui

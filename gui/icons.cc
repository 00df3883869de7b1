/*
 * Draws the program's icons at run time. Drawn gives each icon a transparent square pixmap with
 * antialiasing and runs a drawing callback on it; each public function supplies the shapes and
 * colours of one icon.
 */
#include "gui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>

namespace mg::gui {
namespace {

QIcon Drawn(int size, const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  // The painter is ended before the pixmap is handed to QIcon, so the painting is finished when
  // the icon takes it.
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

QIcon AppIcon() {
  return Drawn(32, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0x3f));
    // The 30-pixel square sits 1 pixel inside the 32-pixel pixmap, leaving room for its
    // antialiased edge.
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(Qt::white);
    QFont font("Liberation Sans", 12, QFont::Bold);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, "ZR");
  });
}

QIcon ParametersIcon() {
  return Drawn(24, [](QPainter& p) {
    const QPointF center(12, 12);
    QPainterPath gear;
    // Eight teeth, one every π/4 (45°); each is a circle of radius 2.6 centred 10.5 from the
    // centre, so it overlaps the body of radius 8.5 (8.5 + 2.6 > 10.5).
    for (int i = 0; i < 8; ++i) {
      double angle = i * M_PI / 4;
      QPointF tip = center + QPointF(std::cos(angle) * 10.5, std::sin(angle) * 10.5);
      gear.addEllipse(tip, 2.6, 2.6);
    }
    gear.addEllipse(center, 8.5, 8.5);
    // With winding fill, the overlapping teeth and body fill as one shape instead of cancelling;
    // simplified merges them into one outline before the hole is cut out.
    gear.setFillRule(Qt::WindingFill);
    QPainterPath hole;
    hole.addEllipse(center, 3.5, 3.5);
    p.setPen(QPen(QColor(0x40, 0x40, 0x48), 1));
    p.setBrush(QColor(0x8a, 0x92, 0xa0));
    p.drawPath(gear.simplified().subtracted(hole));
  });
}

QIcon DevicesIcon() {
  return Drawn(24, [](QPainter& p) {
    p.setPen(QPen(QColor(0x20, 0x20, 0x28), 1.2));
    p.setBrush(QColor(0x30, 0x34, 0x3c));
    p.drawRoundedRect(QRectF(6, 1.5, 12, 21), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5b, 0xb0, 0xf0));
    p.drawRect(QRectF(7.5, 4, 9, 14));
    p.setBrush(QColor(0xd0, 0xd0, 0xd0));
    p.drawEllipse(QPointF(12, 20.2), 1.1, 1.1);
  });
}

QIcon ClearLogIcon() {
  return Drawn(24, [](QPainter& p) {
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 1.5, 14, 19));
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    // y takes 5, 8, 11 and 14, giving four ruled lines; the half-pixel offset centres the 1-pixel
    // pen on a pixel row so the lines stay sharp.
    for (int y = 5; y <= 15; y += 3)
      p.drawLine(QPointF(6, y + 0.5), QPointF(15, y + 0.5));
    p.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2.6, Qt::SolidLine, Qt::RoundCap));
    // The two diagonals cross at (17.25, 17.25), putting the cross over the sheet's lower right
    // corner.
    p.drawLine(QPointF(13, 13), QPointF(21.5, 21.5));
    p.drawLine(QPointF(21.5, 13), QPointF(13, 21.5));
  });
}

}  // namespace mg::gui

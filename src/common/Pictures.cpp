/*
 * Draws the program's two pictures in code at whatever pixel size the caller asks for. Both
 * functions lay down the same background with paintSky first and then set white text over it,
 * sized from the picture's height.
 */
#include "common/Pictures.h"

#include "ui/Fonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pictures {

namespace {
const QColor kSky(0x3C, 0x78, 0xC8);
const QColor kDeep(0x1F, 0x3A, 0x68);

void paintSky(QPainter& p, const QRect& r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kSky);
    g.setColorAt(1, kDeep);
    p.fillRect(r, g);
    // a low arc, the horizon the name stands on
    QPainterPath arc;
    arc.moveTo(r.left(), r.bottom());
    // The curve rises to half its control point's height: in a picture 200 high the control lies
    // 70 above the bottom and the arc peaks at about 35.
    arc.quadTo(r.center().x(), r.bottom() - r.height() * 0.35, r.right() + 1, r.bottom());
    arc.closeSubpath();
    p.fillPath(arc, QColor(255, 255, 255, 60));
}
}

QPixmap logo(QSize pixels)
{
    QPixmap pm(pixels);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r(QPoint(0, 0), pixels);
    paintSky(p, r);
    QFont f = ui::classicFont(ui::font::PGothic, 10);
    // The pixel size replaces the 10 given above; small pictures stop at 8.
    f.setPixelSize(qMax(8, pixels.height() * 4 / 10));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("Soranex"));
    return pm;
}

QPixmap splash(QSize pixels)
{
    QPixmap pm(pixels);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r(QPoint(0, 0), pixels);
    paintSky(p, r);
    QFont big = ui::classicFont(ui::font::PGothic, 10);
    big.setPixelSize(qMax(10, pixels.height() / 4));
    big.setBold(true);
    p.setFont(big);
    p.setPen(Qt::white);
    // Cutting the box at the bottom lifts the centred title: at height 300 its middle is near 120,
    // and the smaller line below centres near 200.
    p.drawText(r.adjusted(0, 0, 0, -pixels.height() / 5), Qt::AlignCenter, QStringLiteral("Soranex"));
    QFont small = ui::classicFont(ui::font::PGothic, 10);
    small.setPixelSize(qMax(8, pixels.height() / 11));
    p.setFont(small);
    p.drawText(r.adjusted(0, pixels.height() / 3, 0, 0), Qt::AlignCenter,
               QString::fromUtf8("ソラネクス　販売・仕入管理"));
    return pm;
}

}

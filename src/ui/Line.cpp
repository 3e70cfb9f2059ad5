/*
 * Draws a straight line as a widget that covers only the line's bounding box. setPoints keeps the
 * end points in the parent's twips and places the widget, and paintEvent shifts them by the
 * widget's own corner to draw.
 */
#include "ui/Line.h"

#include "ui/Twips.h"

#include <QPainter>
#include <algorithm>

namespace ui {

Line::Line(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

Line::Line(int x1, int y1, int x2, int y2, QWidget* parent) : Line(parent)
{
    setPoints(x1, y1, x2, y2);
}

void Line::setPoints(int x1, int y1, int x2, int y2)
{
    x1_ = x1;
    y1_ = y1;
    x2_ = x2;
    y2_ = y2;
    // the widget covers the line's bounding box, at least one pixel thick
    const int left = std::min(x1, x2), top = std::min(y1, y2);
    // A level line from (300, 600) to (1500, 600) gets 1200 by 15 twips, so 80 by 1 pixels; with
    // height 0 nothing would be painted.
    const int w = std::max(std::abs(x2 - x1), TwipsPerPixel);
    const int h = std::max(std::abs(y2 - y1), TwipsPerPixel);
    setTwips(this, left, top, w, h);
    update();
}

void Line::setColor(const QColor& c)
{
    color_ = c;
    update();
}

void Line::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(color_);
    const TwipsRect r = twips(this);
    auto px = [](int t) { return twipsToPixels(t); };
    p.drawLine(px(x1_ - r.left), px(y1_ - r.top), px(x2_ - r.left), px(y2_ - r.top));
}

}

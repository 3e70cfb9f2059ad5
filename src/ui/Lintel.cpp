/*
 * A label with a normal and a marked look that reports clicks. The setters store a style or colour
 * and call applyLook, which derives palette and frame from the stored values, so colours set while
 * marked show once the mark is gone.
 */
#include "ui/Lintel.h"

#include <QMouseEvent>
#include <QPalette>

namespace ui {

Lintel::Lintel(QWidget* parent) : Lintel(QString(), parent) {}

Lintel::Lintel(const QString& caption, QWidget* parent)
    : QLabel(caption, parent), back_(0xE8, 0xEC, 0xF4), fore_(Qt::black)
{
    setFocusPolicy(Qt::NoFocus);
    // Without this the label would not fill its area with the Window colour applyLook sets.
    setAutoFillBackground(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMargin(2);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    applyLook();
}

void Lintel::setStyle(int16_t s)
{
    style_ = s;
    applyLook();
}

void Lintel::setBackColor(const QColor& c)
{
    back_ = c;
    applyLook();
}

void Lintel::setForeColor(const QColor& c)
{
    fore_ = c;
    applyLook();
}

void Lintel::applyLook()
{
    QPalette p = palette();
    const bool marked = style_ == StyleMarked;
    const QColor back = marked ? QColor(0x00, 0x00, 0x80) : back_;
    const QColor fore = marked ? QColor(Qt::white) : fore_;
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::WindowText, fore);
    setPalette(p);
    setFrameShadow(marked ? QFrame::Sunken : QFrame::Raised);
}

void Lintel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        pressed_ = true;
    QLabel::mousePressEvent(e);
}

void Lintel::mouseReleaseEvent(QMouseEvent* e)
{
    const bool wasPressed = pressed_;
    pressed_ = false;
    QLabel::mouseReleaseEvent(e);
    // A click needs press and release of the left button, with the release inside the label;
    // dragging off before letting go cancels it.
    if (wasPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

}

/*
 * Keeps each widget's designed geometry in twips beside the pixels Qt works with. setTwips writes
 * the exact values to a dynamic property and applies them rounded; twips reads them back, but
 * trusts them only while they still round to the widget's actual pixels. The control kind and the
 * tab stop are kept as properties in the same way, with the widget's class or focus policy
 * answering where none was set.
 */
#include "ui/Twips.h"

#include "ui/Grid.h"
#include "ui/Lintel.h"
#include "ui/Line.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

namespace ui {

namespace {
const char* const TwipsProp = "ui_twips";
const char* const KindProp = "ui_controlKind";
const char* const TabStopProp = "ui_tabStop";

void apply(QWidget* w, const TwipsRect& r)
{
    w->setGeometry(twipsToPixels(r.left), twipsToPixels(r.top), twipsToPixels(r.width),
                   twipsToPixels(r.height));
}
}

int twipsToPixels(int t)
{
    // Integer division cuts towards zero, so 7 is added first: 22 gives 29 / 15 = 1 and 23 gives
    // 30 / 15 = 2. Negative values are mirrored, so -23 gives -2.
    return t >= 0 ? (t + TwipsPerPixel / 2) / TwipsPerPixel
                  : -((-t + TwipsPerPixel / 2) / TwipsPerPixel);
}

int pixelsToTwips(int p) { return p * TwipsPerPixel; }

void setTwips(QWidget* w, const TwipsRect& r)
{
    w->setProperty(TwipsProp, QRect(r.left, r.top, r.width, r.height));
    if (w->isWindow()) {
        // a window: position of the window, size of its client area
        w->move(twipsToPixels(r.left), twipsToPixels(r.top));
        w->resize(twipsToPixels(r.width), twipsToPixels(r.height));
    } else {
        apply(w, r);
    }
}

void setTwips(QWidget* w, int left, int top, int width, int height)
{
    setTwips(w, TwipsRect{left, top, width, height});
}

void moveTwips(QWidget* w, int left, int top)
{
    // Starting from twips() keeps a size changed outside setTwips, rather than bringing back the
    // stored one.
    TwipsRect r = twips(w);
    r.left = left;
    r.top = top;
    setTwips(w, r);
}

void resizeTwips(QWidget* w, int width, int height)
{
    TwipsRect r = twips(w);
    r.width = width;
    r.height = height;
    setTwips(w, r);
}

TwipsRect twips(const QWidget* w)
{
    const QPoint pos = w->pos();
    const QSize size = w->size();
    TwipsRect r{pixelsToTwips(pos.x()), pixelsToTwips(pos.y()), pixelsToTwips(size.width()),
                pixelsToTwips(size.height())};
    const QVariant v = w->property(TwipsProp);
    if (!v.isValid())
        return r;
    // the stored values, unless the widget was moved or resized some other way since
    const QRect t = v.toRect();
    // A left of 127 is shown at pixel 8, which converts back to only 120; the match lets the exact
    // 127 be returned, so repeated scaling gathers no rounding error. Position and size are
    // checked apart, so a window the user only moved keeps its exact size.
    if (QPoint(twipsToPixels(t.x()), twipsToPixels(t.y())) == pos) {
        r.left = t.x();
        r.top = t.y();
    }
    if (QSize(twipsToPixels(t.width()), twipsToPixels(t.height())) == size) {
        r.width = t.width();
        r.height = t.height();
    }
    return r;
}

bool hasTwips(const QWidget* w) { return w->property(TwipsProp).isValid(); }

void setControlKind(QWidget* w, ControlKind kind)
{
    w->setProperty(KindProp, int(kind));
}

ControlKind controlKind(const QWidget* w)
{
    const QVariant v = w->property(KindProp);
    // A stored Auto counts as not set and falls through to the class tests.
    if (v.isValid() && ControlKind(v.toInt()) != ControlKind::Auto)
        return ControlKind(v.toInt());
    // Lintel derives from QLabel, so it must be tested before the QLabel case below, which would
    // otherwise report it as a Label.
    if (qobject_cast<const Lintel*>(w))
        return ControlKind::Caption;
    if (qobject_cast<const Line*>(w))
        return ControlKind::Line;
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->pixmap().isNull() ? ControlKind::Label : ControlKind::Picture;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QPlainTextEdit*>(w))
        return ControlKind::TextBox;
    if (qobject_cast<const QPushButton*>(w))
        return ControlKind::CommandButton;
    if (qobject_cast<const QComboBox*>(w))
        return ControlKind::ComboBox;
    if (qobject_cast<const QGroupBox*>(w))
        return ControlKind::Frame;
    if (qobject_cast<const QRadioButton*>(w))
        return ControlKind::OptionButton;
    if (qobject_cast<const QCheckBox*>(w))
        return ControlKind::CheckBox;
    if (qobject_cast<const QScrollBar*>(w))
        return ControlKind::ScrollBar;
    if (qobject_cast<const QTableWidget*>(w))
        return ControlKind::Grid;
    return ControlKind::Other;
}

void setTabStop(QWidget* w, bool on)
{
    w->setProperty(TabStopProp, on);
    Qt::FocusPolicy p = w->focusPolicy();
    if (on) {
        // A control that takes no focus at all, such as a Lintel, stays that way; only the
        // property records the wish.
        if (p != Qt::NoFocus)
            w->setFocusPolicy(Qt::FocusPolicy(p | Qt::TabFocus));
    } else {
        w->setFocusPolicy(Qt::FocusPolicy(p & ~Qt::TabFocus));
    }
}

bool tabStop(const QWidget* w)
{
    const QVariant v = w->property(TabStopProp);
    if (v.isValid())
        return v.toBool();
    return w->focusPolicy() & Qt::TabFocus;
}

}

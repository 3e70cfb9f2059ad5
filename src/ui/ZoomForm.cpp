#include "ui/ZoomForm.h"

#include "ui/Line.h"
#include "ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <utility>
#include <vector>

namespace ui {

namespace {
int scaled(int twips, Currency scale)
{
    return int((Currency(twips) * scale).roundHalfEven());
}

QFont scaledFont(QFont f, Currency scale)
{
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * scale.toDouble());
    else if (f.pixelSize() > 0)
        f.setPixelSize(int(f.pixelSize() * scale.toDouble() + 0.5));
    return f;
}

// Every control that shows text: a caption whose font stayed while its box grew would no longer
// line up with the boxes beside it. Grids size their own font by the scale.
bool scalesFont(ControlKind kind)
{
    switch (kind) {
    case ControlKind::TextBox:
    case ControlKind::Label:
    case ControlKind::CommandButton:
    case ControlKind::ComboBox:
    case ControlKind::Caption:
    case ControlKind::Frame:
    case ControlKind::OptionButton:
    case ControlKind::CheckBox:
        return true;
    default:
        return false;
    }
}

void scaleControl(QWidget* c, Currency scale)
{
    const ControlKind kind = controlKind(c);
    switch (kind) {
    case ControlKind::CommonDialog:
        return;
    case ControlKind::Line:
        if (auto* line = qobject_cast<Line*>(c)) {
            line->setPoints(scaled(line->x1(), scale), scaled(line->y1(), scale),
                            scaled(line->x2(), scale), scaled(line->y2(), scale));
            return;
        }
        break;
    default:
        break;
    }
    TwipsRect r = twips(c);
    r.top = scaled(r.top, scale);
    r.left = scaled(r.left, scale);
    r.width = scaled(r.width, scale);
    // A combo box's height follows its font, which grows by the same scale.
    r.height = scaled(r.height, scale);
    setTwips(c, r);
}
}

bool isScaledCaption(const QString& caption) { return caption.startsWith(QLatin1Char(' ')); }

void zoomForm(QWidget* form, Currency& scale)
{
    if (scale == Currency(0))
        scale = Currency(1);
    if (form->windowState() & Qt::WindowMinimized)
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    if (isScaledCaption(form->windowTitle()))
        return;
    form->setWindowTitle(QLatin1Char(' ') + form->windowTitle());

    // the controls placed in twips, inner ones (e.g. a combo box's line edit) have none
    const QList<QWidget*> children = form->findChildren<QWidget*>();
    // The fonts are all read before any is set: a control inside a frame may inherit the
    // frame's font and must not be scaled twice.
    std::vector<std::pair<QWidget*, QFont>> fonts;
    for (QWidget* c : children)
        if (hasTwips(c) && c->window() == form && scalesFont(controlKind(c)))
            fonts.emplace_back(c, scaledFont(c->font(), scale));
    for (QWidget* c : children)
        if (hasTwips(c) && c->window() == form)
            scaleControl(c, scale);
    for (auto& [c, f] : fonts)
        c->setFont(f);

    TwipsRect r = twips(form);
    r.top = scaled(r.top, scale);
    r.left = scaled(r.left, scale);
    r.width = scaled(r.width, scale);
    r.height = scaled(r.height, scale);
    setTwips(form, r);
    centerForm(form);
}

void centerForm(QWidget* form)
{
    QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect s = screen->geometry();
        TwipsRect r = twips(form);
        r.left = pixelsToTwips(s.x()) + (pixelsToTwips(s.width()) - r.width) / 2;
        r.top = pixelsToTwips(s.y()) + (pixelsToTwips(s.height()) - r.height) / 2;
        setTwips(form, r);
    }
    const QList<QWidget*> children = form->findChildren<QWidget*>();
    for (QWidget* c : children) {
        if (c->window() != form || !hasTwips(c))
            continue;
        switch (controlKind(c)) {
        case ControlKind::CommandButton:
        case ControlKind::ScrollBar:
        case ControlKind::CheckBox:
        case ControlKind::Grid:
            setTabStop(c, false);
            break;
        default:
            break;
        }
    }
}

}

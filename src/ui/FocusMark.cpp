/*
 * Recolours a combo box while it has the focus and restores its former look afterwards. One
 * application-wide filter turns focus events into setFocusMark calls. The state needed to undo a
 * mark sits in dynamic properties of the box, so it goes away with the box.
 */
#include "ui/FocusMark.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPalette>

namespace ui {

namespace {
const char* const SavedPaletteProp = "ui_focusMarkSaved";   // the palette of its own, if any
const char* const MarkedProp = "ui_focusMarked";

class FocusMarkFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() != QEvent::FocusIn && ev->type() != QEvent::FocusOut)
            return false;
        auto* box = qobject_cast<QComboBox*>(obj);
        if (!box)
            return false;
        if (ev->type() == QEvent::FocusIn)
            setFocusMark(box, true);
        else if (static_cast<QFocusEvent*>(ev)->reason() != Qt::PopupFocusReason)
            setFocusMark(box, false);
        // The event is only observed: returning false lets the box still handle its own focus
        // change.
        return false;
    }
};
}

void installFocusMark()
{
    // The static's initialiser runs once, so later calls add no second filter. qApp must exist by
    // the first call.
    static FocusMarkFilter* filter = [] {
        auto* f = new FocusMarkFilter(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    (void)filter;
}

bool hasFocusMark(const QComboBox* box) { return box->property(MarkedProp).toBool(); }

void setFocusMark(QComboBox* box, bool on)
{
    // Marking twice would otherwise save the marked palette as the box's own.
    if (on == hasFocusMark(box))
        return;
    if (on) {
        box->setProperty(SavedPaletteProp, box->testAttribute(Qt::WA_SetPalette)
                                               ? QVariant::fromValue(box->palette())
                                               : QVariant());
        QPalette p = box->palette();
        p.setColor(QPalette::Button, FocusMarkColor);
        p.setColor(QPalette::Base, FocusMarkColor);
        box->setPalette(p);
    } else {
        const QVariant saved = box->property(SavedPaletteProp);
        // without a palette of its own the box goes back to inheriting its window's
        box->setPalette(saved.isValid() ? saved.value<QPalette>() : QPalette());
        box->setProperty(SavedPaletteProp, QVariant());
    }
    box->setProperty(MarkedProp, on);
}

}

/*
 * Wraps Qt's override cursor, event processing, beep and repaint for the screens; the beep counter
 * is the only state kept here.
 */
#include "ui/ScreenServices.h"

#include "ui/KeyRouter.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace ui {

namespace {
int beeps = 0;
}

void setHourglass(bool on)
{
    if (on) {
        // Qt stacks override cursors, so a repeated call must not push another.
        if (!hourglassShown())
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        // Empties the whole stack, including override cursors pushed by other code.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

bool hourglassShown()
{
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

void doEvents()
{
    // only a run lets events through: keys and clicks for the windows behind it wait
    Run run;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void beep()
{
    ++beeps;
    QApplication::beep();
}

int beepCount() { return beeps; }

void refresh(QWidget* w)
{
    if (w)
        w->repaint();
}

}

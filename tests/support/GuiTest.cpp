/*
 * Drives real widgets from a test by sending key events and running the event loop. Sending ends
 * in flush(), so posted handlers have had their turn when the caller looks at the result.
 * whenModal() works from a timer, because the call that opens a modal window does not return until
 * that window closes.
 */
#include "GuiTest.h"

#include "ui/KeyCodes.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace guitest {

bool showAndActivate(QWidget* w, int timeoutMs)
{
    w->show();
    if (!QTest::qWaitForWindowExposed(w, timeoutMs))
        return false;
    w->raise();
    w->activateWindow();
    return waitActive(w, timeoutMs);
}

bool waitActive(QWidget* w, int timeoutMs)
{
    // The window may be deleted while the event loop runs; the guarded pointer then reads as null
    // and the wait ends false.
    QPointer<QWidget> p(w);
    const bool ok = QTest::qWaitFor([&] { return p && p->isActiveWindow(); }, timeoutMs);
    flush();
    return ok;
}

void flush()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void sendKey(int classicCode, int shift, QWidget* to)
{
    const ui::QtKey k = ui::qtKey(classicCode, shift);
    QWidget* target = to ? to : QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    QString text;
    // Letters come as capital codes: 65 gives "a" (97) without Shift and "A" with it.
    if (classicCode >= 'A' && classicCode <= 'Z' && !(shift & (ui::shift::Ctrl | ui::shift::Alt)))
        text = QChar((shift & ui::shift::Shift) ? classicCode : classicCode + 32);
    else if (classicCode >= '0' && classicCode <= '9' && shift == 0)
        text = QChar(classicCode);
    else if (classicCode >= ui::key::Numpad0 && classicCode <= ui::key::Numpad9)
        text = QChar('0' + classicCode - ui::key::Numpad0);
    else if (classicCode == ui::key::Space)
        text = QStringLiteral(" ");
    // The press may close and delete the target, and then no release is sent.
    QPointer<QWidget> p(target);
    QTest::sendKeyEvent(QTest::Press, target, k.key, text, k.mods);
    if (p)
        QTest::sendKeyEvent(QTest::Release, p, k.key, text, k.mods);
    flush();
}

void typeText(const QString& text, QWidget* to)
{
    for (QChar ch : text) {
        // Looked up again for each character, since the one before may have moved the focus.
        QWidget* target = to ? to : QApplication::focusWidget();
        if (!target)
            return;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    flush();
}

void whenModal(std::function<void(QWidget*)> fn, int timeoutMs)
{
    auto* timer = new QTimer(qApp);
    auto left = std::make_shared<int>(timeoutMs / 10);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn, left] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal->isActiveWindow()) {
            // Stopped before fn runs, as fn may run the event loop and a further tick would call
            // it again.
            timer->stop();
            timer->deleteLater();
            flush();
            fn(modal);
            return;
        }
        if (--*left <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

}

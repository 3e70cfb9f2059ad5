#pragma once
// Keys typed ahead of the screen, as a fast typist or a keyboard-wedge scanner sends them. The
// window system hands keys over in batches: a batch's keys are all delivered before what the
// screen queued while handling them (its got-focus steps) runs, which runs before the next batch.
// Each key goes to the window that has the focus when it is delivered, and there to its focus
// widget, as keys from the window system do.
//
// A click goes, in its place among them, to the window under it, as the window system gives it.
//
//   TypeAhead().key(ui::key::Enter).text("Pr").batch().text("od-F").send();
#include "support/GuiTest.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <memory>
#include <vector>

class TypeAhead {
public:
    // A classic key (Enter, F6, a keypad digit ...).
    TypeAhead& key(int classicCode, int shift = 0)
    {
        const ui::QtKey k = ui::qtKey(classicCode, shift);
        QString t;
        if (classicCode >= ui::key::Numpad0 && classicCode <= ui::key::Numpad9)
            t = QChar('0' + classicCode - ui::key::Numpad0);
        add(k.key, k.mods, t);
        return *this;
    }
    // Printable ASCII, one key a character (capitals with Shift).
    TypeAhead& text(const char* s)
    {
        for (QChar c : QString::fromLatin1(s))
            add(Qt::Key(c.toUpper().unicode()), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
        return *this;
    }
    // Text an input method commits (kana chosen in it), to whatever has the focus then.
    TypeAhead& commit(const char* utf8)
    {
        batches_->back().push_back({Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(utf8), true, nullptr, false});
        return *this;
    }
    // A click on the widget, as the window system gives it, in its place among the keys.
    TypeAhead& click(QWidget* w)
    {
        batches_->back().push_back({Qt::Key_unknown, Qt::NoModifier, QString(), false, w, false});
        return *this;
    }
    // The window system counts none of the program's windows active for a moment (a window
    // manager's late move), while the keys after it still go to the window they went to.
    TypeAhead& windowSystemDeactivates()
    {
        batches_->back().push_back({Qt::Key_unknown, Qt::NoModifier, QString(), false, nullptr, true});
        return *this;
    }
    // The keys after this come in a later batch.
    TypeAhead& batch()
    {
        batches_->emplace_back();
        return *this;
    }
    // Queues every key, then lets the queue run.
    void send()
    {
        postFrom(batches_, 0);
        guitest::flush();
    }

private:
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        bool committed = false;
        QPointer<QWidget> clicked;
        bool deactivates = false;
    };
    struct Batches : std::vector<std::vector<Key>> {
        using vector::vector;
        QPointer<QWindow> away;   // the window the keys went to when the window system took it away
    };

    void add(Qt::Key k, Qt::KeyboardModifiers mods, const QString& t) { batches_->back().push_back({k, mods, t, false, nullptr, false}); }

    static void postFrom(std::shared_ptr<Batches> batches, size_t i)
    {
        if (i >= batches->size())
            return;
        for (const Key& k : (*batches)[i]) {
            QWindow* w = QGuiApplication::focusWindow();
            if (!w && QApplication::activeWindow())   // headless: no window system focus yet
                w = QApplication::activeWindow()->windowHandle();
            if (!w)
                w = batches->away;   // taken away for a moment: the keys still go where they went
            if (!w)
                continue;
            if (k.deactivates) {
                batches->away = w;
                QMetaObject::invokeMethod(
                    qApp,
                    [] {
                        // read with the window system's events before it (its answers to the
                        // program's activation requests among them)
                        QWindowSystemInterface::handleWindowActivated(nullptr, Qt::ActiveWindowFocusReason);
                        QWindowSystemInterface::flushWindowSystemEvents();
                    },
                    Qt::QueuedConnection);
                continue;
            }
            if (k.clicked) {
                QMetaObject::invokeMethod(
                    qApp,
                    [w = k.clicked] {
                        if (w)
                            QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {},
                                              w->mapTo(w->window(), w->rect().center()));
                    },
                    Qt::QueuedConnection);
                continue;
            }
            if (k.committed) {
                auto* e = new QInputMethodEvent;
                e->setCommitString(k.text);
                QObject* focus = QGuiApplication::focusObject();
                QCoreApplication::postEvent(focus ? focus : w, e);
                continue;
            }
            QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, k.key, k.mods, k.text));
            QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, k.key, k.mods, k.text));
        }
        QMetaObject::invokeMethod(
            qApp, [batches, i] { postFrom(batches, i + 1); }, Qt::QueuedConnection);
    }

    std::shared_ptr<Batches> batches_ = std::make_shared<Batches>(1);
};

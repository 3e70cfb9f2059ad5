#include "ui/KeyTrace.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTime>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace ui::keytrace {

bool on()
{
    static const bool enabled = [] {
        const char* v = std::getenv("SORANEX_KEYTRACE");
        return v && *v && *v != '0';
    }();
    return enabled;
}

void line(const QString& text)
{
    static QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // the time of day too: to be read beside the window system's and a test script's times
    std::fprintf(stderr, "keys %7.1f %s %s\n", double(since.nsecsElapsed()) / 1e6,
                 QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1().constData(),
                 text.toUtf8().constData());
    std::fflush(stderr);
    // A test stands for a machine that stalls the program at one step: SORANEX_KEYTRACE_STOP=TEXT
    // stops it (as a debugger would) right after the first line holding TEXT.
    static const QString stopAt = QString::fromLocal8Bit(qgetenv("SORANEX_KEYTRACE_STOP"));
    static bool stopped = false;
    if (!stopAt.isEmpty() && !stopped && text.contains(stopAt)) {
        stopped = true;
        std::raise(SIGSTOP);
    }
}

QString name(const QObject* o)
{
    if (!o)
        return QStringLiteral("(none)");
    QString n = o->objectName();
    if (n.isEmpty()) {
        if (auto* w = qobject_cast<const QWidget*>(o); w && w->isWindow())
            n = w->windowTitle().trimmed();
        else if (auto* win = qobject_cast<const QWindow*>(o))
            n = win->title().trimmed();
    }
    return QStringLiteral("%1[%2]@%3")
        .arg(QString::fromLatin1(o->metaObject()->className()), n)
        .arg(quintptr(o), 0, 16);
}

QString key(const QEvent* e)
{
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return QStringLiteral("event %1").arg(int(e->type()));
    auto* k = static_cast<const QKeyEvent*>(e);
    const QString kind = e->type() == QEvent::KeyPress ? QStringLiteral("press") : QStringLiteral("release");
    // What a printable key types is never written out: it may be a password.
    const bool printable = !k->text().isEmpty() && k->text().at(0).isPrint();
    if (printable)
        return QStringLiteral("%1 a character").arg(kind);
    return QStringLiteral("%1 %2").arg(kind).arg(k->key(), 0, 16);
}

void buttons(const QWidget* window)
{
    for (const QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->isHidden())
            continue;
        const QPoint middle = b->mapTo(window, b->rect().center());
        line(QStringLiteral("button %1 at %2,%3 in %4").arg(b->text()).arg(middle.x()).arg(middle.y()).arg(name(window)));
    }
}

}

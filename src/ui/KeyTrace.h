#pragma once
// A trace of each key's way through the router, for finding why a key typed ahead went
// elsewhere than a slow one: SORANEX_KEYTRACE=1 writes one line a step to the standard error,
// each with the milliseconds since start. Off, it costs a test of one flag. SORANEX_KEYTRACE_STOP=TEXT
// stops the program once, right after the first line that holds TEXT (a test's stalled machine).
#include <QString>

class QEvent;
class QObject;
class QWidget;

namespace ui::keytrace {

bool on();
void line(const QString& text);
// A widget or window as the trace names it: its class, its name or caption, its address.
QString name(const QObject* o);
// A key event: press or release, its key and text.
QString key(const QEvent* e);
// The buttons of a window just shown and where their middles are in it (a test clicks them there).
void buttons(const QWidget* window);

}

// The message is built only while the trace is on.
#define UI_KEYTRACE(text)                 \
    do {                                  \
        if (::ui::keytrace::on())         \
            ::ui::keytrace::line(text);   \
    } while (0)

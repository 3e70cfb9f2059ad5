#include "ui/Application.h"

#include "runtime/ProgramEnd.h"
#include "ui/Guard.h"
#include "ui/InputMethod.h"

namespace ui {

namespace {
// What the platform's plugins read as they load, set first.
int& beforeQt(int& argc)
{
    im::answerEachKey();
    return argc;
}
}

Application::Application(int& argc, char** argv) : QApplication(beforeQt(argc), argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const ProgramEnded&) {
        // Thrown only by a test's end handler, which catches it itself; the program's own
        // end leaves the process at once.
        throw;
    } catch (...) {
        showCurrentException();
    }
    return false;
}

}

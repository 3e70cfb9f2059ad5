#pragma once
// The program's application object: the last guard of the event loop. An exception that a
// handler outside the screens' adapter lets escape (a slot, a timer, an event override) is
// shown in the program's error window as ui::guard shows it, and the program goes on; none
// reaches Qt's event loop. (A test's ProgramEnded passes on to the test that awaits it.)
#include <QApplication>

namespace ui {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}

#pragma once
// The exception barrier: no exception crosses the event loop.
//
// Every handler that ui/ calls on a screen's behalf (key, focus, click and mouse handlers,
// Form_KeyDown, Form_Unload, ...) runs inside guard(). An exception is shown in the program's
// alert window (dialogs::service().alert) and swallowed, so the screen stays open. A
// ProgramEnded (thrown by a test's end handler, see runtime/ProgramEnd.h) is swallowed without
// a message: program::isEnding() tells the test that the program ended.
//
// Screen code that connects Qt signals itself wraps the slot:
//   connect(box, &QComboBox::activated, this, ui::guarded([this](int i) { cbox_Click(i); }));
#include <QString>
#include <exception>
#include <functional>

namespace ui {

// Runs fn; true when it ran to its end, false when an exception was caught.
bool guard(const std::function<void()>& fn);

// Inside a catch block: shows the exception being handled as guard() shows it (a
// ProgramEnded without a message).
void showCurrentException();

template <class F>
auto guarded(F f)
{
    return [f](auto&&... args) { guard([&] { f(args...); }); };
}

// The text the alert shows for an error. Default: "エラー：" followed by the exception's
// what() text (UTF-8). The program may install a wording that knows its own error types; an
// empty text from it leaves the error to the default.
using ErrorText = std::function<QString(const std::exception&)>;
ErrorText setErrorText(ErrorText f);
QString errorText(const std::exception& e);

}

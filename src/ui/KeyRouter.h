#pragma once
// The one way keys and clicks take into the program's windows.
//
// A key typed at any speed reaches the window and box the same key typed slowly would reach,
// in the order typed, whatever opens, closes or runs in between. Every key and click enters at
// one place (the application's filter on the top-level windows; on X11 ui/XKeys.cpp gives Qt again
// every key it would drop, in the order typed), waits in one queue while the window it is for is
// not ready, and is handed on by one rule:
// - a window that opens in front of the others (a modal one: the program's own, the system
//   message box, Qt's printer dialog, the preview) takes every key typed after the key that
//   opened it; while it opens, and from its closing until the code that opened it has run on,
//   keys wait; then they go to the window below it;
// - otherwise keys go to the window opened or put in front last (a screen the menu opens; the
//   menu again when that screen closes), or the one the window system made active since (the
//   person brought it forward: a click, Alt+Tab, the task bar);
// - while a run is in progress (ui::Run), no key and no click acts on any window behind it:
//   they wait and go where they go once the run has ended (a click only onto what was under the
//   pointer when it was made, or nowhere). Only the run's own window takes clicks;
// - text an input method commits is typed text: it waits and goes on with the keys; with an input
//   method every key comes here first and is handed to the input method of the box it lands in
//   once that is ready for it, one at a time, its answer in before the next key (ui/InputMethod.h);
// - a window is ready once it is shown: it is made active before its first key, and a control's
//   owed got-focus step runs before a key reaches it (ui/Events.h).
//
// Windows tell the router that they open and close: top-level windows by showing and hiding
// (seen by the router itself); a window shown modally is bracketed by ui::ModalWindow, so that
// keys after its closing key wait for the code that showed it. Runs hold a ui::Run.
class QDialog;
class QWidget;

namespace ui {

// For its lifetime, a window shown modally by the code that holds it: constructed before it is
// shown (events queued until then run, keys among them are kept for it), destroyed once that
// code has run on (keys typed after the window's closing key wait until then). A window never
// shown gives its keys back to the window in front. After it, the window in front before it is
// active again with the focus on the control that had it.
class ModalWindow {
public:
    explicit ModalWindow(QWidget* window);
    ~ModalWindow();
    ModalWindow(const ModalWindow&) = delete;
    ModalWindow& operator=(const ModalWindow&) = delete;

private:
    int id_;
};

// Runs a Qt dialog modally, as the program's own modal windows run.
int execDialog(QDialog& dialog);

// For its lifetime, a long run that may let events through: keys and clicks for the windows
// behind it wait. own: the run's own window (it takes clicks: its cancel button).
class Run {
public:
    explicit Run(QWidget* own = nullptr);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

private:
    int id_;
};

namespace keys {
// Called by a window before it hides: the window system's keyboard focus moves on first, so
// that keys typed from now on stay with the program (ui/XKeys.h).
void closing(QWidget* window);
// The window keys go to now; nullptr while they wait (a window opening or just closed, a run).
QWidget* target();
// The window that should hold the window system's keyboard focus now: the one in front that
// is shown, also while keys wait.
QWidget* focusWindow(const QWidget* leaving = nullptr);
// The program puts a window in front (shown, or shown again while shown): keys go to it, and
// it is made active when the person works in the program (programHasFocus).
void bringForward(QWidget* window);
// Whether the person works in the program: their latest act was in it or on no program's window,
// and no other program has the window system's keyboard focus (always so off X11). Only then does
// the program activate a window itself.
bool programHasFocus();
// Marks a window shown without activation only for the moment (it still takes keys).
constexpr const char* QuietShow = "ui_quietShow";
// Installs the router (once).
void install();
// The got-focus step a window's focused control may be owed (ui/Events.h): the router runs it
// before it hands a key or a committed text to that window, so that the input goes where the
// focus is after it.
struct GotFocusStep {
    bool (*owed)(QWidget* window) = nullptr;
    void (*run)(QWidget* window) = nullptr;
};
void setGotFocusStep(GotFocusStep step);
}

}

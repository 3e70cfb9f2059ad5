#pragma once
// The keyboard under X11: keys reach the program at all, and Qt drops none of them.
//
// The X server sends each key to the X window that has the input focus, and that lags behind
// our windows: a new window gets the focus only once the window manager has mapped and focused
// it, and a closing window's keys go nowhere until the window manager focuses another. Qt drops
// a key it would give to a window that a modal window blocks, or to a window already destroyed,
// before any event filter sees it.
//
// So the program looks at each key on the X connection before Qt does. A key Qt would deliver
// goes Qt's own way. A key Qt would drop (its window blocked by the modal window in front, gone,
// or the program's window that is never seen) is read here as Qt reads a key, with the server's
// keyboard map (ui/XkbKeys.h), and given to Qt again for a window of the program's that no modal
// window blocks: it takes its place in Qt's queue behind every key given before it, and the
// router (ui/KeyRouter.h) takes it like any other. Where keys go is the router's rule alone, and
// the router's queue is the only one.
//
// The input focus moves only to the program's own windows, and only while it holds the focus
// already (the person types into the program): a window shown while another program has the
// focus waits for the window manager. Each move carries the time of the person's last input to
// the program, so the server ignores it where the focus moved since (the person clicked into
// another program, or its window manager switched), and the program never asks the window
// manager to activate a window (it would grant that whatever the person did meanwhile), nor lets
// it focus a window as it maps it (it would with its own, later time). A window
// that closes with the focus hands it on before it is unmapped, to the window in front or, while
// none of ours is shown, to a window of the program's that is never seen, so that the keys typed
// meanwhile stay with the program. Where the window manager moved the focus to the closing window
// after that, the focus falls back to the pointer as it unmaps: a key that then arrives at the
// root, while no other program's window has been made active, is the program's too.
//
// On other platforms (the tests' offscreen one) these do nothing.
class QWidget;
class QWindow;

namespace ui::xkeys {

// Installs the filter on the X connection (once; only on the xcb platform).
void install();
// A window in front has just been shown: it gets the input focus as soon as it is viewable,
// when the program holds the focus.
void focusWhenShown(QWidget* window);
// Whether the person types into another program: it has the input focus, and the program has
// had it before (false off X11).
bool typingElsewhere();
// Whether the person brought the window forward over the one in front: it has the input focus
// now, the window manager stacks it above that one, and the program moves the focus nowhere
// itself (a window manager also hands the focus on by itself, to a window it leaves behind).
// True off X11.
bool broughtForward(const QWidget* window, const QWidget* front);
// A window is about to be mapped: once the person has given the program input, it maps taking
// none, so that the window manager never focuses it with a time of its own; the program gives it
// the focus itself with the person's time (or leaves it where the person went meanwhile).
void aboutToMap(QWidget* window);
// A window is about to hide: when the program holds the focus, it goes to next now (nullptr:
// none of ours is shown).
void handOver(const QWidget* leaving, QWidget* next);
// The person clicked into one of the program's windows (a mouse press Qt received; time: the
// window system's): the person is back, and a window mapped to take no input meanwhile takes
// it again, with the focus when it was the one clicked.
void clicked(const QWindow* window, unsigned long time);
// The program makes a window active: it gets the input focus once viewable, with the time of
// the person's last input. False off X11 (the caller asks the window system itself).
bool activate(QWidget* window);

}

#pragma once
// The keyboard under X11: keys reach the program at all, and Qt drops none of them.
//
// The X server sends each key to the X window that has the input focus, and that lags behind
// our windows: a new window gets the focus only once the window manager has mapped and focused
// it, and a closing window's keys go nowhere until the window manager focuses another. Qt drops
// a key it would give to a window that a modal window blocks, or to a window already destroyed,
// before any event filter sees it.
//
// So the program reads its keys off the X connection before Qt does. A key Qt would drop is
// carried, in the order typed, to the window the router (ui/KeyRouter.h) puts in front: it gets
// the input focus as soon as it can take it, and the carried keys are sent on to it through the
// X server, followed by every key typed after them. Where they go from there is the router's
// rule alone. The input focus moves only to the program's own windows, and only while it holds
// the focus already (the person types into the program): a window shown while another program
// has the focus waits for the window manager. A window that closes with the focus hands it on
// before it is unmapped, to the window in front or, while none of ours is shown, to a window of
// the program's that is never seen (moving the focus later would not do: the keys on their way
// to the closed window would be lost).
//
// On other platforms (the tests' offscreen one) these do nothing.
class QWidget;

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
// A window is about to be mapped: while the person types into another program, it asks the
// window manager not to focus it.
void aboutToMap(QWidget* window);
// A window is about to hide: when the program holds the focus, it goes to next now (nullptr:
// none of ours is shown).
void handOver(QWidget* next);

}

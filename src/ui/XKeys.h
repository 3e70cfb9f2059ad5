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
// goes Qt's own way (with an input method every key is handed on as below: the router gives it to
// the input method, ui/InputMethod.h). A key Qt would drop (its window blocked by the modal window in front, gone,
// or the program's window that is never seen) is read here as Qt reads a key, with the server's
// keyboard map (ui/XkbKeys.h), and given to Qt again for a window of the program's that no modal
// window blocks: it takes its place in Qt's queue behind every key given before it, and the
// router (ui/KeyRouter.h) takes it like any other. Where keys go is the router's rule alone, and
// the router's queue is the only one.
//
// The window manager is a partner: every window keeps what ICCCM lets a window manager focus it
// by (the input hint, WM_TAKE_FOCUS), so its title bar, the task bar, the switch list or a click
// on it bring it forward and give it the keys. Qt is not let ask the window manager to activate a
// modal window as it maps it: Qt's request carries the latest server time Qt has seen, no act's.
//
// The person's own acts decide where the keys go (XKeys.cpp, rule). The program reads every act:
// the keys and clicks it receives, every button pressed anywhere (XInput 2's raw events, which
// reach it whoever holds the pointer and however late the window manager handles the click: an
// act on whatever window is under the pointer), and requests to the window manager to activate
// another program's window (a task bar's). After an act in the program or on no program's window
// (the desktop), the window the program maps takes the keys: it tells the window manager that
// act's time (EWMH _NET_WM_USER_TIME, on the window and on the one Qt keeps the time on), and the
// program moves the focus to it once it is viewable. After an act in another program (or while
// another program has the focus), that program keeps them: a window mapped carries 0, also one
// the window manager maps only later, and the program moves the focus nowhere. A move asked and
// made later is made only if the person chose no window since (a click anywhere, a task bar's
// activation, of the program's window too); it carries the server's time
// read just before it, after the acts until then were read, so that it comes after the window
// manager's own moves and a later act's move comes after it. A window that closes with the focus
// hands it on before it is unmapped, to the window in front or, while none of ours can take it, to
// a window of the program's that is never seen, so that the keys typed meanwhile stay with the
// program; that window then holds the keyboard until one of the program's windows has the focus
// again (a window manager may focus a window of its own once it lets go of the closed one: icewm),
// for three seconds at most; a watch in a process and connection of its own lets it go at once when
// a button is pressed anywhere or a modifier key is down (the window manager's keys), whatever the
// program is doing, also while it is stopped, and none begins after a button pressed since the act. Where the
// window manager focused the closing window after that move, the move is made once more; else the
// focus falls back to the pointer as the window unmaps: a key that then arrives at the root, while
// no other program's window has been made active, is the program's too.
//
// On other platforms (the tests' offscreen one) these do nothing.
class QWidget;
class QWindow;

namespace ui::xkeys {

// Installs the filter on the X connection (once; only on the xcb platform).
void install();
// The watch of the keyboard's hold runs in a process of its own, the program started again with
// its own arguments: called first in main(), it runs the watch there and gives its exit status,
// and -1 in the program itself.
int runWatchIfAsked(int argc, char** argv);
// A window in front has just been shown: it gets the input focus as soon as it is viewable,
// where the person's latest act was in the program or on no program's window.
void focusWhenShown(QWidget* window);
// Whether the person works in another program: their latest act was there, or it has the input
// focus and the program has had it before (false off X11).
bool typingElsewhere();
// Whether the person brought the window forward over the one in front: it has the input focus
// now, the window manager stacks it above that one, and the program moves the focus nowhere
// itself (a window manager also hands the focus on by itself, to a window it leaves behind).
// True off X11.
bool broughtForward(const QWidget* window, const QWidget* front);
// A window is about to be mapped (its window's Show event, after the widget's own show code):
// once the person has given the program input, Qt maps it without asking the window manager to
// activate it, carrying the time of the person's latest act as Qt maps it (0 after one in another
// program: written by mapRequested, the server held only between the two).
void aboutToMap(QWidget* window);
// Qt has asked for the map of a window (its ShowToParent event): it tells the window manager the
// time of the person's latest act (0 after one in another program), on itself and its user-time
// window, until it is mapped.
void mapRequested(QWidget* window);
// A window is about to hide: when the program holds the focus, it goes to next now (nullptr:
// none of ours is shown).
void handOver(const QWidget* leaving, QWidget* next);
// The person clicked into one of the program's windows (a mouse press Qt received; time: the
// window system's): an input of the person's to the program.
void clicked(const QWindow* window, unsigned long time);
// The program makes a window active: it gets the input focus once viewable, as the rule allows.
// False off X11 (the caller asks the window system itself).
bool activate(QWidget* window);

}

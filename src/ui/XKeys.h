#pragma once
// Keys under X11, taken where they enter the program.
//
// The X server sends each key to the X window that has the input focus, and that lags behind
// our windows: a modal window gets the focus only once the window manager has mapped and
// focused it, and a closing window's keys go nowhere until the window manager focuses another.
// Qt drops a key it would give to a window that a modal window blocks, or to a window already
// destroyed, before any event filter sees it.
//
// So the program reads its keys off the X connection before Qt does. A key Qt would drop is
// held, the window in front is given the input focus as soon as it can take it, and the held
// keys are sent on to it through the X server, followed by every key typed after them, so the
// order stays as typed. Nothing waits for the window manager, however slow or busy: a modal
// window is focused by the program as soon as it is viewable, and a closing one hands the focus
// back before it is unmapped (moving the focus alone would not do: keys already on their way to
// the old window would still be dropped).
//
// On other platforms (the tests' offscreen one) these do nothing; ui/Events.cpp routes the keys
// that reach Qt.
class QWidget;

namespace ui::xkeys {

// Installs the filter on the X connection (once; only on the xcb platform).
void install();
// The window has just been shown modally: it gets the input focus as soon as it is viewable.
void focusWhenShown(QWidget* window);
// Gives the input focus to a viewable window at once.
void focusNow(QWidget* window);

}

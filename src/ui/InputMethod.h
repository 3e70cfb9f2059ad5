#pragma once
// Text boxes and the input method (ibus, fcitx5 with mozc, left on by the person as Japanese
// desktops have it).
//
// A box is "off" for codes, numbers, prices, dates, quantities and the password: it never
// composes, whatever state the input method is in. Qt's input method plugins ask the focus
// object (Qt::ImEnabled) and QLineEdit answers from enabled and read-only alone, so the
// program's filter answers for an off box itself (false, with Latin-only hints). Full-width
// forms of ASCII that still reach an off box (pasted, an input method that asks nothing) become
// ASCII as they are entered (ui/TextLimit.h), before the box's own rules read them.
//
// Every key reaches the key router (ui/KeyRouter.h) before any input method: the router hands
// each to the input method of the box it lands in, one at a time, the input method's answer in
// before the next key, also keys typed ahead across a window change, as a key typed slowly goes.
// A composition is committed into its own box before a window opens, closes or comes forward.
#include <QString>

class QEvent;
class QWidget;

namespace ui::im {

// Marks a box off (or takes the mark away); marking it off also turns what reaches it to ASCII.
void setOff(QWidget* box, bool off = true);
bool isOff(const QWidget* box);
// Installs the filter that answers the input method's questions (once).
void install();
// Commits the composition in progress, if any, into the box that has the focus.
void commit();
// Whether the platform has an input method (ibus, fcitx5): keys then reach the router first.
bool present();
// Hands a key to the input method of the focused box, as the window system's key path does
// (the platform's filter). True when the input method took it: what it makes of it comes as
// input method events, already posted. False: the key goes on to the box as it is.
bool filterKey(QEvent* key);
// Whether the input method can take a key for the focused box now. fcitx5's plugin makes each
// window's input context on its own time after the window first takes the focus, and gives the keys
// before that to no input method: keys for it wait (in the key router) until this is true.
bool ready();
// Waits no longer for the input contexts not made yet (an input method that never makes them).
void stopWaiting();
// Makes the platform's input method plugins answer each key before the next one is read
// (ibus, fcitx5): called before the application object exists.
void answerEachKey();

}

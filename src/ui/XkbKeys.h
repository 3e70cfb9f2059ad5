#pragma once
// What a key from the X server is to the program: Qt's key, modifiers and text, worked out as
// Qt's xcb plugin works them out (with Qt's own xkbcommon helpers), for the keys ui/XKeys.cpp
// hands on itself.
#include <QString>
#include <Qt>

#include <xkbcommon/xkbcommon.h>

namespace ui::xkeys {

struct KeyMeaning {
    int key = 0;   // Qt::Key
    Qt::KeyboardModifiers modifiers;
    QString text;
    xkb_keysym_t sym = XKB_KEY_NoSymbol;
};

// The key with X key code code under the core modifier and group state of its event (the
// event's own state, as Qt reads a key that was sent on: nothing typed before it is assumed).
KeyMeaning keyMeaning(xkb_keymap* keymap, xkb_keycode_t code, uint16_t coreState);

}

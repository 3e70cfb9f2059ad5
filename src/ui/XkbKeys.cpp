/*
 * Turns an X key code and its event's modifier and group bits into Qt's key, text and modifiers,
 * through a fresh xkb state for each call, so no key leaves anything behind for the next.
 */
#include "ui/XkbKeys.h"

#include <QtGui/private/qxkbcommon_p.h>

#include <memory>

namespace ui::xkeys {

namespace {

// The core state's modifier bits (Shift, Lock, Control, Mod1..Mod5) as the keymap's modifiers.
xkb_mod_mask_t modMask(xkb_keymap* keymap, uint16_t coreState)
{
    // The order is the rule: a name's index is its bit in the core state, so 0x0005 (bits 0 and 2)
    // picks Shift and Control.
    static const char* const names[] = {XKB_MOD_NAME_SHIFT, XKB_MOD_NAME_CAPS, XKB_MOD_NAME_CTRL, "Mod1",
                                        "Mod2", "Mod3", "Mod4", "Mod5"};
    xkb_mod_mask_t mask = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(coreState & (1u << bit)))
            continue;
        const xkb_mod_index_t at = xkb_keymap_mod_get_index(keymap, names[bit]);
        // A keymap may lack a name; its bit is dropped, as the invalid index can't be shifted by.
        if (at != XKB_MOD_INVALID)
            mask |= xkb_mod_mask_t(1) << at;
    }
    return mask;
}

}

KeyMeaning keyMeaning(xkb_keymap* keymap, xkb_keycode_t code, uint16_t coreState)
{
    KeyMeaning m;
    // Without a keymap the result keeps its defaults: key 0, no text, XKB_KEY_NoSymbol.
    const QXkbCommon::ScopedXKBState state(keymap ? xkb_state_new(keymap) : nullptr);
    if (!state)
        return m;
    // the group is bits 13 and 14 of the core state
    xkb_state_update_mask(state.get(), modMask(keymap, coreState), 0, 0, 0, 0, (coreState >> 13) & 3);
    m.sym = xkb_state_key_get_one_sym(state.get(), code);
    m.text = QXkbCommon::lookupString(state.get(), code);
    m.modifiers = QXkbCommon::modifiers(state.get());
    // Set before the key is worked out, because keysymToQtKey is given these modifiers.
    if (QXkbCommon::isKeypad(m.sym))
        m.modifiers |= Qt::KeypadModifier;
    m.key = QXkbCommon::keysymToQtKey(m.sym, m.modifiers, state.get(), code);
    return m;
}

}

/*
 * Translates between Qt key events and the classic (code, shift) pairs. Ranges such as digits,
 * letters and F-keys are computed, and the rest is looked up in two tables, one of them for the
 * keypad. In both directions the keypad cases are tried before the main keyboard, since Qt tells
 * the two apart only by KeypadModifier. The tables are many-to-one, so going to a classic code and
 * back can give a different Qt key.
 */
#include "ui/KeyCodes.h"

#include <QKeyEvent>

namespace ui {

namespace {
// Other modifiers, KeypadModifier among them, leave no bit. Shift with Alt gives 1 | 4 = 5.
int shiftMask(Qt::KeyboardModifiers mods)
{
    int s = 0;
    if (mods & Qt::ShiftModifier)
        s |= shift::Shift;
    if (mods & Qt::ControlModifier)
        s |= shift::Ctrl;
    if (mods & Qt::AltModifier)
        s |= shift::Alt;
    return s;
}

struct Pair {
    int qt;
    int code;
};

// Keys whose code does not follow from a range.
constexpr Pair fixedKeys[] = {
    {Qt::Key_Backspace, key::Backspace}, {Qt::Key_Tab, key::Tab},
    {Qt::Key_Backtab, key::Tab},         {Qt::Key_Return, key::Enter},
    {Qt::Key_Enter, key::Enter},         {Qt::Key_Shift, key::ShiftKey},
    {Qt::Key_Control, key::ControlKey},  {Qt::Key_Alt, key::AltKey},
    {Qt::Key_Pause, key::Pause},         {Qt::Key_CapsLock, key::CapsLock},
    {Qt::Key_Escape, key::Escape},       {Qt::Key_Space, key::Space},
    {Qt::Key_PageUp, key::PageUp},       {Qt::Key_PageDown, key::PageDown},
    {Qt::Key_End, key::End},             {Qt::Key_Home, key::Home},
    {Qt::Key_Left, key::Left},           {Qt::Key_Up, key::Up},
    {Qt::Key_Right, key::Right},         {Qt::Key_Down, key::Down},
    {Qt::Key_Insert, key::Insert},       {Qt::Key_Delete, key::Delete},
    {Qt::Key_NumLock, key::NumLock},     {Qt::Key_ScrollLock, key::ScrollLock},
    // punctuation of the main keyboard (the US layout's virtual keys)
    {Qt::Key_Semicolon, 186}, {Qt::Key_Colon, 186},    {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},      {Qt::Key_Comma, 188},    {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},     {Qt::Key_Underscore, 189}, {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},   {Qt::Key_Slash, 191},    {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192}, {Qt::Key_AsciiTilde, 192}, {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219}, {Qt::Key_Backslash, 220}, {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
};

// Searched only when KeypadModifier is set, because the same Qt keys also stand for main keyboard
// punctuation: Key_Minus gives 109 here and 189 in fixedKeys.
constexpr Pair keypadKeys[] = {
    {Qt::Key_Asterisk, key::Multiply}, {Qt::Key_Plus, key::Add},
    {Qt::Key_Minus, key::Subtract},    {Qt::Key_Period, key::Decimal},
    {Qt::Key_Comma, key::Decimal},     {Qt::Key_Slash, key::Divide},
};
}

ClassicKey classicKey(int k, Qt::KeyboardModifiers mods)
{
    ClassicKey r;
    r.shift = shiftMask(mods);
    // Backtab already implies Shift, so the bit is set even if the event's modifiers lack it.
    if (k == Qt::Key_Backtab)
        r.shift |= shift::Shift;
    const bool keypad = mods & Qt::KeypadModifier;

    // Keypad keys not matched here, such as Enter or the arrows, fall through to the common
    // lookups below. Key_2 on the keypad gives 96 + 2 = 98, but 50 on the main keyboard.
    if (keypad) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9) {
            r.code = key::Numpad0 + (k - Qt::Key_0);
            return r;
        }
        for (const Pair& p : keypadKeys)
            if (p.qt == k) {
                r.code = p.code;
                return r;
            }
    }
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        r.code = '0' + (k - Qt::Key_0);
        return r;
    }
    if (k >= Qt::Key_A && k <= Qt::Key_Z) {
        r.code = 'A' + (k - Qt::Key_A);
        return r;
    }
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) {
        r.code = key::F1 + (k - Qt::Key_F1);
        return r;
    }
    for (const Pair& p : fixedKeys)
        if (p.qt == k) {
            r.code = p.code;
            return r;
        }
    // A key found in no range or table gets code 0, with its shift mask still filled in.
    r.code = 0;
    return r;
}

ClassicKey classicKey(const QKeyEvent* e)
{
    return classicKey(e->key(), e->modifiers());
}

QtKey qtKey(int code, int s)
{
    QtKey r;
    if (s & shift::Shift)
        r.mods |= Qt::ShiftModifier;
    if (s & shift::Ctrl)
        r.mods |= Qt::ControlModifier;
    if (s & shift::Alt)
        r.mods |= Qt::AltModifier;
    if (code >= key::Numpad0 && code <= key::Numpad9) {
        r.key = Qt::Key(Qt::Key_0 + (code - key::Numpad0));
        r.mods |= Qt::KeypadModifier;
        return r;
    }
    // Decimal is left to the next step, as two table entries share it; Key_Period is the one
    // chosen.
    for (const Pair& p : keypadKeys)
        if (p.code == code && code != key::Decimal) {
            r.key = Qt::Key(p.qt);
            r.mods |= Qt::KeypadModifier;
            return r;
        }
    if (code == key::Decimal) {
        r.key = Qt::Key_Period;
        r.mods |= Qt::KeypadModifier;
        return r;
    }
    if (code >= '0' && code <= '9') {
        r.key = Qt::Key(Qt::Key_0 + (code - '0'));
        return r;
    }
    if (code >= 'A' && code <= 'Z') {
        r.key = Qt::Key(Qt::Key_A + (code - 'A'));
        return r;
    }
    if (code >= key::F1 && code <= key::F1 + 23) {
        r.key = Qt::Key(Qt::Key_F1 + (code - key::F1));
        return r;
    }
    // Must come before the fixedKeys search, whose first entry for this code is the plain Key_Tab.
    // The Shift modifier set above stays on.
    if (code == key::Tab && (s & shift::Shift)) {
        r.key = Qt::Key_Backtab;   // what the window system delivers for Shift+Tab
        return r;
    }
    if (code == key::Enter) {
        r.key = Qt::Key_Return;
        return r;
    }
    // The first entry with the code wins, so 186 gives Key_Semicolon even with Shift, never
    // Key_Colon. A code in no table leaves Key_Unknown, though the modifiers are still set.
    for (const Pair& p : fixedKeys)
        if (p.code == code) {
            r.key = Qt::Key(p.qt);
            return r;
        }
    return r;
}

int mapTabKey(int keyCode, int s)
{
    if (keyCode != key::Tab)
        return keyCode;
    // An equality test rather than a bit test, so Shift combined with another modifier counts as
    // Enter.
    return s == shift::Shift ? key::Up : key::Enter;
}

bool isReservedKey(int code)
{
    return code == key::Enter || code == key::Escape || code == key::Tab || code == key::Up
        || code == key::Down || (code >= key::F1 && code <= key::F1 + 23);
}

}

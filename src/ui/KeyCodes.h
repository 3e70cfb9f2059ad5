#pragma once
// The classic key codes and shift mask that screen code works with.
//
// Every key a screen sees arrives as (keyCode, shift): keyCode is the classic virtual-key
// number below, shift a mask of Shift 1, Ctrl 2, Alt 4. Handlers take the code by reference;
// setting it to 0 consumes the key (see ui/Events.h for the delivery rules).
#include <Qt>

class QKeyEvent;

namespace ui {

namespace key {
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Enter = 13;      // Return and the keypad Enter
constexpr int ShiftKey = 16;
constexpr int ControlKey = 17;
constexpr int AltKey = 18;
constexpr int Pause = 19;
constexpr int CapsLock = 20;
constexpr int Escape = 27;
constexpr int Space = 32;
constexpr int PageUp = 33;
constexpr int PageDown = 34;
constexpr int End = 35;
constexpr int Home = 36;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int Insert = 45;
constexpr int Delete = 46;
// Main keyboard digits are 48..57 ('0'..'9'), letters 65..90 ('A'..'Z', whatever the case).
constexpr int Numpad0 = 96;    // keypad digits 96..105
constexpr int Numpad9 = 105;
constexpr int Multiply = 106;  // keypad * + - . /
constexpr int Add = 107;
constexpr int Subtract = 109;
constexpr int Decimal = 110;
constexpr int Divide = 111;
constexpr int F1 = 112;        // F1..F24 are 112..135
constexpr int F2 = 113;
constexpr int F3 = 114;
constexpr int F4 = 115;
constexpr int F5 = 116;
constexpr int F6 = 117;
constexpr int F7 = 118;
constexpr int F8 = 119;
constexpr int F9 = 120;
constexpr int F10 = 121;
constexpr int F11 = 122;
constexpr int F12 = 123;
constexpr int F15 = 126;
constexpr int NumLock = 144;
constexpr int ScrollLock = 145;
}

namespace shift {
constexpr int Shift = 1;
constexpr int Ctrl = 2;
constexpr int Alt = 4;
}

struct ClassicKey {
    int code = 0;   // 0: a key without a classic code (e.g. a character delivered by the input method)
    int shift = 0;
};

// Qt key and modifiers to the classic code. Shift+Tab (Qt's Backtab) gives Tab with the Shift
// bit set; keypad digits (KeypadModifier) give 96..105; Return and keypad Enter both give 13.
ClassicKey classicKey(int qtKey, Qt::KeyboardModifiers mods);
ClassicKey classicKey(const QKeyEvent* e);

// The reverse, for tests and for code that synthesises keys: the Qt key and modifiers that
// produce the classic code. Codes 96..105 carry the KeypadModifier.
struct QtKey {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers mods;
};
QtKey qtKey(int code, int shift);

// Tab acts as Enter and Shift+Tab as Up in the entry screens' key handlers: 38 for Tab with the
// shift state exactly 1 (Shift alone), 13 for Tab with any other shift state (none, Ctrl, Alt,
// Ctrl+Shift), any other code unchanged. Utility::mapTabKey is this function.
int mapTabKey(int keyCode, int shift);

// True for the keys the widgets' own handling never sees unasked: Enter, Esc, Tab, F1..F24, Up
// and Down (an Up or Down left unconsumed reaches most controls; see ui/Events.h).
bool isReservedKey(int code);

}

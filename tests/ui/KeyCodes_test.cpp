// Translation of Qt keys to the classic key codes, and the Tab mapping of the entry screens.
#include "common/UtilityForms.h"
#include "ui/KeyCodes.h"

#include <gtest/gtest.h>

using namespace ui;

// Checks the key translation with tables alone, without a window or events: Qt keys to classic
// codes, classic codes to Qt keys and back, and the Tab mapping. Modifiers add up to one number, 1
// for Shift, 2 for Ctrl and 4 for Alt, so Ctrl+Shift is 3. The keypad modifier adds nothing to it
// but selects other codes, such as 109 instead of 189 for minus. A key without a classic code
// gives 0.
TEST(KeyCodes, QtKeysBecomeClassicCodes)
{
    struct Case {
        int qt;
        Qt::KeyboardModifiers mods;
        int code;
        int shift;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 13, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, 13, 0},
        {Qt::Key_Escape, Qt::NoModifier, 27, 0},
        {Qt::Key_Tab, Qt::NoModifier, 9, 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, 9, 1},
        {Qt::Key_Backtab, Qt::NoModifier, 9, 1},   // Backtab always means Shift
        {Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier, 9, 3},
        {Qt::Key_Tab, Qt::ControlModifier, 9, 2},
        {Qt::Key_Up, Qt::NoModifier, 38, 0},
        {Qt::Key_Down, Qt::AltModifier, 40, 4},
        {Qt::Key_PageUp, Qt::NoModifier, 33, 0},
        {Qt::Key_PageDown, Qt::NoModifier, 34, 0},
        {Qt::Key_Delete, Qt::NoModifier, 46, 0},
        {Qt::Key_F1, Qt::NoModifier, 112, 0},
        {Qt::Key_F6, Qt::NoModifier, 117, 0},
        {Qt::Key_F10, Qt::NoModifier, 121, 0},
        {Qt::Key_F12, Qt::ShiftModifier, 123, 1},
        {Qt::Key_F15, Qt::NoModifier, 126, 0},
        {Qt::Key_A, Qt::NoModifier, 65, 0},
        {Qt::Key_Z, Qt::ShiftModifier, 90, 1},
        {Qt::Key_1, Qt::NoModifier, 49, 0},
        {Qt::Key_0, Qt::KeypadModifier, 96, 0},
        {Qt::Key_9, Qt::KeypadModifier, 105, 0},
        {Qt::Key_Minus, Qt::KeypadModifier, 109, 0},
        {Qt::Key_Minus, Qt::NoModifier, 189, 0},
        {Qt::Key_Space, Qt::NoModifier, 32, 0},
        {Qt::Key_unknown, Qt::NoModifier, 0, 0},
    };
    for (const Case& c : cases) {
        const ClassicKey k = classicKey(c.qt, c.mods);
        EXPECT_EQ(k.code, c.code) << "qt key " << std::hex << c.qt;
        EXPECT_EQ(k.shift, c.shift) << "qt key " << std::hex << c.qt;
    }
}

TEST(KeyCodes, ClassicCodesRoundTrip)
{
    // The trip starts from the classic side because two Qt keys, Return and Enter, share code 13
    // and could not both come back.
    for (int code : {8, 9, 13, 27, 32, 33, 34, 35, 36, 37, 38, 39, 40, 45, 46, 48, 57, 65, 90, 96,
                     100, 105, 106, 107, 109, 110, 111, 112, 121, 126})
        for (int shift : {0, 1, 2, 3, 4}) {
            // The modifiers must carry the keypad flag for 96, or it would come back as 48. Code 9
            // without Shift must not become Backtab, which always returns shift 1.
            const QtKey q = qtKey(code, shift);
            const ClassicKey back = classicKey(q.key, q.mods);
            EXPECT_EQ(back.code, code) << code << "/" << shift;
            EXPECT_EQ(back.shift, shift) << code << "/" << shift;
        }
}

TEST(KeyCodes, MapTabKey)
{
    // Tab becomes 38 only when shift is exactly 1; 3 and 5 contain Shift as well but give 13.
    // Codes other than 9 pass through unchanged.
    struct Case {
        int code, shift, expected;
    } cases[] = {
        {9, 0, 13}, {9, 1, 38}, {9, 3, 13}, {9, 2, 13}, {9, 4, 13}, {9, 5, 13},
        {13, 1, 13}, {65, 0, 65}, {38, 0, 38},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utility::mapTabKey(c.code, c.shift), c.expected) << c.code << "/" << c.shift;
}

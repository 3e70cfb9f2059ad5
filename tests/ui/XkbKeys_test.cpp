// A key the program hands on itself means to the screens what Qt makes of the same key: its Qt
// key, modifiers and text under the modifiers and the group its event carries.
#include "ui/XkbKeys.h"

#include <gtest/gtest.h>

#include <memory>

using ui::xkeys::keyMeaning;

namespace {

struct KeymapDeleter {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct ContextDeleter {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};

// A Latin layout in the first group, the Japanese kana one in the second.
std::unique_ptr<xkb_keymap, KeymapDeleter> usAndKana()
{
    std::unique_ptr<xkb_context, ContextDeleter> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const xkb_rule_names names{"evdev", "pc105", "us,jp", ",kana", nullptr};
    return std::unique_ptr<xkb_keymap, KeymapDeleter>(
        context ? xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr);
}

// X key codes (evdev's plus 8) and core state bits
constexpr xkb_keycode_t KeyA = 38, Key1 = 10, KeyReturn = 36, KeyEscape = 9, KeyF5 = 71, KeyQ = 24, KeyKp7 = 79;
constexpr uint16_t Shift = 1, Control = 4, Mod1 = 8, SecondGroup = 1 << 13;

}

TEST(XkbKeys, KeysMeanWhatQtMakesOfThem)
{
    const auto keymap = usAndKana();
    if (!keymap)
        GTEST_SKIP() << "no keyboard data (xkb-data) to build a keymap from";
    struct Case {
        xkb_keycode_t code;
        uint16_t state;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
    } cases[] = {
        {KeyA, 0, Qt::Key_A, Qt::NoModifier, "a"},
        {KeyA, Shift, Qt::Key_A, Qt::ShiftModifier, "A"},
        {KeyA, Control, Qt::Key_A, Qt::ControlModifier, QString(QChar(1))},
        {Key1, 0, Qt::Key_1, Qt::NoModifier, "1"},
        {Key1, Shift, Qt::Key_Exclam, Qt::ShiftModifier, "!"},
        {KeyReturn, 0, Qt::Key_Return, Qt::NoModifier, "\r"},
        {KeyEscape, 0, Qt::Key_Escape, Qt::NoModifier, "\x1b"},
        {KeyF5, 0, Qt::Key_F5, Qt::NoModifier, ""},
        {KeyF5, Mod1, Qt::Key_F5, Qt::AltModifier, ""},
        {KeyKp7, 0, Qt::Key_Home, Qt::KeypadModifier, ""},
        // the kana layout: the group comes from the event's state
        {KeyQ, SecondGroup, 0x30bf, Qt::NoModifier, QStringLiteral("\u30bf")},   // タ
        {KeyQ, 0, Qt::Key_Q, Qt::NoModifier, "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " state " << c.state);
        const auto m = keyMeaning(keymap.get(), c.code, c.state);
        EXPECT_EQ(m.key, c.key);
        EXPECT_EQ(m.modifiers, c.mods);
        EXPECT_EQ(m.text, c.text);
    }
}

TEST(XkbKeys, NoKeymapMeansNoKey)
{
    const auto m = keyMeaning(nullptr, KeyA, 0);
    EXPECT_EQ(m.key, 0);
    EXPECT_TRUE(m.text.isEmpty());
}

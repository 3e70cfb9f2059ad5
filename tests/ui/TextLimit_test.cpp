// A box's length however the text arrives: typed, pasted (Ctrl+V, Shift+Insert), inserted as
// the context menu and a drop insert, and committed by the input method; readings counted in
// half-width katakana.
#include "ui/TextLimit.h"

#include "support/GuiTest.h"
#include "ui/InputMethod.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Sends the paste as a key stroke, so it takes the box's own keyboard route. The clipboard is
// shared by the whole application, and the text set here stays on it after the call.
void paste(const QString& text, int classicCode, int shift)
{
    QApplication::clipboard()->setText(text);
    guitest::sendKey(classicCode, shift);
}

// The event carries a finished commit string and no preedit text. It goes straight to the box, so
// no key press is involved, and the flush lets queued work finish before the text is read.
void commit(QLineEdit* box, const QString& text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(box, &e);
    guitest::flush();
}

// Rows fill the fields by position, so a new field belongs at the end with a default, as with the
// last one.
struct Case {
    const char* what;
    int limit;
    bool kana;
    QString start;        // set by the program
    // Counted in characters, not in the bytes that limit counts.
    int cursor;           // -1: at the end
    std::function<void(QLineEdit*)> act;
    QString expected;
    bool off = false;     // a box without the input method (codes, numbers, prices)
};

TEST(TextLimit, EveryWayTextArrivesKeepsTheBoxLength)
{
    const int ctrl = ui::shift::Ctrl;
    const int shift = ui::shift::Shift;
    const QString digits15 = QStringLiteral("900000000000000");
    // A full-width character takes two bytes and a half-width katakana one: with limit 10, あいうえお
    // fills the box and かき is dropped, while the nine-character reading ｱｵﾔﾏｼｮｳﾃﾝ still fits. New
    // text gives way, not what is already there: "1234" with limit 6 has room for two more, so
    // pasting "abcdefgh" at 2 gives "12ab34". With "23" of "123456" selected, its two bytes are
    // freed first, giving "1ab456". The lambdas capture the locals above by reference, which live
    // until the loop ends.
    const Case cases[] = {
        {"typed", 6, false, "", -1, [](QLineEdit*) { guitest::typeText(QStringLiteral("12345678901")); }, "123456"},
        {"Ctrl+V", 11, false, "", -1, [&](QLineEdit*) { paste(digits15, 'V', ctrl); }, "90000000000"},
        {"Shift+Insert", 11, false, "", -1, [&](QLineEdit*) { paste(digits15, ui::key::Insert, shift); }, "90000000000"},
        {"paste in the middle keeps both sides", 6, false, "1234", 2,
         [&](QLineEdit*) { paste(QStringLiteral("abcdefgh"), 'V', ctrl); }, "12ab34"},
        {"paste over a selection", 6, false, "123456", 0,
         [&](QLineEdit* b) { b->setSelection(1, 2); paste(QStringLiteral("abcdefgh"), 'V', ctrl); }, "1ab456"},
        {"context menu and drop insert", 11, false, "", -1, [&](QLineEdit* b) { b->insert(digits15); }, "90000000000"},
        {"input method commit", 10, false, "", -1,
         [](QLineEdit* b) { commit(b, QStringLiteral("あいうえおかき")); }, "あいうえお"},
        {"a two-byte character never straddles", 10, false, "123456789", -1,
         [](QLineEdit*) { guitest::typeText(QStringLiteral("あ")); }, "123456789"},
        {"the program's wider text is not cut", 11, false, "1,234,567,890,123", -1,
         [](QLineEdit*) { guitest::typeText(QStringLiteral("5")); }, "1,234,567,890,123"},
        {"and may be shortened", 11, false, "1,234,567,890,123", -1,
         [](QLineEdit*) { guitest::sendKey(ui::key::Backspace); }, "1,234,567,890,12"},
        {"reading typed as hiragana", 10, true, "", -1,
         [](QLineEdit*) { guitest::typeText(QStringLiteral("あおやましょうてん")); }, "ｱｵﾔﾏｼｮｳﾃﾝ"},
        {"reading committed whole", 10, true, "", -1,
         [](QLineEdit* b) { commit(b, QStringLiteral("あおやましょうてん")); }, "ｱｵﾔﾏｼｮｳﾃﾝ"},
        {"reading pasted beyond", 10, true, "", -1,
         [&](QLineEdit*) { paste(QStringLiteral("アオヤマショウテンテン"), 'V', ctrl); }, "ｱｵﾔﾏｼｮｳﾃﾝﾃ"},
        {"full-width digits typed into a code box", 13, false, "", -1,
         [](QLineEdit*) { guitest::typeText(QStringLiteral("１２３")); }, "123", true},
        {"committed into a price box by an input method that asks nothing", 10, false, "", -1,
         [](QLineEdit* b) { commit(b, QStringLiteral("１，２００")); }, "1,200", true},
        {"pasted letters and a full-width blank, counted as ASCII", 5, false, "", -1,
         [&](QLineEdit*) { paste(QStringLiteral("ＡＢ　１２３"), 'V', ctrl); }, "AB 12", true},
        {"inserted in the middle, the cursor after it", 6, false, "14", 1,
         [](QLineEdit*) { guitest::typeText(QStringLiteral("２３")); guitest::typeText(QStringLiteral("x")); },
         "123x4", true},
        {"kana stay for the box's own rules", 6, false, "", -1,
         [](QLineEdit* b) { commit(b, QStringLiteral("あ１")); }, "あ1", true},
    };
    for (const Case& c : cases) {
        auto box = std::make_unique<QLineEdit>();
        // The limit and both modes are in place before the start text is set, so the rows with a
        // wider start also show that setText does not cut it.
        ui::setByteLimit(box.get(), c.limit);
        ui::setHalfWidthKana(box.get(), c.kana);
        ui::im::setOff(box.get(), c.off);
        box->setText(c.start);
        // The typing and pasting actions mostly ignore the box they are given and rely on the
        // focus, so a box that cannot be activated ends the test.
        ASSERT_TRUE(guitest::showAndActivate(box.get())) << c.what;
        box->setFocus();
        guitest::flush();
        // QLineEdit takes a negative position as 0, so -1 has to become the length here.
        box->setCursorPosition(c.cursor < 0 ? int(c.start.size()) : c.cursor);
        c.act(box.get());
        EXPECT_EQ(box->text(), c.expected) << c.what;
    }
}

TEST(TextLimit, KeptTextOfABoxWithoutTheInputMethodIsAscii)
{
    QLineEdit box;
    ui::im::setOff(&box);
    box.setText(QStringLiteral("０１２３"));   // set by the program: not converted yet
    EXPECT_EQ(ui::keptText(&box), QStringLiteral("0123"));
}

TEST(TextLimit, KeptTextConvertsTheReadingBeforeItCuts)
{
    // The nine hiragana take 18 bytes. Cut to 10 first, only five would remain and the reading
    // would end at ｱｵﾔﾏｼ; converted first, it takes nine bytes and stays whole.
    QLineEdit box;
    ui::setByteLimit(&box, 10);
    ui::setHalfWidthKana(&box, true);
    box.setText(QStringLiteral("あおやましょうてん"));   // set by the program: not converted yet
    EXPECT_EQ(ui::keptText(&box), QStringLiteral("ｱｵﾔﾏｼｮｳﾃﾝ"));
}

}

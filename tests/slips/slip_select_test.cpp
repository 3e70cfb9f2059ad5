// The print-style window: both list forms, malformed entries skipped, and a choice by Enter,
// Esc or the close box through the whole sequence a caller runs.
#include "slips/SlipSelect_frm.h"

#include "common/Global.h"
#include "common/dbAccess.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <gtest/gtest.h>

namespace {

using Style = SlipSelect_frm::Style;
using Styles = QList<Style>;

// Checks how the print-style window gets its list from zSysFunc and what it hands back to a
// caller. The parsers are tested on plain strings; the fixture's tests write settings into a
// temporary database, then call readStyles, Init or choose. For "Nou" the list comes from row 385,
// for "Sei" from row 395; a "#" there refers to separate range rows instead of an inline list. The
// result of choose has three meanings: a style code, -1 for a cancel, and nullopt when there was
// nothing to choose from.
class SlipSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.open();
        Global::gScale = Currency(1);
    }
    void TearDown() override
    {
        // The forms are unloaded here because the fixture's members, the work folder and the
        // dialogs among them, are destroyed only after TearDown.
        ui::FormRegistry::clear();
        guitest::flush();
    }
    // Needs the folder opened in SetUp, since it writes to the global database.
    static void setting(int code, const QString& contents)
    {
        dbAccess::gDB.execute(QStringLiteral("INSERT INTO zSysFunc (Code, Contents) VALUES (?, ?)"),
                              {Value(code), Value(contents)});
    }

    TempWorkFolder folder;
    FakeDialogs dialogs;
};

// Uses no fixture, as parsing needs neither database nor window. An inline entry is one digit, one
// separator character whatever it is, then the name: "12:A" gives code 1, drops the "2" and keeps
// ":A". Bad entries are skipped without losing their neighbours.
TEST(SlipSelectParse, InlineListsSkipWhatIsNotAnEntry)
{
    const struct {
        const char* contents;
        Styles expected;
    } cases[] = {
        {"1:A,2:B", {{1, QStringLiteral("A")}, {2, QStringLiteral("B")}}},
        {"3:C", {{3, QStringLiteral("C")}}},
        {"1:標準,2:控え付", {{1, QStringLiteral("標準")}, {2, QStringLiteral("控え付")}}},
        {"x:A,2:B", {{2, QStringLiteral("B")}}},                            // no digit first
        {"1:A,,2:B", {{1, QStringLiteral("A")}, {2, QStringLiteral("B")}}},   // empty entry
        {"1:,2:B,3:", {{2, QStringLiteral("B")}}},                          // entries without a name
        {"12:A", {{1, QStringLiteral(":A")}}},                              // one digit, one separator
        {"", {}},
        {" ", {}},
        {"#x", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SlipSelect_frm::parseInline(QString::fromUtf8(c.contents)), c.expected) << c.contents;

    // A range row is split at its first dash, so the code may have several digits and the name may
    // contain dashes itself.
    EXPECT_EQ(SlipSelect_frm::parseRangeRow(QStringLiteral("12-大型-2")), (Style{12, QStringLiteral("大型-2")}));
    EXPECT_EQ(SlipSelect_frm::parseRangeRow(QStringLiteral("大型")), std::nullopt);
}

TEST_F(SlipSelect, RangeRowsInCodeOrderForEitherStateAndNothingWithoutTheRow)
{
    // A missing row gives nullopt, which is different from a row that yields an empty list.
    EXPECT_EQ(SlipSelect_frm::readStyles(QStringLiteral("Nou")), std::nullopt);
    setting(385, QStringLiteral("#"));
    // Row 1102 goes in before 1101 so that the expected A, B order can only come from sorting by
    // code. Row 1103 has no dash and is dropped, and 1201 belongs to "Sei", so it must not appear
    // under "Nou".
    setting(1102, QStringLiteral("2-B"));
    setting(1101, QStringLiteral("1-A"));
    setting(1103, QStringLiteral("no dash"));
    setting(1201, QStringLiteral("5-請求"));
    setting(395, QStringLiteral("#"));
    EXPECT_EQ(SlipSelect_frm::readStyles(QStringLiteral("Nou")),
              (Styles{{1, QStringLiteral("A")}, {2, QStringLiteral("B")}}));

    auto* f = ui::FormRegistry::load<SlipSelect_frm>();
    f->Init(QStringLiteral("Sei"));
    EXPECT_EQ(f->Title->caption(), QStringLiteral("請求書選択"));
    ASSERT_EQ(f->cbox->count(), 1);
    EXPECT_EQ(f->cbox->itemText(0), QStringLiteral("請求"));
    // The item data carries the style code, 5 here, while the list index is 0; the two must not be
    // mixed up.
    EXPECT_EQ(f->cbox->itemData(0).toInt(), 5);
    EXPECT_EQ(f->cbox->currentIndex(), 0);
    EXPECT_EQ(f->caption().trimmed(), QStringLiteral("スタイル選択"));
    EXPECT_EQ(f->message->caption(), QStringLiteral("ESC:戻る Enter:印刷"));

    // Init without the row unloads the window
    dbAccess::gDB.execute(QStringLiteral("DELETE FROM zSysFunc WHERE Code = 395"));
    // This Init unloads the form, so f must not be used after it.
    f->Init(QStringLiteral("Sei"));
    EXPECT_FALSE(ui::FormRegistry::isLoaded<SlipSelect_frm>());
}

TEST_F(SlipSelect, EnterTakesTheChosenStyleEscAndTheCloseBoxCancel)
{
    setting(385, QStringLiteral("1:A,3:C,7:G"));
    QString title;
    // The key presses are set up before choose is called, because choose returns only once the
    // window has been answered. The title is copied out inside the callback, as the window is
    // unloaded by the time choose returns.
    guitest::whenModal([&](QWidget* w) {
        title = qobject_cast<SlipSelect_frm*>(w)->Title->caption();
        guitest::sendKey(ui::key::Down);
        guitest::sendKey(ui::key::Down);
        guitest::sendKey(ui::key::Down);   // stays on the last entry
        guitest::sendKey(ui::key::Up);
        guitest::sendKey(ui::key::Enter);
    });
    // From the first entry, the keys go 1 → 3 → 7, stay at 7, then go up to 3. Codes with gaps
    // show that the code is returned and not the position, which would be 1.
    EXPECT_EQ(SlipSelect_frm::choose(QStringLiteral("Nou")), std::optional<int16_t>(3));
    EXPECT_EQ(title, QStringLiteral("納品書選択"));
    EXPECT_EQ(SlipSelect_frm::gSelectForm, 3);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<SlipSelect_frm>());

    guitest::whenModal([](QWidget*) { guitest::sendKey(ui::key::Escape); });
    // A cancel is -1, not nullopt, so a caller can drop the printing instead of going on with the
    // current style.
    EXPECT_EQ(SlipSelect_frm::choose(QStringLiteral("Nou")), std::optional<int16_t>(-1));

    guitest::whenModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(SlipSelect_frm::choose(QStringLiteral("Nou")), std::optional<int16_t>(-1));
    EXPECT_FALSE(ui::FormRegistry::isLoaded<SlipSelect_frm>());
}

// No whenModal is set up, so choose has to return by itself without waiting for a key. The three
// ways to have nothing to offer are a missing row, inline entries without a leading digit, and a
// "#" with no range rows behind it.
TEST_F(SlipSelect, NoChoiceWithoutTheRowOrWithoutAUsableEntry)
{
    EXPECT_EQ(SlipSelect_frm::choose(QStringLiteral("Nou")), std::nullopt);
    setting(385, QStringLiteral("A,B"));
    EXPECT_EQ(SlipSelect_frm::choose(QStringLiteral("Nou")), std::nullopt);
    setting(395, QStringLiteral("#"));   // no range rows
    EXPECT_EQ(SlipSelect_frm::choose(QStringLiteral("Sei")), std::nullopt);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<SlipSelect_frm>());
}

}

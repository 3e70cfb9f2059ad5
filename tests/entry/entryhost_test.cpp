// A real widget screen on the entry-form controller, driven with real key events: the code
// lookup on a real table, byte cuts, number formats, keypad choice in a combo, RecField, a save
// that fails and one that succeeds, clearing and closing.
#include "entry/EntryHost.h"

#include "dao/Recordset.h"
#include "common/Global.h"
#include "common/UtilityChoices.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"
#include "ui/FocusMark.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

using namespace ui::key;

// Compared with the message caption character for character, so the half-width ｡ here must not be
// turned into the full-width 。 that LastHint ends with.
const QString TextHint = QStringLiteral("↑で戻ります｡リターンキーで次の項目に移動｡");
const QString ComboHint =
    QStringLiteral("Up,Downで切り替え、↑で戻ります｡リターンキーで次の項目に移動｡Deleteでクリア");
const QString LastHint = QStringLiteral("リターンキーで登録、↑で前に戻る。");

// A category master: code, reading, name, area (required), price, honorific (optional).
class CategoryScreen : public EntryHost {
public:
    // When false, cbox_GotFocus swallows the event and the base handler never runs, as on a screen
    // that overrides it without calling the base.
    bool forwardComboFocus = true;
    // One entry for each Register call, refused ones included, because the mode is logged before
    // the name is checked.
    QStringList registered;

    // The order matters: the boxes are created holding their descriptors as text, formLoad reads
    // and removes these, and only then are the combos filled. Entries added earlier would share
    // the combo with its descriptor.
    CategoryScreen()
    {
        setCaption(QStringLiteral("分類"));
        ui::setTwips(this, 0, 0, 9000, 5000);
        // A descriptor starts with the item's place in the entry order, counted over edit boxes
        // and combos together: 00, 01, 02, then combo 3, box 04, combo 5. After the underscore
        // come the type and its limit or format, so "02_S20" holds 20 bytes and "####0" shows code
        // 3 as "    3".
        addEbox(0, "00_N####0", 1800, 300, 1000, 300);
        addEbox(1, "01_S10", 1800, 700, 2400, 300);
        addEbox(2, "02_S20", 1800, 1100, 3600, 300);
        // The star makes the item required: clearing the screen returns this combo to its first
        // entry, while the optional combo "5" can stay at -1.
        addCbox(0, "3*", 1800, 1500, 2400, 300);
        addEbox(3, "04_N##,##0.00", 1800, 1900, 1800, 300);
        addCbox(1, "5", 1800, 2300, 2400, 300);
        addMode(7000, 100, 1200, 300);
        addMessage(100, 4300, 8700, 300);
        addRecField(6000, 3400, 600, 300);
        // Six items, made up of the four edit boxes and two combos added above; the counts have to
        // follow when a box is added.
        formLoad(6, 4, 2, true);
        bureau.makeCBox(QStringLiteral("SELECT * FROM Cku ORDER BY Code"), 0);
        comboSetting::setCboxHonorific(cbox(1));
        // The optional combo starts with nothing chosen, whatever the fill has selected.
        cbox(1)->setCurrentIndex(-1);
        myrs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM Tbn ORDER BY Code"));
    }

    // Saves code, reading and name; refuses an empty name.
    bool Register(const QString& aMode) override
    {
        registered << aMode;
        if (ebox(2)->text().trimmed().isEmpty()) {
            dialogs::service().alert(QStringLiteral("名称がありません。"));
            return false;
        }
        // Runs the query again so that findFirst searches the table as it is now, not as it was
        // when the screen was built.
        myrs.requery();
        // "NEW" skips the search and adds a record. In any other mode findFirst leaves myrs on the
        // matching record for edit(), and a code that is not found is added as well instead of
        // being lost.
        if (aMode == QLatin1String("NEW") ||
            !myrs.findFirst(QStringLiteral("Code = ?"), {Value(Utility::toInt(ebox(0)->text()))}))
            myrs.addNew();
        else
            myrs.edit();
        myrs.setField(QStringLiteral("Code"), Value::int16(Utility::toInt(ebox(0)->text())));
        myrs.setField(QStringLiteral("kana"), ebox(1)->text());
        myrs.setField(QStringLiteral("Namae"), ebox(2)->text());
        myrs.update();
        return true;
    }
    // Reads the current record of myrs, which must already stand on the record to show. Price and
    // combos are not stored in Tbn by this screen and stay as they are.
    void Display() override
    {
        ebox(0)->setText(myrs.field(QStringLiteral("Code")).toText());
        ebox(1)->setText(myrs.field(QStringLiteral("kana")).toText());
        ebox(2)->setText(myrs.field(QStringLiteral("Namae")).toText());
    }

protected:
    void cbox_GotFocus(int Index) override
    {
        if (forwardComboFocus)
            EntryHost::cbox_GotFocus(Index);
    }
};

// Each test gets its own working folder with categories 1 and 2 and three areas, and a visible,
// active screen with the focus in the code box.
class EntryHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static makes the font setup run once per process: the comma expression calls
        // setupFonts() and yields true, and the cast to void keeps the variable from being
        // reported as unused.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        Global::gScale = Currency(1);
        folder.open();
        for (int code : {1, 2})
            dbAccess::gDB.execute(QStringLiteral("INSERT INTO Tbn (Code, kana, Namae) VALUES (?, ?, ?)"),
                                  {Value(code), QStringLiteral("ｶﾅ"), QStringLiteral("分類%1").arg(code)});
        // Codes 1, 2 and 12 sit at indexes 0, 1 and 2. Because 12 is made of the digits of the
        // other two, a test can tell "1 then 2" read as one number from a lone 1 or 2. The rows
        // must exist before the screen loads, since its constructor fills the combo.
        const std::pair<int, const char*> areas[] = {{1, "北"}, {2, "南"}, {12, "東"}};
        for (const auto& [code, name] : areas)
            dbAccess::gDB.execute(QStringLiteral("INSERT INTO Cku (Code, Namae) VALUES (?, ?)"),
                                  {Value(code), QString::fromUtf8(name)});
        screen = ui::FormRegistry::load<CategoryScreen>();
        ASSERT_TRUE(guitest::showAndActivate(screen));
        // Taken before the explicit setFocus below, so a test can still see where showing the
        // screen put the focus.
        firstFocus = QApplication::focusWidget();
        screen->ebox(0)->setFocus();
        guitest::flush();
    }
    void TearDown() override
    {
        // Unloads the screen and lets pending events run while folder and dialogs still exist; the
        // fixture's members are destroyed only after TearDown.
        ui::FormRegistry::clear();
        guitest::flush();
    }
    QWidget* focus() const { return QApplication::focusWidget(); }

    TempWorkFolder folder;
    // Collects the alerts raised through dialogs::service(), so a refused save can be checked
    // without a message box waiting for a click.
    FakeDialogs dialogs;
    CategoryScreen* screen = nullptr;
    QWidget* firstFocus = nullptr;
};

TEST_F(EntryHostTest, DescriptorsAreReadFromTheBoxes)
{
    EXPECT_TRUE(screen->ebox(0)->text().isEmpty());
    EXPECT_EQ(Utility::maxBytes(screen->ebox(2)), 20);
    EXPECT_EQ(screen->ebox(3)->font().family(), QStringLiteral("ＭＳ 明朝"));
    ASSERT_EQ(screen->cbox(0)->count(), 3);   // filled after the descriptor was removed
    EXPECT_EQ(screen->cbox(0)->itemText(2), QStringLiteral("東"));
    // The item data carries the code and not the position; this is what typed digits are matched
    // against.
    EXPECT_EQ(screen->cbox(0)->itemData(2).toInt(), 12);
    EXPECT_EQ(screen->cbox(0)->currentIndex(), -1);
    screen->bureau.makeCBox(QStringLiteral("SELECT * FROM Cku WHERE Code > 99"), 1);
    EXPECT_EQ(screen->cbox(1)->count(), 0);   // no rows: the honorifics are gone, nothing chosen
    EXPECT_EQ(screen->cbox(1)->currentIndex(), -1);
    // ItemSpec counts in entry order, not per kind of box: item 3 is cbox(0) and item 5 is
    // cbox(1).
    EXPECT_TRUE(screen->bureau.ItemSpec(3).required);
    EXPECT_FALSE(screen->bureau.ItemSpec(5).required);
    EXPECT_EQ(screen->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(screen->message->caption(), TextHint);
    EXPECT_EQ(firstFocus, screen->ebox(0));   // the Tab chain follows the items
}

// One long pass through the screen. Each step starts from the focus and mode the previous one
// left, so steps cannot be reordered on their own.
TEST_F(EntryHostTest, NewRecordTypedSavedAndLookedUpAgain)
{
    CategoryScreen* s = screen;
    guitest::sendKey(Enter);   // empty code: the next one, new
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("    3"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    EXPECT_EQ(focus(), s->ebox(1));

    guitest::typeText(QStringLiteral("ﾃｽﾄ"));
    guitest::sendKey(Tab);
    EXPECT_EQ(focus(), s->ebox(2));
    guitest::sendKey(Tab, ui::shift::Shift);
    EXPECT_EQ(focus(), s->ebox(1));
    // Shift+Tab went back, but with Ctrl held as well the same key goes forward.
    guitest::sendKey(Tab, ui::shift::Ctrl | ui::shift::Shift);
    EXPECT_EQ(focus(), s->ebox(2));
    guitest::typeText(QStringLiteral("あいうえおかきくけこさ"));   // 22 bytes into 20
    guitest::sendKey(Enter);
    // Each of these characters takes two bytes, so the eleventh would end at byte 22 and only ten
    // fit.
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("あいうえおかきくけこ"));
    EXPECT_EQ(focus(), s->cbox(0));
    EXPECT_EQ(s->message->caption(), ComboHint);

    // Keypad 1 2 and Enter choose the area 12.
    guitest::sendKey(Numpad0 + 1);
    guitest::sendKey(Numpad0 + 2);
    guitest::sendKey(Enter);
    EXPECT_EQ(s->cbox(0)->currentIndex(), 2);
    EXPECT_EQ(focus(), s->ebox(3));
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->cbox(0));
    // In the combo, too, Up goes back one item here; the index check below shows that it does not
    // change the choice on the way.
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->ebox(2));
    EXPECT_EQ(s->cbox(0)->currentIndex(), 2);

    // A price wider than its format keeps its value, also when the box is left.
    s->ebox(3)->setFocus();
    guitest::flush();
    guitest::typeText(QStringLiteral("1234567"));
    guitest::sendKey(Enter);
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("1,234,567.00"));
    EXPECT_EQ(focus(), s->cbox(1));
    guitest::sendKey(Delete);   // optional: nothing chosen
    EXPECT_EQ(s->cbox(1)->currentIndex(), -1);
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->RecField);
    EXPECT_EQ(s->message->caption(), LastHint);
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("1,234,567.00"));
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->cbox(1));
    guitest::sendKey(Down);
    ASSERT_EQ(focus(), s->RecField);

    guitest::sendKey(Enter);   // saves and clears
    EXPECT_EQ(s->registered, QStringList{"NEW"});
    EXPECT_TRUE(s->ebox(2)->text().isEmpty());
    EXPECT_EQ(s->cbox(0)->currentIndex(), 0);   // required: its first entry
    EXPECT_EQ(focus(), s->ebox(0));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    // Read from the table, as the box was cleared by the save.
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT Namae FROM Tbn WHERE Code = 3")).toText(),
              QStringLiteral("あいうえおかきくけこ"));

    // Looked up again: shown with the focus kept, a second Enter moves on and corrects.
    guitest::typeText(QStringLiteral("3"));
    guitest::sendKey(Enter);
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("あいうえおかきくけこ"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(focus(), s->ebox(0));
    // The whole code is selected, so typing another one replaces it instead of adding to it.
    EXPECT_EQ(s->ebox(0)->selectedText(), s->ebox(0)->text());
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->ebox(1));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("修正"));

    guitest::sendKey(F1);   // clears, the mode stays
    EXPECT_TRUE(s->ebox(1)->text().isEmpty());
    EXPECT_EQ(focus(), s->ebox(0));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("修正"));
    // The entry mode is the word Register receives; the caption only shows it in Japanese.
    EXPECT_EQ(s->bureau.entryMode(), QStringLiteral("EDIT"));
}

TEST_F(EntryHostTest, FailedSaveKeepsWhatWasTyped)
{
    CategoryScreen* s = screen;
    guitest::typeText(QStringLiteral("1"));
    guitest::sendKey(Enter);
    // The first Enter shows record 1, the second moves on into it and switches to correction.
    guitest::sendKey(Enter);
    // An empty name is what Register refuses.
    s->ebox(2)->clear();
    s->ebox(1)->setText(QStringLiteral("ﾍﾝｺｳ"));
    s->cbox(1)->setFocus();
    guitest::flush();
    guitest::sendKey(Down);
    ASSERT_EQ(focus(), s->RecField);
    guitest::sendKey(Enter);   // the host refuses: no clearing after the failed save
    EXPECT_EQ(dialogs.alerts(), QStringList{"名称がありません。"});
    EXPECT_EQ(s->registered, QStringList{"EDIT"});
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("ﾍﾝｺｳ"));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("    1"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("修正"));
    // The changed reading is still in the box but has not reached the table.
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT kana FROM Tbn WHERE Code = 1")).toText(),
              QStringLiteral("ｶﾅ"));
}

// A lone 1 is left pending in the area combo, then the focus goes away and comes back. If the 1
// survived, the following 2 would make 12 and choose index 2; index 1 shows that the buffer was
// emptied, although the screen's own handler did nothing.
TEST_F(EntryHostTest, ComboFocusEmptiesTheDigitBufferEvenWhenTheScreenIgnoresIt)
{
    CategoryScreen* s = screen;
    s->forwardComboFocus = false;
    comboSetting::setCboxRoundUnit(s->cbox(1));   // item data 1..4
    s->cbox(0)->setFocus(Qt::MouseFocusReason);
    guitest::flush();
    guitest::sendKey(Numpad0 + 1);
    s->cbox(1)->setFocus(Qt::MouseFocusReason);
    guitest::flush();
    s->cbox(0)->setFocus(Qt::MouseFocusReason);
    guitest::flush();
    guitest::sendKey(Numpad0 + 2);
    guitest::sendKey(Enter);
    EXPECT_EQ(s->cbox(0)->currentIndex(), 1);   // area 2, not 12
}

// Real key events: the main keyboard's digits choose in a drop-down as the keypad's do, also
// when the box's text search would have picked another entry ("1" starts none of the names).
TEST_F(EntryHostTest, MainKeyboardDigitsChooseAsTheKeypadDoes)
{
    // Keypad codes and plain characters stand for the two sets of digit keys, and the third row
    // mixes them within one number.
    const std::vector<std::vector<int>> typings = {
        {Numpad0 + 1, Numpad0 + 2}, {'1', '2'}, {Numpad0 + 1, '2'}, {'2'}};
    // Indexes, not codes: 12 is the third entry and 2 the second.
    const int expected[] = {2, 2, 2, 1};
    for (size_t t = 0; t < typings.size(); ++t) {
        screen->cbox(0)->setCurrentIndex(0);
        screen->cbox(0)->setFocus(Qt::MouseFocusReason);
        guitest::flush();
        for (int k : typings[t])
            guitest::sendKey(k);
        // Digits are only collected until Enter, so the choice must still be the first entry set
        // above.
        EXPECT_EQ(screen->cbox(0)->currentIndex(), 0) << "typing alone changes nothing " << t;
        guitest::sendKey(Enter);
        EXPECT_EQ(screen->cbox(0)->currentIndex(), expected[t]) << t;
        EXPECT_EQ(focus(), screen->ebox(3)) << t;
    }
}

TEST_F(EntryHostTest, AFocusedDropDownIsMarkedUntilTheFocusLeaves)
{
    QComboBox* area = screen->cbox(0);
    const QColor plain = area->palette().color(QPalette::Button);
    // If the normal colour equalled the mark, the colour checks below would prove nothing.
    ASSERT_NE(plain, ui::FocusMarkColor);
    screen->ebox(2)->setFocus();
    guitest::flush();
    guitest::sendKey(Enter);   // the controller moves the focus, no click, no Tab
    ASSERT_EQ(focus(), area);
    EXPECT_TRUE(ui::hasFocusMark(area));
    EXPECT_EQ(area->palette().color(QPalette::Button), ui::FocusMarkColor);
    guitest::sendKey(Enter);
    EXPECT_FALSE(ui::hasFocusMark(area));
    EXPECT_EQ(area->palette().color(QPalette::Button), plain);
    EXPECT_FALSE(area->testAttribute(Qt::WA_SetPalette));   // inherits its window's again
}

// The limit applies to keys alone: text set by the program or produced by formatting may be longer
// than the format.
TEST_F(EntryHostTest, NumberBoxesLimitTypingButNeverCutTheProgramsText)
{
    QLineEdit* price = screen->ebox(3);   // "##,##0.00": nine characters
    price->setFocus();
    guitest::flush();
    guitest::typeText(QStringLiteral("1234567890"));
    // The tenth digit is refused, as nine characters are already in the box.
    EXPECT_EQ(price->text(), QStringLiteral("123456789"));
    guitest::sendKey(Enter);
    EXPECT_EQ(price->text(), QStringLiteral("123,456,789.00"));
    guitest::sendKey(Up);   // back from the combo: the whole text is selected
    ASSERT_EQ(focus(), price);
    // Typing replaces the selected 14 characters, so the length limit does not block it.
    guitest::typeText(QStringLiteral("5"));
    EXPECT_EQ(price->text(), QStringLiteral("5"));
    screen->setEboxText(3, QStringLiteral("123,456,789.00"));
    // Moves the cursor to the end without selecting; with a selection the next key would replace
    // the text instead of meeting the limit.
    price->end(false);
    guitest::typeText(QStringLiteral("1"));
    EXPECT_EQ(price->text(), QStringLiteral("123,456,789.00"));
    // Deleting still works on text that is over the limit.
    guitest::sendKey(Backspace);
    EXPECT_EQ(price->text(), QStringLiteral("123,456,789.0"));
}

TEST_F(EntryHostTest, EscClosesTheScreen)
{
    guitest::sendKey(Escape);
    // Asks the registry and not the screen pointer, which need not be valid once the screen has
    // closed.
    EXPECT_FALSE(ui::FormRegistry::isLoaded<CategoryScreen>());
}

} // namespace

// The entry-form controller against a fake host: descriptors, the Enter order, the keys of
// text and combo boxes, the code lookup and its modes, and the four action words.
#include "FakeHost.h"

#include <gtest/gtest.h>

namespace {

constexpr int Tab = 9, Enter = 13, Esc = 27, PageUp = 33, Up = 38, Down = 40, Del = 46;
constexpr int F1 = 112, F2 = 113, F6 = 117, F10 = 121;
constexpr int Pad0 = 96;
using W = FakeHost::Where;

const QString TextHint = QStringLiteral("↑で戻ります｡リターンキーで次の項目に移動｡");
const QString ComboHint =
    QStringLiteral("Up,Downで切り替え、↑で戻ります｡リターンキーで次の項目に移動｡Deleteでクリア");
const QString LastHint = QStringLiteral("リターンキーで登録、↑で前に戻る。");

// Items: 0 ebox(0) code, 1 cbox(0) required, 2 ebox(1) text, 3 ebox(2) number,
// 4 cbox(1) optional, 5 ebox(3) text, 6 cbox(2) optional (the last item).
FakeHost mixedHost()
{
    return FakeHost({"00_N####0", "02_S10", "03_N########", "05_S20"}, {"1*", "4", "06"});
}

// A small code master: code, reading, name, abbreviation; codes 1..7 stored.
struct MasterHost {
    FakeRecords records{{1, 2, 3, 4, 5, 6, 7}};
    FakeHost host{{"00_N####0", "01_S10", "02_S20", "03_S10"}, {}};
    MasterHost()
    {
        host.records = &records;
        host.load(4, true);
    }
};

} // namespace

// --- descriptors ----------------------------------------------------------------------------

TEST(mBureaucratItems, DescriptorsGiveKindLengthFormatAndRequiredFlag)
{
    FakeHost h({"00_N########", "01_S50", "02_N0", "03_N##,##0.00"}, {"13*", "41", "5"});
    h.ctl.formLoad(42, 4, 3, false);

    struct Row { int item; const char* kind; int length; const char* format; int ctl; bool req; };
    const Row rows[] = {
        {0, "N", 0, "########", 0, false}, {1, "S", 50, "", 1, false},
        {2, "N", 0, "0", 2, false},        {3, "N", 0, "##,##0.00", 3, false},
        {13, "C", 0, "", 0, true},         {41, "C", 0, "", 1, false},
        {5, "C", 0, "", 2, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.item);
        const auto& it = h.ctl.ItemSpec(r.item);
        EXPECT_TRUE(it.used);
        EXPECT_EQ(it.kind, QString(r.kind));
        EXPECT_EQ(it.length, r.length);
        EXPECT_EQ(it.format, QString(r.format));
        EXPECT_EQ(it.ctlIndex, r.ctl);
        EXPECT_EQ(it.required, r.req);
    }
    // MaxLength: bytes for S, the format's width for N; number boxes take the Mincho font.
    EXPECT_EQ(h.eboxes[0].maxLength, 8);
    EXPECT_TRUE(h.eboxes[0].numberItem);
    EXPECT_EQ(h.eboxes[0].font, QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(h.eboxes[1].maxLength, 50);
    EXPECT_FALSE(h.eboxes[1].numberItem);
    EXPECT_TRUE(h.eboxes[1].font.isEmpty());
    EXPECT_EQ(h.eboxes[2].maxLength, 1);
    EXPECT_EQ(h.eboxes[3].maxLength, 9);
    // The descriptors are erased, the combos emptied, everything visible, tab order = items.
    for (const auto& b : h.eboxes) {
        EXPECT_TRUE(b.text.isEmpty());
        EXPECT_TRUE(b.visible);
    }
    for (const auto& c : h.cboxes) {
        EXPECT_TRUE(c.list.isEmpty());
        EXPECT_EQ(c.listIndex, -1);
        EXPECT_TRUE(c.visible);
    }
    EXPECT_EQ(h.eboxes[3].tabIndex, 3);
    EXPECT_EQ(h.cboxes[0].tabIndex, 13);
    EXPECT_EQ(h.cboxes[1].tabIndex, 41);
    EXPECT_EQ(h.ctl.entryMode(), QStringLiteral("VIEW"));
}

// --- Enter order ----------------------------------------------------------------------------

TEST(mBureaucratOrder, EnterDownAndUpWalkTheItemsAndRecField)
{
    FakeHost h = mixedHost();
    h.load(7, false);
    EXPECT_EQ(h.message, TextHint);

    h.press(Enter);
    EXPECT_TRUE(h.focusedOnCbox(0));
    EXPECT_EQ(h.message, ComboHint);
    h.press(Down);
    EXPECT_TRUE(h.focusedOnEbox(1));
    EXPECT_EQ(h.ctl.curItem(), 2);
    h.press(Up);
    EXPECT_TRUE(h.focusedOnCbox(0));
    h.press(Up);
    EXPECT_TRUE(h.focusedOnEbox(0));
    h.press(Up);   // Up in item 0 stays there
    EXPECT_TRUE(h.focusedOnEbox(0));
    EXPECT_EQ(h.ctl.curItem(), 0);

    for (int i = 0; i < 6; ++i)
        h.press(Enter);
    EXPECT_TRUE(h.focusedOnCbox(2));
    h.press(Enter);   // leaving the last item
    EXPECT_TRUE(h.focusedOnRecField());
    EXPECT_EQ(h.message, LastHint);
    EXPECT_EQ(h.ctl.curItem(), 7);
    h.press(Up);      // RecField: the host asks for the last item
    EXPECT_TRUE(h.focusedOnCbox(2));
    EXPECT_EQ(h.ctl.curItem(), 6);
}

TEST(mBureaucratOrder, HiddenItemsAreSkippedAndNotCleared)
{
    FakeHost h = mixedHost();
    h.ctl.formLoad(7, 4, 3, false);
    h.ctl.setVisibleFalse("E", 2);   // item 3
    h.ctl.setVisibleFalse("C", 1);   // item 4
    h.ctl.setVisibleFalse("E", 9);   // no such box: nothing changes
    EXPECT_FALSE(h.eboxes[2].visible);
    EXPECT_FALSE(h.cboxes[1].visible);
    EXPECT_FALSE(h.ctl.ItemSpec(3).used);
    EXPECT_FALSE(h.ctl.ItemSpec(4).used);

    h.click(W::Ebox, 1);   // item 2
    h.press(Enter);
    EXPECT_TRUE(h.focusedOnEbox(3));
    EXPECT_EQ(h.ctl.curItem(), 5);
    h.press(Up);
    EXPECT_TRUE(h.focusedOnEbox(1));
    EXPECT_EQ(h.ctl.curItem(), 2);

    h.eboxes[2].text = "kept";
    h.fill(1, {{"a", 1}});
    h.cboxes[1].listIndex = 0;
    h.ctl.Action("CLEAR");
    EXPECT_EQ(h.eboxes[2].text, QStringLiteral("kept"));
    EXPECT_EQ(h.cboxes[1].listIndex, 0);
}

TEST(mBureaucratOrder, LastUsedItemIsFoundPastHiddenOnes)
{
    FakeHost h = mixedHost();
    h.load(7, false);
    h.ctl.setVisibleFalse("C", 2);   // item 6, the last one
    h.click(W::Ebox, 3);             // item 5 is now the last used item
    h.press(Enter);
    EXPECT_TRUE(h.focusedOnRecField());
    h.press(Up);
    EXPECT_TRUE(h.focusedOnEbox(3));
}

TEST(mBureaucratOrder, UpSkipsHiddenItemsAndWrapsBelowItemZero)
{
    FakeHost h = mixedHost();
    h.load(7, false);
    h.ctl.setVisibleFalse("C", 0);   // item 1
    h.click(W::Ebox, 1);             // item 2
    h.press(Up);
    EXPECT_TRUE(h.focusedOnEbox(0));
    h.ctl.setVisibleFalse("E", 0);   // item 0 too: going below 0 continues from the end
    h.click(W::Ebox, 1);
    h.press(Up);
    EXPECT_TRUE(h.focusedOnCbox(2));
    EXPECT_EQ(h.ctl.curItem(), 6);
}

TEST(mBureaucratOrder, KeysMoveOnFromTheBoxThatHasThemWithoutItsFocusEvent)
{
    FakeHost h = mixedHost();
    h.forwardComboFocus = false;   // a host that does not report its combos' focus
    h.load(7, false);
    h.click(W::Cbox, 1);           // item 4, entered with the mouse
    h.press(Enter);
    EXPECT_TRUE(h.focusedOnEbox(3));
    EXPECT_EQ(h.ctl.curItem(), 5);
    // A screen hands a key to another box as if typed there (a stored record is opened by
    // writing its number and sending Enter): the move starts from that box's item.
    int key = Enter;
    h.ctl.eboxKeyDown(1, key, 0);  // ebox(1) is item 2
    EXPECT_TRUE(h.focusedOnEbox(2));
    EXPECT_EQ(h.ctl.curItem(), 3);
}

TEST(mBureaucratOrder, TabKeysMapToEnterAndUp)
{
    struct Case { int key; int shift; int expectEbox; int keyAfter; };
    // From ebox(1) (item 2): forward goes to item 3 = ebox(2), back to item 1 = cbox(0) (-1).
    const Case cases[] = {
        {Tab, 0, 2, Enter}, {Tab, 1, -1, Up}, {Tab, 3, 2, Enter},
        {Tab, 2, 2, Enter}, {Enter, 1, 2, Enter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "/" << c.shift);
        FakeHost h = mixedHost();
        h.load(7, false);
        h.click(W::Ebox, 1);
        EXPECT_EQ(h.press(c.key, c.shift), c.keyAfter);
        if (c.expectEbox >= 0)
            EXPECT_TRUE(h.focusedOnEbox(c.expectEbox));
        else
            EXPECT_TRUE(h.focusedOnCbox(0));
    }
}

TEST(mBureaucratOrder, TabInAComboMovesOnAndShiftTabBack)
{
    FakeHost h = mixedHost();
    h.load(7, false);
    h.click(W::Cbox, 1);   // item 4
    EXPECT_EQ(h.press(Tab), Enter);
    EXPECT_TRUE(h.focusedOnEbox(3));
    h.click(W::Cbox, 1);
    EXPECT_EQ(h.press(Tab, 1), 0);   // Shift+Tab is Up, which a combo consumes
    EXPECT_TRUE(h.focusedOnEbox(2));
}

TEST(mBureaucratOrder, SlipHeaderWithoutRecFieldStaysOnItsLastItem)
{
    FakeHost h = mixedHost();
    h.hasRecField = false;
    h.load(7, false);
    h.click(W::Cbox, 2);
    h.press(Enter);
    EXPECT_TRUE(h.focusedOnCbox(2));
    EXPECT_EQ(h.message, LastHint);
}

// --- tidying the item being left ------------------------------------------------------------

TEST(mBureaucratTidy, NumberItemsAreFormattedRightAlignedWhenLeft)
{
    struct Case { const char* desc; const char* typed; int key; const char* shown; };
    const Case cases[] = {
        {"00_N####0", "", Enter, "    0"},
        {"00_N########", "", Down, "        "},
        {"00_N####0", "12", Up, "   12"},
        {"00_N##,##0.00", "1234.5", Enter, " 1,234.50"},
        {"00_N##,##0.00", "1234567", Enter, "1,234,567.00"},   // wider than the format: kept
        {"00_N####0", "12", F6, "12"},                         // other keys leave it alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc + std::string(" ") + c.typed);
        FakeHost h({c.desc, "01_S10"}, {});
        h.load(2, false);
        h.type(c.typed);
        h.press(c.key);
        EXPECT_EQ(h.eboxes[0].text, QString::fromUtf8(c.shown));
        h.ctl.DecideEBoxLength(0);   // leaving the box never cuts a number
        EXPECT_EQ(h.eboxes[0].text, QString::fromUtf8(c.shown));
    }
}

TEST(mBureaucratTidy, TextItemsAreCutToTheirBytes)
{
    FakeHost h({"00_S10", "01_S4"}, {});
    h.load(2, false);
    h.type(QStringLiteral("あいうえおか"));   // 12 bytes
    h.press(Enter);
    EXPECT_EQ(h.eboxes[0].text, QStringLiteral("あいうえお"));
    // A cut never leaves half a character.
    h.type(QStringLiteral("aあい"));
    h.ctl.DecideEBoxLength(1);
    EXPECT_EQ(h.eboxes[1].text, QStringLiteral("aあ"));
    h.eboxes[1].text = QStringLiteral("ｱｲｳｴｵ");   // half-width katakana count one byte
    h.ctl.DecideEBoxLength(1);
    EXPECT_EQ(h.eboxes[1].text, QStringLiteral("ｱｲｳｴ"));
}

// --- combo boxes ------------------------------------------------------------------------------

TEST(mBureaucratCombo, KeypadAndMainKeyboardDigitsChooseByItemData)
{
    // keypad, main keyboard, and the two mixed: one buffer, the same choice
    const std::vector<std::vector<int>> typings = {
        {Pad0 + 1, Pad0 + 2}, {'1', '2'}, {'1', Pad0 + 2}};
    for (const auto& keys : typings) {
        FakeHost h = mixedHost();
        h.load(7, false);
        h.fill(1, {{"one", 1}, {"two", 2}, {"twelve", 12}});
        h.click(W::Cbox, 1);
        for (int k : keys)
            EXPECT_EQ(h.press(k), k);   // the digit still reaches the box
        EXPECT_EQ(h.ctl.digitBuffer(), QStringLiteral("12"));
        EXPECT_EQ(h.press(Enter), Enter);   // the host still sees Enter
        EXPECT_EQ(h.cboxes[1].listIndex, 2);
        EXPECT_TRUE(h.focusedOnEbox(3));
    }
}

TEST(mBureaucratCombo, UnknownDigitsChooseNothingEvenWhenRequired)
{
    FakeHost h = mixedHost();
    h.load(7, false);
    h.fill(0, {{"one", 1}, {"two", 2}});
    h.click(W::Cbox, 0);
    h.cboxes[0].listIndex = 0;
    h.press(Pad0 + 9);
    h.press(Enter);
    EXPECT_EQ(h.cboxes[0].listIndex, -1);
}

TEST(mBureaucratCombo, DigitBufferStartsEmptyWhenAComboIsEntered)
{
    // A host that does not forward the combo's focus event relies on the controller's own
    // moves and on the text boxes' events; widget hosts always report the combo's focus.
    // Digits are typed into `from`, which is then left without Enter; the focus reaches
    // `to` by the route, where 2 and Enter must choose the entry 2, not 12.
    enum class Route { Keys, ViaRecField, MouseViaCombo, MouseViaText, MouseToOtherCombo };
    struct Case { const char* name; bool forwardFocus; Route route; int from; int to; };
    const Case cases[] = {
        {"forwarded, keys", true, Route::Keys, 1, 1},
        {"forwarded, mouse via another combo", true, Route::MouseViaCombo, 1, 1},
        {"not forwarded, keys via a text box", false, Route::Keys, 1, 1},
        {"not forwarded, keys via RecField", false, Route::ViaRecField, 2, 2},
        {"not forwarded, mouse via a text box", false, Route::MouseViaText, 1, 1},
        {"not forwarded, mouse to another combo", false, Route::MouseToOtherCombo, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost h = mixedHost();
        h.forwardComboFocus = c.forwardFocus;
        h.load(7, false);
        for (int i : {1, 2})
            h.fill(i, {{"one", 1}, {"two", 2}, {"twelve", 12}});
        h.click(W::Cbox, c.from);
        h.press(Pad0 + 1);
        switch (c.route) {
        case Route::Keys:
            h.press(Up);     // cbox(1) -> ebox(2)
            h.press(Down);   // and back
            break;
        case Route::ViaRecField:
            h.press(Down);   // the last item -> RecField
            h.press(Up);     // and back
            break;
        case Route::MouseViaCombo:
            h.click(W::Cbox, 2);
            h.click(W::Cbox, 1);
            break;
        case Route::MouseViaText:
            h.click(W::Ebox, 3);
            h.click(W::Cbox, 1);
            break;
        case Route::MouseToOtherCombo:
            h.click(W::Cbox, 2);
            break;
        }
        ASSERT_TRUE(h.focusedOnCbox(c.to));
        h.press(Pad0 + 2);
        h.press(Enter);
        EXPECT_EQ(h.cboxes[c.to].listIndex, 1);   // "2", not "12"
    }
}

TEST(mBureaucratCombo, DeleteChoosesFirstEntryWhenRequiredElseNothing)
{
    FakeHost h = mixedHost();
    h.load(7, false);
    h.fill(0, {{"a", 1}, {"b", 2}});
    h.fill(1, {{"a", 1}, {"b", 2}});
    h.cboxes[0].listIndex = 1;
    h.cboxes[1].listIndex = 1;
    h.click(W::Cbox, 0);
    h.press(Del);
    EXPECT_EQ(h.cboxes[0].listIndex, 0);
    h.click(W::Cbox, 1);
    h.press(Del);
    EXPECT_EQ(h.cboxes[1].listIndex, -1);
}

TEST(mBureaucratCombo, KeyCodesLeftForTheComboAndTheHost)
{
    struct Case { int key; int after; };
    const Case cases[] = {
        {Up, 0}, {Down, 0}, {Enter, Enter}, {PageUp, PageUp}, {F2, 0}, {F6, F6}, {Del, Del},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        FakeHost h = mixedHost();
        h.load(7, false);
        h.fill(1, {{"a", 1}});
        h.click(W::Cbox, 1);
        EXPECT_EQ(h.press(c.key), c.after);
        EXPECT_EQ(h.deleteCalls, 0);   // F2 in a combo never deletes
    }
}

TEST(mBureaucratCombo, DownFromTheLastComboIsSpentWhenItLeavesForRecField)
{
    // the focus has gone to RecField: an arrow left set would change the list it left
    FakeHost h = mixedHost();
    h.load(7, false);
    h.fill(2, {{"a", 1}, {"b", 2}});
    h.click(W::Cbox, 2);
    EXPECT_EQ(h.press(Down), 0);
    EXPECT_TRUE(h.focusedOnRecField());
    h.click(W::Cbox, 2);
    EXPECT_EQ(h.press(Enter), Enter);   // Enter stays the host's, as before
    EXPECT_TRUE(h.focusedOnRecField());
}

// --- action keys ------------------------------------------------------------------------------

TEST(mBureaucratActions, FunctionKeysInBothKindsOfBoxes)
{
    struct Case { W where; int key; int registers; int deletes; int unloads; int hostClears; };
    const Case cases[] = {
        {W::Ebox, Esc, 0, 0, 1, 0}, {W::Ebox, F1, 0, 0, 0, 1}, {W::Ebox, F10, 1, 0, 0, 0},
        {W::Ebox, F2, 0, 1, 0, 0},  {W::Cbox, Esc, 0, 0, 1, 0}, {W::Cbox, F1, 0, 0, 0, 1},
        {W::Cbox, F10, 1, 0, 0, 0}, {W::Cbox, F2, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.where) << "/" << c.key);
        FakeHost h = mixedHost();
        h.load(7, false);
        h.click(c.where, 1);
        EXPECT_EQ(h.press(c.key), 0);
        EXPECT_EQ(h.registered.size(), c.registers);
        EXPECT_EQ(h.deleteCalls, c.deletes);
        EXPECT_EQ(h.unloads, c.unloads);
        EXPECT_EQ(h.hostClears, c.hostClears);
    }
}

TEST(mBureaucratActions, ClearEmptiesItemsAndChoosesRequiredFirstEntries)
{
    FakeHost h = mixedHost();
    h.load(7, false);
    h.fill(0, {{"a", 1}, {"b", 2}});
    h.fill(2, {{"a", 1}, {"b", 2}});
    h.cboxes[0].listIndex = 1;
    h.cboxes[2].listIndex = 1;
    for (auto& b : h.eboxes)
        b.text = "x";
    h.click(W::Ebox, 3);
    h.press(F1);
    for (const auto& b : h.eboxes)
        EXPECT_TRUE(b.text.isEmpty());
    EXPECT_EQ(h.cboxes[0].listIndex, 0);
    EXPECT_EQ(h.cboxes[2].listIndex, -1);
    EXPECT_TRUE(h.focusedOnEbox(0));
    EXPECT_EQ(h.hostClears, 1);   // without the code lookup the host clears its own part
}

TEST(mBureaucratActions, RegisterWithoutLookupPassesTheModeAndLeavesTheEntries)
{
    FakeHost h = mixedHost();
    h.load(7, false);
    h.modeCaption = "x";
    h.click(W::Ebox, 1);
    h.type("abc");
    h.press(F10);
    EXPECT_EQ(h.registered, QStringList{"VIEW"});
    EXPECT_EQ(h.eboxes[1].text, QStringLiteral("abc"));
    EXPECT_EQ(h.modeCaption, QStringLiteral("参照"));
    h.ctl.Action("VIEW");   // other words do nothing
    h.ctl.Action("");
    EXPECT_EQ(h.registered.size(), 1);
}

TEST(mBureaucratActions, HostWithoutModeOrDeleteRec)
{
    FakeHost h({"00_S30", "01_N0"}, {});   // the options screen
    h.hasMode = false;
    h.hasDeleteRec = false;
    h.modeCaption.clear();
    h.load(2, false);
    h.type("/backup");
    EXPECT_EQ(h.press(F10), 0);
    EXPECT_EQ(h.registered, QStringList{"VIEW"});
    EXPECT_TRUE(h.modeCaption.isEmpty());
    EXPECT_EQ(h.press(F2), 0);
    EXPECT_EQ(h.eboxes[0].text, QStringLiteral("/backup"));   // nothing deleted, nothing cleared
}

TEST(mBureaucratActions, DeleteClearsOnlyWhenTheHostDeleted)
{
    MasterHost m;
    FakeHost& h = m.host;
    h.type("3");
    h.press(Enter);
    h.deleteResult = false;
    h.press(F2);
    EXPECT_EQ(h.eboxes[1].text, QStringLiteral("name3"));
    EXPECT_EQ(h.ctl.lastCode(), 3);
    h.deleteResult = true;
    h.press(F2);
    EXPECT_TRUE(h.eboxes[1].text.isEmpty());
    EXPECT_EQ(h.ctl.lastCode(), 0);
    EXPECT_EQ(h.deleteCalls, 2);
}

// --- code lookup and modes --------------------------------------------------------------------

TEST(mBureaucratLookup, EmptyCodeGetsTheNextCodeAndStartsANewRecord)
{
    MasterHost m;
    FakeHost& h = m.host;
    h.press(Enter);
    EXPECT_EQ(h.eboxes[0].text, QStringLiteral("    8"));
    EXPECT_EQ(h.modeCaption, QStringLiteral("新規"));
    EXPECT_EQ(h.ctl.entryMode(), QStringLiteral("NEW"));
    EXPECT_EQ(h.ctl.lastCode(), 8);
    EXPECT_TRUE(h.focusedOnEbox(1));
    EXPECT_EQ(m.records.requeries, 1);
    // On an empty table the next code is 1.
    MasterHost empty;
    empty.records.stored.clear();
    empty.host.press(Down);
    EXPECT_EQ(empty.host.eboxes[0].text, QStringLiteral("    1"));
}

TEST(mBureaucratLookup, FoundCodeIsShownAndKeepsTheFocusUntilASecondEnter)
{
    MasterHost m;
    FakeHost& h = m.host;
    h.type("3");
    h.press(Enter);
    EXPECT_EQ(h.displays, 1);
    EXPECT_EQ(h.eboxes[1].text, QStringLiteral("name3"));
    EXPECT_EQ(h.modeCaption, QStringLiteral("参照"));
    EXPECT_EQ(h.ctl.entryMode(), QStringLiteral("EDIT"));
    EXPECT_TRUE(h.focusedOnEbox(0));
    EXPECT_EQ(h.eboxes[0].selStart, 0);
    EXPECT_EQ(h.eboxes[0].selLength, 1);

    h.press(Enter);   // same code: not looked up again, moves on
    EXPECT_EQ(m.records.finds, 1);
    EXPECT_EQ(h.displays, 1);
    EXPECT_TRUE(h.focusedOnEbox(1));
    EXPECT_EQ(h.eboxes[0].text, QStringLiteral("    3"));
    EXPECT_EQ(h.modeCaption, QStringLiteral("修正"));

    h.click(W::Ebox, 0);   // back on the code: the caption stays
    EXPECT_EQ(h.modeCaption, QStringLiteral("修正"));
    h.type("5");
    h.press(Enter);   // another code is looked up
    EXPECT_EQ(m.records.finds, 2);
    EXPECT_EQ(h.eboxes[1].text, QStringLiteral("name5"));
    EXPECT_EQ(h.modeCaption, QStringLiteral("参照"));
}

TEST(mBureaucratLookup, OnlyOtherTextBoxesShowTheCorrection)
{
    FakeRecords records{{3}};
    FakeHost h = mixedHost();
    h.records = &records;
    h.load(7, true);
    h.type("3");
    h.press(Enter);
    EXPECT_EQ(h.modeCaption, QStringLiteral("参照"));
    h.click(W::Cbox, 0);   // a combo
    h.click(W::Ebox, 0);   // and the code box itself
    EXPECT_EQ(h.modeCaption, QStringLiteral("参照"));
    h.click(W::Ebox, 2);
    EXPECT_EQ(h.modeCaption, QStringLiteral("修正"));
}

TEST(mBureaucratLookup, UnknownCodeEmptiesTheOtherItems)
{
    MasterHost m;
    FakeHost& h = m.host;
    h.type("3");
    h.press(Enter);
    h.type("42");
    h.press(Enter);
    EXPECT_EQ(h.ctl.entryMode(), QStringLiteral("NEW"));
    EXPECT_EQ(h.modeCaption, QStringLiteral("新規"));
    EXPECT_EQ(h.eboxes[0].text, QStringLiteral("   42"));
    EXPECT_TRUE(h.eboxes[1].text.isEmpty());
    EXPECT_TRUE(h.focusedOnEbox(1));
    EXPECT_EQ(h.ctl.lastCode(), 42);
    // Up back to the code and Enter: the same code is not looked up twice.
    h.press(Up);
    h.eboxes[2].text = "typed";
    h.press(Enter);
    EXPECT_EQ(m.records.finds, 2);
    EXPECT_EQ(h.eboxes[2].text, QStringLiteral("typed"));
}

TEST(mBureaucratLookup, UpAndOtherItemsDoNotLookUp)
{
    MasterHost m;
    FakeHost& h = m.host;
    h.type("3");
    h.press(Up);
    EXPECT_EQ(m.records.finds, 0);
    EXPECT_EQ(h.ctl.entryMode(), QStringLiteral("VIEW"));
    h.press(Down);
    EXPECT_EQ(m.records.finds, 1);
}

TEST(mBureaucratLookup, ClearKeepsTheModeButForgetsTheCode)
{
    MasterHost m;
    FakeHost& h = m.host;
    h.type("3");
    h.press(Enter);
    h.press(Enter);
    EXPECT_EQ(h.modeCaption, QStringLiteral("修正"));
    h.press(F1);
    EXPECT_EQ(h.ctl.entryMode(), QStringLiteral("EDIT"));
    EXPECT_EQ(h.modeCaption, QStringLiteral("修正"));
    EXPECT_EQ(h.ctl.lastCode(), 0);
    EXPECT_EQ(h.hostClears, 0);   // the code-lookup hosts clear their own labels themselves
    EXPECT_TRUE(h.focusedOnEbox(0));
    EXPECT_TRUE(h.eboxes[0].text.isEmpty());
    h.type("3");
    h.press(Enter);   // the same code is looked up again
    EXPECT_EQ(m.records.finds, 2);
}

TEST(mBureaucratLookup, RegisterDecidesNewOrEditAndClears)
{
    MasterHost m;
    FakeHost& h = m.host;
    h.type("3");
    h.press(Enter);
    h.press(Enter);
    h.press(F10);
    EXPECT_EQ(h.registered, QStringList{"EDIT"});
    EXPECT_EQ(h.registeredCodes, QStringList{"    3"});
    EXPECT_TRUE(h.eboxes[0].text.isEmpty());
    EXPECT_TRUE(h.eboxes[1].text.isEmpty());
    EXPECT_TRUE(h.focusedOnEbox(0));
    EXPECT_EQ(h.modeCaption, QStringLiteral("参照"));
    EXPECT_EQ(h.ctl.entryMode(), QStringLiteral("VIEW"));
    EXPECT_EQ(h.ctl.lastCode(), 0);

    h.press(Enter);   // next code 8 (nothing was stored by the fake)
    for (int i = 0; i < 3; ++i)
        h.press(Enter);
    ASSERT_TRUE(h.focusedOnRecField());
    h.press(Enter);   // RecField: REGISTER then CLEAR
    EXPECT_EQ(h.registered, (QStringList{"EDIT", "NEW"}));
    EXPECT_TRUE(h.focusedOnEbox(0));
}

TEST(mBureaucratLookup, RegisterUsesTheSetAsOfItsLastRequery)
{
    MasterHost m;
    FakeHost& h = m.host;
    h.press(Enter);             // proposes 8
    m.records.stored.insert(8); // another workstation stores 8 meanwhile
    const int requeries = m.records.requeries;
    h.press(F10);
    EXPECT_EQ(h.registered, QStringList{"NEW"});   // the host's save meets the duplicate
    EXPECT_EQ(m.records.requeries, requeries);
}

TEST(mBureaucratLookup, FailedRegisterLeavesTheScreenAsItWas)
{
    MasterHost m;
    FakeHost& h = m.host;
    h.registerResult = false;
    h.type("3");
    h.press(Enter);
    h.press(Enter);
    h.type(QStringLiteral("ﾃｽﾄ"));
    h.press(F10);
    EXPECT_EQ(h.registered, QStringList{"EDIT"});
    EXPECT_EQ(h.eboxes[0].text, QStringLiteral("    3"));
    EXPECT_EQ(h.eboxes[1].text, QStringLiteral("ﾃｽﾄ"));
    EXPECT_EQ(h.modeCaption, QStringLiteral("修正"));
    EXPECT_EQ(h.ctl.entryMode(), QStringLiteral("EDIT"));
    EXPECT_EQ(h.ctl.lastCode(), 3);
    EXPECT_TRUE(h.focusedOnEbox(1));
}

TEST(mBureaucratLookup, FailedRegisterWithoutLookupKeepsTheCaption)
{
    FakeHost h = mixedHost();
    h.load(7, false);
    h.registerResult = false;
    h.modeCaption = QStringLiteral("新規");
    h.type("5");
    h.press(F10);
    EXPECT_EQ(h.modeCaption, QStringLiteral("新規"));
    EXPECT_EQ(h.eboxes[0].text, QStringLiteral("5"));
}

TEST(mBureaucratLookup, HostWithoutARecordSetFindsNothing)
{
    FakeHost h({"00_N####0", "01_S10"}, {});
    h.load(2, true);
    h.press(Enter);   // no next code to offer, code 0 is the remembered one: moves on
    EXPECT_EQ(h.eboxes[0].text, QStringLiteral("    0"));
    EXPECT_EQ(h.ctl.entryMode(), QStringLiteral("VIEW"));
    EXPECT_TRUE(h.focusedOnEbox(1));
    h.click(W::Ebox, 0);
    h.type("4");
    h.press(Enter);   // a typed code is simply new
    EXPECT_EQ(h.modeCaption, QStringLiteral("新規"));
    EXPECT_TRUE(h.focusedOnEbox(1));
    h.press(F10);
    EXPECT_EQ(h.registered, QStringList{"NEW"});
}

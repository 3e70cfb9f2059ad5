// The main menu's cursor, scrolling and marks, without widgets.
#include "shell/MenuModel.h"

#include <gtest/gtest.h>

namespace {

// The caption carries its category and row, so a failed check shows which row was on the button:
// cap(0, 13) is "c0-13".
QString cap(int k, int i) { return QStringLiteral("c%1-%2").arg(k).arg(i); }

// Category 0 with n0 items, category 1 with n1, category 2 with n2, the rest empty.
MenuModel makeMenu(int n0, int n1 = 0, int n2 = 0)
{
    MenuModel m;
    for (int k = 0; k < 7; ++k)
        m.ClearMenuColumn(k);
    const int counts[3] = {n0, n1, n2};
    // The digit put in front picks the category and is not kept in the caption: "1c1-2" becomes
    // item "c1-2" of category 1.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < counts[k]; ++i)
            m.addSettingsRow(QString::number(k) + cap(k, i));
    // Comes after the rows are in, so the buttons start out showing the first rows of category 0.
    m.openingState();
    return m;
}

// Returns the marked item button, or -1 if there is none. The loop does not stop at the first hit,
// so a second mark left behind by a cursor move is reported too.
int markedRight(const MenuModel& m)
{
    int found = -1;
    for (int i = 0; i < MenuModel::RightButtons; ++i)
        if (m.right(i).marked) {
            EXPECT_EQ(found, -1) << "two items marked";
            found = i;
        }
    return found;
}

// The same check for the category buttons, with -1 for no mark.
int markedLeft(const MenuModel& m)
{
    int found = -1;
    for (int i = 0; i < MenuModel::LeftButtons; ++i)
        if (m.left(i).marked) {
            EXPECT_EQ(found, -1) << "two categories marked";
            found = i;
        }
    return found;
}

TEST(MenuModel, SettingsRowsGoToTheirCategoryInOrder)
{
    MenuModel m;
    m.addSettingsRow(QStringLiteral("3商品"));
    m.addSettingsRow(QStringLiteral("0売上伝票処理"));
    m.addSettingsRow(QStringLiteral("3地区"));
    m.addSettingsRow(QStringLiteral("x変な行"));   // not a digit: category 0
    m.addSettingsRow(QString());                  // empty contents: an empty caption in 0
    EXPECT_EQ(m.menuCount(3), 2);
    EXPECT_EQ(m.item(3, 0), QStringLiteral("商品"));
    EXPECT_EQ(m.item(3, 1), QStringLiteral("地区"));
    // Three rows end up in category 0: the one with digit 0, the one starting with "x" and the
    // empty one. The first character is dropped even when it is not a digit.
    EXPECT_EQ(m.menuCount(0), 3);
    EXPECT_EQ(m.item(0, 1), QStringLiteral("変な行"));
    EXPECT_EQ(m.item(0, 2), QString());
    // The category captions are there without openingState() having been called.
    EXPECT_EQ(m.left(0).caption, QStringLiteral("日次業務"));
    EXPECT_EQ(m.left(6).caption, QStringLiteral("その他"));
}

TEST(MenuModel, RoomIsEightCategoriesOf31Rows)
{
    MenuModel m;
    // Rows x0 to x30 fill the 31 places of category 5; x31 to x39 are dropped without an error.
    for (int i = 0; i < 40; ++i)
        m.addSettingsRow(QStringLiteral("5x%1").arg(i));
    m.addSettingsRow(QStringLiteral("9beyond"));
    m.addSettingsRow(QStringLiteral("7hidden"));
    EXPECT_EQ(m.menuCount(5), 31);
    EXPECT_EQ(m.item(5, 30), QStringLiteral("x30"));
    // Category 7 takes rows like the others, though the search below does not reach it.
    EXPECT_EQ(m.menuCount(7), 1);
    // ExistMenu looks at categories 0..6, rows 0..29 only.
    EXPECT_TRUE(m.ExistMenu(QStringLiteral("x29")));
    // x30 is stored, as checked above, but sits in row 30, one past the last row searched.
    EXPECT_FALSE(m.ExistMenu(QStringLiteral("x30")));
    EXPECT_FALSE(m.ExistMenu(QStringLiteral("hidden")));
    EXPECT_FALSE(m.ExistMenu(QStringLiteral("X29")));
}

TEST(MenuModel, OpeningState)
{
    MenuModel m = makeMenu(5, 20);
    EXPECT_EQ(markedLeft(m), 0);
    EXPECT_EQ(markedRight(m), 0);
    EXPECT_TRUE(m.onRight());
    EXPECT_EQ(m.right(0).caption, cap(0, 0));
    EXPECT_EQ(m.enter(), cap(0, 0));
}

TEST(MenuModel, FiveItemsShowFiveAndWrap)
{
    MenuModel m = makeMenu(5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(m.right(i).visible);
    for (int i = 5; i < 13; ++i)
        EXPECT_FALSE(m.right(i).visible) << i;
    m.keyUp();  // first -> fifth
    EXPECT_EQ(m.curRight(), 4);
    EXPECT_EQ(markedRight(m), 4);
    m.keyDown();  // fifth -> first
    EXPECT_EQ(m.curRight(), 0);
    for (int i = 0; i < 4; ++i)
        m.keyDown();
    EXPECT_EQ(m.enter(), cap(0, 4));
}

TEST(MenuModel, TwentyItemsScrollAndWrap)
{
    MenuModel m = makeMenu(20);
    for (int i = 0; i < 13; ++i)
        EXPECT_TRUE(m.right(i).visible);
    // Twelve steps take the cursor from button 0 to button 12, the last one, with the window still
    // at the top.
    for (int i = 0; i < 12; ++i)
        m.keyDown();
    EXPECT_EQ(m.curRight(), 12);
    EXPECT_EQ(m.topRow(), 0);
    m.keyDown();  // at the 13th visible item: scroll by one
    EXPECT_EQ(m.topRow(), 1);
    EXPECT_EQ(m.curRight(), 12);
    EXPECT_EQ(m.right(0).caption, cap(0, 1));
    // The row run is topRow plus curRight: 1 + 12 = 13.
    EXPECT_EQ(m.enter(), cap(0, 13));
    // With the cursor held on the last button, each step scrolls by one: topRow goes from 1 to 7,
    // and 7 + 12 = 19 is the last of the 20 rows.
    for (int i = 0; i < 6; ++i)
        m.keyDown();
    EXPECT_EQ(m.topRow(), 7);
    EXPECT_EQ(m.enter(), cap(0, 19));
    m.keyDown();  // the 20th item wraps to the first
    EXPECT_EQ(m.topRow(), 0);
    EXPECT_EQ(m.curRight(), 0);
    // Shows that the wrap also redraws the buttons; without that, the last one would still read
    // row 19.
    EXPECT_EQ(m.right(12).caption, cap(0, 12));
    m.keyUp();  // the first item wraps to the last
    EXPECT_EQ(m.topRow(), 7);
    EXPECT_EQ(m.curRight(), 12);
    EXPECT_EQ(m.enter(), cap(0, 19));
    EXPECT_EQ(markedRight(m), 12);
    // The cursor climbs from button 12 to button 0 while the window stays at row 7. Only the next
    // step up scrolls.
    for (int i = 0; i < 12; ++i)
        m.keyUp();
    EXPECT_EQ(m.curRight(), 0);
    m.keyUp();  // top of the window with rows above it: scroll back by one
    EXPECT_EQ(m.topRow(), 6);
    EXPECT_EQ(m.curRight(), 0);
    EXPECT_EQ(m.enter(), cap(0, 6));
}

TEST(MenuModel, ExactlyThirteenItemsWrapWithoutScrolling)
{
    // Thirteen rows fill the thirteen buttons exactly, the largest menu for which topRow never has
    // to move.
    MenuModel m = makeMenu(13);
    m.keyUp();
    EXPECT_EQ(m.curRight(), 12);
    EXPECT_EQ(m.topRow(), 0);
    m.keyDown();
    EXPECT_EQ(m.curRight(), 0);
}

TEST(MenuModel, CategoryColumnWrapsAndEnterDoesNothing)
{
    MenuModel m = makeMenu(5, 3, 20);
    m.keyLeft();
    EXPECT_FALSE(m.onRight());
    // Leaving the item column takes the mark off the item, and enter() then returns an empty text,
    // so nothing is run.
    EXPECT_EQ(markedRight(m), -1);
    EXPECT_TRUE(m.enter().isEmpty());
    m.keyLeft();  // Left in the category column: nothing
    EXPECT_FALSE(m.onRight());
    m.keyUp();  // 0 -> 6
    EXPECT_EQ(m.curLeft(), 6);
    EXPECT_EQ(markedLeft(m), 6);
    // Moving over a category shows its items at once, with no Enter needed. Category 6 has none,
    // so every button is hidden.
    for (int i = 0; i < 13; ++i)
        EXPECT_FALSE(m.right(i).visible);
    m.keyDown();  // 6 -> 0
    EXPECT_EQ(m.curLeft(), 0);
    m.keyDown();
    EXPECT_EQ(m.curLeft(), 1);
    EXPECT_EQ(m.right(2).caption, cap(1, 2));
    EXPECT_FALSE(m.right(3).visible);
    m.keyRight();  // into the item column: first visible item marked
    EXPECT_TRUE(m.onRight());
    EXPECT_EQ(markedRight(m), 0);
    EXPECT_EQ(m.enter(), cap(1, 0));
}

TEST(MenuModel, LeftKeepsTheScrolledCaptionsOnScreen)
{
    MenuModel m = makeMenu(20);
    // Twelve steps reach the last button and the other three scroll, which gives topRow 3.
    for (int i = 0; i < 15; ++i)
        m.keyDown();
    EXPECT_EQ(m.topRow(), 3);
    m.keyLeft();
    EXPECT_EQ(m.topRow(), 0);
    EXPECT_EQ(m.curRight(), 0);
    // Not redrawn: the first button still shows row 3.
    EXPECT_EQ(m.right(0).caption, cap(0, 3));
    m.keyRight();
    // Enter runs what the button shows.
    EXPECT_EQ(m.enter(), cap(0, 3));
    // Button 1 still shows row 4 from before the reset, and that is what runs, although topRow 0
    // plus button 1 would point to row 1.
    m.keyDown();
    EXPECT_EQ(m.enter(), cap(0, 4));
}

TEST(MenuModel, ClickingACategoryAfterScrolling)
{
    MenuModel m = makeMenu(20, 3);
    for (int i = 0; i < 15; ++i)
        m.keyDown();
    // Unlike the Left key in the test above, a click on a category redraws the items from its
    // first row.
    m.clickLeft(1);
    EXPECT_EQ(markedLeft(m), 1);
    EXPECT_EQ(markedRight(m), -1);
    EXPECT_FALSE(m.onRight());
    EXPECT_EQ(m.topRow(), 0);
    EXPECT_EQ(m.right(0).caption, cap(1, 0));
    EXPECT_FALSE(m.right(3).visible);
    m.keyDown();  // keys now in the category column
    EXPECT_EQ(m.curLeft(), 2);
}

TEST(MenuModel, ClickingAnItemMarksItAndKeepsTheColumn)
{
    MenuModel m = makeMenu(5, 3);
    m.clickLeft(1);
    // clickRight() returns the caption to run, just as enter() does for the keyboard.
    EXPECT_EQ(m.clickRight(2), cap(1, 2));
    EXPECT_EQ(markedRight(m), 2);
    EXPECT_FALSE(m.onRight());  // a click does not move the keys
    // The keys are still in the category column after the click, so Up goes from category 1 to 0
    // and does not move the item mark.
    m.keyUp();
    EXPECT_EQ(m.curLeft(), 0);
}

TEST(MenuModel, ArrowsAndEnterInAnEmptyCategoryDoNothing)
{
    MenuModel m = makeMenu(5, 0, 3);
    m.clickLeft(1);
    // The cursor enters the item column even though there is nothing in it to mark.
    m.keyRight();
    EXPECT_TRUE(m.onRight());
    m.keyUp();
    m.keyDown();
    // With no rows to wrap round, Up and Down must leave the cursor at 0 and not at -1 or on a
    // hidden button.
    EXPECT_EQ(m.curRight(), 0);
    EXPECT_TRUE(m.enter().isEmpty());  // the hidden buttons keep old captions
    m.keyLeft();
    m.keyDown();
    EXPECT_EQ(m.curLeft(), 2);
}

}

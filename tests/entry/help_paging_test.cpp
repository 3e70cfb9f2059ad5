// The lookup window's list position: the key sequences of the 15-row page.
#include "entry/HelpPaging.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Exercises HelpPaging with no window on screen: a test sets the record count with reset(), sends
// moves, then checks the top index, the highlighted row and what recordAt() gives. Sequences of
// moves pass through run(), which hands each one to apply() and checks the position after it. The
// position lives in the HelpPaging object, so the order of the moves matters.
enum Move { Up, Down, PageUp, PageDown };

HelpPaging::Redraw apply(HelpPaging& p, Move m)
{
    switch (m) {
    case Up: return p.up();
    case Down: return p.down();
    case PageUp: return p.pageUp();
    case PageDown: return p.pageDown();
    }
    return HelpPaging::Redraw::None;
}

struct Step {
    Move move;
    int top;
    int row;
};

// The steps continue from wherever p stands, so a test can scroll first. EXPECT rather than ASSERT
// lets the later steps report too, each under its number.
void run(HelpPaging& p, const std::vector<Step>& steps)
{
    int n = 0;
    for (const Step& s : steps) {
        apply(p, s.move);
        ++n;
        EXPECT_EQ(p.topIndex(), s.top) << "after step " << n;
        EXPECT_EQ(p.curRow(), s.row) << "after step " << n;
    }
}

}

TEST(HelpPaging, FortyRecordsPagedDownThreeTimesAndBackUp)
{
    HelpPaging p;
    p.reset(40);
    // 16-30, 31-40 with five empty rows, 27-40 with the last row empty, 12-26, the first page.
    run(p, {{PageDown, 15, 0}, {PageDown, 30, 0}, {PageDown, 26, 0}, {PageUp, 11, 0},
            {PageUp, 0, 0}, {Up, 0, 0}});
    EXPECT_EQ(p.recordAt(14), 14);

    p.pageDown();
    p.pageDown();
    // With the top at 30, row 9 holds index 39, the last of the 40; row 10 would be 40, hence -1.
    EXPECT_EQ(p.recordAt(9), 39);
    EXPECT_EQ(p.recordAt(10), -1);
    p.pageDown();
    EXPECT_EQ(p.recordAt(13), 39);
    EXPECT_EQ(p.recordAt(14), -1);
}

TEST(HelpPaging, ThirtyRecordsReachAnEmptyPageThenComeBack)
{
    HelpPaging p;
    p.reset(30);
    // Top 30 equals the record count, so that page is empty. The next step goes to 30 - 14 = 16.
    run(p, {{PageDown, 15, 0}, {PageDown, 30, 0}, {PageDown, 16, 0}});
    EXPECT_EQ(p.recordAt(0), 16);
    EXPECT_EQ(p.recordAt(13), 29);
    EXPECT_EQ(p.recordAt(14), -1);
}

TEST(HelpPaging, PagesKeepTheHighlightedRow)
{
    HelpPaging p;
    p.reset(40);
    for (int i = 0; i < 5; ++i)
        p.down();
    run(p, {{PageDown, 15, 5}, {PageUp, 0, 5}});
}

TEST(HelpPaging, PageUpFromPositionSevenThenDownInTheLastRowScrollsByOne)
{
    HelpPaging p;
    p.reset(40);
    // Fourteen moves take the highlight to row 14; the other seven scroll the top to 7.
    for (int i = 0; i < 14 + 7; ++i)
        p.down();
    ASSERT_EQ(p.topIndex(), 7);
    ASSERT_EQ(p.curRow(), 14);
    // Seven records back is less than a page, so the top stops at 0.
    run(p, {{PageUp, 0, 14}, {Down, 1, 14}});
    EXPECT_EQ(p.recordAt(0), 1);
    EXPECT_EQ(p.recordAt(14), 15);
}

TEST(HelpPaging, DownOnTheLastRowStopsWithTheLastRecordInRowThirteen)
{
    HelpPaging p;
    p.reset(20);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(p.down(), HelpPaging::Redraw::Highlight);
    // Scrolling ends at top 20 - 14 = 6, which leaves row 14 empty.
    for (int top = 1; top <= 6; ++top) {
        EXPECT_EQ(p.down(), HelpPaging::Redraw::Page);
        EXPECT_EQ(p.topIndex(), top);
    }
    EXPECT_EQ(p.down(), HelpPaging::Redraw::None);
    EXPECT_EQ(p.topIndex(), 6);
    EXPECT_EQ(p.curRow(), 14);
    EXPECT_EQ(p.recordAt(13), 19);
    EXPECT_EQ(p.recordAt(14), -1);
}

TEST(HelpPaging, UpAndDownMoveTheHighlightOntoEmptyRowsOfAShortList)
{
    HelpPaging p;
    p.reset(3);
    for (int i = 0; i < 14; ++i)
        p.down();
    EXPECT_EQ(p.curRow(), 14);
    EXPECT_EQ(p.previousRow(), 13);
    EXPECT_EQ(p.recordAt(p.curRow()), -1);
    EXPECT_EQ(p.down(), HelpPaging::Redraw::None);
    EXPECT_EQ(p.topIndex(), 0);
    EXPECT_EQ(p.up(), HelpPaging::Redraw::Highlight);
    EXPECT_EQ(p.curRow(), 13);
    EXPECT_EQ(p.previousRow(), 14);
}

TEST(HelpPaging, UpInRowZeroScrollsBackWhileThereAreRecordsAbove)
{
    HelpPaging p;
    p.reset(40);
    p.pageDown();
    EXPECT_EQ(p.up(), HelpPaging::Redraw::Page);
    EXPECT_EQ(p.topIndex(), 14);
    EXPECT_EQ(p.curRow(), 0);
}

TEST(HelpPaging, AnEmptyListStaysOnItsEmptyPage)
{
    HelpPaging p;
    p.reset(0);
    run(p, {{PageDown, 0, 0}, {PageUp, 0, 0}, {Up, 0, 0}});
    EXPECT_EQ(p.recordAt(0), -1);
    p.reset(5);
    run(p, {{PageDown, 0, 0}});   // fewer records than a page: nothing to page to
}

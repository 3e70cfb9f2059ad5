#pragma once
// The lookup window's list position: which record stands in the first of the 15 rows
// (topIndex, counted from 0), which row is highlighted (curRow, 0..14) and how many records
// the query gave (recCount). The window draws what this says.
//
// Moves, and what the window must draw afterwards:
// - up: a row up; in row 0 the list scrolls back one record while topIndex is above 0.
// - down: a row down (also onto empty rows); in row 14 the list scrolls on one record while
//   topIndex is below recCount - 14, so the last record can come to stand in row 13.
// - pageUp: 15 records back, or to the first record. The highlight keeps its row.
// - pageDown: 15 records on while topIndex is below recCount - 14 (the page may then be partly
//   or wholly empty); else to recCount - 14, or 0 when that is negative. The highlight keeps
//   its row.

class HelpPaging {
public:
    static constexpr int Rows = 15;

    enum class Redraw {
        None,        // nothing changed
        Highlight,   // only the highlighted row moved (from previousRow() to curRow())
        Page,        // the page starts elsewhere: draw all rows again
    };

    // A fresh query: the first record in row 0, row 0 highlighted.
    void reset(int recordCount);

    Redraw up();
    Redraw down();
    Redraw pageUp();
    Redraw pageDown();

    int topIndex() const { return topIndex_; }
    int curRow() const { return curRow_; }
    int recCount() const { return recCount_; }
    // The highlighted row before the last move.
    int previousRow() const { return previousRow_; }
    // The record shown in a row of the page, -1 for an empty row.
    int recordAt(int row) const;

private:
    int topIndex_ = 0;
    int curRow_ = 0;
    int previousRow_ = 0;
    int recCount_ = 0;
};

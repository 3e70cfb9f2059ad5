/*
 * Moves a 15-row window and its highlight over a counted list, by arithmetic alone. Every move
 * first copies curRow_ to previousRow_, so a caller that gets Highlight knows which row to repaint
 * as normal.
 */
#include "entry/HelpPaging.h"

#include <algorithm>

void HelpPaging::reset(int recordCount)
{
    recCount_ = std::max(recordCount, 0);
    topIndex_ = 0;
    curRow_ = 0;
    previousRow_ = 0;
}

HelpPaging::Redraw HelpPaging::up()
{
    previousRow_ = curRow_;
    if (curRow_ > 0) {
        --curRow_;
        return Redraw::Highlight;
    }
    if (topIndex_ > 0) {
        --topIndex_;
        return Redraw::Page;
    }
    return Redraw::None;
}

HelpPaging::Redraw HelpPaging::down()
{
    previousRow_ = curRow_;
    if (curRow_ < Rows - 1) {
        ++curRow_;
        return Redraw::Highlight;
    }
    if (topIndex_ < recCount_ - (Rows - 1)) {
        ++topIndex_;
        return Redraw::Page;
    }
    return Redraw::None;
}

HelpPaging::Redraw HelpPaging::pageUp()
{
    previousRow_ = curRow_;
    topIndex_ = topIndex_ >= Rows ? topIndex_ - Rows : 0;
    return Redraw::Page;
}

HelpPaging::Redraw HelpPaging::pageDown()
{
    previousRow_ = curRow_;
    // With 20 records the limit is 6: from 0 the page jumps to 15 (five records, ten empty rows),
    // and the next Page Down goes back to 6, with record 19 in row 13.
    if (topIndex_ < recCount_ - (Rows - 1))
        topIndex_ += Rows;
    else
        topIndex_ = std::max(recCount_ - (Rows - 1), 0);
    return Redraw::Page;
}

int HelpPaging::recordAt(int row) const
{
    const int record = topIndex_ + row;
    return row >= 0 && row < Rows && record < recCount_ ? record : -1;
}

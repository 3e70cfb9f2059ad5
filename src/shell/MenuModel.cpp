/*
 * Keeps the menu's item table and cursor, and works out the button states a form can copy. Rows
 * are added first, then openingState() sets the marks, and after that keys and clicks move the
 * cursor. The entry under the cursor is topRow_ + curRight_ while scrolling, and topRow_ must be
 * set before ShowMenuColumn, which reads it to fill the buttons. Methods that run an item only
 * return its caption; the caller does the rest.
 */
#include "shell/MenuModel.h"

namespace {
// The position is the category digit of the settings rows: contents starting with "3" appear under
// "マスター".
const char* const kCategoryCaptions[MenuModel::LeftButtons] = {
    "日次業務", "月次業務", "事後処理", "マスター", "得意先", "仕入先", "その他",
};
}

MenuModel::MenuModel()
{
    for (int i = 0; i < LeftButtons; ++i)
        left_[size_t(i)].caption = QString::fromUtf8(kCategoryCaptions[i]);
}

void MenuModel::ClearMenuColumn(int category)
{
    if (category < 0 || category >= Categories)
        return;
    for (int r = 0; r < RightButtons; ++r)
        table_[size_t(category)][size_t(r)].clear();
    menuCount_[size_t(category)] = 0;
}

void MenuModel::AddMenuItem(int category, const QString& caption)
{
    if (category < 0 || category >= Categories)
        return;
    auto& count = menuCount_[size_t(category)];
    // The count is also the next free row: at 30 the caption goes into the last row and the count
    // becomes 31, after which further captions are dropped.
    if (count >= Rows)
        return;
    table_[size_t(category)][size_t(count)] = caption;
    ++count;
}

// "3商品" adds "商品" to category 3. A first character that is no digit is dropped as well, with the
// rest going to category 0. Digits 8 and 9 are refused by AddMenuItem, and 7 is stored but has no
// button. Empty contents add an empty caption to category 0, which still takes up a row.
void MenuModel::addSettingsRow(const QString& contents)
{
    int category = 0;
    if (!contents.isEmpty() && contents.at(0) >= QLatin1Char('0') && contents.at(0) <= QLatin1Char('9'))
        category = contents.at(0).unicode() - '0';
    AddMenuItem(category, contents.mid(1));
}

bool MenuModel::ExistMenu(const QString& aMenu) const
{
    for (int k = 0; k < LeftButtons; ++k)
        for (int r = 0; r < Rows - 1; ++r)
            if (table_[size_t(k)][size_t(r)] == aMenu)
                return true;
    return false;
}

void MenuModel::openingState()
{
    curLeft_ = 0;
    curRight_ = 0;
    topRow_ = 0;
    for (int i = 1; i < LeftButtons; ++i)
        SetLeftBtn(i, false);
    SetLeftBtn(0, true);
    ShowMenuColumn(0);
    SetRightBtn(0, true);
    onRight_ = true;
}

void MenuModel::ShowMenuColumn(int category)
{
    curCount_ = menuCount_[size_t(category)];
    // 5 entries give last = 4, and 13 or more give 12. An empty category gives -1, so the loop
    // does not run and the buttons are only hidden. With 31 entries topRow_ may reach 18, and 18 +
    // 12 is the last row of the table.
    const int last = curCount_ >= RightButtons + 1 ? RightButtons - 1 : curCount_ - 1;
    for (int i = 0; i <= last; ++i) {
        right_[size_t(i)].caption = table_[size_t(category)][size_t(topRow_ + i)];
        right_[size_t(i)].visible = true;
    }
    if (curCount_ <= RightButtons)
        for (int i = curCount_; i < RightButtons; ++i)
            right_[size_t(i)].visible = false;
}

void MenuModel::keyUp()
{
    if (!onRight_) {
        SetLeftBtn(curLeft_, false);
        curLeft_ = curLeft_ == 0 ? LeftButtons - 1 : curLeft_ - 1;
        SetLeftBtn(curLeft_, true);
        ShowMenuColumn(curLeft_);
        return;
    }
    if (curCount_ == 0)
        return;     // nothing to move to in an empty category
    // The mark is taken off the old button first and set again at the end, since curRight_ may
    // change in between. When only topRow_ moves, the mark stays on its button and the captions
    // shift under it.
    SetRightBtn(curRight_, false);
    if (curCount_ <= RightButtons) {
        curRight_ = curRight_ == 0 ? curCount_ - 1 : curRight_ - 1;
    } else if (curRight_ > 0) {
        --curRight_;
    } else if (topRow_ > 0) {
        --topRow_;
        ShowMenuColumn(curLeft_);
    } else {
        // Wraps from the first entry to the last: with 20 entries topRow_ becomes 7 and the mark
        // goes to button 12, which shows entry 19.
        topRow_ = curCount_ - RightButtons;
        curRight_ = RightButtons - 1;
        ShowMenuColumn(curLeft_);
    }
    SetRightBtn(curRight_, true);
}

void MenuModel::keyDown()
{
    if (!onRight_) {
        SetLeftBtn(curLeft_, false);
        curLeft_ = curLeft_ == LeftButtons - 1 ? 0 : curLeft_ + 1;
        SetLeftBtn(curLeft_, true);
        ShowMenuColumn(curLeft_);
        return;
    }
    if (curCount_ == 0)
        return;
    SetRightBtn(curRight_, false);
    if (curCount_ <= RightButtons) {
        // The end of the list is tested before the plain step down, because there both the scroll
        // offset and the mark must return to 0. With 20 entries that is topRow_ 7 with button 12.
        curRight_ = curRight_ == curCount_ - 1 ? 0 : curRight_ + 1;
    } else if (topRow_ == curCount_ - RightButtons && curRight_ == RightButtons - 1) {
        curRight_ = 0;
        topRow_ = 0;
        ShowMenuColumn(curLeft_);
    } else if (curRight_ < RightButtons - 1) {
        ++curRight_;
    } else {
        ++topRow_;
        ShowMenuColumn(curLeft_);
    }
    SetRightBtn(curRight_, true);
}

void MenuModel::keyLeft()
{
    if (!onRight_)
        return;
    // The column is not redrawn: after scrolling it keeps showing the scrolled captions.
    SetRightBtn(curRight_, false);
    curRight_ = 0;
    topRow_ = 0;
    onRight_ = false;
}

void MenuModel::keyRight()
{
    if (onRight_)
        return;
    // Marking button 0 agrees with curRight_, which keyLeft and clickLeft set to 0 on leaving the
    // item column.
    onRight_ = true;
    SetRightBtn(0, true);
}

QString MenuModel::enter() const
{
    if (!onRight_ || curCount_ == 0)
        return {};
    // Taken from the button and not from the table, so the caption that runs is the one on
    // display, even where keyLeft has reset topRow_ without redrawing.
    return right_[size_t(curRight_)].caption;
}

void MenuModel::clickLeft(int index)
{
    if (index < 0 || index >= LeftButtons)
        return;
    SetRightBtn(curRight_, false);
    SetLeftBtn(curLeft_, false);
    curLeft_ = index;
    SetLeftBtn(index, true);
    curRight_ = 0;
    topRow_ = 0;
    onRight_ = false;
    ShowMenuColumn(index);
}

// onRight_ is left alone, so the arrow keys stay with the column that had them before the click.
QString MenuModel::clickRight(int index)
{
    if (index < 0 || index >= RightButtons)
        return {};
    SetRightBtn(curRight_, false);
    curRight_ = index;
    SetRightBtn(index, true);
    return right_[size_t(index)].caption;
}

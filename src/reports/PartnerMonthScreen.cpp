/*
 * Builds the list window in code and moves data between its controls and the PartnerMonthList it
 * owns. Command_Click turns the two boxes into a query, writes the totals, resets the scroll bar
 * and draws the first page; later scrolling redraws through the bar's valueChanged signal.
 * Printing and export work from the queried list, not from the texts on screen, so a query has to
 * come first. Key handlers receive the key code by reference and set it to 0 once they have used
 * the key.
 */
#include "reports/PartnerMonthScreen.h"

#include "common/Global.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityForms.h"
#include "common/UtilityValues.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QSignalBlocker>

namespace {

QString text(const char* s) { return QString::fromUtf8(s); }

// Positions and widths are in twips. The code, name and amount columns share the span from Left to
// ListRight; the constructor derives the amount width from what code and name leave over.
constexpr int Left = 240;
constexpr int RowsTop = 1500;
constexpr int RowHeight = 300;
constexpr int ListRight = 14640;
constexpr int CodeWidth = 1020;

using reports::ListKind;
using reports::PartnerMonthList;

QPushButton* button(const QString& caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // With both flags off, Enter pressed in a box does not trigger the button if the form is a
    // dialog; ebox_KeyDown decides what Enter does.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

// The order matters towards the end: clearDisplay walks rows_ and Total, so their cells must exist
// before it runs.
PartnerMonthScreen::PartnerMonthScreen(ListKind kind)
    : myMode_(Global::gMode), list_(kind, Global::gMode)
{
    const bool balance = kind == ListKind::Balance;
    setCaption(balance ? text("残高一覧表") : text("販売一覧表"));
    ui::setTwips(this, 0, 0, ListRight + 600, 7500);
    const QFont gothic = ui::classicFont(ui::font::Gothic, 10);

    Title = new ui::Lintel(this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::Gothic, 14));
    ui::setTwips(Title, Left, 120, 7200, 420);

    for (int i = 0; i < 2; ++i) {
        auto* box = ebox.add(i, new QLineEdit(this));
        box->setFont(gothic);
        box->setMaxLength(2);
        box->setAlignment(Qt::AlignRight);
        ui::setTwips(box, Left + i * 1320, 720, 480, 300);
        auto* caption = Label.add(i, new ui::Lintel(i == 0 ? text("月度") : text("日締"), this));
        caption->setFont(gothic);
        ui::setTwips(caption, Left + i * 1320 + 540, 750, 660, 270);
    }
    ebox(1)->setToolTip(text("０ の場合は締めに関係なく表示します。"));
    ebox.onKeyDown([this](int i, int& k, int s) { ebox_KeyDown(i, k, s); });

    Command = button(text("最新の情報に更新する。"), "Command", this);
    Command->setFont(gothic);
    ui::setTwips(Command, Left + 2760, 660, 3000, 420);
    ui::onClick(Command, [this] { Command_Click(); });
    ui::onKeyDown(Command, [this](int& k, int s) { Command_KeyDown(k, s); });

    // Columns: code, name, then the amounts sharing the rest of the width.
    const std::vector<int> headingIndex = balance ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}
                                                  : std::vector<int>{0, 1, 5, 6, 7, 8};
    // Pointers to this screen's own control arrays, in the order of the texts rowTexts returns,
    // because showPage pairs the two by index. The sales kind creates no cells in zenkai, nyukin
    // and kurikosi, so code that walks the columns must go through rows_.
    rows_ = balance ? std::vector<ui::ControlArray<QLabel>*>{&hCode, &TorName, &zenkai, &nyukin, &kurikosi,
                                                            &uriage, &henpin, &zei, &hTotal}
                    : std::vector<ui::ControlArray<QLabel>*>{&hCode, &TorName, &uriage, &henpin, &zei, &hTotal};
    const int amounts = int(rows_.size()) - 2;
    const int nameWidth = balance ? 3480 : 4800;
    const int amountLeft = Left + CodeWidth + nameWidth;
    // Integer division: the balance kind has 14640 - 4740 = 9900 twips for 7 amounts, so 1414 each
    // with 2 left over at the right; the sales kind has 8580 for 4, exactly 2145.
    const int amountWidth = (ListRight - amountLeft) / amounts;
    auto columnLeft = [&](int c) {
        return c == 0 ? Left : c == 1 ? Left + CodeWidth : amountLeft + (c - 2) * amountWidth;
    };
    auto columnWidth = [&](int c) { return c == 0 ? CodeWidth : c == 1 ? nameWidth : amountWidth; };

    const QStringList headings = list_.headings();
    for (int c = 0; c < int(rows_.size()); ++c) {
        // The index comes from the balance layout, not from the column position: on the sales
        // screen column 2 is Label1(5), so an index belongs to the same control array on both
        // screens.
        auto* h = Label1.add(headingIndex[size_t(c)], new ui::Lintel(headings[c], this));
        h->setFont(gothic);
        h->setAlignment(Qt::AlignCenter);
        h->setFrameShape(QFrame::Box);
        ui::setTwips(h, columnLeft(c), RowsTop - RowHeight, columnWidth(c), RowHeight);
        for (int r = 0; r < PartnerMonthList::PageRows; ++r) {
            auto* cell = rows_[size_t(c)]->add(r, new QLabel(this));
            cell->setFont(gothic);
            cell->setAlignment(c == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            cell->setFrameShape(QFrame::Box);
            ui::setTwips(cell, columnLeft(c), RowsTop + r * RowHeight, columnWidth(c), RowHeight);
        }
    }
    const int totalsTop = RowsTop + PartnerMonthList::PageRows * RowHeight + 60;
    auto* sum = new ui::Lintel(text("合計"), this);
    sum->setFont(gothic);
    sum->setAlignment(Qt::AlignCenter);
    ui::setTwips(sum, Left, totalsTop, CodeWidth + nameWidth, RowHeight);
    // Total t sits under column t + 2, since code and name have no totals; totalCount must
    // therefore match the number of amount columns.
    for (int t = 0; t < list_.totalCount(); ++t) {
        auto* cell = Total.add(t, new QLabel(this));
        cell->setFont(gothic);
        cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cell->setFrameShape(QFrame::Box);
        ui::setTwips(cell, columnLeft(t + 2), totalsTop, amountWidth, RowHeight);
    }

    Bar = new QScrollBar(Qt::Vertical, this);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setFocusPolicy(Qt::StrongFocus);
    // Nothing can be scrolled until a query sets the range. One bar position is one row, and a
    // page step is 15 of them.
    Bar->setRange(0, 0);
    Bar->setPageStep(PartnerMonthList::PageRows);
    ui::setTwips(Bar, ListRight + 60, RowsTop, 255, PartnerMonthList::PageRows * RowHeight);
    ui::setPassesUpDown(Bar, true);
    connect(Bar, &QScrollBar::valueChanged, this, [this](int v) { showPage(v); });
    ui::onKeyDown(Bar, [this](int& k, int s) { Bar_KeyDown(k, s); });

    const int buttonsTop = totalsTop + RowHeight + 360;
    ScrClr = button(text("画面ｸﾘｱ F1"), "ScrClr", this);
    PrintBtn = button(text("印刷 F9"), "PrintBtn", this);
    DoExcel = button(text("ｴｸｾﾙ F10"), "DoExcel", this);
    int x = Left;
    for (QPushButton* b : {ScrClr, PrintBtn, DoExcel}) {
        b->setFont(gothic);
        ui::setTwips(b, x, buttonsTop, 1560, 420);
        x += 1680;
    }
    ui::onClick(ScrClr, [this] {
        // doFuncKey takes the key code by reference and overwrites it, so the click needs a
        // variable of its own.
        int k = ui::key::F1;
        doFuncKey(k);
    });
    ui::onClick(PrintBtn, [this] {
        int k = ui::key::F9;
        doFuncKey(k);
    });
    ui::onKeyDown(PrintBtn, [this](int& k, int s) { PrintBtn_KeyDown(k, s); });
    ui::onClick(DoExcel, [this] { DoExcel_Click(); });

    // Form_Load
    clearDisplay();
    Title->setCaption(list_.title());
    ebox(0)->setFocus();
}

Value PartnerMonthScreen::alpha(int16_t index)
{
    return list_.alpha(index);
}

// A failed check returns before the query, so the former list and its page stay as they are.
void PartnerMonthScreen::Command_Click()
{
    const int m = PartnerMonthList::boxNumber(ebox(0)->text());
    const int d = PartnerMonthList::boxNumber(ebox(1)->text());
    switch (PartnerMonthList::check(m, d)) {
    case PartnerMonthList::Check::BadMonth:
        Utility::alertBox(PartnerMonthList::BadMonthText);
        Utility::selectAllText(ebox(0));
        return;
    case PartnerMonthList::Check::BadDay:
        Utility::alertBox(PartnerMonthList::BadDayText);
        Utility::selectAllText(ebox(1));
        return;
    case PartnerMonthList::Check::Ok:
        break;
    }
    if (!list_.query(m, d, Global::gEigCode))
        Utility::alertBox(PartnerMonthList::NothingFound);
    // This is also reached when nothing was found: the totals then read "0" and the page is
    // redrawn without the former list.
    const QStringList totals = list_.totalTexts();
    for (int t = 0; t < totals.size(); ++t)
        Total(t)->setText(totals[t]);
    {
        // A new list starts at the top, thumb included.
        const QSignalBlocker block(Bar);
        // With 40 rows the range is 0 to 25, and position 25 shows rows 25 to 39. The signals are
        // blocked because both calls could emit valueChanged and draw a page in between.
        Bar->setRange(0, list_.maxPosition());
        Bar->setValue(0);
    }
    // Called directly, since the blocked bar sent no signal and a bar already at 0 would not send
    // one either.
    showPage(0);
}

// Fills the 15 slots from row pos on. Slots past the last row are blanked, so a list of 4 rows
// leaves no older text in slots 4 to 14.
void PartnerMonthScreen::showPage(int pos)
{
    for (int slot = 0; slot < PartnerMonthList::PageRows; ++slot) {
        const int index = pos + slot;
        const bool filled = index < list_.rowCount();
        const QStringList texts = filled ? list_.rowTexts(index) : QStringList();
        for (size_t c = 0; c < rows_.size(); ++c)
            (*rows_[c])(slot)->setText(filled ? texts[qsizetype(c)] : QString());
    }
}

// Empties the controls and nothing else: list_ and the bar's range keep the state of the last
// query.
void PartnerMonthScreen::clearDisplay()
{
    ebox(0)->clear();
    ebox(1)->clear();
    for (auto* column : rows_)
        for (int r = 0; r < PartnerMonthList::PageRows; ++r)
            (*column)(r)->clear();
    for (int t = 0; t < list_.totalCount(); ++t)
        Total(t)->clear();
}

// Sets the key code to 0 for the keys it handles and leaves the others as they came, so the caller
// hands them back unchanged.
void PartnerMonthScreen::doFuncKey(int& keyCode)
{
    switch (keyCode) {
    case ui::key::F1:
        clearDisplay();
        keyCode = 0;
        Utility::selectAllText(ebox(0));
        break;
    case ui::key::F9:
        keyCode = 0;
        printList();
        break;
    case ui::key::F10:
        keyCode = 0;
        DoExcel_Click();
        break;
    default:
        break;
    }
}

// Passing *this makes the engine put its column questions to this screen's alpha, which hands them
// to list_. Standard exceptions from the run end here as a message instead of leaving the event
// handler.
void PartnerMonthScreen::printList()
{
    if (!list_.hasList()) {
        Utility::alertBox(PartnerMonthList::NothingFound);
        return;
    }
    try {
        list_.print(*this);
    } catch (const std::exception& e) {
        print::showRunError(e);
    }
}

void PartnerMonthScreen::DoExcel_Click()
{
    if (!list_.hasList()) {
        Utility::alertBox(PartnerMonthList::NothingFound);
        return;
    }
    list_.exportWorkbook();
    // F10 can arrive from a box or the bar; the focus ends on this button either way.
    DoExcel->setFocus();
}

// mapTabKey runs first, so the switch works on the mapped key. Enter and Down lead from month to
// closing day to Command; Up leads back, and in the month box it is used up without a move.
void PartnerMonthScreen::ebox_KeyDown(int index, int& keyCode, int shift)
{
    keyCode = Utility::mapTabKey(keyCode, shift);
    switch (keyCode) {
    case ui::key::Enter:
    case ui::key::Down:
        if (index == 0) {
            Utility::selectAllText(ebox(1));
        } else {
            Command->setFocus();
        }
        keyCode = 0;
        break;
    case ui::key::Up:
        if (index == 1)
            Utility::selectAllText(ebox(0));
        keyCode = 0;
        break;
    case ui::key::Escape:
        keyCode = 0;
        unload();
        break;
    default:
        doFuncKey(keyCode);
        break;
    }
}

void PartnerMonthScreen::Command_KeyDown(int& keyCode, int)
{
    if (keyCode == ui::key::Escape) {
        keyCode = 0;
        unload();
        return;
    }
    doFuncKey(keyCode);
}

void PartnerMonthScreen::Bar_KeyDown(int& keyCode, int)
{
    Command_KeyDown(keyCode, 0);
}

void PartnerMonthScreen::PrintBtn_KeyDown(int& keyCode, int)
{
    switch (keyCode) {
    case ui::key::F9:
        keyCode = 0;
        printList();
        break;
    case ui::key::Escape:
        keyCode = 0;
        unload();
        break;
    // The arrows lead from this button to the scroll bar, where the list can be moved.
    case ui::key::Left:
    case ui::key::Up:
    case ui::key::Right:
    case ui::key::Down:
        keyCode = 0;
        Bar->setFocus();
        break;
    case ui::key::F1:
    case ui::key::F10:
        keyCode = 0;   // unlike the other controls
        break;
    default:
        break;
    }
}

/*
 * Lays out the ledger list's controls and fills them from a LedgerList, which holds the rows,
 * texts and amounts. Init copies the public variables and gMode into the list, fills the captions
 * and header boxes, opens the rows and shows the first page. After that the scroll bar drives
 * showPage, and the buttons and keys end in the same click handlers. showPage also keeps the slip
 * number and mark of each visible row, which the double click needs to choose and open the slip
 * screen.
 */
#include "reports/ListDaichou_frm.h"

#include "common/Global.h"
#include "common/Screens.h"
#include "common/SysFunc.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityValues.h"
#include "slips/Cashier_frm.h"
#include "slips/Slip_frm.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/KeyCodes.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

#include <QSignalBlocker>

using reports::LedgerList;

namespace {

// The Japanese captions are plain char literals, so they must be decoded as UTF-8, not Latin-1 as
// the object names are.
QString text(const char* s) { return QString::fromUtf8(s); }

// Layout in twips, shared by the captions, cells, scroll bar and buttons. Row r starts at RowsTop
// + r * 300, so the fifteen rows cover 2160 to 6660.
constexpr int Left = 240;
constexpr int RowsTop = 2160;
constexpr int RowHeight = 300;

// Both default flags are turned off because Qt could otherwise let Enter in a dialog press a
// button that the user did not choose. The parent owns the button.
QPushButton* button(const QString& caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

ListDaichou_frm::ListDaichou_frm()
{
    setCaption(text("元帳"));
    const QFont gothic = ui::classicFont(ui::font::Gothic, 10);

    Title = new ui::Lintel(this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::Gothic, 14));
    ui::setTwips(Title, Left, 120, 6000, 420);

    TorName = new ui::Lintel(this);
    TorName->setObjectName(QStringLiteral("TorName"));
    TorName->setFont(ui::classicFont(ui::font::Gothic, 12));
    ui::setTwips(TorName, Left, 600, 6000, 330);

    tukiBox = new QLabel(this);
    tukiBox->setObjectName(QStringLiteral("tukiBox"));
    tukiBox->setFont(gothic);
    ui::setTwips(tukiBox, 6480, 600, 1200, 330);
    // Range lies over the same place as tukiBox, starting at 6480, so Init must show one and hide
    // the other.
    for (int i = 0; i < 2; ++i) {
        auto* r = Range.add(i, new QLabel(this));
        r->setFont(gothic);
        ui::setTwips(r, 6480 + i * 1440, 600, 1320, 330);
    }

    // Seven caption and value pairs, matching the seven entries of headerCaptions and
    // headerValues. Init indexes both lists up to 6 with the same numbers.
    for (int i = 0; i < 7; ++i) {
        auto* h = LabelHeader.add(i, new ui::Lintel(this));
        h->setFont(ui::classicFont(ui::font::Gothic, 9));
        h->setAlignment(Qt::AlignCenter);
        h->setFrameShape(QFrame::Box);
        ui::setTwips(h, Left + i * 1560, 1020, 1560, 270);
        auto* v = LabelHValue.add(i, new QLabel(this));
        v->setFont(gothic);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setFrameShape(QFrame::Box);
        ui::setTwips(v, Left + i * 1560, 1290, 1560, 300);
    }

    // One entry per column: the array that receives its cells, its heading, width and alignment. A
    // new column also needs its text set in showPage.
    struct Column {
        ui::ControlArray<QLabel>* cells;
        const char* caption;
        int width;
        Qt::Alignment align;
    };
    const Column columns[] = {
        {&Hizuke, "日付", 1080, Qt::AlignCenter},
        {&Kubun, "区分", 840, Qt::AlignCenter},
        {&fHinNamae, "品名", 4680, Qt::AlignLeft | Qt::AlignVCenter},
        {&fSuu, "数量", 1200, Qt::AlignRight | Qt::AlignVCenter},
        {&fTanka, "単価", 1680, Qt::AlignRight | Qt::AlignVCenter},
        {&fGaku, "税抜金額", 1560, Qt::AlignRight | Qt::AlignVCenter},
    };
    int x = Left;
    int c = 0;
    // x runs along the widths, so the columns touch: 日付 starts at 240, 区分 at 1320, 品名 at 2160.
    // After the loop x is the right edge, 11280, from which the scroll bar and the form's width
    // follow.
    for (const Column& col : columns) {
        auto* h = new ui::Lintel(text(col.caption), this);
        h->setObjectName(QStringLiteral("Caption_%1").arg(c++));
        h->setFont(gothic);
        h->setAlignment(Qt::AlignCenter);
        h->setFrameShape(QFrame::Box);
        ui::setTwips(h, x, RowsTop - RowHeight, col.width, RowHeight);
        for (int r = 0; r < LedgerList::PageRows; ++r) {
            auto* cell = col.cells->add(r, new QLabel(this));
            cell->setFont(gothic);
            cell->setAlignment(col.align);
            cell->setFrameShape(QFrame::Box);
            ui::setTwips(cell, x, RowsTop + r * RowHeight, col.width, RowHeight);
        }
        x += col.width;
    }
    const int listRight = x;
    // Only the date column reacts to a double click. The index passed is the row on the page, not
    // the position in the whole list.
    Hizuke.onDblClick([this](int i) { Hizuke_DblClick(i); });

    Bar = new QScrollBar(Qt::Vertical, this);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setFocusPolicy(Qt::StrongFocus);
    Bar->setRange(0, 0);
    Bar->setPageStep(LedgerList::PageRows);
    ui::setTwips(Bar, listRight + 60, RowsTop, 255, LedgerList::PageRows * RowHeight);
    ui::setPassesUpDown(Bar, true);
    // The scroll bar's value is the position of the top row, so each change redraws the page from
    // there.
    connect(Bar, &QScrollBar::valueChanged, this, [this](int v) { showPage(v); });
    ui::onKeyDown(Bar, [this](int& k, int s) { Bar_KeyDown(k, s); });

    const int buttonsTop = RowsTop + LedgerList::PageRows * RowHeight + 240;
    Command = button(text("印 刷  (F9)"), "Command", this);
    DoExcel = button(text("エクセル"), "DoExcel", this);
    Command->setFont(gothic);
    DoExcel->setFont(gothic);
    ui::setTwips(Command, Left, buttonsTop, 1800, 420);
    ui::setTwips(DoExcel, Left + 1920, buttonsTop, 1800, 420);
    ui::onClick(Command, [this] { Command_Click(); });
    ui::onKeyDown(Command, [this](int& k, int s) { Command_KeyDown(k, s); });
    ui::onClick(DoExcel, [this] { DoExcel_Click(); });
    // DoExcel shares the print button's key handler, so the arrows lead back to the scroll bar
    // from either button.
    ui::onKeyDown(DoExcel, [this](int& k, int s) { Command_KeyDown(k, s); });

    ui::setTwips(this, 0, 0, listRight + 600, buttonsTop + 720);
}

void ListDaichou_frm::Init()
{
    // The mode and choice must be in the list before any of its texts are asked for, since
    // captions, names and title depend on them.
    list_.setMode(Global::gMode);
    list_.choice = {pMode, pTorCode, pNouCode, pMonth, sTuki, sHi, eTuki, eHi};
    // All header boxes start hidden, so a second Init by dates, or for a choice without a header,
    // does not leave the earlier amounts standing.
    for (int i = 0; i < 7; ++i) {
        LabelHeader(i)->hide();
        LabelHValue(i)->hide();
    }
    const QStringList captions = list_.headerCaptions();
    for (int i = 0; i < 7; ++i)
        LabelHeader(i)->setCaption(captions[i]);
    TorName->setCaption(list_.partnerName());
    Title->setCaption(list_.title());

    if (!list_.byDates()) {
        tukiBox->setText(list_.monthText());
        tukiBox->show();
        Range(0)->hide();
        Range(1)->hide();
        if (list_.headerShown()) {
            const QStringList values = list_.headerValues();
            for (int i = 0; i < 7; ++i) {
                LabelHValue(i)->setText(values[i]);
                LabelHeader(i)->show();
                LabelHValue(i)->show();
            }
        }
    } else {
        const auto r = list_.rangeTexts();
        Range(0)->setText(r[0]);
        Range(1)->setText(r[1]);
        Range(0)->show();
        Range(1)->show();
        tukiBox->hide();
    }

    bool found;
    {
        // The inner block ends the hourglass before the alert box can appear.
        ui::HourglassScope hourglass;
        found = list_.openList(true);
    }
    // openList has already shown a database error, so the message for an empty result is kept for
    // a search that really found nothing.
    if (!found && !list_.failed())
        Utility::alertBox(LedgerList::NothingFound);
    // Changing the range or value could fire valueChanged and draw a page in between. With signals
    // blocked the first page is drawn once, by the direct call, which is needed anyway because a
    // value already at 0 sends no signal. Forty rows give a range of 0 to 25.
    const QSignalBlocker block(Bar);
    Bar->setRange(0, list_.maxPosition());
    Bar->setValue(0);
    showPage(0);
    // The list's keys are the scroll bar's: it has the focus as the list opens.
    Bar->setFocus();
}

// Relies on page returning at least PageRows entries, empty ones included, because the index is
// not checked. Empty entries also clear the cells, numbers and marks left by the page before.
void ListDaichou_frm::showPage(int top)
{
    const std::vector<LedgerList::Row> rows = list_.page(top);
    for (int i = 0; i < LedgerList::PageRows; ++i) {
        const LedgerList::Row& r = rows[size_t(i)];
        Hizuke(i)->setText(r.date);
        Kubun(i)->setText(r.kind);
        fHinNamae(i)->setText(r.name);
        fSuu(i)->setText(r.suu);
        fTanka(i)->setText(r.tanka);
        fGaku(i)->setText(r.gaku);
        dno_[size_t(i)] = r.dno;
        mark_[size_t(i)] = r.uriFlag;
    }
}

void ListDaichou_frm::Command_Click()
{
    if (!list_.hasRows()) {
        Utility::alertBox(LedgerList::NothingFound);
        return;
    }
    list_.print();
}

void ListDaichou_frm::DoExcel_Click()
{
    if (!list_.hasRows()) {
        Utility::alertBox(LedgerList::NothingFound);
        return;
    }
    list_.exportWorkbook();
    DoExcel->setFocus();
}

void ListDaichou_frm::Hizuke_DblClick(int index)
{
    if (index < 0 || index >= LedgerList::PageRows)
        return;
    const int32_t dno = dno_[size_t(index)];
    if (dno == 0)
        return;   // an empty row keeps no slip
    // The mark "*" tells a receipt or payment from a slip line, and so decides both the mode and
    // the screen to open.
    const bool receipt = mark_[size_t(index)] == u"*";
    // The caller name and mode are global and are set before the screen is loaded. This list is
    // not affected by the new gMode, as it took its own mode in Init.
    Global::gCaller = QStringLiteral("LstDaichou");
    if (list_.customers())
        Global::gMode = receipt ? QStringLiteral("Dny") : QStringLiteral("Dur");
    else
        Global::gMode = receipt ? QStringLiteral("Dsh") : QStringLiteral("Dsr");
    // The slip screen looks the number up as if it had been typed and Enter pressed.
    auto openSlip = [dno](auto* f) {
        if (!f)
            return;
        SysFunc::ZoomForm(f);
        f->showForm();
        f->ebox(0)->setText(Utility::trimVar(Value(dno)));
        int key = ui::key::Enter;
        f->ebox_KeyDown(0, key, 0);
    };
    if (receipt)
        openSlip(dynamic_cast<Cashier_frm*>(screens::loadForMode(QStringLiteral("Cashier_frm"))));
    else
        openSlip(dynamic_cast<Slip_frm*>(screens::loadForMode(QStringLiteral("Slip_frm"))));
}

// Esc, F9 and F10 act alike on the scroll bar and on the buttons.
bool ListDaichou_frm::listKey(int& keyCode)
{
    switch (keyCode) {
    case ui::key::Escape:
        keyCode = 0;
        unload();
        return true;
    case ui::key::F9:
        keyCode = 0;
        Command_Click();
        return true;
    case ui::key::F10:
        keyCode = 0;
        DoExcel_Click();
        return true;
    default:
        return false;
    }
}

void ListDaichou_frm::Bar_KeyDown(int& keyCode, int)
{
    if (listKey(keyCode))
        return;
    // Up and Down are not taken here; they are left to the scroll bar.
    if (keyCode == ui::key::Left || keyCode == ui::key::Right) {
        keyCode = 0;
        Command->setFocus();
    }
}

void ListDaichou_frm::Command_KeyDown(int& keyCode, int)
{
    if (listKey(keyCode))
        return;
    switch (keyCode) {
    case ui::key::Up:
    case ui::key::Down:
    case ui::key::Left:
    case ui::key::Right:
        keyCode = 0;
        Bar->setFocus();
        break;
    default:
        break;
    }
}

// Closes the recordset with the screen. The cancel flag is left alone, so this handler does not
// hold up the closing.
void ListDaichou_frm::Form_Unload(bool&)
{
    list_.closeList();
}

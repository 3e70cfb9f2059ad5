// The balance and sales list screens driven by keys: the boxes and their checks, the rows and
// totals, paging by the scroll bar, F1 keeping the list for F9, and the keys of the print
// button.
#include "zandaka_fixture.h"

#include "GuiTest.h"
#include "reports/RepoSales_frm.h"
#include "reports/Zandaka_frm.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <QApplication>

namespace {

using guitest::sendKey;
using guitest::typeText;
namespace key = ui::key;

// Opens a list form in a given mode and works it by keyboard. The helpers read back what the
// labels show, so the tests compare displayed text and not the rows behind it.
class ListScreen : public LedgerFixture {
protected:
    // Forms stay registered after a test body ends; clearing the registry keeps one test's form
    // from being found by the next.
    void TearDown() override { ui::FormRegistry::clear(); }

    template <class T>
    T* open(const char* mode)
    {
        // The mode is global state and is set before the load, so that it is in place while the
        // form is set up.
        Global::gMode = mode;
        T* f = ui::FormRegistry::load<T>();
        EXPECT_TRUE(guitest::showAndActivate(f));
        return f;
    }

    // Month and closing day typed, Enter through to the button and on it.
    static void ask(PartnerMonthScreen* f, const QString& month, const QString& day)
    {
        // The keys go to whichever widget has the focus, so the month box gets it first and the
        // events are flushed. Selecting the old text makes the typed month replace it.
        f->ebox(0)->setFocus();
        guitest::flush();
        f->ebox(0)->selectAll();
        if (month.isEmpty())
            f->ebox(0)->clear();
        else
            typeText(month);
        sendKey(key::Enter);
        if (day.isEmpty())
            f->ebox(1)->clear();
        else
            typeText(day);
        sendKey(key::Enter);
        // Enter must have reached the button even with a bad month or day, since the ranges are
        // checked when the button is pressed and not on leaving a box. The last Enter then starts
        // the query.
        EXPECT_EQ(QApplication::focusWidget(), f->Command);
        sendKey(key::Enter);
    }

    // Reads the 15 visible rows, blank ones included, so leftovers from a longer list would show
    // up in a comparison.
    static QStringList column(const ui::ControlArray<QLabel>& c)
    {
        QStringList t;
        for (int i = 0; i < 15; ++i)
            t << c(i)->text();
        return t;
    }
    // Goes by the indices that exist, because the two screens carry different numbers of totals:
    // seven on the balance list, four on the sales list.
    static QStringList totals(PartnerMonthScreen* f)
    {
        QStringList t;
        for (int i : f->Total.indices())
            t << f->Total(i)->text();
        return t;
    }
};

// Fills the expected values up to the 15 rows that column() returns.
QStringList padded(QStringList l)
{
    while (l.size() < 15)
        l << QString();
    return l;
}

TEST_F(ListScreen, BalanceListByKeys)
{
    standardFixture();
    auto* f = open<Zandaka_frm>("Uza");
    EXPECT_EQ(f->Title->caption(), "2024年度売掛残高一覧");
    EXPECT_EQ(f->Label1(8)->text(), "税込売掛残高");
    EXPECT_EQ(QApplication::focusWidget(), f->ebox(0));
    ask(f, "4", "31");
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_EQ(column(f->hCode), padded({"10", "12", "12-1"}));
    EXPECT_EQ(column(f->TorName), padded({"得意先Ａ", "得意先Ｃ", "得意先Ｃ 納入先１"}));
    EXPECT_EQ(column(f->hTotal), padded({"72,580", "30,000", "24,000"}));
    // The totals hang together: 135,000 - 83,000 = 52,000 carried over, and 52,000 + 70,000 -
    // 2,200 + 6,780 = 126,580. That is also the sum of the three rows above, 72,580 + 30,000 +
    // 24,000.
    EXPECT_EQ(totals(f), (QStringList{"135,000", "83,000", "52,000", "70,000", "-2,200", "6,780", "126,580"}));
    EXPECT_EQ(f->Bar->maximum(), 0);

    // The other office's rows come with the office.
    Global::gEigCode = 2;
    // An empty closing day is accepted and sets no day limit.
    ask(f, "4", "");
    EXPECT_EQ(column(f->hCode), padded({"13"}));
}

TEST_F(ListScreen, SupplierHeadingsOfBothScreens)
{
    auto* z = open<Zandaka_frm>("Kza");
    EXPECT_EQ(z->Title->caption(), "2024年度買掛残高一覧");
    QStringList h;
    for (int i = 0; i <= 8; ++i)
        h << z->Label1(i)->text();
    EXPECT_EQ(h, (QStringList{"コード", "仕入先名称", "前回未払額", "支払金額", "繰越金額", "仕入金額", "返品値引等",
                              "消費税額", "税込買掛残高"}));
    auto* s = open<RepoSales_frm>("Kza");
    EXPECT_EQ(s->Title->caption(), "2024年度仕入一覧表");
    // The sales screen lacks labels 2 to 4, the previous balance, payment and carried-over
    // columns, but the rest keep their indices. Label1(8) is thus the last amount column on both
    // screens.
    EXPECT_EQ(s->Label1.indices(), (QList<int>{0, 1, 5, 6, 7, 8}));
    EXPECT_EQ(s->Label1(5)->text(), "仕入金額");
    EXPECT_EQ(s->Label1(8)->text(), "税込買上額");
    EXPECT_EQ(s->Total.count(), 4);
}

TEST_F(ListScreen, ChecksAlertAndKeepTheList)
{
    standardFixture();
    auto* f = open<RepoSales_frm>("Uza");
    ask(f, "4", "31");
    // The good list is remembered here, as a failed check must leave rows and totals as they were.
    const QStringList before = column(f->hCode);
    // `box` is the box that gets the focus back after the alert: 0 for the month, 1 for the day.
    // Month 14 with day 0 gives the month alert alone, so the month is checked first and ends the
    // check.
    const struct {
        const char* month;
        const char* day;
        QString alert;
        int box;
    } cases[] = {
        {"0", "", "月度の範囲は１から１３です。", 0},
        {"14", "0", "月度の範囲は１から１３です。", 0},
        {"", "", "月度の範囲は１から１３です。", 0},
        {"4", "32", "締日の範囲は１から３１です。", 1},
        {"4", "-1", "締日の範囲は１から３１です。", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1/%2").arg(c.month, c.day).toStdString());
        dialogs.clear();
        ask(f, c.month, c.day);
        EXPECT_EQ(dialogs.alerts(), QStringList{c.alert});
        guitest::flush();
        EXPECT_EQ(QApplication::focusWidget(), f->ebox(c.box));
        // The rejected text is selected, so the next typing replaces it.
        EXPECT_EQ(f->ebox(c.box)->selectedText(), f->ebox(c.box)->text());
        EXPECT_EQ(column(f->hCode), before);
        EXPECT_EQ(totals(f).first(), "70,000");
    }
    dialogs.clear();
    // Month 13 is the upper limit and still valid, and here it finds a list of its own.
    ask(f, "13", "");
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_EQ(column(f->hCode), padded({"10"}));
}

TEST_F(ListScreen, NothingFoundAndNoListToPrint)
{
    standardFixture();
    print::Recorder rec;
    auto* f = open<Zandaka_frm>("Uza");
    // With no query made yet, F9 and F10 each raise the alert, which gives two equal texts.
    sendKey(key::F9);
    sendKey(key::F10);
    EXPECT_EQ(dialogs.alerts(), (QStringList{"対象がありません。", "対象がありません。"}));
    ask(f, "4", "");
    dialogs.clear();
    // A valid month without rows replaces the earlier list by an empty one: blank rows, but totals
    // of "0". After F1 the totals are blank instead.
    ask(f, "5", "");
    EXPECT_EQ(dialogs.alerts(), QStringList{"対象がありません。"});
    EXPECT_EQ(column(f->hCode), padded({}));
    EXPECT_EQ(totals(f), QStringList(7, "0"));
    // The earlier list for month 4 is gone, so F9 has nothing to print and opens no session.
    sendKey(key::F9);
    EXPECT_EQ(rec.sessions(), 0);
}

TEST_F(ListScreen, ScrollRangeFollowsTheRowCount)
{
    // 15 rows just fill the screen and 16 are the first to need scrolling, so the maximum goes
    // from 0 to 1.
    for (int rows : {15, 16}) {
        SCOPED_TRACE(rows);
        // Both passes insert codes from 101 upward, so the rows of the first pass are removed
        // before the second.
        dbAccess::gDB.execute("DELETE FROM TtoD");
        dbAccess::gDB.execute("DELETE FROM Tto");
        for (int i = 1; i <= rows; ++i)
            customer(100 + i, 0, QString("得意先%1").arg(i), "", 31, 0, 4, {.gaku = i});
        auto* f = open<RepoSales_frm>("Uza");
        f->Bar->setValue(0);
        ask(f, "4", "");
        EXPECT_EQ(f->Bar->minimum(), 0);
        EXPECT_EQ(f->Bar->maximum(), rows - 15);
        EXPECT_EQ(f->hCode(14)->text(), "115");
        if (rows == 16) {
            // One step moves the window by one row: 101 to 115 becomes 102 to 116.
            f->Bar->setValue(1);
            EXPECT_EQ(f->hCode(0)->text(), "102");
            EXPECT_EQ(f->hCode(14)->text(), "116");
            // A new list starts again at the top.
            ask(f, "4", "");
            EXPECT_EQ(f->Bar->value(), 0);
            EXPECT_EQ(f->hCode(0)->text(), "101");
        }
    }
}

TEST_F(ListScreen, ClearKeepsTheListForPrintAndScrolling)
{
    standardFixture();
    print::Recorder rec;
    auto* f = open<Zandaka_frm>("Uza");
    ask(f, "4", "31");
    // F1 blanks the boxes, rows and totals on the screen, while the queried rows and their heading
    // stay in memory.
    sendKey(key::F1);
    EXPECT_EQ(QApplication::focusWidget(), f->ebox(0));
    EXPECT_EQ(f->ebox(0)->text(), "");
    EXPECT_EQ(column(f->hCode), padded({}));
    EXPECT_EQ(totals(f), QStringList(7, ""));

    // A month typed without a new query does not change the heading either.
    typeText("7");
    sendKey(key::F9);
    ASSERT_EQ(rec.pages().size(), 1u);
    // The heading comes from the last query, not from the boxes: month 4 although 7 is typed, and
    // closing day 31 is written as the month end.
    EXPECT_NE(rec.pages()[0].find("2024年度 4月 末日締分"), nullptr);
    EXPECT_NE(rec.pages()[0].find("得意先Ｃ 納入先１"), nullptr);

    // The bar already stands at 0, and setValue(0) would emit nothing, so the signal is raised by
    // hand to make the form draw the kept rows again.
    emit f->Bar->valueChanged(0);
    EXPECT_EQ(column(f->hCode), padded({"10", "12", "12-1"}));
}

TEST_F(ListScreen, KeysOfThePrintButtonAndEscape)
{
    standardFixture();
    print::Recorder rec;
    auto* f = open<Zandaka_frm>("Uza");
    ask(f, "4", "31");
    // While the print button has the focus, F1 and F10 do nothing, but F9 still prints.
    f->PrintBtn->setFocus();
    guitest::flush();
    sendKey(key::F1);
    sendKey(key::F10);
    EXPECT_EQ(f->hCode(0)->text(), "10");   // F1 did not clear
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), f->PrintBtn);
    sendKey(key::F9);
    // A count of one also shows that the F10 before it opened no session.
    EXPECT_EQ(rec.sessions(), 1);
    sendKey(key::Left);
    EXPECT_EQ(QApplication::focusWidget(), f->Bar);
    sendKey(key::Escape);
    // Pending events are run first, so that the closing is complete before the registry is asked.
    guitest::flush();
    EXPECT_EQ(ui::FormRegistry::find<Zandaka_frm>(), nullptr);
}

TEST_F(ListScreen, ButtonsActAsTheirKeys)
{
    standardFixture();
    print::Recorder rec;
    auto* f = open<RepoSales_frm>("Uza");
    ask(f, "4", "20");
    f->PrintBtn->click();
    EXPECT_EQ(rec.sessions(), 1);
    // Same effect as F1: the rows go blank and the focus returns to the month box.
    f->ScrClr->click();
    guitest::flush();
    EXPECT_EQ(column(f->hCode), padded({}));
    EXPECT_EQ(QApplication::focusWidget(), f->ebox(0));
}

}

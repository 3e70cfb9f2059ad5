// The ledger list without its screen: which rows each listing takes, their order, the page of
// fifteen rows, the header boxes, and Mei kept per connection.
#include "ledger_list_fixture.h"

#include "reports/LedgerList.h"

using reports::LedgerList;

namespace {

class LedgerListing : public LedgerListFixture {
protected:
    // The base must run first: the slips need the open database.
    void SetUp() override
    {
        LedgerListFixture::SetUp();
        standardSlips();
    }

    // Every row, newest first, as "kind:slip number".
    static QStringList listing(LedgerList& l)
    {
        // Steps through the list a page at a time. A page is padded with rows of slip number 0,
        // which are skipped: ten rows give one page with five blanks. A reversal has a negative
        // number and would pass the filter, so one listed by mistake shows up in the comparison.
        QStringList out;
        for (int top = 0; top < l.rowCount(); top += LedgerList::PageRows)
            for (const LedgerList::Row& r : l.page(top))
                if (r.dno != 0)
                    out << r.kind + u':' + QString::number(r.dno);
        return out;
    }
};

// Partner 0 takes all partners, destination 0 the customer as a whole. The date fields keep their
// defaults, as this mode selects by billing month.
LedgerList::Choice byMonth(int tor, int nou, int month)
{
    LedgerList::Choice c;
    c.pMode = QStringLiteral("Getudo");
    c.pTorCode = tor;
    c.pNouCode = nou;
    c.pMonth = int16_t(month);
    return c;
}

// The months carry no year; they are placed in the fiscal year, so 4 is April 2024 and 3 is March
// 2025. A range from 3/1 to 5/31 therefore starts after it ends and lists nothing, while 3/1 to
// 3/31 finds slip 5 of 2025/3/25.
LedgerList::Choice byDates(int tor, int nou, int sm, int sd, int em, int ed)
{
    LedgerList::Choice c;
    c.pMode = QStringLiteral("Hizuke");
    c.pTorCode = tor;
    c.pNouCode = nou;
    c.sTuki = int16_t(sm);
    c.sHi = int16_t(sd);
    c.eTuki = int16_t(em);
    c.eHi = int16_t(ed);
    return c;
}

TEST_F(LedgerListing, RowsOfEachListingNewestFirstLinesBeforeReceipts)
{
    // Only the days run backwards: within a day the lines come before the receipts and slip
    // numbers still rise, as in 売上:1, 返品:1, 売上:2, 現金:1 for 4/5.
    const struct {
        const char* name;
        const char* mode;
        LedgerList::Choice choice;
        QStringList rows;
    } cases[] = {
        // Office 2, the reversal -7 and months 5 and 13 stay out.
        {"customers, month, all", "Tdc", byMonth(0, 0, 4),
         {"値引:4", "調整:4", "振込:2", "小切手:3", "売上:7", "売上:3", "売上:1", "返品:1", "売上:2", "現金:1"}},
        // What the customer row holds: own slips and destination 1, not destination 2.
        {"customer, month, as a whole", "Tdc", byMonth(10, 0, 4),
         {"振込:2", "売上:7", "売上:1", "返品:1", "売上:2", "現金:1"}},
        {"customer, month, destination billed through it", "Tdc", byMonth(10, 1, 4), {"振込:2", "売上:2"}},
        {"customer, month, destination billed separately", "Tdc", byMonth(10, 2, 4), {"小切手:3", "売上:3"}},
        {"customer without destinations, month", "Tdc", byMonth(11, 0, 4), {"値引:4", "調整:4"}},
        {"customers, month 13", "Tdc", byMonth(0, 0, 13), {"売上:5"}},
        {"customer, month 13", "Tdc", byMonth(10, 0, 13), {"売上:5"}},
        {"customers, dates", "Tdc", byDates(0, 0, 4, 10, 5, 31),
         {"売上:8", "売上:9", "値引:4", "調整:4", "振込:2", "小切手:3", "売上:7", "売上:3"}},
        {"customer, dates", "Tdc", byDates(10, 0, 4, 1, 4, 12), {"売上:7", "売上:1", "返品:1", "売上:2", "現金:1"}},
        {"customer, dates, destination", "Tdc", byDates(10, 2, 4, 1, 4, 30), {"小切手:3", "売上:3"}},
        {"day 31 of April is the 30th", "Tdc", byDates(0, 0, 4, 21, 4, 31), {"売上:9"}},
        {"range across the first fiscal month", "Tdc", byDates(0, 0, 3, 1, 5, 31), {}},
        {"start after end", "Tdc", byDates(0, 0, 4, 30, 4, 1), {}},
        {"next calendar year", "Tdc", byDates(0, 0, 3, 1, 3, 31), {"売上:5"}},
        {"suppliers, month, all", "Sdc", byMonth(0, 0, 4), {"振込:1", "仕入:1"}},
        {"supplier, month", "Sdc", byMonth(20, 0, 5), {"仕入:2"}},
        {"suppliers, dates", "Sdc", byDates(0, 0, 4, 18, 4, 30), {"仕入:2", "振込:1", "仕入:1"}},
        {"supplier, dates, nothing", "Sdc", byDates(21, 0, 4, 1, 4, 30), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerList l;
        l.setMode(QString::fromLatin1(c.mode));
        l.choice = c.choice;
        // openList returns false for an empty list as well as for a failed one.
        EXPECT_EQ(l.openList(true), !c.rows.isEmpty());
        EXPECT_EQ(l.hasRows(), !c.rows.isEmpty());
        EXPECT_EQ(listing(l), c.rows);
    }
    // Tells the two apart: the empty cases must not have raised an error message.
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

TEST_F(LedgerListing, PageTextsReceiptsWithoutQuantityAndOldestFirstForPrinting)
{
    LedgerList l;
    l.setMode(QStringLiteral("Tdc"));
    l.choice = byMonth(10, 0, 4);
    ASSERT_TRUE(l.openList(true));
    const auto rows = l.page(0);
    // 4/15 transfer, 4/12 slip 7, then three lines and a receipt of 4/5.
    EXPECT_EQ(rows[0].date, "04月15日");
    EXPECT_EQ(rows[0].uriFlag, "*");
    EXPECT_EQ(rows[0].name, "入金");
    // A receipt leaves quantity and price as empty text, not as 0.
    EXPECT_EQ(rows[0].suu, "");
    EXPECT_EQ(rows[0].tanka, "");
    EXPECT_EQ(rows[0].gaku, "500");
    EXPECT_EQ(rows[1].date, "04月12日");
    EXPECT_EQ(rows[2].date, "04月05日");
    EXPECT_EQ(rows[2].name, "商品Ａ");
    EXPECT_EQ(rows[2].suu, "2");
    // Prices show two decimals, amounts none.
    EXPECT_EQ(rows[2].tanka, "1,000.00");
    EXPECT_EQ(rows[2].gaku, "2,000");
    // A date is shown only where it differs from the row above; this is the second line of 4/5.
    EXPECT_EQ(rows[3].date, "");
    EXPECT_EQ(rows[3].suu, "-1");
    EXPECT_EQ(rows[3].gaku, "-1,000");
    EXPECT_EQ(rows[5].date, "");
    // The day goes on from lines to receipts, so the date stays blank. Number 1 here is the
    // receipt's, not that of sales slip 1.
    EXPECT_EQ(rows[5].kind, "現金");
    EXPECT_EQ(rows[5].uriFlag, "*");
    EXPECT_EQ(rows[5].dno, 1);
    // Rows below the last are empty and keep no slip.
    EXPECT_EQ(rows[6].dno, 0);
    EXPECT_EQ(rows[6].uriFlag, "");
    EXPECT_EQ(rows[6].kind, "");

    // Opening again on the same object replaces the list.
    ASSERT_TRUE(l.openList(false));
    const auto oldest = l.page(0);
    EXPECT_EQ(oldest[0].date, "04月05日");
    EXPECT_EQ(oldest[0].kind, "売上");
    // Not the newest-first list turned round, which would begin with this receipt: the lines of
    // 4/5 still precede it, and the transfer of 4/15 comes last.
    EXPECT_EQ(oldest[3].kind, "現金");
    EXPECT_EQ(oldest[5].kind, "振込");
}

TEST_F(LedgerListing, FortyRowsScrollToTwentyFiveAndEachPageShowsItsFirstDate)
{
    exec("DELETE FROM Dud");
    exec("DELETE FROM Dny");
    // Twenty dates, two lines each.
    for (int d = 1; d <= 20; ++d)
        for (int e = 1; e <= 2; ++e)
            line("Dud", 100 + d, e, QDate(2024, 4, d), 4, 11, 0, "X", "品", 1, 10, 10);
    LedgerList l;
    l.setMode(QStringLiteral("Tdc"));
    l.choice = byMonth(0, 0, 4);
    ASSERT_TRUE(l.openList(true));
    EXPECT_EQ(l.rowCount(), 40);
    // The last position still fills a page: 40 - 15 = 25.
    EXPECT_EQ(l.maxPosition(), 25);

    const auto first = l.page(0);
    EXPECT_EQ(first[0].date, "04月20日");
    EXPECT_EQ(first[1].date, "");
    EXPECT_EQ(first[2].date, "04月19日");
    // Position 25 is the second line of 4/8: its date shows all the same.
    const auto last = l.page(25);
    // With two rows a day from 4/20 down, row 25 falls 12 days back, on 4/8. Its date would be
    // blank further down a page, but the first row of a page has none above it to rely on.
    EXPECT_EQ(last[0].date, "04月08日");
    EXPECT_EQ(last[0].dno, 108);
    EXPECT_EQ(last[1].date, "04月07日");
    EXPECT_EQ(last[14].date, "");
    // Row 25 + 14 = 39, the second line of 4/1.
    EXPECT_EQ(last[14].dno, 101);
    EXPECT_EQ(l.maxPosition(), l.rowCount() - LedgerList::PageRows);
    // A position past the end is not pulled back to 25; it gives blank rows.
    EXPECT_EQ(l.page(40)[0].dno, 0);
}

TEST_F(LedgerListing, HeaderBoxesByLedgerAndDestination)
{
    // The values run Z, N, Z - N, G, R, T and the closing sum: 10,000 - 1,500 = 8,500, and 8,500 +
    // 4,400 - 1,000 + 340 = 12,240. A missing month row shows "-" in all seven boxes, whereas an
    // amount of zero shows "0".
    const struct {
        const char* name;
        const char* mode;
        LedgerList::Choice choice;
        bool shown;
        QStringList values;
    } cases[] = {
        // Z 10,000, N 1,500, G 4,400, R -1,000, T 340.
        {"customer as a whole", "Tdc", byMonth(10, 0, 4), true,
         {"10,000", "1,500", "8,500", "4,400", "-1,000", "340", "12,240"}},
        {"destination billed separately", "Tdc", byMonth(10, 2, 4), true,
         {"2,000", "300", "1,700", "700", "0", "70", "2,470"}},
        {"destination billed through the customer", "Tdc", byMonth(10, 1, 4), false, {}},
        {"all customers: no month row", "Tdc", byMonth(0, 0, 4), true, QStringList(7, "-")},
        {"customer without a month row", "Tdc", byMonth(11, 0, 4), true, QStringList(7, "-")},
        {"supplier", "Sdc", byMonth(20, 0, 4), true, {"5,000", "600", "4,400", "1,000", "0", "100", "5,500"}},
        {"dates", "Tdc", byDates(10, 0, 4, 1, 4, 30), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerList l;
        l.setMode(QString::fromLatin1(c.mode));
        l.choice = c.choice;
        // The boxes need no openList; mode and choice are enough.
        EXPECT_EQ(l.headerShown(), c.shown);
        if (!c.shown)
            continue;
        QStringList values = l.headerValues();
        for (QString& v : values) {
            // Amounts are padded to 11 characters, the dash is not. The width is checked before
            // trimming, which would hide it.
            EXPECT_EQ(v.size(), v == "-" ? 1 : 11) << v.toStdString();
            v = v.trimmed();
        }
        EXPECT_EQ(values, c.values);
    }
}

TEST_F(LedgerListing, TitlesNamesAndPeriods)
{
    LedgerList l;
    l.setMode(QStringLiteral("Tdc"));
    l.choice = byMonth(10, 1, 4);
    EXPECT_EQ(l.title(), "2024年度得意先元帳");
    // The shop name is the destination's 東店, not the customer's own 本店.
    EXPECT_EQ(l.partnerName(), "得意先Ａ 東店");
    EXPECT_EQ(l.monthText(), "4月度");
    EXPECT_EQ(l.periodText(), "2024年 4月度");
    // The texts follow the current choice, so the same object can be reused.
    l.choice = byDates(0, 0, 4, 1, 5, 31);
    EXPECT_EQ(l.partnerName(), "全てを選択");
    EXPECT_EQ(l.periodText(), "4月1日 より 5月31日 まで");
    l.setMode(QStringLiteral("Sdc"));
    l.choice = byMonth(20, 0, 4);
    Global::gWareki = 1;
    // The era year is 2024 - 1988 = 36, and this form puts a space before the ledger's name.
    EXPECT_EQ(l.title(), "平成36年度 仕入先元帳");
    EXPECT_EQ(l.partnerName(), "仕入先Ａ");
}

TEST_F(LedgerListing, MeiIsKeptPerConnectionAndAFailedFillLeavesNoList)
{
    LedgerList l;
    l.setMode(QStringLiteral("Tdc"));
    l.choice = byMonth(0, 0, 4);
    ASSERT_TRUE(l.openList(true));
    // The shared table in the file stays untouched.
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM main.Mei")).toLong(), 0);
    // The ten rows of the April listing sit in the connection's temporary table. SQLite looks
    // there first, so the plain name Mei below reads this one.
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM temp.Mei")).toLong(), 10);
    // The declared types come through: amounts are Currency and dates are dates.
    dao::Recordset rs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT UGaku, Hizuke FROM Mei WHERE Dno = 1"));
    EXPECT_EQ(rs.field(QStringLiteral("UGaku")).type(), ValueType::Currency);
    EXPECT_TRUE(rs.field(QStringLiteral("Hizuke")).isDate());
    // Closed so that no open read stands in the way of the rename and the second fill.
    rs.close();

    // A table the fill needs is gone: the error is shown, the list is empty.
    exec("ALTER TABLE Dny RENAME TO DnyGone");
    EXPECT_FALSE(l.openList(true));
    EXPECT_FALSE(l.hasRows());
    // Separates a failed fill from a list that is merely empty.
    EXPECT_TRUE(l.failed());
    // The count is 0 although the table still holds the earlier ten rows, so a caller must go by
    // the list and not by Mei.
    EXPECT_EQ(l.rowCount(), 0);
    // ASSERT, because the next line reads the first message.
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_TRUE(dialogs.alerts()[0].startsWith("エラー：")) << dialogs.alerts()[0].toStdString();
    EXPECT_EQ(l.page(0)[0].dno, 0);
    // The transaction left the earlier rows in place: nothing half-deleted.
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM temp.Mei")).toLong(), 10);
}

} // namespace

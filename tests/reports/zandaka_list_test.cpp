// The partner-month list without its screen: which rows a month lists, the row and total
// figures, and the printed list read back from a PDF.
#include "zandaka_fixture.h"

#include "PdfText.h"
#include "reports/PartnerMonthList.h"
#include "ui/Fonts.h"

#include <QTemporaryDir>
#include <map>

using reports::ListKind;
using reports::PartnerMonthList;

namespace {

// Queries the list over the standard ledger rows and compares the texts it gives for rows, totals,
// title and period, with no form or printer involved.
class PartnerList : public LedgerFixture {
protected:
    void SetUp() override
    {
        LedgerFixture::SetUp();
        standardFixture();
    }

    // Collects the first text of each row, the code, in list order, so comparing the result checks
    // the sorting as well as the selection.
    static QStringList codes(PartnerMonthList& list)
    {
        QStringList c;
        for (int i = 0; i < list.rowCount(); ++i)
            c << list.rowTexts(i).first();
        return c;
    }
};

TEST_F(PartnerList, RowsOfTheMonthOfficeAndClosingDay)
{
    // Day 0 takes all closing days. Customer 14 stays out although its Gaku is 500, because its
    // KTotal is Null and its tax is 0, while 15 is listed for its tax alone. Month 13 holds just a
    // previous balance for 10, which is enough even for the sales list.
    const struct {
        ListKind kind;
        const char* mode;
        int month, day;
        QStringList codes;
    } cases[] = {
        {ListKind::Balance, "Uza", 4, 0, {"10", "12", "12-1", "15", "16"}},
        {ListKind::Balance, "Uza", 4, 31, {"10", "12", "12-1"}},
        {ListKind::Sales, "Uza", 4, 20, {"15", "16"}},
        {ListKind::Sales, "Uza", 13, 0, {"10"}},
        {ListKind::Balance, "Kza", 4, 0, {"20", "22"}},
        {ListKind::Sales, "Kza", 4, 31, {"20"}},
        {ListKind::Sales, "Kza", 4, 20, {"22"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(c.mode).arg(c.month).arg(c.day).toStdString());
        PartnerMonthList list(c.kind, c.mode);
        EXPECT_TRUE(list.query(c.month, c.day, 1));
        EXPECT_TRUE(list.hasList());
        EXPECT_EQ(codes(list), c.codes);
    }
}

TEST_F(PartnerList, NothingFoundLeavesNoListAndZeroTotals)
{
    // The same object is queried twice on purpose: the failed second query must also discard the
    // rows and totals left by the first.
    PartnerMonthList list(ListKind::Balance, "Uza");
    ASSERT_TRUE(list.query(4, 0, 1));
    EXPECT_FALSE(list.query(5, 0, 1));
    EXPECT_FALSE(list.hasList());
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.totalTexts(), QStringList(7, "0"));
}

TEST_F(PartnerList, BalanceRowsAndTotals)
{
    PartnerMonthList list(ListKind::Balance, "Uza");
    ASSERT_TRUE(list.query(4, 31, 1));
    ASSERT_EQ(list.rowCount(), 3);
    // Carried forward is previous balance less receipts: 100,000 - 80,000 = 20,000. Returns and
    // discounts add three columns: -2,000 - 500 + 300 = -2,200. The balance is then 20,000 +
    // 50,000 - 2,200 + 4,780 = 72,580.
    EXPECT_EQ(list.rowTexts(0), (QStringList{"10", "得意先Ａ", "100,000", "80,000", "20,000", "50,000", "-2,200",
                                             "4,780", "72,580"}));
    EXPECT_EQ(list.rowTexts(1), (QStringList{"12", "得意先Ｃ", "30,000", "0", "30,000", "0", "0", "0", "30,000"}));
    EXPECT_EQ(list.rowTexts(2), (QStringList{"12-1", "得意先Ｃ 納入先１", "5,000", "3,000", "2,000", "20,000",
                                             "0", "2,000", "24,000"}));
    // Totals cover the three listed rows. The 7,000 of destination 2, billed through customer 12,
    // is not added, so sales are 50,000 + 0 + 20,000 = 70,000. The columns also agree across:
    // 52,000 + 70,000 - 2,200 + 6,780 = 126,580.
    EXPECT_EQ(list.totalTexts(),
              (QStringList{"135,000", "83,000", "52,000", "70,000", "-2,200", "6,780", "126,580"}));

    PartnerMonthList payables(ListKind::Balance, "Kza");
    ASSERT_TRUE(payables.query(4, 0, 1));
    EXPECT_EQ(payables.rowTexts(0), (QStringList{"20", "仕入先Ａ", "40,000", "40,000", "0", "30,000", "-1,000",
                                                 "2,900", "31,900"}));
}

TEST_F(PartnerList, SalesRowsListAPreviousBalanceWithZeros)
{
    PartnerMonthList list(ListKind::Sales, "Uza");
    ASSERT_TRUE(list.query(4, 0, 1));
    // Index 1 is customer 12, listed for its previous balance of 30,000, a figure the sales list
    // has no column for. At index 3 the Null sales of 15 show as 0.
    EXPECT_EQ(list.rowTexts(1), (QStringList{"12", "得意先Ｃ", "0", "0", "0", "0"}));
    EXPECT_EQ(list.rowTexts(3), (QStringList{"15", "得意先Ｆ", "0", "0", "100", "100"}));
    EXPECT_EQ(list.rowTexts(4), (QStringList{"16", "得意先Ｇ", "80,000", "-5,000", "7,500", "82,500"}));
    // 47,800 + 4,780 | 0 | 20,000 + 2,000 | 100 | 75,000 + 7,500
    EXPECT_EQ(list.totalTexts(), (QStringList{"150,000", "-7,200", "14,380", "157,180"}));
}

TEST_F(PartnerList, TitlesAndPeriods)
{
    Global::gNendo = 2024;
    PartnerMonthList balance(ListKind::Balance, "Kza");
    // The title is available before any query; the period text is read after one because it names
    // the month and closing day.
    EXPECT_EQ(balance.title(), "2024年度買掛残高一覧");
    ASSERT_TRUE(balance.query(4, 0, 1));
    // With day 0 the place of the closing day stays blank, whereas day 31 below is written as the
    // month end.
    EXPECT_EQ(balance.periodText(), "2024年度 4月   日締分");
    PartnerMonthList sales(ListKind::Sales, "Uza");
    ASSERT_TRUE(sales.query(13, 31, 1));
    EXPECT_EQ(sales.periodText(), "2024年度 13月 末日締分");
    // Title and period are formed when asked for, so the same list changes to the era year without
    // a new query: 2024 - 1988 = 36.
    Global::gWareki = 1;
    EXPECT_EQ(sales.title(), "平成 36年度 売上一覧表");
    EXPECT_EQ(sales.periodText(), "平成 36年度 13月 末日締分");
}

// Slips of a customer and of destinations billed through it (1) and separately (2), written
// into the ledger as the posting does: a customer row holds its own slips and those of its
// destinations billed through it; a separately billed destination is an account of its own.
TEST_F(LedgerFixture, PostedSlipsCountOnceInTheSalesList)
{
    // Runs on the bare fixture, so customer 40 is the only one in the ledger. Destination 1 is
    // billed through the customer and destination 2 on its own, as the flags below set by
    // position.
    const struct {
        int nou;
        int gaku, hgaku, zei, received;
    } slips[] = {{0, 10000, 0, 1000, 0}, {1, 20000, 0, 2000, 5000}, {2, 30000, 0, 3000, 7000}, {0, 0, -1000, -100, 0},
                 {1, 4000, -500, 350, 0}};
    const int seiFlag[] = {0, 1, 2};
    std::map<int, MonthAmounts> rows{{0, {}}, {1, {}}, {2, {}}};
    int gaku = 0, hgaku = 0, zei = 0;
    for (const auto& s : slips) {
        // A slip goes to its own row and, when its destination is billed through the customer, to
        // row 0 as well; -1 means there is no second row. The 20,000 of destination 1 is thus
        // stored twice, in rows 1 and 0.
        for (int target : {s.nou, seiFlag[s.nou] == 1 ? 0 : -1}) {
            if (target < 0)
                continue;
            MonthAmounts& r = rows[target];
            *r.gaku += s.gaku;
            *r.hgaku += s.hgaku;
            *r.zei += s.zei;
            *r.ntotal += s.received;
        }
        // Added once per slip, outside the target loop, to give an independent sum that the list's
        // totals must match.
        gaku += s.gaku;
        hgaku += s.hgaku;
        zei += s.zei;
    }
    for (const auto& [nou, amounts] : rows)
        customer(40, nou, "得意先", nou ? QString("納入先%1").arg(nou) : QString(), 31, seiFlag[nou], 4, amounts);

    PartnerMonthList list(ListKind::Sales, "Uza");
    ASSERT_TRUE(list.query(4, 0, 1));
    ASSERT_EQ(list.rowCount(), 2);
    // Row 0 gathers the slips of destinations 0 and 1: 10,000 + 20,000 + 4,000 = 34,000 in sales.
    // Destination 1 gets no line of its own, as its amounts would count twice.
    EXPECT_EQ(list.rowTexts(0), (QStringList{"40", "得意先", "34,000", "-1,500", "3,250", "35,750"}));
    EXPECT_EQ(list.rowTexts(1), (QStringList{"40-2", "得意先 納入先2", "30,000", "0", "3,000", "33,000"}));
    EXPECT_EQ(list.totals()[0], Currency(gaku));
    EXPECT_EQ(list.totals()[1], Currency(hgaku));
    EXPECT_EQ(list.totals()[2], Currency(zei));
    // 64,000 - 1,500 + 6,250 = 68,750, the same as the two listed rows, 35,750 + 33,000.
    EXPECT_EQ(list.totals()[3], Currency(gaku + hgaku + zei));

    PartnerMonthList balance(ListKind::Balance, "Uza");
    ASSERT_TRUE(balance.query(4, 0, 1));
    EXPECT_EQ(balance.rowTexts(0)[3], "5,000");    // receipts of the customer and destination 1
    EXPECT_EQ(balance.rowTexts(1)[3], "7,000");
}

// Printing through the engine into a PDF and reading it back.
class PartnerListPdf : public LedgerFixture {
protected:
    void SetUp() override
    {
        LedgerFixture::SetUp();
        // Fonts are substituted before anything is printed, so the text is laid out with the
        // replacements.
        ui::substituteClassicFonts();
        path = dir.filePath("list.pdf");
        // Sends print output to the PDF at path, whatever target is asked for. The callback uses
        // this fixture, so TearDown must put the previous factory back before the fixture goes
        // away.
        previous = print::setTargetFactory([this](const QString&, bool) { return print::pdfSurface(path); });
    }
    void TearDown() override { print::setTargetFactory(previous); }

    // The lines from the caption row on, of one page.
    static QStringList body(const QStringList& page, const QString& caption)
    {
        // The caption has to equal a whole line. If it is not found the full page is returned, so
        // the comparison fails and shows what was printed.
        const qsizetype at = page.indexOf(caption);
        return at < 0 ? page : page.mid(at + 1);
    }

    QTemporaryDir dir;
    QString path;
    print::TargetFactory previous;
};

// Callers pass it through simplified(), which removes the leading blank so that it can equal a
// line read from the PDF.
const QString BalanceCaption =
    " ｺｰﾄﾞ 得 意 先 名 称 前回請求額 入 金 額 繰越金額 今回売上金額 返品値引等 消 費 税 今回税込売上額 税込売掛残高";

TEST_F(PartnerListPdf, ReceivablesOfAprilMonthEnd)
{
    standardFixture();
    PartnerMonthList list(ListKind::Balance, "Uza");
    ASSERT_TRUE(list.query(4, 31, 1));
    list.print(list);

    const auto pages = pdftext::pages(path);
    ASSERT_EQ(pages.size(), 1u);
    const QStringList& p = pages[0];
    EXPECT_TRUE(pdftext::contains(p, "売 掛 残 高 一 覧 表"));
    EXPECT_TRUE(pdftext::contains(p, "2024年度 4月 末日締分"));
    EXPECT_TRUE(pdftext::contains(p, "ページ 1"));
    // Print has a column the screen lacks, the month's sales with tax, 50,000 - 2,200 + 4,780 =
    // 52,580, ahead of the balance. A destination prints its customer's code 12, not 12-1. On a
    // single page the page total and the running total are equal.
    const QStringList want{
        "10 得意先Ａ 100,000 80,000 20,000 50,000 -2,200 4,780 52,580 72,580",
        "12 得意先Ｃ 30,000 0 30,000 0 0 0 0 30,000",
        "12 得意先Ｃ 納入先１ 5,000 3,000 2,000 20,000 0 2,000 22,000 24,000",
        "頁計： 135,000 83,000 52,000 70,000 -2,200 6,780 74,580 126,580",
        "累計： 135,000 83,000 52,000 70,000 -2,200 6,780 74,580 126,580",
    };
    EXPECT_EQ(body(p, BalanceCaption.simplified()).mid(0, want.size()), want) << p.join('\n').toStdString();
}

TEST_F(PartnerListPdf, SixtyRowsMakeTwoPages)
{
    // Amounts grow with the row number, so a page total reveals exactly which rows were added into
    // it.
    for (int i = 1; i <= 60; ++i)
        customer(100 + i, 0, QString("得意先%1").arg(i), "", 31, 0, 4, {.gaku = i * 1000, .zei = i * 100});
    PartnerMonthList list(ListKind::Balance, "Uza");
    ASSERT_TRUE(list.query(4, 31, 1));
    list.print(list);

    const auto pages = pdftext::pages(path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pdftext::contains(pages[1], "ページ 2"));
    // Rows 1..50: 1,275,000 of sales and 127,500 of tax; all 60: 1,830,000 and 183,000.
    EXPECT_TRUE(pages[0].contains("頁計： 0 0 0 1,275,000 0 127,500 1,402,500 1,402,500"))
        << pages[0].join('\n').toStdString();
    EXPECT_TRUE(pages[0].contains("101 得意先1 0 0 0 1,000 0 100 1,100 1,100"));
    EXPECT_TRUE(pages[1].contains("151 得意先51 0 0 0 51,000 0 5,100 56,100 56,100"));
    EXPECT_TRUE(pages[1].contains("160 得意先60 0 0 0 60,000 0 6,000 66,000 66,000"));
    // The page total starts again on page 2 with rows 51 to 60, 555,000, while the running total
    // carries on: 1,275,000 + 555,000 = 1,830,000.
    EXPECT_TRUE(pages[1].contains("頁計： 0 0 0 555,000 0 55,500 610,500 610,500"));
    EXPECT_TRUE(pages[1].contains("累計： 0 0 0 1,830,000 0 183,000 2,013,000 2,013,000"))
        << pages[1].join('\n').toStdString();
}

TEST_F(PartnerListPdf, SalesOfClosingDayTwenty)
{
    standardFixture();
    PartnerMonthList list(ListKind::Sales, "Uza");
    ASSERT_TRUE(list.query(4, 20, 1));
    list.print(list);

    const auto pages = pdftext::pages(path);
    ASSERT_EQ(pages.size(), 1u);
    const QStringList& p = pages[0];
    EXPECT_TRUE(pdftext::contains(p, "売 上 一 覧 表"));
    EXPECT_TRUE(pdftext::contains(p, "2024年度 4月 20日締分"));
    // Tax is 100 + 7,500 = 7,600, so the last column gives 80,000 - 5,000 + 7,600 = 82,600.
    // Customer 11 also closes on day 20 but cancels to zero and is left out.
    const QStringList want{
        "15 得意先Ｆ 0 0 100 100",
        "16 得意先Ｇ 80,000 -5,000 7,500 82,500",
        "頁計： 80,000 -5,000 7,600 82,600",
        "累計： 80,000 -5,000 7,600 82,600",
    };
    EXPECT_EQ(body(p, QString(" ｺｰﾄﾞ 得 意 先 名 称 今回売上金額 返品値引等 消 費 税 今回税込売上額").simplified())
                  .mid(0, want.size()),
              want)
        << p.join('\n').toStdString();
}

TEST_F(PartnerListPdf, AnAmountWiderThanItsColumnPrintsStarsWhileTheTotalsAddIt)
{
    // With its sign and commas, -123,456,789 takes 12 characters, and 11 stars are expected in its
    // place. The second customer brings the total back to a printable width: 200,000,000 -
    // 123,456,789 = 76,543,211, which also proves that the starred amount was added in full.
    customer(30, 0, "大口", "", 31, 0, 6, {.gaku = -123456789});
    customer(31, 0, "小口", "", 31, 0, 6, {.gaku = 200000000});
    PartnerMonthList list(ListKind::Sales, "Uza");
    ASSERT_TRUE(list.query(6, 0, 1));
    list.print(list);

    const auto pages = pdftext::pages(path);
    ASSERT_EQ(pages.size(), 1u);
    const QStringList& p = pages[0];
    EXPECT_TRUE(p.contains("30 大口 *********** 0 0 ***********")) << p.join('\n').toStdString();
    EXPECT_TRUE(p.contains("累計： 76,543,211 0 0 76,543,211"));
}

}

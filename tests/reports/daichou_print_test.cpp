// The ledger list printed (to a PDF read back) and exported (the workbook read back): oldest
// first, the month block, receipts marked "*" and kept out of the amount totals, page breaks,
// stars for a figure wider than its column, the nine workbook columns.
#include "ledger_list_fixture.h"

#include "PdfText.h"
#include "XlsxReader.h"
#include "print/Session.h"
#include "print/Workbook.h"
#include "reports/LedgerList.h"
#include "reports/ListDaichou_frm.h"
#include "ui/KeyCodes.h"

#include <QTemporaryDir>

using reports::LedgerList;

namespace {

// Sends each print of a ledger list to a PDF in a temporary directory and reads its text back. A
// test writes slips through the base fixture, collects them with openList, calls print and
// compares the page lines. The prints of one test share one path, so a second print needs the
// first file out of the way.
class LedgerPrint : public LedgerListFixture {
protected:
    void SetUp() override
    {
        LedgerListFixture::SetUp();
        // The factory keeps a pointer to this fixture, so it must not outlive the test; the one it
        // replaces is kept for TearDown. Counting here shows how often a print asked for a
        // surface.
        previous = print::setTargetFactory([this](const QString&, bool) {
            ++sessions;
            return print::pdfSurface(pdfPath());
        });
    }
    void TearDown() override
    {
        // Restored before the base class closes down, so nothing afterwards can print through this
        // fixture.
        print::setTargetFactory(previous);
        LedgerListFixture::TearDown();
    }
    QString pdfPath() const { return out.filePath(QStringLiteral("ledger.pdf")); }

    // Customer 12 in April: three sales lines and two receipts, and its month row.
    void aprilOfCustomer12()
    {
        sale(31, QDate(2024, 4, 5), 12);
        line("Dud", 31, 1, QDate(2024, 4, 5), 4, 12, 0, "0000000000501", "商品Ｐ", 2, 1000, 2000);
        // This receipt has the number and the date of sale 31; the list is expected to put it
        // after the sale's line.
        receipt(31, 1, QDate(2024, 4, 5), 4, 12, 0, 1, 1000);
        sale(32, QDate(2024, 4, 10), 12);
        line("Dud", 32, 1, QDate(2024, 4, 10), 4, 12, 0, "0000000000502", "商品Ｑ", 4, 1000, 4000);
        line("Dud", 32, 2, QDate(2024, 4, 10), 4, 12, 1, "0000000000502", "商品Ｑ", -1, 500, -500);
        receipt(33, 1, QDate(2024, 4, 20), 4, 12, 0, 3, 2000);
        // The month row is written by hand and has to agree with the slips above: sales 2,000 +
        // 4,000 = 6,000, returns -500, receipts 1,000 + 2,000 = 3,000. The 50,000 brought forward
        // and the tax of 550 appear only here.
        customerMonth(12, 0, 4, 50000, 6000, -500, 550, 3000);
    }
    // Customer 0 stands for all partners. The destination and the date fields keep their defaults.
    static LedgerList::Choice month(int tor, int m)
    {
        LedgerList::Choice c;
        c.pMode = QStringLiteral("Getudo");
        c.pTorCode = tor;
        c.pMonth = int16_t(m);
        return c;
    }
    // Joins the pages with a rule between them, so a failure message shows the whole print.
    static QString dump(const std::vector<QStringList>& pages)
    {
        QString s;
        for (const QStringList& p : pages)
            s += p.join(u'\n') + QStringLiteral("\n----\n");
        return s;
    }

    QTemporaryDir out;
    print::TargetFactory previous;
    int sessions = 0;
};

TEST_F(LedgerPrint, GoldenCustomerMonthOldestFirstWithTheMonthBlock)
{
    aprilOfCustomer12();
    LedgerList l;
    l.setMode(QStringLiteral("Tdc"));
    l.choice = month(12, 4);
    ASSERT_TRUE(l.openList(true));
    l.print();
    // The whole list has to go out as one print job.
    ASSERT_EQ(sessions, 1);
    const auto pages = pdftext::pages(pdfPath());
    ASSERT_EQ(pages.size(), 1u) << dump(pages).toStdString();
    const QStringList& p = pages[0];
    SCOPED_TRACE(dump(pages).toStdString());
    EXPECT_TRUE(pdftext::contains(p, "得意先元帳"));
    EXPECT_TRUE(pdftext::contains(p, "2024年 4月度"));
    EXPECT_TRUE(pdftext::contains(p, "得意先Ｃ"));
    for (const char* caption : {"前回請求額", "入金金額", "繰越金額", "今回売上額", "返品値引等", "消費税",
                                "今回税込売上額", "税込売掛残高"})
        EXPECT_TRUE(pdftext::contains(p, QString::fromUtf8(caption))) << caption;
    // Z 50,000  N 3,000  Z-N 47,000  G 6,000  R -500  T 550  G+R+T 6,050  balance 53,050.
    EXPECT_TRUE(pdftext::contains(p, "50,000 3,000 47,000 6,000 -500 550 6,050 53,050"));
    EXPECT_TRUE(pdftext::contains(p, "日 付 区 分 商 品 名 数 量 単 価 税抜金額"));
    // Oldest first; each receipt prints its amount and the mark.
    const QStringList rows{
        "4/ 5 売 上 商品Ｐ 2 1,000.00 2,000",
        "4/ 5 現 金 入金 0.00 1,000 *",
        "4/10 売 上 商品Ｑ 4 1,000.00 4,000",
        "4/10 返 品 商品Ｑ -1 500.00 -500",
        "4/20 振 込 入金 0.00 2,000 *",
    };
    // Each row has to stand below the one before it. A row that is not found gives -1, which is
    // not greater than any earlier position, so it fails here as well.
    int at = -1;
    for (const QString& r : rows) {
        const int i = int(p.indexOf(r));
        EXPECT_GT(i, at) << r.toStdString();
        // Keeps the furthest position reached, so a row that is not found does not loosen the
        // check for the rows after it.
        at = std::max(at, i);
    }
    // Quantity totals every row; the amount only the slip lines.
    EXPECT_TRUE(pdftext::contains(p, "頁計： 5 5,500"));
    // On a single page the running total equals the page total: quantities 2 + 4 - 1 = 5, amounts
    // 2,000 + 4,000 - 500 = 5,500, without the 3,000 received.
    EXPECT_TRUE(pdftext::contains(p, "累計： 5 5,500"));

    // The screen lists newest first again afterwards.
    EXPECT_EQ(l.page(0)[0].date, "04月20日");
}

// A page holds 50 rows, so 58 small lines and two large ones give pages of 50 and 10.
TEST_F(LedgerPrint, SixtyRowsTwoPagesAndAWideAmountAsStars)
{
    // The day is 1 + i % 28 and stays within 1 to 28. The two large lines of the 29th and 30th
    // therefore print last, on page 2.
    for (int i = 1; i <= 58; ++i)
        line("Dud", 200 + i, 1, QDate(2024, 4, 1 + i % 28), 4, 12, 0, "X", "品", 1, 10, 10);
    // A line wider than the amount column, and a return that brings the sum back.
    line("Dud", 300, 1, QDate(2024, 4, 29), 4, 12, 0, "X", "大口", 1, 0, 0);
    // A raw Currency counts ten-thousandths, hence the factor of 10,000; the product needs 64
    // bits.
    exec("UPDATE Dud SET UGaku = ? WHERE Dno = 300", {Value(Currency::fromRaw(int64_t(12345678901) * 10000))});
    line("Dud", 301, 1, QDate(2024, 4, 30), 4, 12, 1, "X", "戻し", -1, 0, 0);
    // The return leaves 901 of the large amount, so the totals fit their column although the line
    // itself does not.
    exec("UPDATE Dud SET UGaku = ? WHERE Dno = 301", {Value(Currency::fromRaw(int64_t(-12345678000) * 10000))});

    LedgerList l;
    l.setMode(QStringLiteral("Tdc"));
    l.choice = month(12, 4);
    ASSERT_TRUE(l.openList(true));
    ASSERT_EQ(l.rowCount(), 60);
    l.print();
    const auto pages = pdftext::pages(pdfPath());
    ASSERT_EQ(pages.size(), 2u);
    SCOPED_TRACE(dump(pages).toStdString());
    // No month row: no month block.
    EXPECT_FALSE(pdftext::contains(pages[0], "前回請求額"));
    EXPECT_TRUE(pdftext::contains(pages[0], "頁計： 50 500"));
    EXPECT_TRUE(pdftext::contains(pages[1], "4/29 売 上 大口 1 0.00 *************"));
    // Page 2: 8 x 10 + 12,345,678,901 - 12,345,678,000 = 981; quantities 8 + 1 - 1.
    EXPECT_TRUE(pdftext::contains(pages[1], "頁計： 8 981"));
    // The running total adds the pages: quantities 50 + 8, amounts 500 + 981.
    EXPECT_TRUE(pdftext::contains(pages[1], "累計： 58 1,481"));
}

// Customer 12 does have a month row for April, so the block is left out because of the choice made
// and not for lack of data.
TEST_F(LedgerPrint, DateRangeAndAllPartnersPrintNoMonthBlock)
{
    aprilOfCustomer12();
    LedgerList l;
    l.setMode(QStringLiteral("Tdc"));
    l.choice.pMode = QStringLiteral("Hizuke");
    l.choice.pTorCode = 12;
    l.choice.sTuki = 4;
    l.choice.sHi = 1;
    l.choice.eTuki = 4;
    l.choice.eHi = 30;
    ASSERT_TRUE(l.openList(true));
    l.print();
    auto pages = pdftext::pages(pdfPath());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pdftext::contains(pages[0], "4月1日 より 4月30日 まで"));
    EXPECT_FALSE(pdftext::contains(pages[0], "前回請求額"));

    // Both prints write to the same path. With the old file removed, a second print that produced
    // nothing cannot pass on the first one's pages.
    QFile::remove(pdfPath());
    l.choice = month(0, 4);
    ASSERT_TRUE(l.openList(true));
    l.print();
    pages = pdftext::pages(pdfPath());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pdftext::contains(pages[0], "全てを選択"));
    EXPECT_FALSE(pdftext::contains(pages[0], "前回請求額"));
}

// Collects the paths of exported workbooks; printing is not redirected here.
class LedgerExport : public LedgerListFixture {
protected:
    QStringList opened;
    // Declared after the list it writes to, so it is destroyed first. Returning true tells the
    // export that the file was opened.
    excel::ScopedOpener opener{[this](const QString& path) {
        opened << path;
        return true;
    }};
};

// Follows one customer's April into the cells. Columns 6 and 7 hold cost price and cost, columns 8
// and 9 selling price and sales, so one sales line fills both pairs.
TEST_F(LedgerExport, NineColumnsOldestFirstDatesKindsCodesAndNumbers)
{
    standardSlips();
    LedgerList l;
    l.setMode(QStringLiteral("Tdc"));
    l.choice.pMode = QStringLiteral("Getudo");
    l.choice.pTorCode = 10;
    l.choice.pMonth = 4;
    ASSERT_TRUE(l.openList(true));
    const auto path = l.exportWorkbook();
    ASSERT_TRUE(path.has_value());
    // The path returned is the one handed to the opener, and it was handed over once.
    EXPECT_EQ(opened, QStringList{*path});
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith("元帳"));
    XlsxReader x(*path);
    ASSERT_TRUE(x.ok()) << qPrintable(x.error());
    QStringList heads;
    for (int c = 1; c <= 9; ++c)
        heads << x.text(1, c);
    EXPECT_EQ(heads, (QStringList{"日  付", "区  分", "コード", "品名", "数  量", "仕入単価", "仕入金額", "売上単価",
                                  "売上金額"}));
    // The heads and six rows, oldest first, so the last slip of 15 April is in row 7.
    EXPECT_EQ(x.rowCount(), 7);
    // Row 2: slip 1's sale of 4/5 (cost half the price in the fixture).
    EXPECT_EQ(x.date(2, 1), QDate(2024, 4, 5));
    // The date is stored as a real date with a format, so it can still be sorted and calculated
    // with.
    EXPECT_EQ(x.numberFormat(2, 1), "yyyy/mm/dd");
    EXPECT_EQ(x.text(2, 2), "売上");
    EXPECT_EQ(x.text(2, 3), "123");
    EXPECT_EQ(x.text(2, 4), "商品Ａ");
    EXPECT_TRUE(x.isNumber(2, 5));
    // Two pieces at a cost of 500 make 1,000, and at a price of 1,000 they make 2,000.
    EXPECT_EQ(x.number(2, 5), 2.0);
    EXPECT_EQ(x.number(2, 6), 500.0);
    EXPECT_EQ(x.number(2, 7), 1000.0);
    EXPECT_EQ(x.number(2, 8), 1000.0);
    EXPECT_EQ(x.number(2, 9), 2000.0);
    EXPECT_EQ(x.text(3, 2), "返品");
    // Row 5: the cash receipt of 4/5, its amount in column 9.
    EXPECT_EQ(x.text(5, 2), "現金");
    // A receipt has no product code; its cell holds one space and is not empty.
    EXPECT_EQ(x.text(5, 3), " ");
    EXPECT_EQ(x.number(5, 5), 0.0);
    EXPECT_EQ(x.number(5, 9), 1000.0);
    EXPECT_EQ(x.date(7, 1), QDate(2024, 4, 15));
    EXPECT_EQ(x.text(7, 2), "振込");
    // Newest first again for the screen.
    EXPECT_EQ(l.page(0)[0].date, "04月15日");
}

// A payment belongs to the cost side. Its 600 stands in column 7 under the purchase's 1,000, where
// a customer's receipt would be in column 9, and the selling columns hold 0 instead of staying
// blank.
TEST_F(LedgerExport, SupplierPaymentInColumnSeven)
{
    standardSlips();
    LedgerList l;
    l.setMode(QStringLiteral("Sdc"));
    l.choice.pMode = QStringLiteral("Getudo");
    l.choice.pTorCode = 20;
    l.choice.pMonth = 4;
    ASSERT_TRUE(l.openList(true));
    const auto path = l.exportWorkbook();
    ASSERT_TRUE(path.has_value());
    XlsxReader x(*path);
    ASSERT_TRUE(x.ok()) << qPrintable(x.error());
    EXPECT_EQ(x.rowCount(), 3);
    EXPECT_EQ(x.text(2, 2), "仕入");
    EXPECT_EQ(x.text(2, 3), "S-1");
    EXPECT_EQ(x.number(2, 6), 100.0);
    EXPECT_EQ(x.number(2, 7), 1000.0);
    EXPECT_EQ(x.number(2, 9), 0.0);
    EXPECT_EQ(x.text(3, 2), "振込");
    EXPECT_EQ(x.number(3, 7), 600.0);
    EXPECT_EQ(x.number(3, 8), 0.0);
    EXPECT_EQ(x.number(3, 9), 0.0);
}

} // namespace

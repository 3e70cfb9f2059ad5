// Printing into a real PDF and reading it back: real font metrics, page size, rows and totals.
#include "PdfText.h"
#include "PrintFixture.h"

#include "ui/Fonts.h"

#include <QFontInfo>
#include <QTemporaryDir>

class PdfTest : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        rec = nullptr;
        path = dir.filePath("report.pdf");
        previous = print::setTargetFactory([this](const QString&, bool) { return print::pdfSurface(path); });
    }
    void TearDown() override
    {
        print::setTargetFactory(previous);
        PrintFixture::TearDown();
    }
    QTemporaryDir dir;
    QString path;
    print::TargetFactory previous;
};

TEST_F(PdfTest, DeviceFontMetrics)
{
    ui::substituteClassicFonts();
    EXPECT_EQ(QFontInfo(QFont(ui::font::Mincho)).family(), "IPAMincho");
    auto surface = print::pdfSurface(path);
    surface->setFont(ui::font::Mincho, 12);
    EXPECT_NEAR(surface->textHeight("漢"), 240, 5);
    // Half-width characters are half as wide as full-width ones: CP932 bytes x 120.
    EXPECT_NEAR(surface->textWidth("Aｱ1漢字：ー"), 11 * 120, 2);
    surface->setFont(ui::font::Gothic, 10);
    EXPECT_NEAR(surface->textWidth("12345"), 5 * 100, 1);
}

TEST_F(PdfTest, SixtyRowsMakeTwoPagesWithTotals)
{
    print::MemoryRows rows({"No", "Namae", "Gaku"});
    for (int i = 1; i <= 60; ++i)
        rows.addRow({Value(i), Value("商品" + QString::number(i)), Value(Currency(i * 1000 + 1))});
    pb().setDataRs(rows);
    pb().AddColumn(col("No", "No", "S", "5", false, 120));
    pb().AddColumn(col("品名", "Namae", "S", "10", false, 120));
    pb().AddColumn(col("金額", "Gaku", "N", "###,###,##0", true, 120));
    for (const char* l : {"<AREA>20640,16080", "<FONT>ＭＳ 明朝", "<SIZE>20", "<FREE>2880,120,売上一覧表",
                             "<CL>", "<LOCATE>14400,120", "<SIZE>9", "<PAGE>", "<LOCATE>14400,360",
                             "<DATE>1", "<LOCATE>0,720", "<DTPOS>", "<ZOUBUN>240", "<DTCNT>50", "<SIZE>12"})
        pb().AddLine(l);
    pb().Run();

    EXPECT_EQ(pdftext::pageCount(path), 2);
    EXPECT_NEAR(pdftext::pageSize(path, 1).width(), 1032, 1);
    EXPECT_NEAR(pdftext::pageSize(path, 1).height(), 804, 1);
    const auto pages = pdftext::pages(path);
    ASSERT_EQ(pages.size(), 2u);

    // Sums by hand: rows 1..50 hold 1,000 x i + 1: 1,275,050; rows 51..60: 555,010.
    const struct {
        int first, last;
        QString page, pageSum, cumSum;
    } expected[] = {{1, 50, "ページ 1", "1,275,050", "1,275,050"}, {51, 60, "ページ 2", "555,010", "1,830,060"}};
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p + 1);
        const QStringList& lines = pages[size_t(p)];
        EXPECT_TRUE(pdftext::contains(lines, "売上一覧表"));
        EXPECT_TRUE(pdftext::contains(lines, expected[p].page));
        EXPECT_TRUE(pdftext::contains(lines, "1996年3月5日 火曜"));
        const qsizetype caption = lines.indexOf("No 品名 金額");
        ASSERT_GE(caption, 0) << lines.join('\n').toStdString();
        QStringList want;
        for (int i = expected[p].first; i <= expected[p].last; ++i)
            want << QString("%1 商品%1 %2").arg(i).arg(QLocale(QLocale::English).toString(i * 1000 + 1));
        want << "頁計： " + expected[p].pageSum << "累計： " + expected[p].cumSum;
        EXPECT_EQ(lines.mid(caption + 1, want.size()), want);
    }
}

// Printing into a real PDF and reading it back: real font metrics, page size, rows and totals.
#include "Elsewhere.h"
#include "Places.h"
#include "PdfText.h"
#include "PrintFixture.h"

#include "dao/SafeFiles.h"

#include "ui/Fonts.h"

#include <QFontInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QDir>
#include <QImage>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>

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

namespace {

// The top-left corner (in points) of the first word pdftotext finds on the first page.
QPointF firstGlyph(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"")).match(html);
    return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QPointF(-1, -1);
}

// One page whose first text sits at the layout's origin.
void paintCornerPage(print::Surface& s)
{
    s.beginRun();
    s.setPageSize(11906, 16838);
    s.setFont(ui::font::Mincho, 12);
    s.drawText(0, 0, QStringLiteral("頁計"));
    s.drawText(0, 480, QStringLiteral("累計"));
    s.endPage();
    s.finish();
}

}

TEST_F(PdfTest, OnAPrinterTheOriginIsThePrintableAreaAPdfHasNoMargin)
{
    // A printer whose page layout carries margins, as a real printer's unprintable edge does.
    const QString printed = dir.filePath("printer.pdf");
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        ASSERT_TRUE(printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                      QMarginsF(15, 20, 15, 20), QPageLayout::Millimeter)));
        print::PagedSurface surface(&printer);
        paintCornerPage(surface);
    }
    const QPointF atPrinter = firstGlyph(printed);
    const double mm = 72 / 25.4;
    EXPECT_GE(atPrinter.x(), 15 * mm - 0.5);
    EXPECT_LT(atPrinter.x(), 15 * mm + 3);
    EXPECT_GE(atPrinter.y(), 20 * mm - 0.5);
    EXPECT_LT(atPrinter.y(), 20 * mm + 6);

    // The PDF writer keeps the paper's corner.
    {
        auto surface = print::pdfSurface(path);
        paintCornerPage(*surface);
    }
    const QPointF atPdf = firstGlyph(path);
    EXPECT_GE(atPdf.x(), 0);
    EXPECT_LT(atPdf.x(), 3);
    EXPECT_LT(atPdf.y(), 6);
}

// An older report of the name is replaced whole; a link at the name is no older report: it stays,
// what it leads to (another user's private file) is neither truncated nor written, and the person
// is told. A link at the name the PDF is written under first goes and is not written through.
TEST_F(PdfTest, APdfIsNeverWrittenThroughALinkAtItsName)
{
    {
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older report");
    }
    paintCornerPage(*print::pdfSurface(path));
    EXPECT_EQ(pdftext::pageCount(path), 1);
    EXPECT_TRUE(dialogs.alerts().isEmpty());

    QTemporaryDir elsewhere;
    const QString secret = elsewhere.filePath("private");
    const QByteArray bytes("thirty bytes of a private file");
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const auto untouched = [&] {
        QFile f(secret);
        return f.open(QIODevice::ReadOnly) && f.readAll() == bytes
            && (f.permissions() & 0x0fff) == (QFileDevice::ReadUser | QFileDevice::WriteUser);
    };
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(secret, path));
    paintCornerPage(*print::pdfSurface(path, true));
    EXPECT_TRUE(untouched());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_TRUE(dialogs.alerts().first().startsWith(QStringLiteral("PDFファイルを保存できませんでした。\n")))
        << qPrintable(dialogs.alerts().first());

    QFile::remove(path);
    ASSERT_TRUE(QFile::link(secret, path + ".part"));
    paintCornerPage(*print::pdfSurface(path));
    EXPECT_TRUE(untouched());
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(pdftext::pageCount(path), 1);
}

namespace {

// Pages far larger than a disk that holds 100,000 bytes: a picture that does not compress each.
void paintLargeReport(print::Surface& s)
{
    s.beginRun();
    s.setPageSize(11906, 16838);
    std::mt19937 noise(7);
    for (int page = 0; page < 3; ++page) {
        QImage picture(256, 256, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, noise());
        s.setFont(ui::font::Mincho, 12);
        s.drawText(0, 0, QStringLiteral("売上一覧表 %1").arg(page + 1));
        s.drawPicture(0, 480, picture);
        s.endPage();
    }
    s.finish();
}

QStringList partsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System);
}

}

// The disk fills part-way through an export: the earlier report of the name stays as it was, the
// person is told why nothing was saved, never that it was, and no part of the export is left.
TEST_F(PdfTest, AnExportTheDiskCannotHoldLeavesTheEarlierFileAndSaysWhy)
{
    const QByteArray earlier("an earlier report");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    const QString told = QStringLiteral("PDFファイルを保存できませんでした。\n") + QDir::toNativeSeparators(path)
        + QStringLiteral("\nファイルの大きさが、書き込める上限を超えました。");
    const pid_t exporter = startUnderFileSizeLimit(100000, [&] {
        paintLargeReport(*print::pdfSurface(path, true));
        const QStringList alerts = static_cast<FakeDialogs&>(dialogs::service()).alerts();
        if (alerts != QStringList{told}) {
            std::fprintf(stderr, "told: %s\n", qPrintable(alerts.join(QStringLiteral(" | "))));
            return 2;
        }
        return 0;
    });
    EXPECT_EQ(exitCodeOf(exporter), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
    EXPECT_EQ(partsIn(dir.path()), QStringList());

    // With room on the disk the same export is whole, and said to be saved.
    dialogs.clear();
    paintLargeReport(*print::pdfSurface(path, true));
    EXPECT_EQ(pdftext::pageCount(path), 3);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("PDFファイルに保存しました。\n") + QDir::toNativeSeparators(path)});
}

// Parts of this program's exports that were cut off go at the next export to that folder, whatever
// their name; one another export is writing stays. Files only named like parts are another
// program's: a browser's paused download, a part of a name shaped like ours. They stay, however
// long they were left untouched.
TEST_F(PdfTest, OnlyPartsThisProgramMarkedGoAtTheNextExport)
{
    const QString browser = dir.filePath("manual.pdf.part");
    const QString shaped = dir.filePath("report.pdf.4242-0123456789abcdef.part");
    const QString xlsx = dir.filePath("book.xlsx.part");
    for (const QString& p : {browser, shaped, xlsx}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 paused");
    }
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const QString& p : {browser, shaped, xlsx})
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), old, 0), 0);
    // An export cut off (its process ended) and one still writing, each of another report.
    Pipe made, done;
    const auto partOf = [&](const QString& name, bool keep) {
        return startHere([&, name, keep] {
            QString part;
            const int fd = dao::createOwnPart(dir.filePath(name), &part);
            QFile note(dir.filePath(name + ".made"));
            if (fd < 0 || !note.open(QIODevice::WriteOnly) || note.write(QFile::encodeName(part)) <= 0)
                return 2;
            note.close();
            made.send();
            if (keep)
                done.receive();
            return 0;
        });
    };
    const pid_t cut = partOf("a.pdf", false);
    ASSERT_TRUE(made.receiveFrom(cut));
    EXPECT_EQ(exitCodeOf(cut), 0);
    const pid_t writing = partOf("b.pdf", true);
    ASSERT_TRUE(made.receiveFrom(writing));
    const auto named = [&](const char* note) {
        QFile f(dir.filePath(note));
        return f.open(QIODevice::ReadOnly) ? QFileInfo(QFile::decodeName(f.readAll())).fileName() : QString();
    };
    const QString cutPart = named("a.pdf.made"), writingPart = named("b.pdf.made");
    paintCornerPage(*print::pdfSurface(path));
    done.send();
    EXPECT_EQ(exitCodeOf(writing), 0);
    EXPECT_EQ(pdftext::pageCount(path), 1);
    QStringList expected{QFileInfo(browser).fileName(), QFileInfo(shaped).fileName(), QFileInfo(xlsx).fileName(), writingPart};
    expected.sort();
    QStringList found = partsIn(dir.path());
    found.sort();
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(found.contains(cutPart));
}

// Exports to a USB stick that cannot take them are told as what they are, in the program's words,
// with the file: a name the stick cannot hold (exFAT and NTFS as desktops mount them refuse ':'
// and '?'), and a stick whose FUSE program has ended (pulled out under it). Nothing is left there.
TEST_F(PdfTest, AnExportAStickCannotTakeIsToldAsWhatItIs)
{
    const QString badName = QStringLiteral("この場所では使えない文字（\\ / : * ? \" < > | など）が名前にあります。");
    const QString gone = QStringLiteral("その場所の機器との接続が切れています。機器が取り外されたか、電源が入っていません。");
    const struct {
        const char* name;
        UsbStick::Kind kind;
        const char* options;
        QString file;
        bool ended;
        QString cause;
    } cases[] = {
        {"exFAT, a colon", UsbStick::Kind::Exfat, "", QStringLiteral("見積:12.pdf"), false, badName},
        {"exFAT, a question mark", UsbStick::Kind::Exfat, "", QStringLiteral("請求?.pdf"), false, badName},
        {"NTFS with windows_names, a colon", UsbStick::Kind::Ntfs, "windows_names", QStringLiteral("見積:12.pdf"), false, badName},
        {"NTFS with windows_names, a question mark", UsbStick::Kind::Ntfs, "windows_names", QStringLiteral("請求?.pdf"), false, badName},
        {"exFAT whose FUSE program ended", UsbStick::Kind::Exfat, "", QStringLiteral("report.pdf"), true, gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsbStick stick(c.kind, QString::fromLatin1(c.options));
        QString why;
        if (!stick.available(&why))
            GTEST_SKIP() << why.toStdString();
        if (c.ended) {
            ASSERT_TRUE(stick.endProgram());
        }
        const QString target = stick.path() + "/" + c.file;
        dialogs.clear();
        paintCornerPage(*print::pdfSurface(target, true));
        EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("PDFファイルを保存できませんでした。\n") + QDir::toNativeSeparators(target)
                                                + QStringLiteral("\n") + c.cause});
        if (!c.ended) {
            EXPECT_EQ(QDir(stick.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        }
    }
}

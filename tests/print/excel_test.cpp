// Workbooks: cells read back from the saved .xlsx, the file name and folder, failures.
#include "print/Workbook.h"

#include "Elsewhere.h"
#include "FakeDialogs.h"
#include "TempWorkFolder.h"
#include "XlsxReader.h"
#include "runtime/Clock.h"
#include "runtime/Cp932.h"
#include "ui/ScreenServices.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <random>

namespace {

// The stopped clock makes the stamp in each file name 20261205143005, so whole paths can be
// compared. The opener notes the path and reports success. It is declared after the list it writes
// to, and members are destroyed in reverse order, so the list is still there as long as the opener
// is.
class ExcelTest : public ::testing::Test {
protected:
    TempWorkFolder folder{2024, TempWorkFolder::Layout::Empty};
    FakeDialogs dialogs;
    Clock::Scoped clock{QDateTime(QDate(2026, 12, 5), QTime(14, 30, 5))};
    QStringList opened;
    excel::ScopedOpener opener{[this](const QString& path) {
        opened << path;
        return true;
    }};

    // Workbook returns absolute paths, so the expected ones are made absolute too. The file does
    // not need to exist.
    QString inFolder(const QString& relative) const
    {
        return QFileInfo(folder.filePath(relative)).absoluteFilePath();
    }
    // Opening for writing empties the file first, so a shorter text leaves nothing of the one
    // before. The assertion inside ends this helper alone; the calling test runs on.
    void writePathExcel(const QByteArray& bytes) const
    {
        QFile f(folder.filePath(QStringLiteral("PathExcel")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Saves the smallest useful book and passes on the result: the path written, or no value when
    // the save failed.
    std::optional<QString> exportOne(const QString& name = QStringLiteral("元帳"))
    {
        excel::Workbook xl;
        xl.setCell(1, 1, QStringLiteral("x"));
        return xl.saveAndQuit(name);
    }
};

// A format may be set before or after its value and must survive either way. The message and the
// hourglass last from the construction of the book to saveAndQuit, so both are checked while the
// book still exists.
TEST_F(ExcelTest, CellsReadBackAsTextsNumbersAndDates)
{
    std::optional<QString> path;
    {
        excel::Workbook xl;
        EXPECT_EQ(dialogs.currentMessage(), QStringLiteral("エクセルファイルを作成しています。"));
        EXPECT_TRUE(ui::hourglassShown());
        xl.setNumberFormat(2, 2, QStringLiteral("#,##0"));   // before its value
        xl.setCell(1, 2, QStringLiteral("得意先名　㈱テスト"));
        xl.setCell(1, 3, QStringLiteral("00123"));            // numeric text stays text
        xl.setCell(2, 1, Value(QDate(2024, 4, 1)));
        xl.setCell(2, 2, 1234567);
        // The raw amount counts ten-thousandths: -125000 / 10000 = -12.5.
        xl.setCell(2, 3, Value(Currency::fromRaw(-125000)));  // -12.5
        xl.setNumberFormat(2, 3, QStringLiteral("#,##0.0"));  // after it
        xl.setCell(2, 4, Value::null());
        xl.setCell(3, 1, 0.25);
        path = xl.saveAndQuit(QStringLiteral("元帳"));
        EXPECT_EQ(dialogs.currentMessage(), QString());
        EXPECT_FALSE(ui::hourglassShown());
    }
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, inFolder(QStringLiteral("元帳20261205143005.xlsx")));
    EXPECT_EQ(opened, QStringList{*path});
    EXPECT_TRUE(dialogs.alerts().isEmpty());

    XlsxReader x(*path);
    ASSERT_TRUE(x.ok()) << qPrintable(x.error());
    EXPECT_EQ(x.text(1, 1), QStringLiteral(" "));   // the new workbook's blank
    EXPECT_EQ(x.text(1, 2), QStringLiteral("得意先名　㈱テスト"));
    EXPECT_TRUE(x.isText(1, 3));
    EXPECT_EQ(x.text(1, 3), QStringLiteral("00123"));
    // A date is stored as a number and gets its format without being asked; the reader turns it
    // back into a day.
    EXPECT_TRUE(x.isNumber(2, 1));
    EXPECT_EQ(x.date(2, 1), QDate(2024, 4, 1));
    EXPECT_EQ(x.numberFormat(2, 1), QStringLiteral("yyyy/mm/dd"));
    EXPECT_TRUE(x.isNumber(2, 2));
    EXPECT_EQ(x.number(2, 2), 1234567.0);
    EXPECT_EQ(x.numberFormat(2, 2), QStringLiteral("#,##0"));
    EXPECT_EQ(x.number(2, 3), -12.5);
    EXPECT_EQ(x.numberFormat(2, 3), QStringLiteral("#,##0.0"));
    // A null value leaves the cell without content, neither an empty text nor a zero.
    EXPECT_EQ(x.kind(2, 4), XlsxReader::Kind::None);
    EXPECT_EQ(x.number(3, 1), 0.25);
    EXPECT_EQ(x.numberFormat(3, 1), QStringLiteral("General"));
    EXPECT_EQ(x.rowCount(), 3);
}

// Leaving the block without saveAndQuit has to clear the message and the hourglass, or the screen
// would stay busy after an abandoned export. Rows are counted from 1, so row 0 is refused.
TEST_F(ExcelTest, ABookDroppedUnsavedEndsTheNoteAndTheHourglass)
{
    {
        excel::Workbook xl;
        xl.setCell(1, 1, 1);
        EXPECT_THROW(xl.setCell(0, 1, 1), std::out_of_range);
    }
    EXPECT_EQ(dialogs.currentMessage(), QString());
    EXPECT_FALSE(ui::hourglassShown());
    EXPECT_TRUE(opened.isEmpty());
}

// PathExcel is read up to the first comma of its first line, with leading blanks and quotes taken
// off: "out,x" gives the folder out. The folder with Japanese letters is written once in the
// source's UTF-8 and once in CP932, and both must lead to the same place. With no file or an empty
// one the book goes to the working folder.
TEST_F(ExcelTest, FolderFromTheFirstItemOfPathExcel)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("out")));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("出力 先")));
    const QString stamp = QStringLiteral("元帳20261205143005.xlsx");
    struct Case {
        const char* what;
        QByteArray file;   // PathExcel's bytes; a null array: no file
        QString expected;  // relative to the working folder
    };
    const Case cases[] = {
        {"no file", QByteArray(), stamp},
        {"existing folder gets its separator", "out,x\r\nsecond line\r\n", "out/" + stamp},
        {"trailing separator kept", "out/\n", "out/" + stamp},
        {"quoted item, leading blanks", "  \"出力 先\",x\n", "出力 先/" + stamp},
        {"empty file", "", stamp},
        {"CP932 text", cp932::encode(QStringLiteral("出力 先")) + "\r\n", "出力 先/" + stamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder.filePath(QStringLiteral("PathExcel")));
        // A null array means no file at all, while "" is an empty but not null array and creates
        // an empty file.
        if (!c.file.isNull())
            writePathExcel(c.file);
        const std::optional<QString> path = exportOne();
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, inFolder(c.expected));
        EXPECT_TRUE(QFileInfo::exists(*path));
        // The clock stands still, so a book left here would push a later case with the same folder
        // to the name ending in _2.
        QFile::remove(*path);
    }
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

// All three exports ask for the same name within the same second. The first gets it plain and the
// later ones count up from _2.
TEST_F(ExcelTest, AnExistingFileIsNeverOverwritten)
{
    const std::optional<QString> first = exportOne();
    const std::optional<QString> second = exportOne();
    const std::optional<QString> third = exportOne();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(*first, inFolder(QStringLiteral("元帳20261205143005.xlsx")));
    EXPECT_EQ(*second, inFolder(QStringLiteral("元帳20261205143005_2.xlsx")));
    EXPECT_EQ(*third, inFolder(QStringLiteral("元帳20261205143005_3.xlsx")));
    EXPECT_EQ(opened, (QStringList{*first, *second, *third}));
}

// The folder is not created on demand. The alert has three parts on lines of their own: the
// failure, the absolute folder without a trailing separator, and the reason, which tells a missing
// folder from a file of that name.
TEST_F(ExcelTest, AnExportFolderThatDoesNotExistIsToldAndNothingIsWritten)
{
    ASSERT_TRUE(QFile(folder.filePath(QStringLiteral("afile"))).open(QIODevice::WriteOnly));
    struct Case {
        const char* what;
        QByteArray file;
        QString folder;   // relative to the working folder
        QString reason;
    };
    const Case cases[] = {
        {"missing, no separator", "nothere,x\n", QStringLiteral("nothere"), QStringLiteral("フォルダが見つかりません。")},
        {"missing, separator", "missing/\n", QStringLiteral("missing"), QStringLiteral("フォルダが見つかりません。")},
        {"missing parent", "no/such/dir/", QStringLiteral("no/such/dir"), QStringLiteral("フォルダが見つかりません。")},
        {"a file in its place", "afile", QStringLiteral("afile"), QStringLiteral("フォルダではありません。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier alerts would otherwise pile up, and the comparison expects exactly one.
        dialogs.clear();
        writePathExcel(c.file);
        EXPECT_FALSE(exportOne());
        EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("エクセルファイルを保存できませんでした。\n") + inFolder(c.folder)
                                                + QStringLiteral("\n") + c.reason});
        EXPECT_FALSE(ui::hourglassShown());
        EXPECT_EQ(dialogs.currentMessage(), QString());
    }
    EXPECT_TRUE(opened.isEmpty());
    // No file anywhere: nothing beside the folder, nothing in the working folder.
    QStringList files;
    // A folder name joined to the file name without a separator would leave something like
    // "nothere元帳20261205143005.xlsx" beside the folder. Hidden files are listed as well, so a
    // temporary file left behind would show.
    QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder.path()).relativeFilePath(it.next());
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("PathExcel"), QStringLiteral("afile")}));
}

TEST_F(ExcelTest, AFailedSaveAlertsPathAndReasonAndOpensNothing)
{
    // A name longer than the file system takes.
    const QString name = QString(120, u'帳');
    const std::optional<QString> path = exportOne(name);
    EXPECT_FALSE(path);
    ASSERT_EQ(dialogs.alerts().size(), 1);
    const QString alert = dialogs.alerts().first();
    EXPECT_TRUE(alert.startsWith(QStringLiteral("エクセルファイルを保存できませんでした。"))) << qPrintable(alert);
    // The alert names the whole path that was tried, stamp included, and ends with the reason.
    EXPECT_TRUE(alert.contains(inFolder(name + QStringLiteral("20261205143005.xlsx")))) << qPrintable(alert);
    EXPECT_TRUE(alert.endsWith(QStringLiteral("\nファイル名が長すぎます。"))) << qPrintable(alert);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(ui::hourglassShown());
    EXPECT_EQ(dialogs.currentMessage(), QString());
}

// The disk fills while a book is written: the book saved before it stays as it was, nothing of
// the failed one is left, nothing is opened, and the person is told why in the program's words.
TEST_F(ExcelTest, ABookTheDiskCannotHoldLeavesNothingAndSaysWhy)
{
    const std::optional<QString> earlier = exportOne();
    ASSERT_TRUE(earlier);
    QFile before(*earlier);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    // The earlier export was opened too; clearing the list lets the check below speak for the
    // failed book alone.
    opened.clear();
    // Starts out holding a value, so the check below shows that saveAndQuit itself returned none.
    std::optional<QString> path = QString();
    {
        excel::Workbook xl;
        // An .xlsx is a compressed archive, and repeated texts could shrink below the limit.
        // Random ones do not, and the fixed seed gives the same book on each run.
        std::mt19937 noise(3);
        for (int row = 1; row <= 20000; ++row)
            xl.setCell(row, 1, QString::number(noise(), 36) + QString::number(noise(), 36));
        // Set after the cells are filled and lifted at the end of the block, so it covers the
        // saving and not the reading that follows.
        ScopedFileSizeLimit full(4096);
        path = xl.saveAndQuit(QStringLiteral("元帳"));
    }
    EXPECT_FALSE(path);
    // The plain name is held by the earlier book, so the failed one was being saved as _2. The
    // reason speaks of the file size limit, which is what stopped the writing here.
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("エクセルファイルを保存できませんでした。\n")
                                            + inFolder(QStringLiteral("元帳20261205143005_2.xlsx")) + QStringLiteral("\n")
                                            + QStringLiteral("ファイルの大きさが、書き込める上限を超えました。")});
    EXPECT_TRUE(opened.isEmpty());
    QFile after(*earlier);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    // Hidden files are included, so a half-written temporary file would be found.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QFileInfo(*earlier).fileName()}));
}

// A link someone put at the export's name holds that name, even one that leads nowhere: the book
// is saved under the next free name, and nothing is made where the link leads.
TEST_F(ExcelTest, ALinkAtTheExportsNameIsNeverWrittenThrough)
{
    QTemporaryDir elsewhere;
    const QString there = elsewhere.filePath(QStringLiteral("made-there.xlsx"));
    // The target does not exist, and QFileInfo::exists follows links, so a check with it alone
    // would take the name as free.
    ASSERT_TRUE(QFile::link(there, folder.filePath(QStringLiteral("元帳20261205143005.xlsx"))));
    const std::optional<QString> path = exportOne();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, inFolder(QStringLiteral("元帳20261205143005_2.xlsx")));
    EXPECT_FALSE(QFileInfo::exists(there));
    EXPECT_TRUE(QFileInfo(*path).isFile());
    // The new file must be a real one under the next name, with the link left unused.
    EXPECT_FALSE(QFileInfo(*path).isSymLink());
}

// This opener replaces the fixture's for the length of the test. A book that cannot be opened
// still counts as saved: the path is returned, and the alert says where the file is.
TEST_F(ExcelTest, WhenNothingOpensTheWorkbookTheAlertNamesTheSavedFile)
{
    excel::ScopedOpener failing([](const QString&) { return false; });
    const std::optional<QString> path = exportOne(QStringLiteral("残高一覧表"));
    ASSERT_TRUE(path);
    EXPECT_TRUE(QFileInfo::exists(*path));
    EXPECT_EQ(dialogs.alerts(),
              QStringList{QStringLiteral("エクセルファイルを保存しました。\n") + *path});
}

}

// Where a print job goes: the default target without a printer, the export folder, the
// printer dialog, and several runs in one session.
#include "PdfText.h"
#include "PrintFixture.h"

#include "runtime/Cp932.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

namespace {

// A fresh working folder entered for the test's lifetime.
class WorkFolder {
public:
    WorkFolder() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~WorkFolder() { QDir::setCurrent(previous_); }
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

bool printerInstalled()
{
    return !QPrinterInfo::defaultPrinter().isNull() || !QPrinterInfo::availablePrinters().isEmpty();
}

}

class SessionTest : public PrintFixture {
protected:
    void printOnePage(const QString& report, bool withDialog = false)
    {
        print::Session session(report, withDialog);
        pb().Init();
        pb().AddLine("<AREA>16800,12000");
        pb().AddLine("<FREE>1440,1440,見出し");
        pb().Run();
    }
    WorkFolder folder;
    const QString stamp = QStringLiteral("19960305143005");
};

TEST_F(SessionTest, ExportFolderReadsTheFirstItem)
{
    QDir(folder.path("")).mkpath("out");
    QDir(folder.path("")).mkpath("my dir");
    QDir(folder.path("")).mkpath("出力");
    struct Case {
        const char* name;
        QByteArray content;   // empty: no file
        QString folder;
    };
    const Case cases[] = {
        {"no file", {}, ""},
        {"existing folder gains its separator", "out,x\r\nsecond line", "out/"},
        {"trailing separator kept", "out/\n", "out/"},
        {"quoted with blanks", "  \"my dir\",x", "my dir/"},
        {"not a folder: used as written", "c:\\out,x", "c:\\out"},
        {"UTF-8", "出力", "出力/"},
        {"CP932", cp932::encode("出力"), "出力/"},
        {"no item", "\n", ""},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder.path("PathExcel"));
        if (!c.content.isNull())
            folder.write("PathExcel", c.content);
        EXPECT_EQ(print::exportFolder(), c.folder);
        // Only a folder named that does not exist stops a writer.
        EXPECT_EQ(print::exportFolderProblem().isEmpty(), c.folder.isEmpty() || c.folder.endsWith('/'));
    }
}

TEST_F(SessionTest, UniqueFileNameCounts)
{
    EXPECT_EQ(print::uniqueFileName("a/元帳.pdf"), "a/元帳.pdf");
    folder.write("元帳.pdf", "x");
    EXPECT_EQ(print::uniqueFileName("元帳.pdf"), "元帳_2.pdf");
    folder.write("元帳_2.pdf", "x");
    EXPECT_EQ(print::uniqueFileName("元帳.pdf"), "元帳_3.pdf");
    folder.write("plain", "x");
    EXPECT_EQ(print::uniqueFileName("plain"), "plain_2");
}

TEST_F(SessionTest, WithoutPrinterAPdfGoesToTheExportFolder)
{
    if (printerInstalled())
        GTEST_SKIP() << "a printer is installed";
    rec = nullptr;   // the default target

    const QString name = "残高一覧表" + stamp + ".pdf";
    printOnePage("残高一覧表");
    const QString first = QFileInfo(folder.path(name)).absoluteFilePath();
    ASSERT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(dialogs.alerts(), QStringList{"PDFファイルに保存しました。\n" + QDir::toNativeSeparators(first)});
    EXPECT_TRUE(pdftext::contains(pdftext::pages(first).at(0), "見出し"));

    // Taken: "_2".
    dialogs.clear();
    printOnePage("残高一覧表");
    EXPECT_TRUE(QFileInfo::exists(folder.path("残高一覧表" + stamp + "_2.pdf")));

    // The "PathExcel" folder.
    QDir(folder.path("")).mkpath("out");
    folder.write("PathExcel", "out,other");
    printOnePage("残高一覧表");
    EXPECT_TRUE(QFileInfo::exists(folder.path("out/" + name)));

    // A file that cannot be written (a name longer than the file system takes): path and
    // reason, nothing else.
    dialogs.clear();
    const QString longName = QString(120, u'表');
    printOnePage(longName);
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_TRUE(dialogs.alerts()[0].startsWith("PDFファイルを保存できませんでした。\n"));
    EXPECT_TRUE(dialogs.alerts()[0].contains(QDir::toNativeSeparators(folder.path("out/" + longName + stamp + ".pdf"))));
    EXPECT_GT(dialogs.alerts()[0].split('\n').size(), 2);

    // An export folder that does not exist, with or without its separator: told, nothing
    // written anywhere.
    for (const char* missing : {"missing", "missing/"}) {
        dialogs.clear();
        folder.write("PathExcel", missing);
        const QStringList before = folder.files();
        printOnePage("残高一覧表");
        EXPECT_EQ(dialogs.alerts(), QStringList{"PDFファイルを保存できませんでした。\n"
                                                + QDir::toNativeSeparators(QFileInfo(folder.path("missing")).absoluteFilePath())
                                                + "\nフォルダが見つかりません。"});
        EXPECT_EQ(folder.files(), before);
        EXPECT_FALSE(QFileInfo::exists(folder.path("missing")));
    }

    // No page: no file, no message.
    dialogs.clear();
    QFile::remove(folder.path("PathExcel"));
    const QStringList before = folder.files();
    { print::Session empty("空", false); }
    EXPECT_EQ(folder.files(), before);
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

TEST_F(SessionTest, PrinterDialog)
{
    rec = nullptr;
    // Cancelled: nothing prints, nothing is said.
    int shown = 0;
    auto previous = print::setPrintDialogRunner([&](QPrinter&) { ++shown; return false; });
    {
        print::Session session("請求書", true);
        EXPECT_TRUE(session.cancelled());
        pb().Init();
        pb().AddLine("text");
        pb().Run();
    }
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(folder.files(), QStringList{});

    // The dialog's file for printing to PDF lies in the export folder, or in the working
    // folder when there is none that exists; never in the home folder.
    QStringList offered;
    print::setPrintDialogRunner([&](QPrinter& printer) {
        offered << printer.outputFileName();
        return false;
    });
    QDir(folder.path("")).mkpath("out");
    for (const char* pathExcel : {"", "out", "missing/"}) {
        QFile::remove(folder.path("PathExcel"));
        if (*pathExcel)
            folder.write("PathExcel", pathExcel);
        print::Session session("請求書", true);
    }
    const QString inWorking = QFileInfo(folder.path("請求書" + stamp + ".pdf")).absoluteFilePath();
    EXPECT_EQ(offered, (QStringList{inWorking, QFileInfo(folder.path("out/請求書" + stamp + ".pdf")).absoluteFilePath(),
                                    inWorking}));
    EXPECT_TRUE(dialogs.calls().empty());
    QFile::remove(folder.path("PathExcel"));

    // Printing to a PDF file chosen in the dialog: each page has the size its AREA gave.
    const QString chosen = folder.path("chosen.pdf");
    print::setPrintDialogRunner([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(chosen);
        return true;
    });
    {
        print::Session session("請求書", true);
        ASSERT_FALSE(session.cancelled());
        printOnePage("inner");   // an inner session joins this one
        pb().Init();
        pb().AddLine("<AREA>11906,16838");
        pb().AddLine("二枚目");
        pb().Run();
    }
    print::setPrintDialogRunner(previous);
    EXPECT_TRUE(dialogs.calls().empty());
    const auto pages = pdftext::pages(chosen);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pdftext::contains(pages[0], "見出し"));
    EXPECT_TRUE(pdftext::contains(pages[1], "二枚目"));
    EXPECT_NEAR(pdftext::pageSize(chosen, 1).width(), 16800 / 20.0, 1);
    EXPECT_NEAR(pdftext::pageSize(chosen, 1).height(), 12000 / 20.0, 1);
    EXPECT_NEAR(pdftext::pageSize(chosen, 2).width(), 11906 / 20.0, 1);
}

TEST_F(SessionTest, RunsOfOneSessionShareTheTarget)
{
    {
        print::Session session("元帳");
        for (QString title : {"一", "二"}) {
            pb().Init();
            pb().AddLine(title);
            pb().Run();
        }
    }
    EXPECT_EQ(rec->sessions(), 1);
    ASSERT_EQ(rec->pages().size(), 2u);
    EXPECT_EQ(rec->pages()[0].run, 0);
    EXPECT_EQ(rec->pages()[1].run, 1);

    // A run outside a session opens its own.
    pb().Init();
    pb().AddLine("三");
    pb().Run();
    EXPECT_EQ(rec->sessions(), 2);
}

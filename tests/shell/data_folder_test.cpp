/*
 * Checks what a new work folder holds and when making one is refused. The first tests read the
 * tables, seed rows and menu rows of a folder set up by TempWorkFolder; the later ones call
 * DataFolder::create in a temporary folder of their own, and the last runs the built tool as a
 * separate process. Contents are read back from the files through new connections or the sqlite3
 * shell, not from anything the creation returned. A refusal must leave the data already there as
 * it was. Tests that need the shell or the tool are skipped where it is not found.
 */
#include "TempWorkFolder.h"

#include "dao/Database.h"
#include "dao/Recordset.h"
#include "runtime/Clock.h"
#include "shell/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

namespace {

// What the sqlite3 shell prints for a query; empty when the shell is not installed.
QString shell(const QString& file, const QString& sql)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (exe.isEmpty())
        return {};
    QProcess p;
    // The SQL goes over as one argument with no command shell between, so its quotes and bars need
    // no escaping. The -readonly option keeps the check from changing the file.
    p.start(exe, {QStringLiteral("-readonly"), file, sql});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QStringList tables(const QString& file)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file, dao::OpenMode::ReadOnly);
    QStringList t = db.mainTableNames();
    db.close();
    t.sort();
    return t;
}

TEST(DataFolder, FreshFolderHoldsTheFullSchema)
{
    TempWorkFolder folder(2024);
    QStringList master = {"Com", "zSysFunc", "UserOP", "Tek", "Zip", "Zip7", "Tbn", "Sbn", "Hbn", "Cku", "Chi",
                          "Tor", "Sir", "Hin", "Nou", "Tka", "Ska", "Nka", "Tan", "Mei", "MeiT"};
    QStringList slip = {"Eig", "Dur", "Dud", "Dsr", "Dsd", "Dny", "Dsh", "Thi", "ThiD", "Tto", "TtoD", "Tsi", "TsiD"};
    // Both sides are sorted, so the order of the tables does not matter, but a missing, extra or
    // doubled name still fails.
    master.sort();
    slip.sort();
    EXPECT_EQ(tables(folder.masterPath()), master);
    EXPECT_EQ(tables(folder.slipPath()), slip);
    QFile nendo(folder.filePath("NENDO"));
    ASSERT_TRUE(nendo.open(QIODevice::ReadOnly));
    EXPECT_EQ(nendo.readAll().trimmed(), "2024");
}

TEST(DataFolder, SeedRowsAsTheSqliteShellReadsThem)
{
    TempWorkFolder folder(2024);
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 shell not installed";
    const QString m = folder.masterPath();
    // Year 2024 gives a period from 20240401 to 20250331. Zeiritu comes out as stored, in
    // ten-thousandths: 80000 is a rate of 8.
    EXPECT_EQ(shell(m, "SELECT SKai, EKai, sTuki, Ki, Sime, Hiz, Zeituuchi, HsuType, Hsu, Zeiritu FROM Com"),
              "20240401|20250331|4|1|31|2|1|1|1|80000");
    EXPECT_EQ(shell(m, "SELECT count(*) FROM Com"), "1");
    // Row 5 is left out because it holds a path that changes with each temporary folder; the next
    // check compares it by itself.
    EXPECT_EQ(shell(m, "SELECT Code || '=' || contents FROM UserOP WHERE Code <> 5 ORDER BY Code"),
              "15=0\n725=20190930\n726=10");
    EXPECT_EQ(shell(m, "SELECT contents FROM UserOP WHERE Code = 5"), folder.filePath("backup"));
    EXPECT_EQ(shell(m, "SELECT Code || '=' || contents FROM zSysFunc WHERE Code < 20000 ORDER BY Code"),
              "1=1\n2=0\n123=\n301=0\n302=0");
    // quote() sets the text in quotes, so its single blank survives the trimming in shell(); bare,
    // it would be cut off.
    EXPECT_EQ(shell(m, "SELECT count(*) || ',' || quote(Tekiyo) FROM Tek"), "1,' '");
    EXPECT_EQ(shell(folder.slipPath(), "SELECT Code, Namae, DurNo, DsrNo, DnyNo, DshNo, SeikyuNo FROM Eig"),
              "1|本社|1|1|1|1|1");
    // WAL mode is recorded in the file itself, so a second connection such as this one would
    // report it.
    EXPECT_EQ(shell(m, "PRAGMA journal_mode"), "delete");
}

TEST(DataFolder, MenuRowsHoldEveryCaptionOnceInSevenCategories)
{
    const QStringList dispatch = {
        "仕入伝票処理", "売上伝票処理", "支払伝票処理", "入金伝票処理", "商品別売上集計", "商品別仕入集計",
        "請求書 発行", "得意先元帳", "売掛残高一覧", "仕入先元帳", "買掛残高一覧", "担当者別売上",
        "販売商品月次控", "売上一覧表", "仕入一覧表", "データ最適化", "データ復旧", "年次更新",
        "対象年度変更", "商品分類", "商品", "地区", "担当者", "地位", "得意先分類", "得意先", "納入先",
        "得意先別単価", "納入先別単価", "仕入先分類", "仕入先", "仕入先別単価", "会社", "摘要",
        "画面スケール", "パスワード", "オプション", "バックアップ", "伝票番号"};
    TempWorkFolder folder(2024);
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(folder.masterPath());
    dao::Recordset rs = db.openRecordset("SELECT Code, contents FROM zSysFunc WHERE Code > 20000 AND Code < 21000 ORDER BY Code");
    QStringList captions;
    std::set<int> categories;
    int expectedCode = 20001;
    for (; !rs.eof(); rs.moveNext()) {
        // The codes run from 20001 without a gap. The rows come in code order, so a skipped number
        // fails here.
        EXPECT_EQ(rs["Code"].toLong(), expectedCode++);
        const QString s = rs["contents"].toText();
        // The first character is the category and the rest is the caption: "0売上伝票処理" is the entry
        // 売上伝票処理 in category 0.
        categories.insert(s.left(1).toInt());
        captions << s.mid(1);
    }
    db.close();
    // Copies are sorted because captions must keep its code order for the last check.
    QStringList sortedCaptions = captions, sortedDispatch = dispatch;
    sortedCaptions.sort();
    sortedDispatch.sort();
    EXPECT_EQ(sortedCaptions, sortedDispatch);
    EXPECT_EQ(categories, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    // The slips come first in the first category.
    EXPECT_EQ(captions.first(), "売上伝票処理");
}

TEST(DataFolder, NeverOverwritesAndDefaultsToTheFiscalYear)
{
    QTemporaryDir dir;
    DataFolder::Options o;
    o.year = 2023;
    DataFolder::create(dir.path(), o);
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(dir.filePath("2023/SLIP.MDB"));
    // The seed value is 1, so reading 55 further down proves that the refused calls left the file
    // alone.
    db.execute("UPDATE Eig SET DurNo = 55");
    db.close();
    EXPECT_THROW(DataFolder::create(dir.path(), o), std::runtime_error);
    o.year = 2024;   // another year, but NENDO exists
    EXPECT_THROW(DataFolder::create(dir.path(), o), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("2024/MASTER.MDB")));
    db = dao::Workspace::defaultWorkspace().openDatabase(dir.filePath("2023/SLIP.MDB"));
    EXPECT_EQ(db.scalar("SELECT DurNo FROM Eig").toLong(), 55);
    db.close();

    // The fiscal year turns on 1 April: 31 March 2024 still belongs to 2023, the next day begins
    // 2024, and January 2025 is still in 2024.
    const struct {
        QDate today;
        int year;
    } cases[] = {{QDate(2024, 3, 31), 2023}, {QDate(2024, 4, 1), 2024}, {QDate(2025, 1, 1), 2024}};
    for (const auto& c : cases) {
        Clock::Scoped clock(c.today);
        EXPECT_EQ(DataFolder::defaultYear(), c.year) << c.today.toString().toStdString();
    }
}

TEST(DataFolder, FolderHoldingDataInAnyLayoutIsRefusedAndNamed)
{
    const struct {
        const char* name;
        const char* entry;
        bool folder;
    } cases[] = {
        {"plain layout", "MASTER.MDB", false},
        {"a database in lower case", "slip.mdb", false},
        {"a NENDO file alone", "Nendo", false},
        {"a year folder", "2019", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        if (c.folder) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(c.entry));
        } else {
            QFile f(dir.filePath(c.entry));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("user data");
        }
        // Caught by hand because the message matters too: it must give the entry as spelled on
        // disk, slip.mdb and not SLIP.MDB.
        try {
            DataFolder::create(dir.path());
            ADD_FAILURE() << "took over the folder";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.entry))) << e.what();
        }
        // Nothing was added beside the user's data.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{c.entry});
    }
    // Other files do not count as data.
    QTemporaryDir dir;
    QFile f(dir.filePath("readme.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    DataFolder::Options o;
    o.year = 2019;
    DataFolder::create(dir.path(), o);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("2019/MASTER.MDB")));
}

TEST(DataFolder, ToolMakesAFolderAndRefusesAnExistingOne)
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../soranex-init");
    if (!QFileInfo(tool).isExecutable())
        GTEST_SKIP() << "soranex-init not built beside the tests";
    QTemporaryDir dir;
    const QString target = dir.filePath("work");
    QProcess p;
    p.start(tool, {target, QStringLiteral("--year"), QStringLiteral("2019")});
    ASSERT_TRUE(p.waitForFinished(20000));
    // The tool's exit code tells the outcome: 0 when the folder was made, 1 when it already holds
    // data, 2 when the arguments cannot be used, here --year with neither a value nor a folder.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_TRUE(QFileInfo::exists(target + "/2019/MASTER.MDB"));
    EXPECT_TRUE(QFileInfo::exists(target + "/2019/SLIP.MDB"));
    p.start(tool, {target, QStringLiteral("--year"), QStringLiteral("2019")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    p.start(tool, {QStringLiteral("--year")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 2);
}

}

// The backup: copy names by year and weekday, the weekly overwrite, the folder setting and
// failures that must not leave a broken copy behind.
#include "support/DamagedPage.h"
#include "support/Elsewhere.h"
#include "support/FakeDialogs.h"
#include "support/FileHash.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"

#include "dao/Database.h"
#include "runtime/Clock.h"
#include "shell/Backup_frm.h"
#include "common/Global.h"
#include "common/dbAccess.h"
#include "entry/SaveRetry.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/ScreenServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>

using dbAccess::gDB;

namespace {

// This day lies in calendar year 2006 but in fiscal year 2005, so a name built from the wrong year
// shows at once. The main file's copy of this day is MAST20051.MDB: year 2005, weekday 1.
const QDate kSunday(2006, 1, 1);
const QString kFailure = QStringLiteral("バックアップ機器の電源が入っていないか,\nパスの設定が異なります。");
const QString kDone = QStringLiteral("完了しました。システムを一旦終了します。");

Value valueIn(const QString& file, const QString& sql)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file, dao::OpenMode::ReadOnly);
    Value v = db.scalar(sql);
    db.close();
    return v;
}

// A short stand-in for the file's content, readable in a failure message ("" when missing).
std::string bytesOf(const QString& file) { return fileHash(file).toStdString(); }

// Hidden files are listed too, so a half-written copy under a dotted name would show. A folder
// that does not exist gives an empty list, just as an empty one does.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Each test has a fresh work folder of fiscal year 2005. Most tests change data or settings
// through setup, call runBackup, then look at the alerts and at the files left on disk.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        Global::gScale = Currency(1);
        backupDir = folder.filePath("backup");
    }
    void TearDown() override
    {
        ui::FormRegistry::clear();
        ui::setHourglass(false);
    }

    // Opens the databases, sets UserOP row 5 (nullopt: no row) and runs the backup on that
    // day; the program must end.
    void runBackup(const QDate& day, int aFlg = 0)
    {
        // The databases open first because setup works through gDB. setup is kept between calls,
        // so a second runBackup repeats it unless the test assigns another.
        folder.open();
        if (setup)
            setup();
        Clock::Scoped clock(day);
        ScopedEndCatcher end;
        auto* f = ui::FormRegistry::load<Backup_frm>();
        // A backup that succeeds and one that fails both end the program, so the throw says
        // nothing about the copies. Callers tell the two apart by the alerts and the files.
        EXPECT_THROW(f->Backup(aFlg), ProgramEnded);
        EXPECT_FALSE(gDB.isOpen());
        EXPECT_FALSE(ui::hourglassShown());
        ui::FormRegistry::clear();
    }
    // A damaged slip file is told as every run tells it, with the way to the repair.
    QString slipDamaged() const
    {
        return QDir::toNativeSeparators(QDir::current().relativeFilePath(folder.slipPath()))
            + QStringLiteral(" が壊れているため、処理を中止しました。\rメニューの「データ最適化」で修復してください。");
    }
    static void setFolderRow(const QString& folderText)
    {
        // UPDATE changes an existing row only: once a case has deleted row 5, this sets nothing.
        // It needs gDB open, so it is called from setup.
        gDB.execute(QStringLiteral("UPDATE UserOP SET contents = ? WHERE Code = 5"), {Value(folderText)});
    }

    TempWorkFolder folder{2005};
    FakeDialogs dialogs;
    QString backupDir;
    std::function<void()> setup;
};

TEST_F(BackupTest, CopiesAreNamedByFiscalYearAndWeekdayWithSundayOne)
{
    // Qt's dayOfWeek counts Monday as 1 and Sunday as 7, while the copies count Sunday as 1 and
    // Saturday as 7. Qt's number used unchanged would fail all three rows.
    const struct {
        QDate day;
        QString master, slip;
    } cases[] = {
        {QDate(2006, 1, 1), "MAST20051.MDB", "SLIP20051.MDB"},   // Sunday
        {QDate(2006, 1, 2), "MAST20052.MDB", "SLIP20052.MDB"},   // Monday
        {QDate(2006, 1, 7), "MAST20057.MDB", "SLIP20057.MDB"},   // Saturday
    };
    for (const auto& c : cases)
        EXPECT_EQ(Backup_frm::copyName("MAST", 2005, c.day), c.master);

    // The fiscal year is gNendo, not the calendar year of the day.
    runBackup(cases[0].day);
    runBackup(cases[2].day);
    EXPECT_EQ(filesIn(backupDir),
              (QStringList{"MAST20051.MDB", "MAST20057.MDB", "SLIP20051.MDB", "SLIP20057.MDB"}));
    EXPECT_TRUE(dialogs.alerts().isEmpty());   // the automatic backup reports nothing
    // Real, complete copies of the two files.
    EXPECT_EQ(valueIn(backupDir + "/MAST20051.MDB", "SELECT Kaisya FROM Com").toText(), "株式会社サンプル商事");
    EXPECT_EQ(valueIn(backupDir + "/SLIP20051.MDB", "SELECT Namae FROM Eig WHERE Code = 1").toText(), "本社");
}

TEST_F(BackupTest, NextWeeksBackupReplacesTheCopyOfTheSameWeekday)
{
    // This run comes before setup is assigned, so it copies the rows as seeded. Seven days later
    // is 8 January 2006, again a Sunday in fiscal year 2005, so both runs give the same two names.
    runBackup(kSunday);
    setup = [] {
        gDB.execute("UPDATE Com SET Kaisya = '翌週商事'");
        gDB.execute("UPDATE Eig SET Namae = '翌週支店' WHERE Code = 1");
    };
    runBackup(kSunday.addDays(7));
    EXPECT_EQ(filesIn(backupDir), (QStringList{"MAST20051.MDB", "SLIP20051.MDB"}));
    EXPECT_EQ(valueIn(backupDir + "/MAST20051.MDB", "SELECT Kaisya FROM Com").toText(), "翌週商事");
    EXPECT_EQ(valueIn(backupDir + "/SLIP20051.MDB", "SELECT Namae FROM Eig WHERE Code = 1").toText(), "翌週支店");
}

TEST_F(BackupTest, FolderSettingWithOrWithoutSlashBlankOrMissing)
{
    const QString home = folder.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));

    // The cases share one set of databases, so the one that deletes the row comes last;
    // setFolderRow could not bring it back. Nothing here makes the folder "a": the backup has to
    // do that.
    const struct {
        const char* name;
        std::function<void()> row;
        QString where;
    } cases[] = {
        {"without slash", [&] { setFolderRow(folder.filePath("a")); }, folder.filePath("a")},
        {"with slash", [&] { setFolderRow(folder.filePath("a") + "/"); }, folder.filePath("a")},
        {"blanks: working folder", [] { setFolderRow("  "); }, folder.path()},
        {"no row: under the home folder", [] { gDB.execute("DELETE FROM UserOP WHERE Code = 5"); },
         home + "/soranex-backup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setup = c.row;
        // The first two cases write the same names into the same folder. Without this removal the
        // second would pass on the copies of the first.
        QFile::remove(c.where + "/MAST20051.MDB");
        QFile::remove(c.where + "/SLIP20051.MDB");
        runBackup(kSunday);
        EXPECT_TRUE(QFileInfo(c.where + "/MAST20051.MDB").isFile());
        EXPECT_TRUE(QFileInfo(c.where + "/SLIP20051.MDB").isFile());
    }
    qputenv("HOME", oldHome);
    EXPECT_EQ(Backup_frm::defaultFolder(), QDir::homePath() + "/soranex-backup");
}

TEST_F(BackupTest, AFolderThatCannotBeWrittenGivesTheMessageAndNoCopy)
{
    const QString notAFolder = folder.filePath("plainfile");
    QFile f(notAFolder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // A backup makes the last folder of the path but not its parents: "a" works in the test above,
    // while gone/backup fails and leaves no "gone" behind. The dropped table comes last because
    // the other cases need it for their UPDATE.
    const struct {
        const char* name;
        std::function<void()> row;
        QString checked;   // must hold no copy afterwards
    } cases[] = {
        {"parent missing", [&] { setFolderRow(folder.filePath("gone/backup")); }, folder.filePath("gone")},
        {"a file, not a folder", [&] { setFolderRow(notAFolder); }, folder.path()},
        {"no options table", [] { gDB.execute("DROP TABLE UserOP"); }, backupDir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        setup = c.row;
        runBackup(kSunday, 1);
        EXPECT_EQ(dialogs.alerts(), QStringList{kFailure});
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("gone")));
        // The live MASTER.MDB and SLIP.MDB begin with the same letters, but they lie in the year's
        // subfolder and are not listed. For the missing "gone" folder the list is empty and the
        // check above does the work.
        for (const QString& name : filesIn(c.checked))
            EXPECT_FALSE(name.startsWith("MAST") || name.startsWith("SLIP")) << name.toStdString();
    }
    EXPECT_EQ(QFileInfo(notAFolder).size(), 1);
}

TEST_F(BackupTest, AFailedCopyLeavesLastWeeksCopyAsItWas)
{
    runBackup(kSunday);
    const std::string lastWeek = bytesOf(backupDir + "/SLIP20051.MDB");
    // bytesOf gives an empty string for a missing file, so without this check two missing copies
    // would compare as equal.
    ASSERT_FALSE(lastWeek.empty());
    // The slip file is unreadable this time: the main copy is made, the slip copy fails, and
    // the message names the file and the repair, not the device.
    setup = [this] {
        gDB.execute("UPDATE Com SET Kaisya = '翌週商事'");
        QFile slip(folder.slipPath());
        ASSERT_TRUE(slip.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Bytes of a single letter hold no SQLite header, so the file cannot be read as a
        // database. The QFile closes when the lambda returns, before the backup starts.
        slip.write(QByteArray(8192, 'z'));
    };
    runBackup(kSunday.addDays(7), 1);
    EXPECT_EQ(dialogs.alerts(), QStringList{slipDamaged()});
    // The main file is copied first and its new copy stays, so after this failure the folder holds
    // this week's main copy beside last week's slip copy.
    EXPECT_EQ(bytesOf(backupDir + "/SLIP20051.MDB"), lastWeek);
    EXPECT_EQ(valueIn(backupDir + "/MAST20051.MDB", "SELECT Kaisya FROM Com").toText(), "翌週商事");
    EXPECT_EQ(filesIn(backupDir), (QStringList{"MAST20051.MDB", "SLIP20051.MDB"}));   // no partial file
}

// The disk fills part-way through a copy: last week's copies stay as they were, and the person
// is told which copy could not be saved and why, not that the device is off.
TEST_F(BackupTest, ACopyTheDiskCannotHoldLeavesLastWeeksCopyAndSaysWhy)
{
    runBackup(kSunday);
    const std::string master = bytesOf(backupDir + "/MAST20051.MDB");
    const std::string slip = bytesOf(backupDir + "/SLIP20051.MDB");
    // Declared outside setup because the limit must outlast the lambda and hold during the backup.
    // The reset lifts it before the results are read.
    std::optional<ScopedFileSizeLimit> full;
    setup = [&] {
        gDB.execute("UPDATE Com SET Kaisya = '翌週商事'");
        full.emplace(8192);
    };
    runBackup(kSunday.addDays(7), 1);
    full.reset();
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("バックアップを保存できませんでした。\r")
                                            + QDir::toNativeSeparators(backupDir + "/MAST20051.MDB")
                                            + QStringLiteral("\rファイルの大きさが、書き込める上限を超えました。")});
    // The company name was changed before the second run, so an equal hash can only mean last
    // week's copy, not a new one.
    EXPECT_EQ(bytesOf(backupDir + "/MAST20051.MDB"), master);
    EXPECT_EQ(bytesOf(backupDir + "/SLIP20051.MDB"), slip);
    EXPECT_EQ(filesIn(backupDir), (QStringList{"MAST20051.MDB", "SLIP20051.MDB"}));   // no partial file
}

TEST_F(BackupTest, StartButtonReportsCompletionAndEscClosesTheWindow)
{
    // runBackup is not used here: it expects the program to end, and Esc must close the window
    // with the databases still open.
    folder.open();
    Clock::Scoped clock(kSunday);
    ScopedEndCatcher end;
    auto* f = ui::FormRegistry::load<Backup_frm>();
    EXPECT_EQ(f->caption(), "BackUp");
    ASSERT_TRUE(guitest::showAndActivate(f));
    guitest::sendKey(ui::key::Escape, 0, f->Command);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Backup_frm>());
    EXPECT_TRUE(gDB.isOpen());

    f = ui::FormRegistry::load<Backup_frm>();
    ASSERT_TRUE(guitest::showAndActivate(f));
    f->Command->click();
    EXPECT_TRUE(program::isEnding());
    EXPECT_EQ(dialogs.alerts(), QStringList{kDone});
    EXPECT_TRUE(QFileInfo(backupDir + "/MAST20051.MDB").isFile());
}

TEST_F(BackupTest, AFileHeldByAnotherWorkstationGivesTheInUseMessage)
{
    sqlite3* other = nullptr;
    const int busy = dao::defaultBusyTimeout();
    // The lock is taken once gDB is open, from a second connection, and it keeps other connections
    // from reading the slip file. The short busy timeout makes the backup give up after about 100
    // ms; the test restores the old value afterwards.
    setup = [&] {
        ASSERT_EQ(sqlite3_open_v2(folder.slipPath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        dao::setDefaultBusyTimeout(100);
    };
    runBackup(kSunday, 1);
    dao::setDefaultBusyTimeout(busy);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    EXPECT_EQ(dialogs.alerts(), QStringList{entry::LockedMessage});
    EXPECT_FALSE(QFileInfo::exists(backupDir + "/SLIP20051.MDB"));
}

TEST_F(BackupTest, ADamagedFileIsNamedWithTheWayToTheRepair)
{
    setup = [&] {
        dao::Transaction t(gDB);
        // The names alone take 1500 x 100 = 150,000 bytes, more than 36 pages of 4 KiB, so the
        // table has leaves between its first and its last. The damage follows the commit, when
        // these pages are in the file.
        for (int i = 1; i <= 1500; ++i)
            gDB.execute("INSERT INTO Dud (EigCode, Dno, Eda, HinNamae) VALUES (1, ?, 1, ?)", {i, QString(100, u'x')});
        t.commit();
        damageMiddleLeaf(folder.slipPath(), "Dud");
    };
    runBackup(kSunday, 1);
    EXPECT_EQ(dialogs.alerts(), QStringList{slipDamaged()});
    EXPECT_FALSE(QFileInfo::exists(backupDir + "/SLIP20051.MDB"));
}

}

// Repair and compaction of both database files: the files left behind in both layouts, the
// refusal while anyone else has a file open, and failed renames that must not lose a file.
#include "support/DamagedPage.h"
#include "support/Elsewhere.h"
#include "support/FakeDialogs.h"
#include "support/FileHash.h"
#include "support/TempWorkFolder.h"

#include "dao/Database.h"
#include "dao/Maintenance.h"
#include "dao/Repair.h"
#include "dao/SafeFiles.h"
#include "common/Global.h"
#include "shell/RepairDB.h"
#include "common/dbAccess.h"
#include "entry/SaveRetry.h"
#include "ui/FormRegistry.h"
#include "ui/ScreenServices.h"

#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>

using dbAccess::gDB;

namespace {

// These texts are compared whole with the recorded alerts, so a change of wording in the program
// has to be made here too.
const QString kEnd = QStringLiteral("ソラネクスを終了します。");
const QString kInUse = QStringLiteral("データベースが他で使用中のため、データ最適化を中止しました。");
const QString kFailed = QStringLiteral("データ最適化に失敗しました。データベースは元のままです。");

// A short stand-in for the file's content, readable in a failure message ("" when missing).
std::string bytesOf(const QString& file) { return fileHash(file).toStdString(); }

// The assertion ends only this helper when the file cannot be opened; the calling test goes on.
// What was written is flushed when f goes out of scope.
void writeFile(const QString& file, const QByteArray& content)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Reads through a short-lived connection of its own, closed before the value is returned, so that
// a check leaves nothing open on the file for a later run to find.
Value valueIn(const QString& file, const QString& sql)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file, dao::OpenMode::ReadOnly);
    Value v = db.scalar(sql);
    db.close();
    return v;
}

// Free pages for the compaction to drop, and a row that must survive it.
void fillAndFree(const QString& file, const QString& marker)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file);
    db.execute("CREATE TABLE Junk (x TEXT)");
    // The recursion ends at i = 2000, which makes 2000 rows of 500 digits each, about a million
    // characters of table data.
    db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
               "INSERT INTO Junk SELECT printf('%0500d', i) FROM n");
    // SQLite keeps the pages of a dropped table as free pages in the file. The later check that
    // the new file is smaller than its .BAK rests on them.
    db.execute("DROP TABLE Junk");
    db.execute(QString("CREATE TABLE %1 (name TEXT)").arg(marker));
    db.execute(QString("INSERT INTO %1 VALUES ('kept')").arg(marker));
    db.close();
}

// The three names one database can have during a run: its own, the fresh copy before it is swapped
// in, and the version it replaced.
struct Files {
    QString db, compacted, previous;
};

class RepairTest : public ::testing::TestWithParam<TempWorkFolder::Layout> {
protected:
    void SetUp() override
    {
        master = filesOf(folder.masterPath());
        slip = filesOf(folder.slipPath());
    }
    void TearDown() override
    {
        // The rename hook, the open forms and the hourglass outlive the fixture, so they are reset
        // here, which also happens when an assertion has left the test early. A hook left in place
        // could still refer to locals of the finished test.
        dbAccess::setRepairRename({});
        ui::FormRegistry::clear();
        ui::setHourglass(false);
    }
    static Files filesOf(const QString& db)
    {
        // Cuts off the four characters of ".MDB" and builds the other names from the rest:
        // "SLIP.MDB" gives "SLIPN.MDB" and "SLIP.BAK". A path with an extension of another length
        // would give wrong names.
        const QString base = db.chopped(4);
        return {db, base + "N.MDB", base + ".BAK"};
    }
    // Runs the repair; true when it ended the program.
    bool run()
    {
        // The end of the program arrives as a ProgramEnded exception while this object lives. A
        // normal return of RepairDB means that it went back to its caller; any other exception
        // goes on to the test.
        ScopedEndCatcher end;
        try {
            dbAccess::RepairDB();
        } catch (const ProgramEnded&) {
            return true;
        }
        return false;
    }
    // "2004/MASTER.BAK" or "MASTER.BAK", as the message names it.
    QString relative(const QString& file) const { return QDir(folder.path()).relativeFilePath(file); }

    TempWorkFolder folder{2004, GetParam()};
    FakeDialogs dialogs;
    Files master, slip;
};

TEST_P(RepairTest, BothFilesAreCompactedAndThePreviousOnesKeptAsBak)
{
    // Each file gets a marker table of its own name, so swapping the two files by mistake would
    // show as a missing table.
    fillAndFree(master.db, "MarkerA");
    fillAndFree(slip.db, "MarkerB");
    // Left by an interrupted earlier run.
    for (const Files* f : {&master, &slip}) {
        // The checks after the run expect this copy gone and the old .BAK replaced by the file as
        // it was just before the run.
        writeFile(f->compacted, "stale copy");
        writeFile(f->previous, "stale previous");
    }
    folder.open();
    // Hashed after opening, so that anything the opening itself wrote already counts as the
    // content that the .BAK must have.
    const std::string masterBefore = bytesOf(master.db);
    const std::string slipBefore = bytesOf(slip.db);

    EXPECT_TRUE(run());
    EXPECT_EQ(dialogs.texts(FakeDialogs::Kind::ShowMessage), QStringList{"データベース修復中です。"});
    EXPECT_EQ(dialogs.currentMessage(), "");
    EXPECT_EQ(dialogs.alerts(), QStringList{kEnd});   // the last thing shown
    EXPECT_FALSE(gDB.isOpen());
    EXPECT_FALSE(ui::hourglassShown());
    const struct {
        const Files* f;
        std::string before;
        const char* marker;
    } both[] = {{&master, masterBefore, "MarkerA"}, {&slip, slipBefore, "MarkerB"}};
    for (const auto& [f, before, marker] : both) {
        SCOPED_TRACE(f->db.toStdString());
        EXPECT_EQ(bytesOf(f->previous), before);
        EXPECT_FALSE(QFileInfo::exists(f->compacted));
        EXPECT_TRUE(dao::integrityCheck(f->db).isEmpty());
        EXPECT_EQ(valueIn(f->db, QString("SELECT name FROM %1").arg(marker)).toText(), "kept");
        // Holds only because fillAndFree left free pages behind; without them the compacted file
        // need not be smaller.
        EXPECT_LT(QFileInfo(f->db).size(), QFileInfo(f->previous).size());
    }
    EXPECT_EQ(valueIn(master.db, "SELECT Kaisya FROM Com").toText(), "株式会社サンプル商事");
    EXPECT_EQ(valueIn(slip.db, "SELECT Namae FROM Eig WHERE Code = 1").toText(), "本社");
    // A sound file is not rebuilt: no damaged copy anywhere.
    QDirIterator it(folder.path(), {"*.damaged*"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext());

    // A second run replaces the ".BAK" files of the first.
    const std::string masterFirst = bytesOf(master.db);
    // Hashed before the folder is opened again, unlike at the first run: the second .BAK must
    // equal the first result byte for byte, so opening and closing may not change the files
    // either.
    const std::string slipFirst = bytesOf(slip.db);
    dialogs.clear();
    folder.open();
    EXPECT_TRUE(run());
    EXPECT_EQ(dialogs.alerts(), QStringList{kEnd});
    EXPECT_EQ(bytesOf(master.previous), masterFirst);
    EXPECT_EQ(bytesOf(slip.previous), slipFirst);
}

TEST_P(RepairTest, NothingIsTouchedWhileAnotherConnectionOrCopyHasTheFiles)
{
    using Holder = std::shared_ptr<void>;
    // Goes to SQLite directly, past the program's own database layer, as a foreign program would.
    // BEGIN alone takes no lock; the SELECT after it takes the read lock, which then lasts as long
    // as the transaction.
    auto rawConnection = [](const QString& file, bool reading) -> Holder {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        if (reading) {
            EXPECT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM Eig", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // The deleter closes the connection when the last Holder goes, and SQLite rolls back a
        // transaction still open at that point.
        return Holder(db, [](void* p) { sqlite3_close_v2(static_cast<sqlite3*>(p)); });
    };
    const struct {
        const char* name;
        // A function and not a ready Holder: the connection or lock comes into being only when its
        // own case calls it. Otherwise all three would be held during every case.
        std::function<Holder()> hold;
    } cases[] = {
        {"an idle connection to the main file", [&] { return rawConnection(master.db, false); }},
        {"a reading connection to the slip file", [&] { return rawConnection(slip.db, true); }},
        {"the program running on another workstation",
         [&] {
             // Converting to shared_ptr<void> keeps the original deleter, so dropping the Holder
             // destroys the QLockFile, which releases the lock.
             auto lock = std::make_shared<QLockFile>(folder.filePath(".soranex-elsewhere.lock"));
             EXPECT_TRUE(lock->tryLock(0));
             return Holder(lock);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        folder.open();
        const std::string masterBefore = bytesOf(master.db);
        const std::string slipBefore = bytesOf(slip.db);
        {
            // Held for the run alone. The block ends before the checks, which then look at the
            // files with no outsider on them.
            Holder h = c.hold();
            EXPECT_FALSE(run());
        }
        EXPECT_EQ(dialogs.alerts(), QStringList{kInUse});
        EXPECT_EQ(dialogs.currentMessage(), "");
        EXPECT_FALSE(ui::hourglassShown());
        for (const Files* f : {&master, &slip}) {
            // The refusal has to come before the first file is created, so neither a copy nor a
            // .BAK may exist.
            EXPECT_FALSE(QFileInfo::exists(f->compacted));
            EXPECT_FALSE(QFileInfo::exists(f->previous));
        }
        EXPECT_EQ(bytesOf(master.db), masterBefore);
        EXPECT_EQ(bytesOf(slip.db), slipBefore);
        // Back at the menu with the databases open and linked again.
        ASSERT_TRUE(gDB.isOpen());
        EXPECT_EQ(gDB.path(), folder.masterPath());
        // Eig lies in the slip file, so reading it through gDB shows that the link to that file is
        // back as well.
        EXPECT_EQ(gDB.scalar("SELECT Namae FROM Eig WHERE Code = 1").toText(), "本社");
        EXPECT_FALSE(dbAccess::gSlipDB.isOpen());
        // A refused run leaves the databases open, and the next case starts by opening the folder
        // itself.
        dbAccess::CloseAll();
    }
    // A lock file nobody holds any more (a copy that crashed) does not stop the run.
    writeFile(folder.filePath(".soranex-crashed.lock"), "1\nsoranex\ncrashed\n");
    dialogs.clear();
    folder.open();
    EXPECT_TRUE(run());
    EXPECT_EQ(dialogs.alerts(), QStringList{kEnd});
}

TEST_P(RepairTest, AFailedRenameLeavesEachDatabaseUnderItsOwnName)
{
    const QString leftAsBak = QStringLiteral("データ最適化に失敗しました。データベースは %1 の名前で残っています。");
    const struct {
        const char* name;
        // Matched by bare file name, so the same list serves both layouts. The order counts: the
        // first entry is the failure the message must explain. With MASTERN.MDB and MASTER.BAK,
        // the main file goes to .BAK, its copy cannot take the name, and putting the .BAK back
        // fails too, so only MASTER.BAK is left.
        QStringList failing;   // the sources of the renames that fail
        // True only for the slip case, because the main file is swapped before the slip file is
        // touched.
        bool masterDone;       // the main file was compacted before the failure
        bool masterOnlyAsBak;
    } cases[] = {
        {"main copy to its name", {"MASTERN.MDB"}, false, false},
        {"main copy to its name, and putting it back", {"MASTERN.MDB", "MASTER.BAK"}, false, true},
        {"main file to .BAK", {"MASTER.MDB"}, false, false},
        {"slip copy to its name", {"SLIPN.MDB"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Files* f : {&master, &slip})
            QFile::remove(f->previous);
        dialogs.clear();
        folder.open();
        const std::string masterBefore = bytesOf(master.db);
        const std::string slipBefore = bytesOf(slip.db);
        // A listed source reports failure without touching the disk; other renames really happen.
        // The lambda refers to this round's c, so it has to be removed before the round ends.
        dbAccess::setRepairRename([&c](const QString& from, const QString& to) {
            return !c.failing.contains(QFileInfo(from).fileName()) && QFile::rename(from, to);
        });

        // Unlike a refusal, a failed rename ends the program, after the message that explains it.
        EXPECT_TRUE(run());
        // Which file could not be compacted and why, and what became of each.
        const QString failing = c.failing.first();
        // Derives the expected names from the first failing source. SLIPN.MDB means the slip copy
        // could not become SLIP.MDB; MASTER.MDB means the main file could not become MASTER.BAK.
        const Files& at = failing.startsWith("SLIP") ? slip : master;
        const QString from = failing.endsWith("N.MDB") ? at.compacted : at.db;
        const QString to = failing.endsWith("N.MDB") ? at.db : at.previous;
        const QString why = relative(at.db) + " を最適化できませんでした。" + relative(from) + " の名前を " + relative(to)
            + " に変えられません。";
        // One of three texts: the main file survives only as .BAK; the main file is done and the
        // slip file unchanged; or both are as before. The cause follows in each, with "\r" between
        // the lines.
        const QString message = c.masterOnlyAsBak ? leftAsBak.arg(relative(master.previous)) + "\r" + why
            : c.masterDone ? "データ最適化に失敗しました。\r" + why + "\r" + relative(slip.db) + " は元のままです。\r"
                    + relative(master.db) + " は最適化を終えて、新しいファイルに置き換わっています（データは変わりません）。"
                           : kFailed + "\r" + why;
        EXPECT_EQ(dialogs.alerts(), (QStringList{message, kEnd}));
        EXPECT_FALSE(QFileInfo::exists(slip.compacted));
        // True in every case. When SLIPN.MDB fails, SLIP.MDB has already gone to SLIP.BAK and must
        // be put back, which is why no slip .BAK may remain either.
        EXPECT_EQ(bytesOf(slip.db), slipBefore);
        EXPECT_FALSE(QFileInfo::exists(slip.previous));
        if (c.masterOnlyAsBak) {
            EXPECT_FALSE(QFileInfo::exists(master.db));
            EXPECT_EQ(bytesOf(master.previous), masterBefore);
            // Puts the main file back by hand, past the hook, since the next case cannot open the
            // folder without it.
            ASSERT_TRUE(QFile::rename(master.previous, master.db));
        } else if (c.masterDone) {
            EXPECT_EQ(bytesOf(master.previous), masterBefore);
            EXPECT_TRUE(dao::integrityCheck(master.db).isEmpty());
        } else {
            EXPECT_EQ(bytesOf(master.db), masterBefore);
            EXPECT_FALSE(QFileInfo::exists(master.previous));
            EXPECT_FALSE(QFileInfo::exists(master.compacted));
        }
        dbAccess::setRepairRename({});
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RepairTest,
                         ::testing::Values(TempWorkFolder::Layout::YearFolder, TempWorkFolder::Layout::Plain),
                         [](const auto& info) {
                             // The name becomes part of the test's full name, where GoogleTest
                             // allows only letters, digits and underscores.
                             return info.param == TempWorkFolder::Layout::YearFolder ? std::string("YearFolder")
                                                                                     : std::string("Plain");
                         });

}

TEST_P(RepairTest, LockStillHeldAfterTheRefusalEndsWithTheProgramsOwnMessage)
{
    folder.open();
    // A copy, because the accessor hands out the shared policy itself; the short waits set below
    // must not carry over into other tests.
    const entry::SaveRetryPolicy saved = entry::saveRetryPolicy();
    entry::saveRetryPolicy().lockWaitMs = 300;
    entry::saveRetryPolicy().lockSliceMs = 50;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(master.db.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // An exclusive transaction hinders the reopening as well as the compaction. That is the
    // difference from the idle and reading connections above, where the program gets back to its
    // menu.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string before = bytesOf(master.db);
    const bool ended = run();
    // The lock is released and the policy restored before the first expectation, with the result
    // of the run kept in ended.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    entry::saveRetryPolicy() = saved;
    EXPECT_TRUE(ended);
    EXPECT_EQ(dialogs.alerts(),
              (QStringList{kInUse, QStringLiteral("他の端末がデータを使用中のため、データベースを開き直せませんでした。\r") + kEnd}));
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 0);
    EXPECT_EQ(bytesOf(master.db), before);
}

// A folder lock that cannot be had is no lock: the run says why and touches nothing. Where not
// even the shared lock can be had any more, the files do not open again: the program says why
// and ends.
TEST_P(RepairTest, ALockThatCannotBeHadStopsTheRunAndSaysWhy)
{
    const QString file = QStringLiteral("作業フォルダーのロックファイル .soranex-files.lck ");
    const auto why = [](int error, bool writing) { return QStringLiteral("。") + dao::systemCause(error, writing); };
    const struct {
        const char* name;
        int openError;   // of an open for writing
        int lockError;
        // With EACCES only opens for writing fail, so the shared lock can still be had and the
        // files open again. With ENOLCK every lock fails, the shared one included, and the program
        // has to end.
        bool reopens;
        QString told;
    } cases[] = {
        {"a lock file made by another user", EACCES, 0, true, file + "に書き込めません" + why(EACCES, true)},
        {"a file system that keeps no locks", 0, ENOLCK, false, file + "をロックできません" + why(ENOLCK, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        folder.open();
        // From now on, as another user or file system makes it.
        dao::FolderLock::setSystemCalls(failingLockCalls(c.openError, 0, c.lockError));
        const std::string masterBefore = bytesOf(master.db);
        const std::string slipBefore = bytesOf(slip.db);
        EXPECT_EQ(run(), !c.reopens);
        EXPECT_EQ(dialogs.alerts(), QStringList{c.told + QStringLiteral("\rデータ最適化を中止しました。")});
        if (c.reopens) {
            EXPECT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 0);
            ASSERT_TRUE(gDB.isOpen());
            EXPECT_EQ(gDB.scalar("SELECT Namae FROM Eig WHERE Code = 1").toText(), "本社");
        } else {
            // Must hold before the next line, which takes the last recorded dialog for this
            // message. Only the beginning is compared, as the text goes on after the cause.
            ASSERT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 1);
            EXPECT_TRUE(dialogs.last().text.startsWith(c.told)) << dialogs.last().text.toStdString();
            EXPECT_FALSE(gDB.isOpen());
        }
        for (const Files* f : {&master, &slip}) {
            EXPECT_FALSE(QFileInfo::exists(f->compacted));
            EXPECT_FALSE(QFileInfo::exists(f->previous));
        }
        EXPECT_EQ(bytesOf(master.db), masterBefore);
        EXPECT_EQ(bytesOf(slip.db), slipBefore);
        dbAccess::CloseAll();
        // Brings the real system calls back, which the next case needs to open its folder.
        dao::FolderLock::setSystemCalls({});
    }
}

TEST_P(RepairTest, DamagedLeafIsRepairedAndItsLossToldBeforeTheEnd)
{
    {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(slip.db);
        // 1500 rows padded to 100 digits spread the table over many leaf pages, so there is a
        // middle one to damage. The connection is closed before the file is changed underneath it.
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                   "INSERT INTO Dud (EigCode, Dno, Eda, HinNamae) SELECT 1, i, 1, printf('%0100d', i) FROM n");
        // Deleted lines leave gaps in the row ids: the loss is still counted exactly.
        db.execute("DELETE FROM Dud WHERE Dno % 3 = 0");
        db.close();
    }
    // The number returned is the expected loss: the message must name it, and that many rows must
    // be missing afterwards.
    const int cells = damageMiddleLeaf(slip.db, "Dud", '\0');
    folder.open();
    EXPECT_TRUE(run());
    ASSERT_EQ(dialogs.alerts().size(), 2);
    // The "\r" on both sides pins the whole line, so a count given as "at most" would not match.
    EXPECT_TRUE(dialogs.alerts()[0].contains(QStringLiteral("\rDud：%1件\r").arg(cells))) << dialogs.alerts()[0].toStdString();
    EXPECT_EQ(dialogs.alerts()[1], kEnd);
    // Of the 1500 rows, the 500 with a Dno divisible by 3 were deleted beforehand, which leaves
    // 1000 less those on the damaged page.
    EXPECT_EQ(valueIn(slip.db, "SELECT count(*) FROM Dud").toLong(), 1000 - cells);
    EXPECT_TRUE(dao::integrityCheck(slip.db).isEmpty());
}

TEST(RepairLoss, ALossOnlyTheGapInRowIdsBoundsIsToldAsAtMost)
{
    dao::RepairReport report;
    report.damagedCopy = QStringLiteral("/w/2024/SLIP.MDB.damaged");
    // One entry for each wording: 53 with the flag set is told as at most 53, 7 without it as
    // exactly 7, and -1 as a number unknown.
    report.lost = {{QStringLiteral("Dsd"), 53, true}, {QStringLiteral("Dud"), 7, false}, {QStringLiteral("Tek"), -1, false}};
    EXPECT_EQ(dbAccess::repairLossMessage(QStringLiteral("/w/2024/SLIP.MDB"), report),
              QStringLiteral("データベース /w/2024/SLIP.MDB を修復しましたが、読み取れなかったデータがあります。"
                             "\rDsd：最大53件\rDud：7件\rTek：件数不明\r元のファイルは /w/2024/SLIP.MDB.damaged に残しています。"));
}

// The year-end with a second workstation on the same folder: a program of its own that cannot
// see this one's process, as another machine. While it has the files open the year-end is
// refused; one that starts during the year-end waits, says for what, and then works in the new
// year: nothing it saves goes into the old year's file that the year-end copied.
#include "Elsewhere.h"
#include "FakeDialogs.h"
#include "TempWorkFolder.h"

#include "common/Global.h"
#include "common/dbAccess.h"
#include "dao/Database.h"
#include "dao/SafeFiles.h"
#include "posting/YearEnd.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A slip saved through the program's own connection, as the slip screen's F10 writes it.
void saveSlip(int dno) { dbAccess::gDB.execute("INSERT INTO Dur (EigCode, Dno, TorCode) VALUES (1, ?, 7)", {Value(dno)}); }

long slipsIn(const QString& file, int dno)
{
    if (!QFileInfo(file).isFile())
        return -1;
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file, dao::OpenMode::ReadOnly);
    const long n = db.scalar(QStringLiteral("SELECT count(*) FROM Dur WHERE Dno = %1").arg(dno)).toLong();
    db.close();
    return n;
}

struct YearEndRun {
    yearend::Result result = yearend::Result::Stopped;
    QStringList alerts;
};

YearEndRun yearEnd(const std::function<void(const QString&)>& atStep = {})
{
    YearEndRun r;
    yearend::Hooks hooks;
    hooks.alert = [&r](const QString& t) { r.alerts << t; };
    // The program ends: its files close and the folder's lock goes.
    hooks.terminate = [] { dbAccess::CloseAll(); };
    hooks.failAt = atStep;
    r.result = yearend::run(hooks);
    return r;
}

// Each workstation sees its own process only: the premise of these tests.
bool seesOnlyItself(const TempWorkFolder& folder)
{
    return dao::localOpeners(folder.masterPath()) == QList<qint64>{qint64(::getpid())};
}

class YearEndElsewhere : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        if (!elsewhereAvailable(&why))
            GTEST_SKIP() << why.toStdString();
    }
    TempWorkFolder folder{2024};
    const QString oldSlip = folder.filePath("2024/SLIP.MDB");
    const QString newSlip = folder.filePath("2025/SLIP.MDB");
    // The other workstation opens the files; then (lockFileRemoved) the lock file is removed, so
    // that this one's start makes it anew. The year-end is refused while the other keeps the
    // files open, the other's slip dno lands in the year still open, and once it has quit the
    // year-end runs.
    void expectRefusedWhileOpenElsewhere(bool lockFileRemoved, int dno)
    {
        Pipe opened, go, refused, save, saved, quit, again;
        const pid_t other = startElsewhere([&] {
            folder.open();
            opened.send();
            if (!save.receive())
                return 3;
            saveSlip(dno);
            saved.send();
            if (!quit.receive())
                return 3;
            dbAccess::CloseAll();
            return 0;
        });
        const pid_t runner = startElsewhere([&] {
            if (!go.receive())
                return 3;
            folder.open();
            if (!seesOnlyItself(folder))
                return 5;
            const YearEndRun r = yearEnd();
            if (r.result != yearend::Result::Stopped || r.alerts != QStringList{yearend::kLocked})
                return 10;
            // Still at work here.
            if (!dbAccess::gDB.isOpen() || QFileInfo::exists(folder.filePath("2025"))
                || dbAccess::readNendoFile(folder.filePath("NENDO")) != 2024)
                return 11;
            refused.send();
            // Once the other workstation has quit, the year-end runs.
            if (!again.receive())
                return 3;
            return yearEnd().result == yearend::Result::Done ? 0 : 12;
        });
        ASSERT_TRUE(opened.receiveFrom(other));
        if (lockFileRemoved) {
            ASSERT_TRUE(QFile::remove(folder.filePath(".soranex-files.lck")));
        }
        go.send();
        EXPECT_TRUE(refused.receiveFrom(runner));
        save.send();
        EXPECT_TRUE(saved.receiveFrom(other));
        EXPECT_EQ(slipsIn(oldSlip, dno), 1);
        quit.send();
        EXPECT_EQ(exitCodeOf(other), 0);
        again.send();
        EXPECT_EQ(exitCodeOf(runner), 0);
        EXPECT_EQ(dbAccess::readNendoFile(folder.filePath("NENDO")), 2025);
    }
};

// In the other workstation: the word through p that it has waited for the folder's lock `polls`
// times (every 20 ms), so that the step goes on only once it waits.
void sayWhenWaited(const Pipe& p, int polls)
{
    static_cast<FakeDialogs&>(dialogs::service()).stopWaiting = [&p, polls, n = 0]() mutable {
        if (++n == polls)
            p.send();
        return false;
    };
}


TEST_F(YearEndElsewhere, IsRefusedWhileTheOtherWorkstationHasTheFilesOpen)
{
    expectRefusedWhileOpenElsewhere(false, 901);
}

// The lock file removed while the other workstation keeps the files open, and made anew by this
// one's start: the other's lock is on a file no name names, but the year's files themselves tell
// of it, so the year-end is refused as before. The other's next save takes the lock on the new
// file and lands in the year that is still open.
TEST_F(YearEndElsewhere, ALockFileRemovedUnderTheOtherWorkstationStillKeepsTheYearEndOut)
{
    expectRefusedWhileOpenElsewhere(true, 906);
}

TEST_F(YearEndElsewhere, AWorkstationStartingMeanwhileWaitsThenSavesIntoTheNewYear)
{
    Pipe start, waiting;
    const pid_t other = startElsewhere([&] {
        if (!start.receive())
            return 3;
        sayWhenWaited(waiting, 1);
        folder.open();
        const FakeDialogs& dialogs = static_cast<FakeDialogs&>(dialogs::service());
        const QStringList notes = dialogs.texts(FakeDialogs::Kind::ShowMessage);
        if (notes.isEmpty() || !notes.first().contains(QStringLiteral("「年次更新」を実行中です")))
            return 4;
        if (!dialogs.currentMessage().isEmpty())
            return 6;
        if (Global::gNendo != 2025)
            return 5;
        saveSlip(902);
        dbAccess::CloseAll();
        return 0;
    });
    const pid_t runner = startElsewhere([&] {
        folder.open();
        if (!seesOnlyItself(folder))
            return 5;
        const YearEndRun r = yearEnd([&](const QString& step) {
            // The other workstation starts once the old year's files are being copied, and the
            // year-end goes on once it waits.
            if (step == QLatin1String("copy")) {
                start.send();
                if (!waiting.receive())
                    ::_exit(11);
            }
        });
        return r.result == yearend::Result::Done && r.alerts == QStringList{yearend::kDone} ? 0 : 10;
    });
    EXPECT_EQ(exitCodeOf(runner), 0);
    EXPECT_EQ(exitCodeOf(other), 0);
    EXPECT_EQ(slipsIn(newSlip, 902), 1);
    EXPECT_EQ(slipsIn(oldSlip, 902), 0);
}

// A workstation whose lock file was removed and whose year was switched meanwhile by a program
// that could not see it (one that takes no marks on the files): its next save takes the lock on
// the new file, finds that what it has open is no longer the data, writes nothing, says so and
// ends. No slip lands in the old year.
TEST(YearEndLock, ASaveAfterTheYearWasSwitchedUnseenWritesNothingAndEnds)
{
    TempWorkFolder folder(2024);
    folder.open();
    ASSERT_TRUE(QFile::remove(folder.filePath(".soranex-files.lck")));
    {
        QFile nendo(folder.filePath("NENDO"));
        ASSERT_TRUE(nendo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        nendo.write("2025\r\n");
    }
    FakeDialogs dialogs;
    {
        ScopedEndCatcher end;
        EXPECT_THROW(saveSlip(907), ProgramEnded);
    }
    EXPECT_FALSE(dbAccess::gDB.isOpen());
    EXPECT_EQ(slipsIn(folder.filePath("2024/SLIP.MDB"), 907), 0);
    const QString shown = dialogs.texts(FakeDialogs::Kind::SystemMessage).value(0);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("作業フォルダーのロックファイル .soranex-files.lck が削除されたか置き換えられていた間に")))
        << shown.toStdString();
    dbAccess::CloseAll();
}

// The year-end ends with its process between moving the new year's files and naming the new
// year: the workstation that waited for it finishes the switch before it opens anything, and
// works in the new year.
TEST_F(YearEndElsewhere, AWorkstationThatWaitedFinishesAYearEndCutOffAtItsSwitch)
{
    Pipe start, waiting;
    const pid_t other = startElsewhere([&] {
        if (!start.receive())
            return 3;
        sayWhenWaited(waiting, 1);
        // The start-up's steps.
        yearend::finishSwitch();
        folder.open();
        if (Global::gNendo != 2025)
            return 5;
        saveSlip(903);
        dbAccess::CloseAll();
        return 0;
    });
    const pid_t runner = startElsewhere([&] {
        folder.open();
        yearEnd([&](const QString& step) {
            if (step == QLatin1String("copy")) {
                start.send();
                if (!waiting.receive())
                    ::_exit(11);
            }
            if (step == QLatin1String("nendo"))
                ::_exit(0);   // the machine went off
        });
        return 10;
    });
    EXPECT_EQ(exitCodeOf(runner), 0);
    EXPECT_EQ(exitCodeOf(other), 0);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("YEAREND.SWITCH")));
    EXPECT_EQ(dbAccess::readNendoFile(folder.filePath("NENDO")), 2025);
    EXPECT_EQ(slipsIn(newSlip, 903), 1);
    EXPECT_EQ(slipsIn(oldSlip, 903), 0);
}

// A year-end slow at its switch (a rename on a slow share): a workstation that starts meanwhile
// waits it out however long it lasts, is told nothing went wrong, and opens the new year.
TEST_F(YearEndElsewhere, AWorkstationStartingDuringASlowSwitchWaitsItOut)
{
    Pipe start, waited;
    const pid_t other = startElsewhere([&] {
        if (!start.receive())
            return 3;
        // 30 polls are longer than a lock is waited for.
        dao::setDefaultBusyTimeout(300);
        sayWhenWaited(waited, 30);
        FakeDialogs& dialogs = static_cast<FakeDialogs&>(dialogs::service());
        yearend::finishSwitch();
        folder.open();
        if (!dialogs.alerts().isEmpty())
            return 4;
        if (Global::gNendo != 2025)
            return 5;
        saveSlip(904);
        dbAccess::CloseAll();
        return 0;
    });
    const pid_t runner = startElsewhere([&] {
        folder.open();
        const YearEndRun r = yearEnd([&](const QString& step) {
            if (step == QLatin1String("switch")) {
                start.send();
                if (!waited.receive())
                    ::_exit(11);
            }
        });
        return r.result == yearend::Result::Done && r.alerts == QStringList{yearend::kDone} ? 0 : 6;
    });
    EXPECT_EQ(exitCodeOf(runner), 0);
    EXPECT_EQ(exitCodeOf(other), 0);
    EXPECT_EQ(dbAccess::readNendoFile(folder.filePath("NENDO")), 2025);
    EXPECT_EQ(slipsIn(newSlip, 904), 1);
    EXPECT_EQ(slipsIn(oldSlip, 904), 0);
}

// A folder lock that the year-end cannot take alone keeps nobody out: it says why and changes
// nothing.
TEST(YearEndLock, ALockFileThatCannotBeWrittenStopsTheRunAndSaysWhy)
{
    TempWorkFolder folder(2024);
    {
        QFile made(folder.filePath(".soranex-files.lck"));   // by another user: this one only reads it
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    dao::FolderLock::setSystemCalls(failingLockCalls(EACCES, 0, 0));
    folder.open();
    const YearEndRun r = yearEnd();
    dao::FolderLock::setSystemCalls({});
    EXPECT_EQ(r.result, yearend::Result::Stopped);
    EXPECT_EQ(r.alerts, QStringList{yearend::kStopped + QStringLiteral("\r作業フォルダーのロックファイル .soranex-files.lck "
                                                                       "に書き込めません。")
                                                            + dao::systemCause(EACCES, true)});
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("2025")));
    EXPECT_EQ(dbAccess::readNendoFile(folder.filePath("NENDO")), 2024);
    dbAccess::CloseAll();
}

// A link at the lock file's name is no lock file, wherever it leads: nothing of the folder opens,
// so no year-end can run, and what the link leads to (another user's private file) is neither
// widened nor written.
TEST(YearEndLock, ALinkAtTheLockFilesNameOpensNothingAndLeavesItsTargetAlone)
{
    for (const bool toNowhere : {true, false}) {
        SCOPED_TRACE(toNowhere ? "a link leading nowhere" : "a link to a private file");
        TempWorkFolder folder(2024);
        QTemporaryDir elsewhere;
        const QString secret = elsewhere.filePath("private");
        {
            QFile f(secret);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("thirty bytes of a private file");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(toNowhere ? elsewhere.filePath("gone") : secret, folder.filePath(".soranex-files.lck")));
        FakeDialogs dialogs;
        {
            ScopedEndCatcher end;
            EXPECT_THROW(folder.open(), ProgramEnded);
        }
        EXPECT_FALSE(dbAccess::gDB.isOpen());
        const QString shown = dialogs.texts(FakeDialogs::Kind::SystemMessage).value(0);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("作業フォルダーのロックファイル .soranex-files.lck "
                                                    "がシンボリックリンクであるため、使えません。ファイルには手を加えていません。")))
            << shown.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("2025")));
        EXPECT_EQ(dbAccess::readNendoFile(folder.filePath("NENDO")), 2024);
        dbAccess::CloseAll();
        EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath("gone")));
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("thirty bytes of a private file"));
        EXPECT_EQ(f.permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                       | QFileDevice::WriteUser);
    }
}

}

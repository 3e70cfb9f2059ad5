// Programs on one working folder, each a process of its own: one runs データ最適化 while another
// starts, or runs データ最適化 too; neither may end up on a file renamed away, and no row may be
// lost. And a compaction or repair killed at a rename: the next start finds all the data.
#include "support/Elsewhere.h"
#include "support/FakeDialogs.h"
#include "support/FileHash.h"
#include "support/MenuFixture.h"
#include "support/TempWorkFolder.h"

#include "common/dbAccess.h"
#include "dao/Database.h"
#include "dao/Maintenance.h"
#include "dao/Repair.h"
#include "dao/SafeFiles.h"
#include "entry/SaveRetry.h"
#include "posting/YearEnd.h"
#include "shell/RepairDB.h"
#include "ui/FormRegistry.h"
#include "ui/ScreenServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using dbAccess::gDB;

namespace {

const QString kEnd = QStringLiteral("ソラネクスを終了します。");
// Parameters from here on stop between steps.
constexpr int kBetween = 10;

const QString kInUse = QStringLiteral("データベースが他で使用中のため、データ最適化を中止しました。");

// 0 when データ最適化 ended the program with only its closing word, 1 when it refused and left
// the program at the menu, else 2.
int compactHere()
{
    FakeDialogs& dialogs = static_cast<FakeDialogs&>(dialogs::service());
    try {
        dbAccess::RepairDB();
    } catch (const ProgramEnded&) {
        return dialogs.alerts() == QStringList{kEnd} ? 0 : 2;
    }
    return dialogs.alerts() == QStringList{kInUse} && gDB.isOpen() ? 1 : 2;
}

// A row in each file through the program's own connection, as a save would write it.
int writeMarkers(int n)
{
    gDB.execute("INSERT INTO Tek (Tekiyo) VALUES (?)", {QStringLiteral("marker%1").arg(n)});
    gDB.execute("INSERT INTO Dur (EigCode, Dno, TorCode) VALUES (1, ?, 7)", {Value(900 + n)});
    return 0;
}

class TwoPrograms : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { dbAccess::setRepairRename({}); }

    long count(const QString& file, const QString& sql)
    {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file, dao::OpenMode::ReadOnly);
        const long n = db.scalar(sql).toLong();
        db.close();
        return n;
    }
    // Which file each name stands for, and its size.
    std::vector<std::pair<ino_t, off_t>> identities() const
    {
        std::vector<std::pair<ino_t, off_t>> ids;
        for (const QString& f : {folder.masterPath(), folder.slipPath()}) {
            struct stat st {};
            ::stat(QFile::encodeName(f).constData(), &st);
            ids.emplace_back(st.st_ino, st.st_size);
        }
        return ids;
    }
    // Each marker once in the files under their own names, and nothing of a compaction left.
    void expectAllThere(const QList<int>& markers)
    {
        for (int n : markers) {
            EXPECT_EQ(count(folder.masterPath(), QStringLiteral("SELECT count(*) FROM Tek WHERE Tekiyo = 'marker%1'").arg(n)), 1)
                << n;
            EXPECT_EQ(count(folder.slipPath(), QStringLiteral("SELECT count(*) FROM Dur WHERE Dno = %1").arg(900 + n)), 1) << n;
        }
        for (const QString& db : {folder.masterPath(), folder.slipPath()}) {
            EXPECT_TRUE(QFileInfo::exists(db));
            EXPECT_FALSE(QFileInfo::exists(dbAccess::compactedCopyPath(db))) << db.toStdString();
            EXPECT_TRUE(dao::integrityCheck(db).isEmpty());
        }
    }
    // The first program: starts, writes its markers, and runs データ最適化, stopping where the
    // test's parameter says until the test lets it go on.
    pid_t compactingProgram(const Pipe& reached, const Pipe& goOn)
    {
        const int where = GetParam();
        return startHere([&, where] {
            folder.open();
            writeMarkers(1);
            auto stop = [&] {
                reached.send();
                goOn.receive();
            };
            // A stop between steps: at the first events the run lets through after the rename
            // numbered (0: before any, that is before the check).
            const int after = where >= kBetween ? where - kBetween : -1;
            int renames = 0;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                if (renames == after) {
                    tick.stop();
                    stop();
                }
            });
            tick.start(0);
            dbAccess::setRepairRename([&](const QString& from, const QString& to) {
                if (++renames == where)
                    stop();
                return QFile::rename(from, to);
            });
            return compactHere();
        });
    }

    TempWorkFolder folder{2024};
};

// Where the first program stops: before each of its four renames (the main file to .BAK, its
// copy to its name, then the same for the slip file), which it makes while it holds the file it
// renames, and between its steps, where it holds none: before its check and between the files.
INSTANTIATE_TEST_SUITE_P(Steps, TwoPrograms, ::testing::Values(1, 2, 3, 4, kBetween, kBetween + 2),
                         [](const auto& info) {
                             return info.param == kBetween       ? std::string("BeforeTheCheck")
                                 : info.param == kBetween + 2 ? std::string("BetweenTheFiles")
                                                               : "AtRename" + std::to_string(info.param);
                         });

TEST_P(TwoPrograms, AProgramStartingDuringTheCompactionWaitsAndWorksOnTheNewFiles)
{
    Pipe reached, goOn, opened, write;
    const pid_t first = compactingProgram(reached, goOn);
    ASSERT_TRUE(reached.receiveFrom(first));
    const bool stepRuns = GetParam() != kBetween;
    const pid_t second = startHere([&, stepRuns] {
        // A compaction lasts longer than a lock is waited for: the start waits it out all the same.
        dao::setDefaultBusyTimeout(100);
        folder.open();
        opened.send();
        // It waited for the compaction, and said so while it waited.
        const QStringList notes = static_cast<FakeDialogs&>(dialogs::service()).texts(FakeDialogs::Kind::ShowMessage);
        if (stepRuns && (notes.isEmpty() || !notes.first().contains(QStringLiteral("「データ最適化」を実行中です"))))
            return 4;
        if (!write.receive())
            return 3;
        return writeMarkers(2);
    });
    // The second program has had time to open what it could before the renames go on.
    opened.receive(500);
    goOn.send();
    // A program that opened the files before the check makes the run refuse; no other outcome.
    const int outcome = exitCodeOf(first);
    EXPECT_TRUE(outcome == 0 || (outcome == 1 && GetParam() == kBetween)) << outcome;
    write.send();
    EXPECT_EQ(exitCodeOf(second), 0);
    expectAllThere({1, 2});
}

TEST_P(TwoPrograms, ASecondCompactionNeverRunsInsideTheFirst)
{
    Pipe reached, goOn;
    const pid_t first = compactingProgram(reached, goOn);
    ASSERT_TRUE(reached.receiveFrom(first));
    const pid_t second = startHere([&] {
        folder.open();
        writeMarkers(2);
        const int outcome = compactHere();
        // Still at the menu after a refusal: what it saves now must reach the files too.
        if (outcome == 1)
            writeMarkers(3);
        return outcome;
    });
    // While the first one runs (from its check on), the second changes nothing.
    const auto before = identities();
    QThread::msleep(300);
    if (GetParam() != kBetween) {
        EXPECT_EQ(identities(), before);
    }
    goOn.send();
    const int firstOutcome = exitCodeOf(first);
    EXPECT_TRUE(firstOutcome == 0 || (firstOutcome == 1 && GetParam() == kBetween)) << firstOutcome;
    const int outcome = exitCodeOf(second);
    EXPECT_TRUE(outcome == 0 || outcome == 1) << outcome;
    expectAllThere(outcome == 1 ? QList<int>{1, 2, 3} : QList<int>{1, 2});
}

// データ最適化 refused, because another workstation has the files open, which then starts its own:
// this one waits that out as a start does, saying so, however long it lasts, and stays at the
// menu with the files open.
TEST(ARefusedCompaction, WaitsOutAStepStartedElsewhereBeforeItOpensTheFilesAgain)
{
    TempWorkFolder folder(2024);
    FakeDialogs dialogs;
    ScopedEndCatcher end;
    folder.open();
    const QString lockFile = folder.filePath(".soranex-files.lck");
    dao::FolderLock other;
    ASSERT_EQ(other.lockShared(lockFile, 0), dao::FolderLock::Outcome::Taken);
    entry::SaveRetryPolicy& policy = entry::saveRetryPolicy();
    const entry::SaveRetryPolicy saved = policy;
    policy.lockWaitMs = 100;
    policy.lockSliceMs = 100;
    dialogs.onCall = [&](const FakeDialogs::Call& c) {
        if (c.kind == FakeDialogs::Kind::Alert && c.text == kInUse && other.lockAlone(lockFile, 0) == dao::FolderLock::Outcome::Taken)
            other.setNote(QStringLiteral("データ最適化"));
    };
    // Polled every 20 ms while it waits: 30 polls outlast the wait for a lock.
    int polls = 0;
    dialogs.stopWaiting = [&] {
        if (++polls == 30)
            other.unlock();
        return false;
    };
    const int outcome = compactHere();
    policy = saved;
    EXPECT_EQ(outcome, 1) << dialogs.alerts().join("|").toStdString();
    EXPECT_GE(polls, 30);
    EXPECT_TRUE(dialogs.texts(FakeDialogs::Kind::ShowMessage).join("|").contains(QStringLiteral("「データ最適化」を実行中です")));
    EXPECT_EQ(gDB.scalar("SELECT Namae FROM Eig WHERE Code = 1").toText(), QStringLiteral("本社"));
}

// The lock file removed while a program of another workstation keeps the files open: the
// compaction, started on a lock file made anew, finds that program on the files themselves and
// refuses; the program's next write takes the lock on the new file and lands in the files.
TEST(ALockFileRemoved, KeepsTheCompactionOutWhileAnotherWorkstationKeepsTheFilesOpen)
{
    QString why;
    if (!elsewhereAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    TempWorkFolder folder(2024);
    Pipe opened, write, quit;
    const pid_t other = startElsewhere([&] {
        folder.open();
        opened.send();
        if (!write.receive())
            return 3;
        writeMarkers(2);
        dbAccess::CloseAll();
        return 0;
    });
    ASSERT_TRUE(opened.receiveFrom(other));
    ASSERT_TRUE(QFile::remove(folder.filePath(".soranex-files.lck")));
    const pid_t compactor = startElsewhere([&] {
        folder.open();
        writeMarkers(1);
        return compactHere();
    });
    EXPECT_EQ(exitCodeOf(compactor), 1);
    write.send();
    EXPECT_EQ(exitCodeOf(other), 0);
    for (int n : {1, 2}) {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath(), dao::OpenMode::ReadOnly);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM Dur WHERE Dno = %1").arg(900 + n)).toLong(), 1) << n;
        db.close();
    }
    EXPECT_FALSE(QFileInfo::exists(dbAccess::compactedCopyPath(folder.slipPath())));
}

TEST(KilledAtARename, TheNextStartOpensWithAllTheData)
{
    enum class Kill { Compaction, RepairBetweenRenames, RepairBeforeItsCopyIsWhole };
    const struct {
        const char* name;
        Kill kill;
        int rename;   // the compaction's rename it is killed before
    } cases[] = {
        {"compaction, before the main file goes to .BAK", Kill::Compaction, 1},
        {"compaction, between the main file's renames", Kill::Compaction, 2},
        {"compaction, before the slip file goes to .BAK", Kill::Compaction, 3},
        {"compaction, between the slip file's renames", Kill::Compaction, 4},
        {"repair, between its renames", Kill::RepairBetweenRenames, 0},
        {"repair, its copy not yet whole", Kill::RepairBeforeItsCopyIsWhole, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkFolder folder(2024);
        const QString slip = folder.slipPath();
        {
            FakeDialogs dialogs;
            folder.open();
            writeMarkers(1);
            dbAccess::CloseAll();
        }
        if (c.kill == Kill::Compaction) {
            const int at = c.rename;
            const pid_t pid = startHere([&] {
                folder.open();
                int renames = 0;
                dbAccess::setRepairRename([&](const QString& from, const QString& to) {
                    if (++renames == at)
                        ::raise(SIGKILL);
                    return QFile::rename(from, to);
                });
                return compactHere();
            });
            ASSERT_EQ(exitCodeOf(pid), 128 + SIGKILL);
        } else {
            // A damaged header: the repair reads every row back, and the kill leaves the
            // repaired file under its working name.
            {
                QFile f(slip);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                f.write(QByteArray(100, '\x17'));
            }
            dao::repairDatabase(slip);
            ASSERT_TRUE(QFile::rename(slip, slip + ".repairing"));
            if (c.kill == Kill::RepairBeforeItsCopyIsWhole) {
                QFile journal(slip + ".repairing-journal");
                ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
                journal.write(QByteArray(512, '\x01'));
            }
        }

        FakeDialogs dialogs;
        ScopedEndCatcher end;
        ASSERT_NO_THROW(folder.open());
        EXPECT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 0);
        EXPECT_EQ(gDB.scalar("SELECT count(*) FROM Tek WHERE Tekiyo = 'marker1'").toLong(), 1);
        EXPECT_EQ(gDB.scalar("SELECT count(*) FROM Dur WHERE Dno = 901").toLong(), 1);
        EXPECT_EQ(gDB.scalar("SELECT Namae FROM Eig WHERE Code = 1").toText(), QStringLiteral("本社"));
        dbAccess::CloseAll();
        EXPECT_FALSE(QFileInfo::exists(slip + ".repairing"));
        for (const QString& db : {folder.masterPath(), slip})
            EXPECT_TRUE(dao::integrityCheck(db).isEmpty()) << db.toStdString();
    }
}

// A repair killed between its renames is finished only while no other program has the files
// open: finishing it under another's feet would rename a file that one may be reading.
TEST(KilledAtARename, TheRepairIsFinishedOnlyUnderTheLockAlone)
{
    TempWorkFolder folder(2024);
    const QString slip = folder.slipPath();
    {
        FakeDialogs dialogs;
        folder.open();
        writeMarkers(1);
        dbAccess::CloseAll();
    }
    ASSERT_TRUE(QFile::copy(slip, slip + ".damaged"));
    ASSERT_TRUE(QFile::rename(slip, slip + ".repairing"));
    const int busy = dao::defaultBusyTimeout();
    dao::setDefaultBusyTimeout(200);
    {
        dao::FolderLock other;   // another program with the files open
        ASSERT_EQ(other.lockShared(folder.filePath(".soranex-files.lck"), 0), dao::FolderLock::Outcome::Taken);
        FakeDialogs dialogs;
        ScopedEndCatcher end;
        EXPECT_THROW(folder.open(), ProgramEnded);
        EXPECT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 1);
        EXPECT_TRUE(QFileInfo::exists(slip + ".repairing"));
        EXPECT_FALSE(QFileInfo::exists(slip));
        dbAccess::CloseAll();
    }
    dao::setDefaultBusyTimeout(busy);
    FakeDialogs dialogs;
    ScopedEndCatcher end;
    ASSERT_NO_THROW(folder.open());
    EXPECT_EQ(gDB.scalar("SELECT count(*) FROM Dur WHERE Dno = 901").toLong(), 1);
    dbAccess::CloseAll();
    EXPECT_FALSE(QFileInfo::exists(slip + ".repairing"));
}

// What a compaction or a repair killed between its renames leaves of the slip file.
enum class Left { Compaction, Repair };

void leaveHalfRenamed(const TempWorkFolder& folder, Left left)
{
    const QString slip = folder.slipPath();
    if (left == Left::Compaction) {
        ASSERT_TRUE(QFile::copy(slip, dbAccess::compactedCopyPath(slip)));
        ASSERT_TRUE(QFile::rename(slip, dbAccess::previousVersionPath(slip)));
    } else {
        ASSERT_TRUE(QFile::copy(slip, slip + ".damaged"));
        ASSERT_TRUE(QFile::rename(slip, slip + ".repairing"));
    }
}

// A program's start as far as its files, in the program's order: a year-end cut off at its
// switch first, then the reads (atReads runs as each round of them begins). 0 when the files
// opened with no word, else 2; what it was told goes through told.
int openTelling(TempWorkFolder& folder, const Pipe& told, const std::function<void()>& atReads = {})
{
    FakeDialogs& dialogs = static_cast<FakeDialogs&>(dialogs::service());
    try {
        yearend::finishSwitch();
        dbAccess::startupReads([&] {
            if (atReads)
                atReads();
            folder.open();
        });
    } catch (const ProgramEnded&) {
    }
    const QByteArray text = dialogs.texts(FakeDialogs::Kind::SystemMessage).join("|").toUtf8();
    if (!text.isEmpty() && ::write(told.fd[1], text.constData(), size_t(text.size())) < 0)
        return 3;
    return gDB.isOpen() && text.isEmpty() ? 0 : 2;
}

QString drained(const Pipe& p)
{
    QByteArray text;
    char buf[4096];
    for (pollfd pf{p.fd[0], POLLIN, 0}; ::poll(&pf, 1, 0) == 1;) {
        const ssize_t n = ::read(p.fd[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, n);
    }
    return QString::fromUtf8(text);
}

// Two programs starting in the same instant after a step was killed between its renames: both
// find it, neither waits for the other to let go, and both open with all the data.
TEST(StartingTogether, AfterAKilledStepBothProgramsOpen)
{
    for (Left left : {Left::Compaction, Left::Repair}) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(::testing::Message() << (left == Left::Compaction ? "compaction" : "repair") << " " << round);
            TempWorkFolder folder(2024);
            ASSERT_NO_FATAL_FAILURE(leaveHalfRenamed(folder, left));
            Pipe go, told;
            std::vector<pid_t> programs;
            for (int i = 0; i < 2; ++i)
                programs.push_back(startHere([&] {
                    dao::setDefaultBusyTimeout(500);
                    if (!go.receive())
                        return 4;
                    return openTelling(folder, told);
                }));
            go.send();
            go.send();
            for (pid_t p : programs)
                EXPECT_EQ(exitCodeOf(p), 0);
            EXPECT_EQ(drained(told), QString());
            EXPECT_TRUE(QFileInfo::exists(folder.slipPath()));
            EXPECT_TRUE(dao::integrityCheck(folder.slipPath()).isEmpty());
        }
    }
}

// One of them is slow (a busy machine) and holds the files shared, as every start does while it
// looks at them, for longer than a lock is waited for: the other waits for it and neither ends.
TEST(StartingTogether, AStartSlowerThanALockWaitEndsNobody)
{
    TempWorkFolder folder(2024);
    ASSERT_NO_FATAL_FAILURE(leaveHalfRenamed(folder, Left::Compaction));
    Pipe holding, goOn, told;
    const pid_t slow = startHere([&] {
        dao::setDefaultBusyTimeout(100);
        // Stopped as its reads begin, until the other has waited long enough.
        bool stopped = false;
        return openTelling(folder, told, [&] {
            if (!stopped) {
                stopped = true;
                holding.send();
                goOn.receive();
            }
        });
    });
    ASSERT_TRUE(holding.receiveFrom(slow));
    {
        dao::FolderLock probe;   // it holds the files shared meanwhile
        EXPECT_EQ(probe.lockAlone(folder.filePath(".soranex-files.lck"), 0), dao::FolderLock::Outcome::Held);
    }
    const pid_t other = startHere([&] {
        dao::setDefaultBusyTimeout(100);
        // Polled every 20 ms while it waits: 30 polls outlast two waits of 100 ms.
        int polls = 0;
        static_cast<FakeDialogs&>(dialogs::service()).stopWaiting = [&] {
            if (++polls == 30)
                goOn.send();
            return false;
        };
        return openTelling(folder, told);
    });
    const int otherExit = exitCodeOf(other);
    goOn.send();   // a program that gave up never let the slow one go on
    EXPECT_EQ(otherExit, 0);
    EXPECT_EQ(exitCodeOf(slow), 0);
    EXPECT_EQ(drained(told), QString());
    EXPECT_TRUE(QFileInfo::exists(folder.slipPath()));
    EXPECT_TRUE(dao::integrityCheck(folder.slipPath()).isEmpty());
}

// One gives up (another program keeps the files open a while) and asks its person, who never
// answers: it has let go of the lock first, and the next one opens once the files are free.
TEST(StartingTogether, OneThatGivesUpAndIsNeverAnsweredKeepsNobodyOut)
{
    TempWorkFolder folder(2024);
    ASSERT_NO_FATAL_FAILURE(leaveHalfRenamed(folder, Left::Compaction));
    Pipe go, goToo, asking, told, holding, letGo;
    // A third program with the files open, until the first one asks.
    const pid_t holder = startHere([&] {
        dao::FolderLock lock;
        if (lock.lockShared(folder.filePath(".soranex-files.lck"), 0) != dao::FolderLock::Outcome::Taken)
            return 4;
        holding.send();
        return letGo.receive() ? 0 : 5;
    });
    ASSERT_TRUE(holding.receiveFrom(holder));
    const pid_t quick = startHere([&] {
        dao::setDefaultBusyTimeout(200);
        FakeDialogs& dialogs = static_cast<FakeDialogs&>(dialogs::service());
        dialogs.onCall = [&](const FakeDialogs::Call& c) {
            if (c.kind == FakeDialogs::Kind::SystemMessage) {
                asking.send();
                for (;;)
                    ::pause();   // never answered
            }
        };
        if (!go.receive())
            return 4;
        return openTelling(folder, told);
    });
    const pid_t next = startHere([&] {
        if (!goToo.receive())
            return 4;
        return openTelling(folder, told);
    });
    go.send();
    ASSERT_TRUE(asking.receiveFrom(quick));
    letGo.send();
    EXPECT_EQ(exitCodeOf(holder), 0);
    // While it asks, it holds nothing: a step could take the files alone at once.
    dao::FolderLock probe;
    EXPECT_EQ(probe.lockAlone(folder.filePath(".soranex-files.lck"), 0), dao::FolderLock::Outcome::Taken);
    probe.unlock();
    goToo.send();
    EXPECT_EQ(exitCodeOf(next), 0);
    ::kill(quick, SIGKILL);
    EXPECT_EQ(exitCodeOf(quick), 128 + SIGKILL);
    EXPECT_EQ(drained(told), QString());
    EXPECT_TRUE(QFileInfo::exists(folder.slipPath()));
}

class ChosenAgain : public MenuFixture {};

TEST_F(ChosenAgain, WhileTheRunLetsEventsThroughStartsNothingInsideIt)
{
    main_menu* m = start();
    const QByteArray master = fileHash(folder->masterPath());
    const QByteArray slip = fileHash(folder->slipPath());
    dialogs.clear();
    // The user chooses it again as soon as the main file is swapped.
    int renames = 0;
    dbAccess::setRepairRename([&](const QString& from, const QString& to) {
        ++renames;
        return QFile::rename(from, to);
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (renames == 2) {
            tick.stop();
            m->SelectMenu(QStringLiteral("データ最適化"));
        }
    });
    tick.start(0);
    EXPECT_THROW(m->SelectMenu(QStringLiteral("データ最適化")), ProgramEnded);
    dbAccess::setRepairRename({});
    EXPECT_EQ(renames, 4);
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::ShowMessage), 1);
    EXPECT_EQ(dialogs.alerts(), QStringList{kEnd});
    // Compacted once: the .BAK files are the files as they were before the run.
    EXPECT_EQ(fileHash(dbAccess::previousVersionPath(folder->masterPath())), master);
    EXPECT_EQ(fileHash(dbAccess::previousVersionPath(folder->slipPath())), slip);
}

}

// The shared save: all-or-nothing attempts, the next free code after a duplicate key, a lock
// waited out for a bounded time, and every failure told to the user.
#include "entry/SaveRetry.h"

#include "dao/Database.h"
#include "common/dbAccess.h"
#include "support/FakeDialogs.h"
#include "support/TempWorkFolder.h"
#include "ui/ScreenServices.h"

#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using entry::SaveSteps;

class SaveRetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = entry::saveRetryPolicy();
        folder.open();
        other = dao::Workspace::defaultWorkspace().openDatabase(folder.masterPath());
        other.execute(QStringLiteral("INSERT INTO Tbn (Code, Namae) VALUES (1, 'a'), (2, 'b')"));
    }
    void TearDown() override
    {
        if (other.transactionLevel() > 0)
            other.rollback();
        other.close();
        entry::saveRetryPolicy() = saved;
    }

    static int rows(const QString& where)
    {
        return dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Tbn WHERE ") + where).toLong();
    }
    // Stores `code` into Tbn; on a duplicate key moves on by one.
    SaveSteps insertCode()
    {
        SaveSteps s;
        s.write = [this] {
            dbAccess::gDB.execute(QStringLiteral("INSERT INTO Tbn (Code, Namae) VALUES (?, 'new')"),
                                  {Value(code)});
        };
        s.takeNextCode = [this] { ++code; };
        s.renumberedMessage = [this] { return QStringLiteral("No.%1").arg(code); };
        return s;
    }

    entry::SaveRetryPolicy saved;
    TempWorkFolder folder;
    FakeDialogs dialogs;
    dao::Database other;   // another workstation
    int code = 1;
};

TEST_F(SaveRetryTest, DuplicateKeysMoveToTheNextFreeCodeAndNameIt)
{
    EXPECT_TRUE(entry::saveWithRetry(dbAccess::gDB, insertCode()));
    EXPECT_EQ(code, 3);   // 1 and 2 were taken
    EXPECT_EQ(rows(QStringLiteral("Code = 3 AND Namae = 'new'")), 1);
    EXPECT_EQ(rows(QStringLiteral("Namae IN ('a', 'b')")), 2);   // the others' rows stay
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("No.3")});
    EXPECT_FALSE(ui::hourglassShown());

    // A free code saves without a word.
    dialogs.clear();
    code = 10;
    EXPECT_TRUE(entry::saveWithRetry(dbAccess::gDB, insertCode()));
    EXPECT_TRUE(dialogs.calls().empty());
}

TEST_F(SaveRetryTest, FailuresStoreNothingAndAreTold)
{
    const QString failed = entry::SaveFailedMessage + QLatin1Char('\r') + QStringLiteral("エラー：");
    struct Case {
        const char* name;
        std::function<void()> fail;   // runs after a first row was written
        bool withNextCode;
        QString alertStart;
    };
    const Case cases[] = {
        {"engine error", [] { dbAccess::gDB.execute(QStringLiteral("INSERT INTO NoSuchTable (Code) VALUES (1)")); },
         true, failed + QStringLiteral("3078 ")},
        {"duplicate key without a next code",
         [] { dbAccess::gDB.execute(QStringLiteral("INSERT INTO Tbn (Code) VALUES (1)")); }, false,
         failed + QStringLiteral("3022 ")},
        {"refused value", [] { throw entry::SaveRefused(QStringLiteral("だめです。")); }, true,
         QStringLiteral("だめです。")},
        // The file and the way to the repair in place of the engine's words (no file of this
        // folder is damaged, so none is named).
        {"damaged file",
         [] { throw dao::DbError(dao::err::NotADatabase, QStringLiteral("disk image is malformed")); },
         true, QStringLiteral("データベースが壊れているため、処理を中止しました。\r") + dbAccess::RepairAdvice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        SaveSteps s;
        s.write = [&] {
            dbAccess::gDB.execute(QStringLiteral("INSERT INTO Tbn (Code) VALUES (50)"));
            c.fail();
        };
        if (c.withNextCode)
            s.takeNextCode = [] { FAIL() << "no duplicate key here"; };
        EXPECT_FALSE(entry::saveWithRetry(dbAccess::gDB, s));
        EXPECT_EQ(rows(QStringLiteral("Code = 50")), 0);   // the attempt was rolled back
        ASSERT_EQ(dialogs.alerts().size(), 1);
        EXPECT_TRUE(dialogs.alerts().front().startsWith(c.alertStart)) << dialogs.alerts().front().toStdString();
        EXPECT_EQ(dbAccess::gDB.transactionLevel(), 0);
        EXPECT_FALSE(ui::hourglassShown());
    }
    // A step that failed outside a save keeps its own head.
    const dao::DbError damaged(dao::err::NotADatabase, QStringLiteral("file is not a database"));
    EXPECT_EQ(entry::failureText(QStringLiteral("削除できませんでした。"), damaged),
              QStringLiteral("削除できませんでした。\rデータベースが壊れているため、処理を中止しました。\r")
                  + dbAccess::RepairAdvice);
}

TEST_F(SaveRetryTest, ALockIsWaitedOutForABoundedTimeThenTold)
{
    entry::saveRetryPolicy() = {400, 50, 20, 100};
    other.beginTrans();
    other.execute(QStringLiteral("UPDATE Tbn SET Namae = 'held' WHERE Code = 1"));

    bool hourglassWhileWaiting = false;
    SaveSteps s = insertCode();
    code = 7;
    QElapsedTimer timer;
    timer.start();
    dialogs.onCall = [&](const FakeDialogs::Call&) { hourglassWhileWaiting = ui::hourglassShown(); };
    EXPECT_FALSE(entry::saveWithRetry(dbAccess::gDB, s));
    const qint64 waited = timer.elapsed();
    EXPECT_GE(waited, 400);
    EXPECT_LT(waited, 2500);   // bounded: not the engine's own 5 seconds per attempt
    EXPECT_EQ(dialogs.alerts(), QStringList{entry::LockedMessage});
    EXPECT_FALSE(hourglassWhileWaiting);   // the message is not shown under the hourglass
    other.rollback();
    EXPECT_EQ(rows(QStringLiteral("Code = 7")), 0);

    // The engine's own wait is back to normal after the save.
    other.beginTrans();
    other.execute(QStringLiteral("UPDATE Tbn SET Namae = 'held' WHERE Code = 1"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.rollback();
    });
    EXPECT_EQ(dbAccess::gDB.execute(QStringLiteral("UPDATE Tbn SET Namae = 'x' WHERE Code = 2")), 1);
    release.join();
}

TEST_F(SaveRetryTest, ALockReleasedWhileWaitingLetsTheSaveThrough)
{
    entry::saveRetryPolicy() = {3000, 50, 20, 100};
    other.beginTrans();
    other.execute(QStringLiteral("UPDATE Tbn SET Namae = 'held' WHERE Code = 1"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.commitTrans();
    });
    code = 7;
    QElapsedTimer timer;
    timer.start();
    const bool ok = entry::saveWithRetry(dbAccess::gDB, insertCode());
    release.join();
    EXPECT_TRUE(ok);
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_EQ(rows(QStringLiteral("Code = 7")), 1);
    EXPECT_EQ(rows(QStringLiteral("Code = 1 AND Namae = 'held'")), 1);
    EXPECT_TRUE(dialogs.calls().empty());
}

}

namespace {

// A link someone put where the engine writes its journal beside the slip file: the save stores
// nothing, the link's target is not written, and the person is told which file it is and what
// is wrong with it, not the engine's "unable to open database file".
TEST_F(SaveRetryTest, ALinkAtTheJournalIsNamedAndLeftAsItIs)
{
    const QString secret = folder.filePath(QStringLiteral("private"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    ASSERT_TRUE(QFile::link(secret, folder.slipPath() + QStringLiteral("-journal")));
    SaveSteps s;
    s.write = [] { dbAccess::gDB.execute(QStringLiteral("INSERT INTO Dur (EigCode, Dno, TorCode) VALUES (1, 908, 7)")); };
    EXPECT_FALSE(entry::saveWithRetry(dbAccess::gDB, s));
    EXPECT_EQ(dialogs.alerts(), QStringList{entry::SaveFailedMessage + QStringLiteral("\r2024/SLIP.MDB-journal がシンボリックリンクのため、"
                                                                                     "書き込めません。リンク先には手を加えていません。\r"
                                                                                     "このリンクを取り除いてください。\r"
                                                                                     "データは保存前のままです。")});
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
    QFile::remove(folder.slipPath() + QStringLiteral("-journal"));
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT count(*) FROM Dur WHERE Dno = 908")).toLong(), 0);
}

}

// The posting run and the year-end on a disk with no room left (a real one, a small tmpfs): each
// stops whole, and the person reads which file could not be written, that the disk is full, and
// what became of the data, in the program's words.
#include "FakeDialogs.h"
#include "FileHash.h"
#include "SlipScenario.h"
#include "SmallDisk.h"
#include "TempWorkFolder.h"
#include "common/Global.h"
#include "common/dbAccess.h"
#include "posting/PostingRun.h"
#include "posting/YearEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

long pending() { return dbAccess::gDB.scalar("SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1").toLong(); }

TEST(FullDiskRuns, APostingRunOnAFullDiskNamesTheFileAndLeavesEveryLinePending)
{
    QString why;
    if (!SmallDisk::available(&why))
        GTEST_SKIP() << why.toStdString();
    TempWorkFolder folder(2024);
    SmallDisk disk(folder.filePath("2024"), 16 << 20);
    FakeDialogs dialogs;
    folder.open();
    SlipScenario scenario({.seed = 31});
    scenario.setUp();
    scenario.play({.newSlips = 30, .cash = 4});
    const long before = pending();
    ASSERT_GT(before, 0);
    dialogs.clear();
    disk.fill();
    EXPECT_FALSE(posting::runPosting(SlipScenario::context(), -1));
    ASSERT_EQ(dialogs.alerts().size(), 1) << dialogs.alerts().join('|').toStdString();
    const QString told = dialogs.alerts().front();
    EXPECT_EQ(told.toStdString(),
              QStringLiteral("エラー：30430\r2024/SLIP.MDB に書き込めません。ディスクの空きが足りません。\rデータは元のままです。")
                  .toStdString())
        << told.toStdString();
    disk.empty();
    EXPECT_EQ(pending(), before);
}

// The disk fills while the year-end copies the open year (other people write to it too): the run
// stops, names the copy it could not write and the full disk, and the open year stays as it was.
TEST(FullDiskRuns, AYearEndStoppedByAFullDiskSaysSoAndLeavesTheYear)
{
    QString why;
    if (!SmallDisk::available(&why))
        GTEST_SKIP() << why.toStdString();
    TempWorkFolder folder(2024);
    SmallDisk disk(folder.path(), 32 << 20);
    FakeDialogs dialogs;
    folder.open();
    SlipScenario scenario({.seed = 37});
    scenario.setUp();
    scenario.play({.newSlips = 30, .cash = 4});
    ASSERT_TRUE(posting::runPosting(SlipScenario::context(), -1));
    dialogs.clear();
    const QByteArray slip = fileHash(folder.slipPath());
    const QByteArray master = fileHash(folder.masterPath());
    QStringList alerts;
    yearend::Hooks hooks;
    hooks.alert = [&](const QString& t) { alerts << t; };
    hooks.terminate = [] {};
    hooks.failAt = [&](const QString& step) {
        if (step == "copy")
            disk.fill();
    };
    EXPECT_EQ(yearend::run(hooks), yearend::Result::Stopped);
    EXPECT_EQ(alerts, QStringList{yearend::kStopped + "\r" + QDir::toNativeSeparators(folder.filePath("2025.tmp/SLIP.MDB"))
                                  + "\rディスクの空きが足りません。\r2024年度のデータは元のままです。"})
        << alerts.join('|').toStdString();
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join('|').toStdString();
    disk.empty();
    EXPECT_EQ(fileHash(folder.slipPath()), slip);
    EXPECT_EQ(fileHash(folder.masterPath()), master);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("2025.tmp")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("2025")));
    EXPECT_EQ(Global::gNendo, 2024);
}

}

// The year-end's switch to the new year: an update cut off there is finished (or undone) by the
// next start-up or run, and the open year's own period in the plain layout, where one Com
// serves both years.
#include "FakeDialogs.h"
#include "SlipScenario.h"
#include "TableRows.h"
#include "TempWorkFolder.h"
#include "common/Global.h"
#include "common/dbAccess.h"
#include "common/slipAtatch.h"
#include "dao/Recordset.h"
#include "posting/PostingRun.h"
#include "posting/Rebuild.h"
#include "posting/YearEnd.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using Layout = TempWorkFolder::Layout;

// What a process that ends at a step leaves behind: no handler of the run sees it.
struct Killed {};

dao::Database openFile(const QString& path) { return dao::Workspace::defaultWorkspace().openDatabase(path); }

std::string periodStart(const QString& master)
{
    dao::Database db = openFile(master);
    const std::string start = tableRows(db, "SELECT SKai FROM Com");
    db.close();
    return start;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}

struct Outcome {
    yearend::Result result = yearend::Result::Stopped;
    QStringList alerts;
    bool terminated = false;
};

yearend::Hooks hooksFor(Outcome& o, const QString& killedAt = {})
{
    yearend::Hooks hooks;
    hooks.alert = [&o](const QString& t) { o.alerts << t; };
    hooks.terminate = [&o] { o.terminated = true; };
    if (!killedAt.isEmpty())
        hooks.failAt = [killedAt](const QString& s) {
            if (s == killedAt)
                throw Killed{};
        };
    return hooks;
}

Outcome runUpdate()
{
    Outcome o;
    o.result = yearend::run(hooksFor(o));
    return o;
}

QString changeText(const char* what)
{
    return QStringLiteral("中断されていた年次更新（2024年度より 2025年度へ）") + QString::fromUtf8(what);
}

// The target-year screen's change of year, without its window.
void reopen(int year)
{
    Global::gNendo = year;
    dbAccess::gDB.close();
    dbAccess::OpenMasterDB();
    dbAccess::OpenSlipDB();
    slipAtatch::AttachSlipTables();
    dbAccess::gSlipDB.close();
}

// A sale of one line, pending as the slip screen leaves it.
void pendingSale(int dno, const QString& date, int month, int suu)
{
    const dao::Database& db = dbAccess::gDB;
    db.execute("INSERT INTO Dur (Dno, Hizuke, TorCode, NouCode, Kubun, EigCode) VALUES (?, ?, 1, 0, 0, 1)",
               {Value(dno), Value(date)});
    db.execute("INSERT INTO Dud (Dno, Eda, Kubun, Hizuke, HinCode, Suu, UGaku, TorCode, ZeiGaku, ZeiFlag, EigCode, "
               "Getudo, ThiFlag) VALUES (?, 1, 0, ?, 'P003', ?, 10000000, 1, 0, 3, 1, ?, -1)",
               {Value(dno), Value(date), Value(suu), Value(month)});
}

long long soldIn(int month)
{
    return dbAccess::gDB
        .scalar("SELECT USuu FROM ThiD WHERE HinCode = 'P003' AND EigCode = 1 AND Getudo = ?", {Value(month)})
        .toLong();
}

// ---------------------------------------------------------------------------------------------
// The new year's files, NENDO and the period after an update, in one text to compare.

class YearEndSwitch : public ::testing::TestWithParam<Layout> {
protected:
    FakeDialogs dialogs;

    bool yearLayout() const { return GetParam() == Layout::YearFolder; }

    // A generated year, updated: `interrupt` gets the folder after setting up and does the rest.
    std::string updatedYear(const std::function<void(TempWorkFolder&)>& interrupt)
    {
        TempWorkFolder folder(2024, GetParam());
        folder.open();
        SlipScenario scenario({.seed = 41});
        scenario.setUp();
        scenario.play({.newSlips = 40, .cash = 8});
        EXPECT_TRUE(posting::runPosting(scenario.context(), -1));
        scenario.play({.newSlips = 10, .edits = 3, .deletions = 2});
        interrupt(folder);
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("YEAREND.SWITCH")));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("2025.tmp")));
        return state(folder);
    }

    std::string state(TempWorkFolder& folder)
    {
        dbAccess::CloseAll();
        std::string out = "NENDO " + contents(folder.filePath("NENDO")).toStdString() + "\n";
        dao::Database master = openFile(yearLayout() ? folder.filePath("2025/MASTER.MDB") : folder.masterPath());
        out += "Com " + tableRows(master, "SELECT SKai, EKai, Ki, sTuki FROM Com") + "\n";
        master.close();
        dao::Database slip = openFile(folder.filePath("2025/SLIP.MDB"));
        // Compact: the deleted slips' pages are not kept.
        EXPECT_EQ(slip.scalar("PRAGMA freelist_count").toLong(), 0);
        for (const QString& t : slip.mainTableNames())
            out += tableRows(slip, QStringLiteral("SELECT '%1', * FROM %1").arg(t)) + "\n";
        slip.close();
        return out;
    }

    static void uninterrupted(TempWorkFolder&)
    {
        const Outcome o = runUpdate();
        EXPECT_EQ(o.alerts, QStringList{yearend::kDone});
        EXPECT_TRUE(o.terminated);
    }

    // Cut off at the step; the new year not yet named.
    void killAt(TempWorkFolder& folder, const QString& step)
    {
        Outcome o;
        EXPECT_THROW(yearend::run(hooksFor(o, step)), Killed);
        EXPECT_TRUE(o.alerts.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(folder.filePath("YEAREND.SWITCH")));
        if (yearLayout())
            EXPECT_EQ(dbAccess::readNendoFile(folder.filePath("NENDO")), 2024);
        else
            EXPECT_EQ(periodStart(folder.masterPath()), "20240401");
    }
};

// The start-up after the process ended at the switch (or before the first file moved) finishes
// it: the program opens the new year, as after an update that ran through.
TEST_P(YearEndSwitch, TheNextStartFinishesACutOffSwitch)
{
    const std::string expected = updatedYear(uninterrupted);
    for (const char* step : {"switch", "move"}) {
        SCOPED_TRACE(step);
        const std::string finished = updatedYear([&](TempWorkFolder& folder) {
            killAt(folder, step);
            EXPECT_EQ(QFileInfo(folder.filePath("2025/SLIP.MDB")).isFile(), QByteArray(step) == "switch");
            dbAccess::CloseAll();   // the process is gone
            Outcome o;
            EXPECT_EQ(yearend::finishSwitch(hooksFor(o)), yearend::Recovery::Finished);
            EXPECT_EQ(o.alerts, QStringList{changeText("を完了しました。")});
            EXPECT_EQ(yearend::finishSwitch(hooksFor(o)), yearend::Recovery::None);
            // The start-up's reading of the year.
            dbAccess::OpenDB();
            if (!Global::gNendoFile)
                Global::gNendo = int32_t(dbAccess::gDB.scalar("SELECT substr(SKai, 1, 4) FROM Com").toLong());
            EXPECT_EQ(Global::gNendo, 2025);
        });
        EXPECT_EQ(finished, expected);
    }
}

// The next run in the same program finishes it too, then ends the program as an update does.
TEST_P(YearEndSwitch, TheNextRunFinishesACutOffSwitch)
{
    const std::string expected = updatedYear(uninterrupted);
    const std::string finished = updatedYear([&](TempWorkFolder& folder) {
        killAt(folder, "switch");
        const Outcome o = runUpdate();
        EXPECT_EQ(o.alerts, (QStringList{changeText("を完了しました。"), yearend::kDone}));
        EXPECT_TRUE(o.terminated);
        EXPECT_EQ(Global::gNendo, 2025);
    });
    EXPECT_EQ(finished, expected);
}

// New-year files that are not whole are taken back; the old year is as it was and the next run
// makes the new year afresh.
TEST_P(YearEndSwitch, ASwitchWithoutWholeFilesIsUndone)
{
    const std::string expected = updatedYear(uninterrupted);
    const std::string redone = updatedYear([&](TempWorkFolder& folder) {
        killAt(folder, "switch");
        const QByteArray master = contents(folder.masterPath());
        QFile slip(folder.filePath("2025/SLIP.MDB"));
        ASSERT_TRUE(slip.open(QIODevice::ReadWrite));
        slip.seek(0);
        slip.write(QByteArray(4096, 'x'));
        slip.close();
        dbAccess::CloseAll();
        Outcome o;
        EXPECT_EQ(yearend::finishSwitch(hooksFor(o)), yearend::Recovery::Undone);
        ASSERT_EQ(o.alerts.size(), 1);
        EXPECT_TRUE(o.alerts[0].startsWith(changeText("を取り消しました。"))) << o.alerts[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("2025")));
        EXPECT_EQ(contents(folder.masterPath()), master);
        folder.open();
        EXPECT_EQ(Global::gNendo, 2024);
        uninterrupted(folder);
    });
    EXPECT_EQ(redone, expected);
}

// A cut-off switch without its marker (left by an earlier version): the repeated run is not
// refused for the carried month-13 slips and names the new year.
TEST_P(YearEndSwitch, ARepeatedRunNamesANewYearThatWasNeverSwitchedTo)
{
    TempWorkFolder folder(2024, GetParam());
    folder.open();
    SlipScenario scenario({.seed = 43});
    scenario.setUp();
    scenario.play({.newSlips = 40, .cash = 8});
    killAt(folder, "switch");
    QFile::remove(folder.filePath("YEAREND.SWITCH"));
    QDir(folder.filePath("2025.tmp")).removeRecursively();
    const Outcome o = runUpdate();
    EXPECT_EQ(o.alerts, QStringList{yearend::kDone});
    EXPECT_TRUE(o.terminated);
    dbAccess::CloseAll();
    if (yearLayout()) {
        EXPECT_EQ(dbAccess::readNendoFile(folder.filePath("NENDO")), 2025);
    } else {
        dao::Database master = openFile(folder.masterPath());
        EXPECT_EQ(tableRows(master, "SELECT SKai, EKai, Ki FROM Com"), "20250401|20260331|2");
        master.close();
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, YearEndSwitch, ::testing::Values(Layout::YearFolder, Layout::Plain),
                         [](const auto& info) {
                             return std::string(info.param == Layout::Plain ? "Plain" : "YearFolder");
                         });

// ---------------------------------------------------------------------------------------------
// The plain layout after the first update: its one Com holds 2025, the old year is reopened.

TEST(YearEndPlainOldYear, PostsAndRebuildsIntoTheLinesOwnMonths)
{
    FakeDialogs dialogs;
    TempWorkFolder folder(2024, Layout::Plain);
    folder.open();
    SlipScenario scenario({.seed = 47});
    scenario.setUp();
    scenario.play({.newSlips = 60, .cash = 6});
    ASSERT_EQ(runUpdate().alerts, QStringList{yearend::kDone});
    reopen(2024);
    ASSERT_EQ(tableRows(dbAccess::gDB, "SELECT SKai FROM Com"), "20250401");
    EXPECT_EQ(posting::PostingContext::fromGlobals().firstDay, QDate(2024, 4, 1));

    // The posting: an August sale counts in August.
    const long long august = soldIn(8);
    pendingSale(9101, "2024-08-10", 8, 7);
    ASSERT_TRUE(posting::runPosting(posting::PostingContext::fromGlobals(), -1));
    EXPECT_EQ(soldIn(8), august + 7);

    // The rebuild of the whole year: each line's quantity in its own calendar month.
    ASSERT_TRUE(posting::runRebuild(posting::PostingContext::fromGlobals(), {1, 2}, posting::rangeMonths(4, 3),
                                    posting::RebuildLedgers::All));
    for (const auto& [table, column] : {std::pair{"Dud", "USuu"}, std::pair{"Dsd", "SSuu"}}) {
        const std::string byLine = tableRows(dbAccess::gDB,
                                        QStringLiteral("SELECT HinCode, EigCode, CAST(substr(Hizuke, 6, 2) AS INTEGER), "
                                                       "SUM(Suu) FROM %1 WHERE Dno > 0 AND HinCode <> '' GROUP BY 1, 2, 3 "
                                                       "HAVING SUM(Suu) <> 0")
                                            .arg(table));
        ASSERT_NE(byLine.find('\n'), std::string::npos);
        EXPECT_EQ(tableRows(dbAccess::gDB, QStringLiteral("SELECT HinCode, EigCode, Getudo, %1 FROM ThiD "
                                                     "WHERE Getudo BETWEEN 1 AND 12 AND %1 <> 0 AND HinCode <> ''")
                                          .arg(column)),
                  byLine)
            << table;
    }

    // The repeated update's own posting: a pending August sale too.
    const long long before = soldIn(8);
    const long long april = soldIn(4);
    pendingSale(9102, "2024-08-20", 8, 5);
    const Outcome o = runUpdate();
    EXPECT_EQ(o.alerts, QStringList{yearend::kDone});
    EXPECT_EQ(soldIn(8), before + 5);
    EXPECT_EQ(soldIn(4), april);
    EXPECT_EQ(tableRows(dbAccess::gDB, "SELECT SKai FROM Com"), "20250401");
}

}

// A damaged page that no start-up read touches, met later by a run or a screen: the work is
// rolled back, and the user is told which file is damaged and how to repair it, never the
// engine's own words.
#include "DamagedPage.h"
#include "FakeDialogs.h"
#include "SlipScenario.h"
#include "TableRows.h"
#include "TempWorkFolder.h"

#include "common/dbAccess.h"
#include "posting/PostingRun.h"
#include "posting/Rebuild.h"
#include "posting/YearEnd.h"
#include "reports/LedgerList.h"
#include "ui/Guard.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kDamagedSlips = QStringLiteral("2024/SLIP.MDB が壊れているため、処理を中止しました。\r"
                                             "メニューの「データ最適化」で修復してください。");

// Every ledger row as text; the table's name first.
std::string ledgers()
{
    std::string out;
    for (const char* t : {"Thi", "ThiD", "Tto", "TtoD", "Tsi", "TsiD"})
        out += tableRows(dbAccess::gDB, QStringLiteral("SELECT '%1', * FROM %1").arg(t)) + '\n';
    return out;
}

TEST(DamageMet, ARunOrScreenThatMeetsADamagedSlipPageNamesTheFileAndTheRepair)
{
    const struct {
        const char* name;
        bool postedFirst;              // the lines posted before the damage
        std::function<bool()> run;     // false: refused (and told)
        bool yearEnd = false;          // told as the year-end tells a file it stopped at
    } cases[] = {
        {"posting run", false, [] { return posting::runPosting(SlipScenario::context(), -1); }},
        // The rebuild has cleared months when it meets the damage: the rollback puts them back.
        {"rebuild", true,
         [] {
             return posting::runRebuild(SlipScenario::context(), {1}, posting::rangeMonths(4, 3),
                                        posting::RebuildLedgers::All);
         }},
        {"ledger list", true,
         [] {
             reports::LedgerList l;
             l.setMode(QStringLiteral("Tdc"));
             l.choice = {.pMode = QStringLiteral("Hizuke"), .sTuki = 4, .sHi = 1, .eTuki = 3, .eHi = 31};
             return l.openList(true) || !l.failed();
         }},
        {"year-end", true,
         [] {
             yearend::Hooks hooks;
             hooks.terminate = [] {};
             return yearend::run(hooks) == yearend::Result::Done;
         },
         true},
        // What a screen's handler does not catch reaches the exception barrier.
        {"screen handler", true,
         [] { return ui::guard([] { dbAccess::gDB.scalar("SELECT SUM(length(HinNamae)) FROM Dud"); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkFolder folder;
        folder.open();
        dbAccess::gDB.execute("PRAGMA synchronous = OFF");
        dbAccess::gDB.execute("PRAGMA slip.synchronous = OFF");
        FakeDialogs dialogs;
        SlipScenario scenario({.seed = 17});
        scenario.setUp();
        scenario.play({.newSlips = 400, .cash = 10});
        if (c.postedFirst) {
            ASSERT_TRUE(posting::runPosting(SlipScenario::context(), -1));
        }
        dbAccess::CloseAll();
        ASSERT_GT(damageMiddleLeaf(folder.slipPath(), "Dud", '\0'), 0);
        folder.open();   // the start-up reads do not meet it
        const std::string before = ledgers();

        EXPECT_FALSE(c.run());
        const QString told = !c.yearEnd ? kDamagedSlips
                                        : QStringLiteral("年次更新を中止しました。\r") + folder.slipPath()
                                              + QStringLiteral("\rファイルが壊れています。\r") + dbAccess::RepairAdvice;
        EXPECT_EQ(dialogs.alerts(), QStringList{told});
        EXPECT_TRUE(ledgers() == before);
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("2025")));
        EXPECT_EQ(dbAccess::gDB.transactionLevel(), 0);
    }
}

// The program's wording of the barrier takes only the damage.
TEST(DamageMet, OtherErrorsKeepTheBarriersWords)
{
    TempWorkFolder folder;
    folder.open();
    FakeDialogs dialogs;
    EXPECT_FALSE(ui::guard([] { throw std::runtime_error("x"); }));
    EXPECT_FALSE(ui::guard([] { dbAccess::gDB.execute("SELECT * FROM NoSuchTable"); }));
    ASSERT_EQ(dialogs.alerts().size(), 2);
    EXPECT_EQ(dialogs.alerts()[0], QStringLiteral("エラー：x"));
    EXPECT_TRUE(dialogs.alerts()[1].startsWith(QStringLiteral("エラー：3078")));
}

// The data-recovery screen's own steps (the reflection of master names, the repair of empty
// amounts) word an engine error through the run's text.
TEST(DamageMet, TheRecoveryStepsWordADamagedFileAsTheRunsDo)
{
    TempWorkFolder folder;   // sound: no file to name
    folder.open();
    const dao::DbError damaged(dao::err::NotADatabase, QStringLiteral("disk image is malformed"));
    EXPECT_EQ(posting::runErrorText(damaged),
              QStringLiteral("データベースが壊れているため、処理を中止しました。\r") + dbAccess::RepairAdvice);
    EXPECT_EQ(posting::runErrorText(dao::DbError(dao::err::NoSuchTable, QStringLiteral("no such table: X"))),
              QStringLiteral("エラー：30780no such table: X"));
}

}

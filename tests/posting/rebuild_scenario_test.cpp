// A generated year of slips posted run by run, then rebuilt: every rebuild of months 1..12
// of each office gives back exactly the ledgers the posting left, also after damage.
#include "FakeDialogs.h"
#include "LedgerInvariants.h"
#include "SlipScenario.h"
#include "TempWorkFolder.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "posting/PostingRun.h"
#include "posting/LineSums.h"
#include "posting/Rebuild.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using posting::RebuildLedgers;

class RebuildScenarioTest : public ::testing::Test {
protected:
    TempWorkFolder folder;
    FakeDialogs dialogs;
    SlipScenario scenario{{.seed = 4711}};
    posting::PostingContext ctx;
    QString posted;

    void SetUp() override
    {
        folder.open();
        dbAccess::gDB.execute("PRAGMA synchronous = OFF");
        dbAccess::gDB.execute("PRAGMA slip.synchronous = OFF");
        scenario.setUp();
        ctx = scenario.context();
        // Several runs, with edits and deletions of posted and pending slips between them; the
        // last round stays pending, so the rebuild's own posting run has work to do.
        scenario.play({.newSlips = 50, .edits = 0, .deletions = 0, .cash = 14});
        post();
        scenario.play({.newSlips = 30, .edits = 8, .deletions = 6, .cash = 8});
        post();
        scenario.play({.newSlips = 10, .edits = 4, .deletions = 3, .cash = 4});
    }

    void post() { ASSERT_TRUE(posting::runPosting(ctx, -1)) << alerts(); }
    std::string alerts() const { return dialogs.alerts().join("\n").toStdString(); }

    // The ledgers after a posting of everything pending (taken on a copy, so the rebuild
    // still starts with pending lines).
    QString postedDump()
    {
        ctx.db.beginTrans();
        post();
        const QString d = dump();
        ctx.db.rollback();
        return d;
    }

    QString dump()
    {
        QStringList out;
        for (const char* t : {"Thi", "ThiD", "Tto", "TtoD", "Tsi", "TsiD"}) {
            // Sorted here: the row order of a table must not matter.
            QStringList rows;
            for (dao::Recordset rs = ctx.db.openRecordset(QStringLiteral("SELECT * FROM %1").arg(t)); !rs.eof();
                 rs.moveNext()) {
                QStringList row{QString::fromLatin1(t)};
                for (int i = 0; i < rs.fieldCount(); ++i)
                    row << (rs.field(i).isNull() ? QStringLiteral("NULL") : rs.field(i).toText());
                rows << row.join('|');
            }
            rows.sort();
            out << rows;
        }
        return out.join('\n');
    }

    void rebuild(RebuildLedgers which, int16_t first = 1, int16_t last = 12)
    {
        for (int16_t office : {int16_t(1), int16_t(2)})
            ASSERT_TRUE(posting::runRebuild(ctx, {office}, posting::rangeMonths(first, last), which)) << alerts();
    }

    void expectPosted(const char* what)
    {
        const QString now = dump();
        if (now == posted)
            return;
        // The rows only one side has, a few of each.
        const QStringList a = posted.split('\n'), b = now.split('\n');
        const QSet<QString> sa(a.begin(), a.end()), sb(b.begin(), b.end());
        QStringList lost, extra;
        for (const QString& x : a)
            if (!sb.contains(x) && lost.size() < 8)
                lost << x;
        for (const QString& y : b)
            if (!sa.contains(y) && extra.size() < 8)
                extra << y;
        int at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        ADD_FAILURE() << what << " first difference at " << at << ":\n  " << a.value(at).toStdString() << "\n  "
                      << b.value(at).toStdString() << "\n found at " << b.indexOf(a.value(at)) << " " << b.value(b.indexOf(a.value(at)) - 1).toStdString() << "\n rows " << a.size() << " / " << b.size() << "\n posted only:\n  " << lost.join("\n  ").toStdString() << "\n rebuilt only:\n  "
                      << extra.join("\n  ").toStdString();
    }
};

TEST_F(RebuildScenarioTest, RebuildOfEveryMonthGivesWhatThePostingGives)
{
    posted = postedDump();
    ASSERT_GT(ctx.db.scalar("SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1").toLong(), 0);
    ASSERT_GT(ctx.db.scalar("SELECT COUNT(*) FROM Dud WHERE Dno < 0").toLong(), 0);

    rebuild(RebuildLedgers::All);
    expectPosted("ALL");
    expectLedgerInvariants(ctx.db, 4, 3);
    // The posting run before the rebuild marked and purged; the rebuild changed no flag.
    EXPECT_EQ(ctx.db.scalar("SELECT COUNT(*) FROM Dud WHERE ThiFlag <> 0 OR Dno < 0").toLong(), 0);

    for (RebuildLedgers which : {RebuildLedgers::Products, RebuildLedgers::Customers, RebuildLedgers::Suppliers}) {
        rebuild(which, 4, 3);
        expectPosted(which == RebuildLedgers::Products ? "THI" : which == RebuildLedgers::Customers ? "TTO" : "TSI");
    }
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << alerts();
}

// The run reads its lines once and sums them in C++; each pass's own SQL must give the same.
TEST_F(RebuildScenarioTest, SummingTheLinesInOneReadGivesWhatEachPassSumsInSql)
{
    // Lines the screens would not store, for the edges of each sum: on the tax switch day, before
    // the year, with slashes, without amount or tax class, of every kind, a code in other case, a
    // customer the master lacks (a header's, a line's), a line without customer, a slip without
    // header.
    for (const char* sql : {"UPDATE Dud SET Hizuke = '2024-09-30' WHERE rowid % 5 = 0",
                            "UPDATE Dsd SET Hizuke = '2024-09-30 00:00:00' WHERE rowid % 5 = 0",
                            "UPDATE Dud SET Hizuke = '2024-03-15' WHERE rowid % 19 = 0",
                            "UPDATE Dsd SET Hizuke = replace(Hizuke, '-', '/') WHERE rowid % 29 = 0",
                            "UPDATE Dud SET UGaku = NULL WHERE rowid % 11 = 0",
                            "UPDATE Dud SET ZeiFlag = NULL WHERE rowid % 13 = 0",
                            "UPDATE Dsd SET Kubun = (rowid / 17) % 4 WHERE rowid % 17 = 0",
                            "UPDATE Dud SET HinCode = lower(HinCode) WHERE rowid % 3 = 0",
                            "UPDATE Dur SET TorCode = 999 WHERE rowid % 23 = 0",
                            "UPDATE Dud SET TorCode = 999 WHERE rowid % 43 = 0",
                            "UPDATE Dud SET TorCode = NULL WHERE rowid % 47 = 0",
                            "DELETE FROM Dsr WHERE rowid % 31 = 0", "DELETE FROM Dur WHERE rowid % 37 = 0"})
        ctx.db.execute(QString::fromLatin1(sql));
    // (Changed after their posting, the lines no longer match the ledgers: each way of summing is
    // compared with the other, the posting with the posting and the rebuild with the rebuild.)
    const auto rebuiltDump = [this] {
        ctx.db.beginTrans();
        rebuild(RebuildLedgers::All);
        const QString d = dump();
        ctx.db.rollback();
        return d;
    };
    const QString inOneRead = postedDump();
    const QString rebuiltInOneRead = rebuiltDump();
    posting::LineSums::setEnabled(false);
    posted = postedDump();
    const QString rebuiltInSql = rebuiltDump();
    posting::LineSums::setEnabled(true);
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_TRUE(inOneRead == posted);
    EXPECT_TRUE(rebuiltInOneRead == rebuiltInSql);
    EXPECT_FALSE(rebuiltInSql == posted);   // the changes show
}

TEST_F(RebuildScenarioTest, RebuildRepairsZeroedAndEmptyMonthsAndDeletedHeads)
{
    post();
    posted = dump();
    // Office 1 zeroed, office 2 emptied, in months 1..12 (balances carried in too, but not the
    // opening balance of the first month); a head of each ledger deleted.
    for (const char* t : {"TtoD", "TsiD"}) {
        QStringList zero, null;
        for (const QString& c : posting::Ledger::amountColumns()) {
            zero << c + " = 0";
            null << c + " = NULL";
        }
        ctx.db.execute(QStringLiteral("UPDATE %1 SET Zenkaigaku = NULL WHERE Getudo BETWEEN 5 AND 12").arg(t));
        ctx.db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE EigCode = 1 AND Getudo BETWEEN 1 AND 12").arg(t, zero.join(", ")));
        ctx.db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE EigCode = 2 AND Getudo BETWEEN 1 AND 12").arg(t, null.join(", ")));
    }
    const QString thiCols = "SSuu = %1, SGaku = %1, SHGaku = %1, SNGaku = %1, SKGaku = %1, STotal = %1, USuu = %1, "
                            "UGaku = %1, UHGaku = %1, UNGaku = %1, UKGaku = %1, UTotal = %1, ZSuu = %1, TSuu = %1, KSuu = %1";
    ctx.db.execute(QStringLiteral("UPDATE ThiD SET %1 WHERE EigCode = 1 AND Getudo BETWEEN 1 AND 12").arg(thiCols.arg("0")));
    ctx.db.execute(QStringLiteral("UPDATE ThiD SET %1 WHERE EigCode = 2 AND Getudo BETWEEN 1 AND 12").arg(thiCols.arg("NULL")));
    for (const char* sql : {"DELETE FROM Thi WHERE rowid = (SELECT MIN(rowid) FROM Thi WHERE EigCode = 1)",
                            "DELETE FROM Tto WHERE rowid = (SELECT MIN(rowid) FROM Tto WHERE EigCode = 2 AND NouCode <> 0)",
                            "DELETE FROM Tsi WHERE rowid = (SELECT MIN(rowid) FROM Tsi WHERE EigCode = 1)"})
        EXPECT_EQ(ctx.db.execute(sql), 1) << sql;
    ASSERT_NE(dump(), posted);

    rebuild(RebuildLedgers::All, 4, 3);
    expectPosted("after damage");
    expectLedgerInvariants(ctx.db, 4, 3);
}

TEST_F(RebuildScenarioTest, AnErrorInTheThirdMonthLeavesTheLedgersAsTheyWere)
{
    post();
    const QString before = dump();
    // The clearing of month 6 (the third month of 4..3) fails.
    ctx.db.execute("CREATE TEMP TRIGGER boom BEFORE UPDATE ON TtoD WHEN NEW.Getudo = 6 "
                   "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_FALSE(posting::runRebuild(ctx, {1}, posting::rangeMonths(4, 3), RebuildLedgers::All));
    ctx.db.execute("DROP TRIGGER temp.boom");
    EXPECT_EQ(dump(), before);
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_TRUE(dialogs.alerts()[0].startsWith(QStringLiteral("エラー："))) << alerts();
    EXPECT_TRUE(dialogs.alerts()[0].contains(QStringLiteral("injected"))) << alerts();
    EXPECT_EQ(ctx.db.scalar("SELECT COUNT(*) FROM TtoD WHERE Getudo < 0").toLong(), 0);
}

TEST_F(RebuildScenarioTest, AfterNenjiKosinRebuildsTheFirstMonthOfEveryOfficeGiven)
{
    post();
    posted = dump();
    ctx.db.execute("UPDATE TtoD SET Gaku = 0, KTotal = 0, ZeiGaku = 0 WHERE Getudo = 4");
    ctx.db.execute("UPDATE TsiD SET Gaku = NULL, KTotal = NULL WHERE Getudo = 4");
    ctx.db.execute("UPDATE ThiD SET USuu = 0, UGaku = 0, UTotal = 0 WHERE Getudo = 4");
    ASSERT_TRUE(posting::AfterNenjiKosin(ctx, {1, 2})) << alerts();
    expectPosted("AfterNenjiKosin");
}

}

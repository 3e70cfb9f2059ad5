// The whole run: passes, marking, purge, one transaction, failures told.
#include "PostingRunFixture.h"

#include "posting/AfterWork_frm.h"
#include "slips/SlipStore.h"
#include "ui/FormRegistry.h"

using namespace ledgertest;

namespace {

class PostingRunTest : public PostingRunFixture {
protected:
    void saleLine(int eig, int dno, int tor, int nou, int ugaku, const QString& date, int getudo,
                  int zeiFlag = 1, int zeigaku = 0)
    {
        sale(eig, dno, tor, nou, false, {{0, date, ugaku, zeigaku, zeiFlag, getudo}});
    }
};

TEST_P(PostingRunTest, NothingPendingChangesNothing)
{
    tor(100, 1);
    saleLine(1, 1, 100, 0, 1000, kOld, 5);
    ASSERT_TRUE(run());
    const QString before = dump();
    ASSERT_TRUE(run());
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    const int p = captions.indexOf("商品台帳処理中"), s = captions.indexOf("売上伝票処理中"),
              b = captions.indexOf("仕入伝票処理中");
    EXPECT_TRUE(p >= 0 && p < s && s < b) << captions.join(", ").toStdString();
}

// Lines of every office are posted, each into its own office's rows; reversal rows are
// subtracted and purged; the flag decides which lines are pending.
TEST_P(PostingRunTest, PostsMarksAndPurges)
{
    tor(100, 1);
    sale(1, 1, 100, 0, false, {{0, kOld, 1000, 0, 1, 5}});
    sale(2, 1, 100, 0, false, {{0, kOld, 3000, 0, 1, 5}});
    purchase(1, 1, 100, false, {{0, kOld, 700, 35, 1, 5}});
    ASSERT_TRUE(run());
    EXPECT_EQ(amountsOf(month(customer(100, 0, 1), 5)), (Amounts{1000, 0, 0, 0, 50, 0}));
    EXPECT_EQ(amountsOf(month(customer(100, 0, 2), 5)), (Amounts{3000, 0, 0, 0, 150, 0}));
    EXPECT_EQ(month(supplier(100), 5).amounts.Gaku, Currency(700));

    // Office 2's slip deleted after posting; a line of another flag and an old reversal row
    // with flag 0 stay out of the sums.
    slips::SlipStore("Dur").cancelSlip(1, 2);
    sale(1, 2, 100, 0, false, {{0, kOld, 500, 0, 1, 5}});
    exec("UPDATE Dud SET ThiFlag = 3 WHERE Dno = 2");
    sale(1, -9, 100, 0, false, {{0, kOld, 800, 0, 1, 5}});
    exec("UPDATE Dud SET ThiFlag = 0 WHERE Dno = -9");
    ASSERT_TRUE(run());

    EXPECT_EQ(amountsOf(month(customer(100, 0, 2), 5)), (Amounts{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(amountsOf(month(customer(100, 0, 1), 5)), (Amounts{1000, 0, 0, 0, 50, 0}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE Dno = 2 AND ThiFlag = 3"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1") + count("SELECT COUNT(*) FROM Dsd WHERE ThiFlag = -1"), 0);
    for (const char* t : {"Dur", "Dud", "Dsr", "Dsd"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Dno < 0").arg(t)), 0) << t;
}

// With nearly every line pending the marking passes over the whole table: lines of another
// flag and posted lines keep theirs.
TEST_P(PostingRunTest, AMostlyPendingTableMarksOnlyTheRunsLines)
{
    tor(100, 1);
    for (int dno = 1; dno <= 8; ++dno)
        sale(1, dno, 100, 0, false, {{0, kOld, 100, 0, 1, 5}});
    sale(1, 9, 100, 0, false, {{0, kOld, 500, 0, 1, 5}});
    sale(1, 10, 100, 0, false, {{0, kOld, 700, 0, 1, 5}});
    purchase(1, 1, 100, false, {{0, kOld, 300, 0, 1, 5}});
    exec("UPDATE Dud SET ThiFlag = 3 WHERE Dno = 9");
    exec("UPDATE Dud SET ThiFlag = 0 WHERE Dno = 10");
    ASSERT_TRUE(run());
    EXPECT_EQ(month(customer(100, 0, 1), 5).amounts.Gaku, Currency(800));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE ThiFlag = 3 AND Dno = 9"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE ThiFlag = 0"), 9);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dsd WHERE ThiFlag = 0"), 1);
}

// Billing months 2 and 5 in one run, customers of notices 1 and 3 in one month.
TEST_P(PostingRunTest, MonthsAndTaxNoticesInOneRun)
{
    tor(200, 1);
    tor(300, 3);
    saleLine(1, 1, 200, 0, 1010, kOld, 5, 1, 51);   // per invoice: 5 % of 1,010 -> 50
    saleLine(1, 2, 300, 0, 1010, kOld, 5, 1, 51);   // per line: the stored 51
    saleLine(1, 3, 200, 0, 2000, "2025-02-03", 2, 1);
    ASSERT_TRUE(run());
    EXPECT_EQ(amountsOf(month(customer(200), 5)), (Amounts{1010, 0, 0, 0, 50, 0}));
    EXPECT_EQ(amountsOf(month(customer(300), 5)), (Amounts{1010, 0, 0, 0, 51, 0}));
    EXPECT_EQ(amountsOf(month(customer(200), 2)), (Amounts{2000, 0, 0, 0, 160, 0}));
    EXPECT_EQ(zan("Tto", "TorCode = 200 AND NouCode = 0", {}), Currency(1010 + 50 + 2000 + 160));
}

// The month tax of a per-invoice customer is recomputed over the month's posted and pending
// lines, each side of the switch date at its own rate; reversal rows stay out of it.
TEST_P(PostingRunTest, PerInvoiceTaxRecomputedForTheWholeMonth)
{
    tor(100, 1, 1, 1);
    nou(100, 1, 1);
    saleLine(1, 1, 100, 0, 3010, kNew, 10);
    ASSERT_TRUE(run());
    EXPECT_EQ(month(customer(100), 10).amounts.ZeiGaku, Currency(240));   // 240.8
    saleLine(1, 2, 100, 0, 1010, kNew, 10);
    saleLine(1, 3, 100, 0, 1010, kNew, 10);
    saleLine(1, 4, 100, 0, 1010, kSwitch, 10);   // old rate: 50.5 -> 50
    ASSERT_TRUE(run());
    // 8 % of 5,030 = 402.4 (not 240 + 161), plus 50 at the old rate.
    EXPECT_EQ(amountsOf(month(customer(100), 10)), (Amounts{6040, 0, 0, 0, 452, 0}));

    // A destination whose only taxable slip is deleted and whose new line is not taxable.
    saleLine(1, 5, 100, 1, 2000, kNew, 10);
    ASSERT_TRUE(run());
    EXPECT_EQ(month(customer(100, 1), 10).amounts.ZeiGaku, Currency(160));
    slips::SlipStore("Dur").cancelSlip(5, 1);
    saleLine(1, 6, 100, 1, 700, kNew, 10, 3);
    ASSERT_TRUE(run());
    EXPECT_EQ(amountsOf(month(customer(100, 1), 10)), (Amounts{700, 0, 0, 0, 0, 0}));
    EXPECT_EQ(amountsOf(month(customer(100), 10)), (Amounts{6740, 0, 0, 0, 452, 0}));
}

TEST_P(PostingRunTest, AnErrorInTheSupplierPassChangesNothing)
{
    tor(100, 1);
    sir(100, 1);
    saleLine(1, 1, 100, 0, 1000, kOld, 5);
    ASSERT_TRUE(run());
    productSlip(true, 1, 2, {{"A1", 2, 300}});
    slips::SlipStore("Dur").cancelSlip(1, 1);
    purchase(1, 1, 100, false, {{0, kOld, 700, 35, 1, 5}});
    exec("CREATE TRIGGER slip.boom BEFORE INSERT ON TsiD BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const QString before = dump();

    EXPECT_FALSE(run());
    EXPECT_EQ(dump(), before);
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_TRUE(dialogs.alerts()[0].startsWith("エラー：")) << dialogs.alerts()[0].toStdString();
    EXPECT_TRUE(dialogs.alerts()[0].endsWith("0injected")) << dialogs.alerts()[0].toStdString();
    EXPECT_TRUE(captions.contains("仕入伝票処理中"));

    exec("DROP TRIGGER slip.boom");
    ASSERT_TRUE(run());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1 OR Dno < 0"), 0);
}

// The run shows that it waits, then says it could not post (it saves nothing the user typed).
TEST_P(PostingRunTest, AnotherWorkstationsLockEndsInThePostingsLockedMessage)
{
    const entry::SaveRetryPolicy saved = entry::saveRetryPolicy();
    entry::saveRetryPolicy().lockWaitMs = 300;
    entry::saveRetryPolicy().lockSliceMs = 50;
    tor(100, 1);
    saleLine(1, 1, 100, 0, 1000, kOld, 5);
    const QString before = dump();
    {
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
        other.setBusyTimeout(0);
        other.beginTrans();
        other.execute("UPDATE Eig SET Namae = Namae");
        EXPECT_FALSE(run());
        other.rollback();
        other.close();
    }
    entry::saveRetryPolicy() = saved;
    EXPECT_EQ(dialogs.alerts(), QStringList{posting::PostingLockedMessage});
    EXPECT_EQ(captions, QStringList{posting::LockWaitCaption});
    EXPECT_EQ(dump(), before);
}

// The menu's window runs the installed run, shows its captions and unloads.
TEST_P(PostingRunTest, WindowRunsTheInstalledRun)
{
    tor(100, 1);
    saleLine(1, 1, 100, 0, 1000, kOld, 5);
    // The window's run reads the globals the start-up sets.
    Global::gFirstMonth = 4;
    Global::gLastMonth = 3;
    Global::gNendo = 2024;
    Global::gZeiritu = Currency(5);
    Global::gNewZeiritu = Currency(8);
    Global::gZeiChangeDate = QDate(2024, 9, 30);
    auto previous = AfterWork_frm::setPasses({});
    posting::installPostingRun();
    QPointer<AfterWork_frm> w = ui::FormRegistry::load<AfterWork_frm>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("台帳処理"));
    w->ActionAfterWork(-1);
    AfterWork_frm::setPasses(previous);
    EXPECT_TRUE(!w || w->isUnloaded());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1"), 0);
    EXPECT_EQ(month(customer(100), 5).amounts.Gaku, Currency(1000));
}

INSTANTIATE_TEST_SUITE_P(April, PostingRunTest, ::testing::Values(4));

}

// Finishing the customer ledger: cash, customer rows and destinations, heads, the chain.
#include "LedgerFixture.h"

#include "posting/MonthTax.h"

using namespace ledgertest;

namespace {

// Enters sales slips, lets postSales() finish the customer ledger, and checks the month rows, the
// heads in Tto and the closing balance Zan. The second argument of tor() decides the tax: 1 has it
// worked out from the month's total, 3 takes the tax stored on the lines. The third argument of
// nou() decides whether a destination's sales also count in the customer row (1) or stay in its
// own account (2). In an Amounts list the fifth figure is the tax and the sixth the money
// received.
class PostTtoDTest : public LedgerFixture {};

TEST_P(PostTtoDTest, CashSalesEnterAsSalesAndAsCashReceived)
{
    tor(100, 3);
    // Goods of 1000 less 200 make 800, and tax of 50 less 10 makes 40, so 840 counts as received.
    sale(1, 1, 100, 0, true, {{0, kOld, 1000, 50}, {1, kOld, -200, -10}});
    postSales();

    EXPECT_EQ(amountsOf(month(customer(100), 5)), (Amounts{1000, -200, 0, 0, 40, 840}));
    EXPECT_EQ(month(customer(100), 5).amounts.NTotal, Currency(840));
    // Sale and receipt cancel out: nothing is carried.
    EXPECT_EQ(zan("Tto", "TorCode = 100", {}), Currency(0));
}

TEST_P(PostTtoDTest, NewCustomerWithTwoDestinationsGetsThreeHeads)
{
    tor(200, 1);
    nou(200, 1, 1);
    nou(200, 2, 1);
    // The lines store no tax, so the 50 and 101 expected below can only come from the month's
    // calculation. Taxing the joint total of 3040 would give 152 instead of 151.
    sale(1, 1, 200, 1, false, {{0, kOld, 1010, 0}});   // 5 %: 50.5 -> 50
    sale(1, 2, 200, 2, false, {{0, kOld, 2030, 0}});   // 101.5 -> 101
    postSales();

    // Nothing was sold to the customer directly, yet its own row is made beside the two
    // destinations: three heads with 13 months each, 39 month rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tto WHERE TorCode = 200"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TtoD WHERE TorCode = 200"), 39);
    EXPECT_EQ(amountsOf(month(customer(200, 1), 5)), (Amounts{1010, 0, 0, 0, 50, 0}));
    EXPECT_EQ(amountsOf(month(customer(200, 2), 5)), (Amounts{2030, 0, 0, 0, 101, 0}));
    // Each destination's tax is rounded on its own; the customer row holds their sum.
    EXPECT_EQ(amountsOf(month(customer(200), 5)), (Amounts{3040, 0, 0, 0, 151, 0}));

    dao::Recordset heads = ctx.db.openRecordset(
        "SELECT NouCode, TorNamae, TbnCode, TbnNamae, NouNamae, Sime, Nendo, SeiFlag FROM Tto "
        "WHERE TorCode = 200 ORDER BY NouCode");
    ASSERT_EQ(heads.recordCount(), 3);
    EXPECT_EQ(heads["TorNamae"].toText(), QStringLiteral("得意先200"));
    EXPECT_EQ(heads["TbnNamae"].toText(), QStringLiteral("卸"));
    // The row without destination holds a single space as its name, not Null or an empty text.
    EXPECT_EQ(heads["NouNamae"].toText(), QStringLiteral(" "));
    EXPECT_EQ(heads["Sime"].toInt(), 20);
    EXPECT_EQ(heads["Nendo"].toLong(), 2024);
    EXPECT_EQ(heads["SeiFlag"].toInt(), 0);
    heads.moveNext();
    EXPECT_EQ(heads["NouNamae"].toText(), QStringLiteral("納入先1本店"));
    EXPECT_EQ(heads["SeiFlag"].toInt(), 1);

    // The list is compared whole, so an added, dropped or reordered progress caption fails here.
    // Step 7 is missing when nothing is pending, as the last test shows.
    QStringList expected{"得意先台帳：Step 6", "得意先台帳：Step 7 3/3", "得意先台帳：Step 9"};
    for (int i = 1; i <= 11; ++i)
        expected << QStringLiteral("得意先台帳：Step 9 %1").arg(i);
    EXPECT_EQ(captions, expected);
}

// The customer row: its own slips plus destinations billed through it; its tax is its own
// slips' month tax plus its destinations', recomputed whenever either is posted.
TEST_P(PostTtoDTest, CustomerRowTaxFollowsOwnAndDestinationMonths)
{
    tor(300, 1);
    nou(300, 1, 1);
    sale(1, 1, 300, 0, false, {{0, kOld, 1010, 0}});   // own: 50
    sale(1, 2, 300, 1, false, {{0, kOld, 2030, 0}});   // destination: 101
    postSales();
    EXPECT_EQ(amountsOf(month(customer(300), 5)), (Amounts{3040, 0, 0, 0, 151, 0}));
    EXPECT_EQ(amountsOf(month(customer(300, 1), 5)), (Amounts{2030, 0, 0, 0, 101, 0}));

    // The month's tax is worked out anew from 1010 + 1000: 100.5 becomes 100 and replaces the
    // earlier 50. With the destination's 101 that makes 201; adding 100 to the posted 151 would
    // give 251.
    sale(1, 3, 300, 0, false, {{0, kOld, 1000, 0}});   // own month 2010: 100
    postSales();
    EXPECT_EQ(amountsOf(month(customer(300), 5)), (Amounts{4040, 0, 0, 0, 201, 0}));

    // Now only the destination is posted: 2530 gives 126.5, cut to 126. The customer row must
    // follow although it has no new slip of its own, keeping its 100 and reaching 226.
    sale(1, 4, 300, 1, false, {{0, kOld, 500, 0}});    // destination month 2530: 126
    postSales();
    EXPECT_EQ(amountsOf(month(customer(300, 1), 5)), (Amounts{2530, 0, 0, 0, 126, 0}));
    EXPECT_EQ(amountsOf(month(customer(300), 5)), (Amounts{4540, 0, 0, 0, 226, 0}));
    EXPECT_EQ(posting::SumNouZeigaku(ctx, 300, 5, 1), Currency(126));
}

TEST_P(PostTtoDTest, SeparatelyBilledDestinationKeepsItsOwnAccount)
{
    tor(400, 3);
    nou(400, 1, 2);
    sale(1, 1, 400, 1, true, {{0, kOld, 1000, 50}});
    sale(1, 2, 400, 0, false, {{0, kOld, 300, 15}});
    postSales();

    // The cash receipt of 1000 + 50 also stays with the destination; the customer row shows just
    // its own slip of 300.
    EXPECT_EQ(amountsOf(month(customer(400, 1), 5)), (Amounts{1000, 0, 0, 0, 50, 1050}));
    EXPECT_EQ(amountsOf(month(customer(400), 5)), (Amounts{300, 0, 0, 0, 15, 0}));
    // Tax of a separately billed destination is left out of this sum; otherwise the customer row
    // would carry it a second time.
    EXPECT_EQ(posting::SumNouZeigaku(ctx, 400, 5, 1), Currency(0));
}

TEST_P(PostTtoDTest, DestinationMissingFromMasterCountsAsBilledThroughCustomer)
{
    tor(700, 1);
    // Destination 9 was never entered with nou(). It gets its 13 month rows but no head, and its
    // sale still reaches the customer row.
    sale(1, 1, 700, 9, false, {{0, kOld, 1010, 0}});
    postSales();

    EXPECT_EQ(count("SELECT COUNT(*) FROM Tto WHERE TorCode = 700"), 1);   // the customer row only
    EXPECT_EQ(count("SELECT COUNT(*) FROM TtoD WHERE TorCode = 700 AND NouCode = 9"), 13);
    EXPECT_EQ(amountsOf(month(customer(700, 9), 5)), (Amounts{1010, 0, 0, 0, 50, 0}));
    EXPECT_EQ(amountsOf(month(customer(700), 5)), (Amounts{1010, 0, 0, 0, 50, 0}));
}

TEST_P(PostTtoDTest, MissingCustomerGetsMonthsButNoHead)
{
    sale(1, 1, 750, 0, true, {{0, kOld, 1000, 50, 2}});
    postSales();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tto WHERE TorCode = 750"), 0);
    // A customer missing from the master still has its inclusive tax.
    EXPECT_EQ(amountsOf(month(customer(750), 5)), (Amounts{1000, 0, 0, 0, 50, 1050}));
}

// A receipt made the destination's head; its first sale makes the customer row beside it.
TEST_P(PostTtoDTest, CustomerRowIsMadeBesideAnExistingDestinationHead)
{
    tor(800, 3);
    nou(800, 1, 2);
    exec("INSERT INTO Tto (TorCode, NouCode, EigCode, TorNamae, SeiFlag, Zan) VALUES (800, 1, 1, 'x', 2, -500)");
    for (int g = 1; g <= 13; ++g) {
        // Position of the month in the fiscal year. Month 13 needs its own test below, because the
        // formula would give it an ordinary position: 0 when the year starts in month 1, as if it
        // were the first month.
        const int fiscalIndex = (g - first() + 12) % 12;   // 0 for the first month
        const bool afterReceipt = g == 13 || fiscalIndex > (5 - first() + 12) % 12;
        // The 500 received in month 5 shows as a balance of -500 in the months after it, matching
        // the Zan of the head above, so the chain is consistent before the sale is posted.
        exec("INSERT INTO TtoD (TorCode, NouCode, EigCode, Getudo, Zenkaigaku, Gaku, HGaku, NGaku, KGaku, "
             "ZeiGaku, KTotal, Genkin, Kogite, Furikomi, Tegata, Sousai, Chousei, NTotal) "
             "VALUES (800, 1, 1, ?, ?, 0, 0, 0, 0, 0, 0, ?, 0, 0, 0, 0, 0, ?)",
             {Value(g), yen(afterReceipt ? -500 : 0), yen(g == 5 ? 500 : 0), yen(g == 5 ? 500 : 0)});
    }
    sale(1, 1, 800, 1, false, {{0, kOld, 1000, 50}});
    postSales();

    dao::Recordset head = ctx.db.openRecordset("SELECT SeiFlag, TorNamae FROM Tto WHERE TorCode = 800 AND NouCode = 0");
    ASSERT_FALSE(head.eof());
    EXPECT_EQ(head["SeiFlag"].toInt(), 0);
    EXPECT_EQ(head["TorNamae"].toText(), QStringLiteral("得意先800"));
    // The customer row exists but stays at zero, because the destination is billed separately.
    EXPECT_EQ(amountsOf(month(customer(800), 5)), Amounts{});
    EXPECT_EQ(amountsOf(month(customer(800, 1), 5)), (Amounts{1000, 0, 0, 0, 50, 500}));
    // The sale is added to the earlier receipt, not put in its place: -500 + 1000 + 50 = 550.
    EXPECT_EQ(zan("Tto", "TorCode = 800 AND NouCode = 1", {}), Currency(550));
}

TEST_P(PostTtoDTest, BillingMonth13StaysOutOfTheFiscalChain)
{
    tor(500, 3);
    // One slip with lines in two billing months: 2000 + 100 belongs to the last fiscal month, 1000
    // + 50 to month 13.
    sale(1, 1, 500, 0, false, {{0, kOld, 2000, 100, 1, last()}, {0, kOld, 1000, 50, 1, 13}});
    postSales();

    EXPECT_EQ(amountsOf(month(customer(500), 13)), (Amounts{1000, 0, 0, 0, 50, 0}));
    // Month 13 opens with the balance at the end of the fiscal year, the same 2100 as Zan; its own
    // 1050 goes into neither.
    EXPECT_EQ(month(customer(500), 13).Zenkaigaku, Currency(2100));
    EXPECT_EQ(zan("Tto", "TorCode = 500", {}), Currency(2100));
}

// Posting into the first fiscal month moves every later month, Zan and month 13, never the
// opening balance.
TEST_P(PostTtoDTest, FirstFiscalMonthMovesLaterMonthsButNotTheOpeningBalance)
{
    tor(600, 3);
    // The existing balance of 10000 stands in the head and in all 13 months without any movement,
    // so every later difference is the sale's 1050.
    exec("INSERT INTO Tto (TorCode, NouCode, EigCode, TorNamae, Zan) VALUES (600, 0, 1, 'x', 10000)");
    for (int g = 1; g <= 13; ++g)
        exec("INSERT INTO TtoD (TorCode, NouCode, EigCode, Getudo, Zenkaigaku, Gaku, HGaku, NGaku, KGaku, "
             "ZeiGaku, KTotal, Genkin, Kogite, Furikomi, Tegata, Sousai, Chousei, NTotal) "
             "VALUES (600, 0, 1, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)",
             {Value(g), yen(10000)});
    sale(1, 1, 600, 0, false, {{0, kOld, 1000, 50, 1, first()}});
    postSales();

    EXPECT_EQ(month(customer(600), first()).Zenkaigaku, Currency(10000));
    // Covers month 13 too, and goes by month number: when the year starts in month 4, months 1 to
    // 3 are late months and must move as well.
    for (int g = 1; g <= 13; ++g) {
        if (g != first()) {
            EXPECT_EQ(month(customer(600), g).Zenkaigaku, Currency(11050)) << "month " << g;
        }
    }
    EXPECT_EQ(zan("Tto", "TorCode = 600", {}), Currency(11050));
}

TEST_P(PostTtoDTest, CashSalesOfTwoOfficesGoToEachOfficesRows)
{
    tor(900, 3);
    sale(1, 1, 900, 0, true, {{0, kOld, 1000, 50}});
    // Same slip number and customer as in office 1, so just the office keeps the two slips, their
    // receipts and their heads apart.
    sale(2, 1, 900, 0, true, {{0, kOld, 3000, 150}});
    postSales();

    EXPECT_EQ(amountsOf(month(customer(900, 0, 1), 5)), (Amounts{1000, 0, 0, 0, 50, 1050}));
    EXPECT_EQ(amountsOf(month(customer(900, 0, 2), 5)), (Amounts{3000, 0, 0, 0, 150, 3150}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tto WHERE TorCode = 900"), 2);
}

TEST_P(PostTtoDTest, NothingPendingLeavesTheLedgerAlone)
{
    postSales();
    EXPECT_EQ(count("SELECT COUNT(*) FROM TtoD"), 0);
    QStringList expected{"得意先台帳：Step 6", "得意先台帳：Step 9"};
    // Step 9 still goes through its eleven captions when there is nothing to carry.
    for (int i = 1; i <= 11; ++i)
        expected << QStringLiteral("得意先台帳：Step 9 %1").arg(i);
    EXPECT_EQ(captions, expected);
}

// Month 5, used by most slips here, is the second fiscal month with 4 and the fifth with 1, so a
// different number of later months has to move.
INSTANTIATE_TEST_SUITE_P(FirstMonth, PostTtoDTest, ::testing::Values(4, 1));

}

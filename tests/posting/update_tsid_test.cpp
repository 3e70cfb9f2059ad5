// Posting pending purchase lines into the supplier ledger.
#include "LedgerFixture.h"

#include "posting/MonthTax.h"

using namespace ledgertest;

namespace {

// Each test writes suppliers with sir and pending slips with purchase, posts them through
// postPurchases, then reads the supplier's month row back and compares it with hand-worked
// figures. The line's kind picks the amount column, so an Amounts literal reads as kinds 0 to 3,
// then tax, then cash. Suppliers of kind 3 add up the tax written on their lines, while those of
// kind 1 have theirs computed from the month's taxable total. Posting is cumulative: a test that
// posts twice checks how the second run treats months the first one already filled. The suite runs
// once for each starting month listed at the end.
class UpdateTsiDTest : public LedgerFixture {};

TEST_P(UpdateTsiDTest, AmountsByLineKind)
{
    sir(10, 3);
    sir(11, 3);
    // Kinds 0, 1 and 2 land in separate columns with their signs kept, and the tax column takes
    // the lines' own figures: 400 - 56 - 24 = 320.
    purchase(1, 1, 10, false, {{0, kOld, 5000, 400}, {1, kOld, -700, -56}, {2, kOld, -300, -24}});
    purchase(1, 2, 11, false, {{1, kOld, -900, -72}});   // returns only
    postPurchases();

    // No expense line in the month: KGaku 0 all the same.
    EXPECT_EQ(amountsOf(month(supplier(10), 5)), (Amounts{5000, -700, -300, 0, 320, 0}));
    // KTotal is the net of the kinds before tax: 5000 - 700 - 300 = 4000.
    EXPECT_EQ(month(supplier(10), 5).amounts.KTotal, Currency(4000));
    EXPECT_EQ(amountsOf(month(supplier(11), 5)), (Amounts{0, -900, 0, 0, -72, 0}));
}

// Lines on the switch date take the old rate, later ones the new; each part is rounded by
// itself (ten-yen unit, half away from zero).
TEST_P(UpdateTsiDTest, PerInvoiceTaxStraddlingTheSwitchDate)
{
    // The last two arguments choose this supplier's rounding; with them left at their defaults, as
    // for supplier 50 below, 50.5 becomes 50 instead of going to the ten-yen unit.
    sir(20, 1, 2, 2);
    purchase(1, 1, 20, false, {{0, kSwitch, 1100, 0}, {0, kNew, 1070, 0}});   // 55 -> 60, 85.6 -> 90
    postPurchases();
    EXPECT_EQ(month(supplier(20), 5).amounts.ZeiGaku, Currency(150));

    // The captions are compared as one ordered list, so a step added, dropped or reordered in the
    // posting has to be reflected here.
    QStringList expected{"仕入先台帳：Step 1", "仕入先台帳：Step 1 1 / 1", "仕入先台帳：Step 2 1 / 1",
                         "仕入先台帳：Step 3 1 / 1", "仕入先台帳：Step 4", "仕入先台帳：Step 5",
                         "仕入先台帳：Step 6", "仕入先台帳：Step 7 1/1", "仕入先台帳：Step 8"};
    for (int i = 1; i <= 11; ++i)
        expected << QStringLiteral("仕入先台帳：Step 8 %1").arg(i);
    EXPECT_EQ(captions, expected);

    // The two rates as two work rows.
    posting::Ledger::deleteWorkRows(ctx, posting::LedgerKind::Supplier);
    // One seed row asks for month 5 of supplier 20, and insertWorkRows adds a row for each rate
    // beside it. The filter below -501 leaves just the added ones, and descending order puts -502,
    // the old rate, first. Their 60 and 90 are the parts of the 150 posted above.
    exec("INSERT INTO temp.TsiWork (SirCode, EigCode, Getudo) VALUES (20, 1, ?)",
         {Value(posting::Ledger::workGetudo(5, 1))});
    posting::MonthTax::insertWorkRows(ctx, posting::LedgerKind::Supplier);
    dao::Recordset rs = ctx.db.openRecordset("SELECT Getudo, ZeiGaku FROM temp.TsiWork WHERE Getudo < -501 ORDER BY Getudo DESC");
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs["Getudo"].toInt(), -502);
    EXPECT_EQ(rs["ZeiGaku"].toCurrency(), Currency(60));
    rs.moveNext();
    EXPECT_EQ(rs["Getudo"].toInt(), -503);
    EXPECT_EQ(rs["ZeiGaku"].toCurrency(), Currency(90));
    posting::Ledger::deleteWorkRows(ctx, posting::LedgerKind::Supplier);
}

TEST_P(UpdateTsiDTest, CashPurchaseOfPerInvoiceSupplierIsPaidAtOnceWithoutTax)
{
    sir(30, 1);
    // The cash flag puts the 1000 into both the purchase and the cash column, so nothing stays
    // owed, and the amount is kept out of the month's computed tax.
    purchase(1, 1, 30, true, {{0, kOld, 1000, 0}});
    postPurchases();
    EXPECT_EQ(amountsOf(month(supplier(30), 5)), (Amounts{1000, 0, 0, 0, 0, 1000}));
    EXPECT_EQ(zan("Tsi", "SirCode = 30", {}), Currency(0));
}

TEST_P(UpdateTsiDTest, TwoOfficesPostToTheirOwnRows)
{
    sir(40, 3);
    // Both slips have number 1: slip numbers count per office, and so do the month rows and the
    // heads, hence two Tsi rows for one supplier.
    purchase(1, 1, 40, false, {{0, kOld, 1000, 80}});
    purchase(2, 1, 40, false, {{0, kOld, 2000, 160}});
    postPurchases();
    EXPECT_EQ(amountsOf(month(supplier(40, 1), 5)), (Amounts{1000, 0, 0, 0, 80, 0}));
    EXPECT_EQ(amountsOf(month(supplier(40, 2), 5)), (Amounts{2000, 0, 0, 0, 160, 0}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tsi WHERE SirCode = 40"), 2);
}

TEST_P(UpdateTsiDTest, BillingMonth13StaysOutOfTheFiscalChain)
{
    sir(45, 3);
    // The first line closes the year at 2000 + 160 = 2160, and month 13 opens on that. Its own
    // 1080 is not added to the head's balance, which stays at 2160.
    purchase(1, 1, 45, false, {{0, kOld, 2000, 160, 1, last()}, {0, kOld, 1000, 80, 1, 13}});
    postPurchases();
    EXPECT_EQ(amountsOf(month(supplier(45), 13)), (Amounts{1000, 0, 0, 0, 80, 0}));
    EXPECT_EQ(month(supplier(45), 13).Zenkaigaku, Currency(2160));
    EXPECT_EQ(zan("Tsi", "SirCode = 45", {}), Currency(2160));
}

// The month's tax is recomputed from all its lines: two runs give what one run gives.
TEST_P(UpdateTsiDTest, OneRunOrTwoGiveTheSameTax)
{
    sir(50, 1);
    sir(51, 1);
    purchase(1, 1, 50, false, {{0, kOld, 1010, 0}});
    postPurchases();
    // 5% of 1010 is 50.5, cut to 50. Adding a second 50 would give 100, whereas the tax on the sum
    // of 2020 is 101, so the expectations below tell recomputing from adding up.
    EXPECT_EQ(month(supplier(50), 5).amounts.ZeiGaku, Currency(50));
    purchase(1, 2, 50, false, {{0, kOld, 1010, 0}});
    purchase(1, 3, 51, false, {{0, kOld, 1010, 0}, {0, kOld, 1010, 0}});
    postPurchases();
    EXPECT_EQ(amountsOf(month(supplier(50), 5)), (Amounts{2020, 0, 0, 0, 101, 0}));
    EXPECT_EQ(amountsOf(month(supplier(51), 5)), (Amounts{2020, 0, 0, 0, 101, 0}));
}

TEST_P(UpdateTsiDTest, DeletedPostedSlipLeavesTheTaxOfWhatRemains)
{
    sir(60, 1);
    purchase(1, 1, 60, false, {{0, kOld, 1010, 0}});
    // The 500 line carries flag 2 and keeps its own tax of 40, even for a supplier taxed by the
    // month. Tax is then 50 on the credit slip's 1010 plus 40, and cash is 2030 + 500 + 40 = 2570;
    // the 2030 paid in cash adds no tax.
    purchase(1, 2, 60, true, {{0, kOld, 2030, 0}, {0, kOld, 500, 40, 2}});
    postPurchases();
    EXPECT_EQ(amountsOf(month(supplier(60), 5)), (Amounts{3540, 0, 0, 0, 90, 2570}));

    // Reversing leaves lines with a negative Dno for the next posting, which must take them out of
    // the month and then delete them, as the last count checks.
    reverse("Dsr", "Dsd", 1, 2);
    postPurchases();
    EXPECT_EQ(amountsOf(month(supplier(60), 5)), (Amounts{1010, 0, 0, 0, 50, 0}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dsd WHERE Dno < 0"), 0);
}

// A line counts for its own supplier; without header it counts in amounts, line tax and
// inclusive tax, not as cash. A supplier missing from the master gets months, no head.
TEST_P(UpdateTsiDTest, LinesWithoutHeaderAndMissingSuppliers)
{
    sir(70, 3);
    // The final false leaves the header out. The cash flag belongs to the header, so 1500 and the
    // tax of 80 + 40 are counted but the cash column stays 0.
    purchase(1, 5, 70, true, {{0, kOld, 1000, 80}, {0, kOld, 500, 40, 2}}, false);
    // The line names supplier 999 while its slip belongs to 70. Without a master row there is no
    // tax kind to go by, so its 24 of tax is not counted.
    purchase(1, 6, 70, false, {{0, kOld, 300, 24, 1, 5, 999}});
    postPurchases();

    EXPECT_EQ(amountsOf(month(supplier(70), 5)), (Amounts{1500, 0, 0, 0, 120, 0}));
    EXPECT_EQ(amountsOf(month(supplier(999), 5)), (Amounts{300, 0, 0, 0, 0, 0}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tsi WHERE SirCode = 999"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TsiD WHERE SirCode = 999"), 13);
}

TEST_P(UpdateTsiDTest, NewHeadTakesTheMasterValues)
{
    exec("INSERT INTO Sbn (Code, Namae) VALUES (3, '資材')");
    sir(80, 3, 1, 1, 2);     // closing day of its own: 25
    sir(81, 3, 1, 1, 1);     // the company's: 31
    exec("UPDATE Sir SET SbnCode = 3 WHERE Code = 80");
    // A missing name, like a missing Sbn row, must reach the head as a single blank and not as
    // NULL.
    exec("UPDATE Sir SET Namae = NULL WHERE Code = 81");
    purchase(1, 1, 80, false, {{0, kOld, 100, 8}});
    purchase(1, 2, 81, false, {{0, kOld, 100, 8}});
    postPurchases();

    dao::Recordset rs = ctx.db.openRecordset("SELECT SirNamae, SbnCode, SbnNamae, Sime, Nendo FROM Tsi ORDER BY SirCode");
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs["SirNamae"].toText(), QStringLiteral("仕入先80"));
    EXPECT_EQ(rs["SbnCode"].toInt(), 3);
    EXPECT_EQ(rs["SbnNamae"].toText(), QStringLiteral("資材"));
    EXPECT_EQ(rs["Sime"].toInt(), 25);
    EXPECT_EQ(rs["Nendo"].toLong(), 2024);
    rs.moveNext();
    EXPECT_EQ(rs["SirNamae"].toText(), QStringLiteral(" "));
    EXPECT_EQ(rs["SbnNamae"].toText(), QStringLiteral(" "));
    EXPECT_EQ(rs["Sime"].toInt(), 31);
}

// Month 5 lies inside the fiscal year for both starts, so the tests can use it unchanged; what
// depends on the year's end goes through last().
INSTANTIATE_TEST_SUITE_P(FirstMonth, UpdateTsiDTest, ::testing::Values(4, 1));

}

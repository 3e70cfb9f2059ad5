// The rebuild's month loop, its cases by ledger, the master reflection and the repair of
// empty amounts.
#include "PostingRunFixture.h"

#include "posting/Rebuild.h"

using namespace ledgertest;

namespace {

TEST(RebuildMonths, RangesRunForwardAndWrapAfterTwelve)
{
    using V = std::vector<int16_t>;
    EXPECT_EQ(posting::rangeMonths(3, 3), (V{3}));
    EXPECT_EQ(posting::rangeMonths(11, 2), (V{11, 12, 1, 2}));
    EXPECT_EQ(posting::rangeMonths(4, 3), (V{4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3}));
    EXPECT_EQ(posting::rangeMonths(1, 12).size(), 12u);
    EXPECT_TRUE(posting::rangeMonths(0, 3).empty());
    EXPECT_TRUE(posting::rangeMonths(4, 13).empty());
}

class RebuildTest : public PostingRunFixture {
protected:
    bool rebuild(posting::RebuildLedgers which, int16_t first, int16_t last, std::vector<int16_t> offices = {1})
    {
        return posting::runRebuild(ctx, offices, posting::rangeMonths(first, last), which);
    }
    // The amounts of a month spoiled: what a rebuild must put right.
    void spoil(const QString& months, int g)
    {
        exec(QStringLiteral("UPDATE %1 SET Gaku = 777, ZeiGaku = NULL, Genkin = 5, KTotal = 1, NTotal = 9 "
                            "WHERE Getudo = ?").arg(months),
             {Value(g)});
    }
};

// Per-invoice tax of the month's total, rounded once by the partner's unit and method; a cash
// slip counts as sale and cash, so it leaves the balance; no kind-3 line, no expense.
TEST_P(RebuildTest, TaxAndCashAsThePostingComputesThem)
{
    tor(100, 1, 1, 1);           // per invoice, unit 1 yen, truncate
    tor(200, 3);                 // per line
    sir(300, 1, 2, 2);           // per invoice, ten yen, half up
    sale(1, 1, 100, 0, false, {{0, kOld, 600, 30, 1, 5}, {0, kOld, 405, 20, 1, 5}});
    sale(1, 2, 200, 0, true, {{0, kOld, 1000, 50, 1, 5}});
    purchase(1, 1, 300, false, {{0, kOld, 2019, 0, 1, 5}});
    ASSERT_TRUE(run());
    spoil("TtoD", 5);
    spoil("TsiD", 5);

    ASSERT_TRUE(rebuild(posting::RebuildLedgers::All, 5, 5));
    EXPECT_EQ(amountsOf(month(customer(100), 5)), (Amounts{1005, 0, 0, 0, 50, 0}));
    EXPECT_EQ(amountsOf(month(customer(200), 5)), (Amounts{1000, 0, 0, 0, 50, 1050}));
    EXPECT_EQ(amountsOf(month(supplier(300), 5)), (Amounts{2019, 0, 0, 0, 100, 0}));
    EXPECT_EQ(month(customer(200), 6).Zenkaigaku, month(customer(200), 5).Zenkaigaku);
}

// The balances are walked from the first fiscal month over every key of the office, whatever
// month was rebuilt; the other office's rows stay as they are.
TEST_P(RebuildTest, WalksTheWholeYearOfTheOfficeOnly)
{
    tor(100, 3);
    sale(1, 1, 100, 0, false, {{0, kOld, 1000, 100, 1, first()}});
    sale(2, 1, 100, 0, false, {{0, kOld, 3000, 300, 1, first()}});
    ASSERT_TRUE(run());
    exec("UPDATE TtoD SET Zenkaigaku = 0 WHERE Getudo <> ?", {Value(first())});
    exec("UPDATE Tto SET Zan = 0");
    const int later = first() % 12 + 1;

    ASSERT_TRUE(rebuild(posting::RebuildLedgers::Customers, int16_t(later), int16_t(later)));
    EXPECT_EQ(month(customer(100, 0, 1), later).Zenkaigaku, Currency(1100));
    EXPECT_EQ(month(customer(100, 0, 1), last()).Zenkaigaku, Currency(1100));
    EXPECT_EQ(month(customer(100, 0, 1), 13).Zenkaigaku, Currency(1100));
    EXPECT_EQ(zan("Tto", "TorCode = 100 AND EigCode = 1", {}), Currency(1100));
    EXPECT_EQ(month(customer(100, 0, 2), later).Zenkaigaku, Currency(0));
    EXPECT_EQ(zan("Tto", "TorCode = 100 AND EigCode = 2", {}), Currency(0));
    exec("UPDATE TtoD SET Zenkaigaku = ? WHERE EigCode = 2 AND Getudo > 0 AND Getudo <> ?", {yen(3300), Value(first())});
    exec("UPDATE Tto SET Zan = ? WHERE EigCode = 2", {yen(3300)});
}

// The product month is refilled from its lines; its stock is the month's opening plus the new
// net quantity, and the later months and Zan follow.
TEST_P(RebuildTest, ProductMonthRefilledWithItsOpeningStock)
{
    hin("A1", "りんご", 3);
    productSlip(false, 1, 1, {{"A1", 10, 1000, "2024-05-10", 0, 5}});
    productSlip(true, 1, 2, {{"A1", 4, 800, "2024-06-10", 0, 6}, {"A1", 1, 200, "2024-06-11", 3, 6}});
    ASSERT_TRUE(run());
    const QString may = stock("A1", 5), june = stock("A1", 6), lastMonth = stock("A1", last());
    // Wrong movements (the stock moved with them) and a wrong stock after them.
    exec("UPDATE ThiD SET SSuu = 7, USuu = NULL, TSuu = TSuu + 12, ZSuu = ZSuu + 12, UGaku = 5, UTotal = 5 "
         "WHERE Getudo = 6");
    exec("UPDATE ThiD SET TSuu = 40, ZSuu = 40, KSuu = 3 WHERE Getudo = ?", {Value(last())});
    exec("UPDATE Thi SET Zan = 0");

    ASSERT_TRUE(rebuild(posting::RebuildLedgers::Products, 6, 6));
    EXPECT_EQ(stock("A1", 5), may);
    EXPECT_EQ(stock("A1", 6), june);
    EXPECT_EQ(stock("A1", last()), lastMonth);
    EXPECT_EQ(productAmounts("A1", 6), "0 0 0 0 0 | 800 0 0 200 1000");
    EXPECT_EQ(thiZan("A1"), 5);
}

// Reflection takes names and terms from the masters into the heads of every office; a head
// whose category is gone keeps its values, a deleted destination's name becomes " ".
TEST_P(RebuildTest, ReflectionCopiesMasterNamesIntoEveryOffice)
{
    tor(100, 3);
    tor(200, 3);
    nou(100, 1, 1);
    nou(100, 2, 2);
    sir(300, 3, 1, 1, 2);
    exec("INSERT INTO Sbn (Code, Namae) VALUES (4, '資材')");
    exec("UPDATE Sir SET SbnCode = 4");
    hin("A1", "りんご", 3);
    for (int eig : {1, 2}) {
        sale(eig, 1, 100, 1, false, {{0, kOld, 100, 0, 1, 5}});
        sale(eig, 2, 100, 2, false, {{0, kOld, 100, 0, 1, 5}});
        sale(eig, 3, 200, 0, false, {{0, kOld, 100, 0, 1, 5}});
        purchase(eig, 1, 300, false, {{0, kOld, 100, 0, 1, 5}});
        productSlip(true, eig, 9, {{"A1", 1, 100}});
    }
    ASSERT_TRUE(run());
    exec("UPDATE Tor SET Namae = '新名', Sime = 10 WHERE Code = 100");
    exec("UPDATE Tor SET Namae = '別名', TbnCode = 99 WHERE Code = 200");
    exec("UPDATE Nou SET Namae = '新店' WHERE Code = 1");
    exec("DELETE FROM Nou WHERE Code = 2");
    exec("UPDATE Sir SET Namae = '新仕入', Sime = 15");
    exec("UPDATE Hin SET Namae = 'みかん', HbnCode = 8");

    posting::reflectTor(ctx);
    posting::reflectSir(ctx);
    posting::reflectHin(ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tto WHERE TorCode = 100 AND TorNamae = '新名' AND Sime = 10"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tto WHERE TorCode = 200 AND TorNamae = '得意先200' AND TbnCode = 7"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tto WHERE NouCode = 1 AND NouNamae = '新店本店'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tto WHERE NouCode = 2 AND NouNamae = ' '"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tsi WHERE SirNamae = '新仕入' AND Sime = 15 AND SbnNamae = '資材'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Thi WHERE HinNamae = 'みかん' AND HbnCode = 8"), 2);
}

// Every empty quantity and amount of every month row and work row becomes 0; keys, values
// and heads stay; a second run changes nothing.
TEST_P(RebuildTest, RepairZeroesEmptyAmountsOnly)
{
    tor(100, 3);
    sir(300, 3);
    hin("A1", "りんご", 3);
    sale(1, 1, 100, 0, false, {{0, kOld, 1000, 100, 1, 5}});
    purchase(2, 1, 300, false, {{0, kOld, 500, 50, 1, 5}});
    productSlip(true, 1, 9, {{"A1", 1, 100}});
    ASSERT_TRUE(run());
    exec("UPDATE TtoD SET Genkin = NULL, Zenkaigaku = NULL WHERE Getudo = 5");
    exec("UPDATE TsiD SET NTotal = NULL WHERE Getudo = 13");
    exec("UPDATE ThiD SET KSuu = NULL, UTotal = NULL WHERE Getudo = 5");
    exec("INSERT INTO TtoD (TorCode, NouCode, EigCode, Getudo, Gaku) VALUES (100, 0, 1, -10, 5)");
    exec("UPDATE Thi SET Zan = NULL");

    posting::zeroNullDaichou(ctx.db);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TtoD WHERE Getudo = 5 AND Genkin = 0 AND Zenkaigaku = 0 AND ZeiGaku = 1000000"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TsiD WHERE Getudo = 13 AND NTotal = 0"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ThiD WHERE Getudo = 5 AND KSuu = 0 AND UTotal = 0 AND USuu = 1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TtoD WHERE Getudo = -10 AND Gaku = 5 AND Genkin = 0"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Thi WHERE Zan IS NULL"), 1);
    const QString once = dump();
    posting::zeroNullDaichou(ctx.db);
    EXPECT_EQ(dump(), once);
    exec("DELETE FROM TtoD WHERE Getudo < 0");
}

INSTANTIATE_TEST_SUITE_P(FirstMonth, RebuildTest, ::testing::Values(4, 1));

}

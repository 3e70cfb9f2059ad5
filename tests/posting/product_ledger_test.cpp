// The product ledger through the posting run: heads, month sums by line kind, the stock chain.
#include "PostingRunFixture.h"

#include "slips/SlipStore.h"

using namespace ledgertest;

namespace {

class ProductLedgerTest : public PostingRunFixture {};

TEST_P(ProductLedgerTest, NewProductBuyingEightSellingFiveInApril)
{
    hin("A1", "商品Ａ", 3);
    productSlip(false, 1, 1, {{"A1", 8, 800, "2024-04-15", 0, 4}});
    productSlip(true, 1, 1, {{"A1", 5, 1000, "2024-04-20", 0, 4}});
    ASSERT_TRUE(run());

    EXPECT_EQ(count("SELECT COUNT(*) FROM ThiD WHERE HinCode = 'A1'"), 13);
    dao::Recordset head = ctx.db.openRecordset("SELECT HinNamae, HbnCode, Zan FROM Thi WHERE HinCode = 'A1'");
    ASSERT_FALSE(head.eof());
    EXPECT_EQ(head["HinNamae"].toText(), QStringLiteral("商品Ａ"));
    EXPECT_EQ(head["HbnCode"].toInt(), 3);
    EXPECT_EQ(head["Zan"].toInt(), 3);
    EXPECT_EQ(stock("A1", 4), "8/5/3/3/0");
    EXPECT_EQ(productAmounts("A1", 4), "800 0 0 0 800 | 1000 0 0 0 1000");
    for (int m : {5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3})
        EXPECT_EQ(stock("A1", m), "0/0/3/3/0") << "month " << m;
    EXPECT_EQ(stock("A1", 13), "0/0/0/0/0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1") + count("SELECT COUNT(*) FROM Dsd WHERE ThiFlag = -1"), 0);
    EXPECT_TRUE(captions.contains("商品台帳：Step 7 1 / 1"));
}

// A code typed in another letter case is the same product: one month, one head, one chain.
TEST_P(ProductLedgerTest, CodesDifferingInLetterCaseSumIntoOneProduct)
{
    hin("A1", "商品Ａ", 3);
    productSlip(false, 1, 1, {{"A1", 8, 800, "2024-04-15", 0, 4}});
    productSlip(true, 1, 1, {{"a1", 5, 1000, "2024-04-20", 0, 4}, {"A1", 1, 200, "2024-04-21", 0, 4}});
    ASSERT_TRUE(run());

    EXPECT_EQ(count("SELECT COUNT(*) FROM ThiD"), 13);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Thi WHERE HinCode = 'A1'"), 1);
    EXPECT_EQ(productAmounts("A1", 4), "800 0 0 0 800 | 1200 0 0 0 1200");
    EXPECT_EQ(stock("A1", 4), "8/6/2/2/0");
    EXPECT_EQ(thiZan("A1"), 2);
}

// Line kinds: purchases only, sales of kind 0 only, an expense line; the kinds no line has are 0.
TEST_P(ProductLedgerTest, AmountsByLineKind)
{
    productSlip(false, 1, 1, {{"P", 2, 1000, kOld, 0}, {"P", -1, -200, kOld, 1}, {"P", 0, -50, kOld, 2}});
    productSlip(true, 1, 1, {{"S", 4, 400, kOld, 0}, {"S", 1, 100, kOld, 0}});
    productSlip(true, 1, 2, {{"E", 0, 1000, kOld, 3}});
    ASSERT_TRUE(run());

    EXPECT_EQ(productAmounts("P", 5), "1000 -200 -50 0 750 | 0 0 0 0 0");
    EXPECT_EQ(stock("P", 5), "1/0/1/1/0");
    EXPECT_EQ(stock("P", 6), "0/0/1/1/0");
    EXPECT_EQ(productAmounts("S", 5), "0 0 0 0 0 | 500 0 0 0 500");
    EXPECT_EQ(stock("S", 5), "0/5/-5/-5/0");
    EXPECT_EQ(productAmounts("E", 5), "0 0 0 0 0 | 0 0 0 1000 1000");
    // No product master row: months but no head.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Thi"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ThiD"), 39);
}

TEST_P(ProductLedgerTest, LastFiscalMonthHasNoRollForward)
{
    hin("A1", "商品Ａ", 1);
    productSlip(false, 1, 1, {{"A1", 4, 400, "2025-03-10", 0, 3}});
    ASSERT_TRUE(run());
    EXPECT_EQ(stock("A1", 3), "4/0/4/4/0");
    EXPECT_EQ(stock("A1", 2), "0/0/0/0/0");
    EXPECT_EQ(thiZan("A1"), 4);
}

// Months 5 and 2 of one product in one run: the chain starts at month 5 and takes month 2's
// movement in on its way; months before 5 stay.
TEST_P(ProductLedgerTest, TwoMonthsChainInFiscalOrder)
{
    hin("A1", "商品Ａ", 1);
    productSlip(true, 1, 1, {{"A1", 2, 200, "2024-05-10", 0, 5}});
    productSlip(false, 1, 1, {{"A1", 5, 500, "2025-02-10", 0, 2}});
    ASSERT_TRUE(run());
    EXPECT_EQ(stock("A1", 4), "0/0/0/0/0");
    EXPECT_EQ(stock("A1", 5), "0/2/-2/-2/0");
    EXPECT_EQ(stock("A1", 1), "0/0/-2/-2/0");
    EXPECT_EQ(stock("A1", 2), "5/0/3/3/0");
    EXPECT_EQ(stock("A1", 3), "0/0/3/3/0");
    EXPECT_EQ(thiZan("A1"), 3);

    // A later run for month 7 only rolls from 7 on; earlier months keep their stock.
    productSlip(true, 1, 2, {{"A1", 1, 100, "2024-07-01", 0, 7}});
    ASSERT_TRUE(run());
    EXPECT_EQ(stock("A1", 6), "0/0/-2/-2/0");
    EXPECT_EQ(stock("A1", 7), "0/1/-3/-3/0");
    EXPECT_EQ(stock("A1", 2), "5/0/2/2/0");
    EXPECT_EQ(thiZan("A1"), 2);
}

TEST_P(ProductLedgerTest, ReversalOfAPostedSaleTakesItBack)
{
    hin("A1", "商品Ａ", 1);
    productSlip(false, 1, 1, {{"A1", 10, 3000, "2024-04-10", 0, 4}});
    productSlip(true, 1, 7, {{"A1", 3, 900, kOld, 0, 5}});
    ASSERT_TRUE(run());
    EXPECT_EQ(stock("A1", 5), "0/3/7/7/0");

    slips::SlipStore("Dur").cancelSlip(7, 1);   // posted: reversed under -7
    ASSERT_EQ(count("SELECT COUNT(*) FROM Dud WHERE Dno = -7 AND Suu = -3 AND ThiFlag = -1"), 1);
    ASSERT_TRUE(run());
    EXPECT_EQ(stock("A1", 5), "0/0/10/10/0");
    EXPECT_EQ(productAmounts("A1", 5), "0 0 0 0 0 | 0 0 0 0 0");
    EXPECT_EQ(stock("A1", 3), "0/0/10/10/0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE Dno < 0") + count("SELECT COUNT(*) FROM Dur WHERE Dno < 0"), 0);
}

// Stored rows that are not whole: Null fields count 0; a missing month receives nothing and the
// month after it keeps its stock (it has no predecessor to follow), the rest chain on.
TEST_P(ProductLedgerTest, NullFieldsAndMissingMonthRows)
{
    exec("INSERT INTO Thi (HinCode, EigCode, HinNamae, HbnCode, Zan) VALUES ('B1', 1, 'b', 1, 0), ('C1', 1, 'c', 1, 10)");
    exec("INSERT INTO ThiD (HinCode, EigCode, Getudo, SSuu, USuu, ZSuu, TSuu, KSuu, SGaku, UGaku) "
         "WITH RECURSIVE m(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM m WHERE g < 13) "
         "SELECT h, 1, g, 0, 0, t, t, 0, 0, 0 FROM m, (SELECT 'B1' AS h, 0 AS t UNION ALL SELECT 'C1', 10)");
    exec("UPDATE ThiD SET SSuu = NULL, USuu = NULL, ZSuu = NULL, TSuu = NULL, KSuu = NULL, UGaku = NULL "
         "WHERE HinCode = 'B1' AND Getudo IN (6, 7)");
    exec("DELETE FROM ThiD WHERE HinCode = 'C1' AND Getudo = 6");

    productSlip(false, 1, 1, {{"B1", 2, 100, "2024-06-01", 0, 6}});
    productSlip(true, 1, 1, {{"B1", 0, 100, "2024-06-02", 0, 6}, {"C1", 4, 400, "2024-06-02", 0, 6}});
    exec("UPDATE Dud SET Suu = NULL WHERE HinCode = 'B1'");
    productSlip(false, 1, 2, {{"C1", 1, 100, "2024-08-01", 0, 8}});
    ASSERT_TRUE(run());

    EXPECT_EQ(stock("B1", 6), "2/0/2/2/-");
    EXPECT_EQ(productAmounts("B1", 6), "100 0 0 0 100 | 100 0 0 0 100");
    EXPECT_EQ(stock("B1", 7), "-/-/2/2/0");
    EXPECT_EQ(thiZan("B1"), 2);

    EXPECT_EQ(stock("C1", 6), "missing");
    EXPECT_EQ(stock("C1", 7), "0/0/10/10/0");
    EXPECT_EQ(stock("C1", 8), "1/0/11/11/0");
    EXPECT_EQ(stock("C1", 3), "0/0/11/11/0");
    EXPECT_EQ(thiZan("C1"), 11);
}

TEST_P(ProductLedgerTest, OfficesApartAndLinesBeforeTheYearInTheFirstMonth)
{
    productSlip(true, 1, 1, {{"A1", 2, 200, kOld}, {"a1", 1, 100, kOld}});   // codes without case
    productSlip(true, 2, 1, {{"A1", 5, 500, kOld}});
    productSlip(false, 1, 2, {{"A1", 7, 700, "2024-03-20", 0, 4}});          // before the year
    ASSERT_TRUE(run());

    EXPECT_EQ(stock("A1", 5, 1), "0/3/4/4/0");
    EXPECT_EQ(stock("A1", 5, 2), "0/5/-5/-5/0");
    EXPECT_EQ(stock("A1", 4, 1), "7/0/7/7/0");
    EXPECT_EQ(stock("A1", 3, 1), "0/0/4/4/0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM ThiD"), 26);
}

// The sums and the stock chain worked out in C++ from one read of the touched products' months
// give what the SQL's eleven links give (Null fields, a missing month, a chain starting after the
// first month, codes in other case, two offices), and each month row is written once.
TEST_P(ProductLedgerTest, TheStockChainInOneReadWritesEachMonthOnceAsTheSqlLinksDo)
{
    exec("INSERT INTO Thi (HinCode, EigCode, HinNamae, HbnCode, Zan) VALUES ('B1', 1, 'b', 1, 0), ('C1', 1, 'c', 1, 10), "
         "('D1', 2, 'd', 1, 3)");
    exec("INSERT INTO ThiD (HinCode, EigCode, Getudo, SSuu, USuu, ZSuu, TSuu, KSuu, SGaku, UGaku) "
         "WITH RECURSIVE m(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM m WHERE g < 13) "
         "SELECT h, e, g, 1, 0, t, t, 2, 5, 0 FROM m, (SELECT 'B1' AS h, 1 AS e, 0 AS t UNION ALL SELECT 'C1', 1, 10 "
         "UNION ALL SELECT 'D1', 2, 3)");
    exec("UPDATE ThiD SET SSuu = NULL, USuu = NULL, ZSuu = NULL, TSuu = NULL, KSuu = NULL, UGaku = NULL, STotal = NULL "
         "WHERE HinCode = 'B1' AND Getudo IN (6, 7)");
    exec("DELETE FROM ThiD WHERE HinCode = 'C1' AND Getudo = 6");
    productSlip(false, 1, 1, {{"B1", 2, 100, "2024-06-01", 0, 6}, {"c1", 3, 300, "2024-09-01", 1, 9}});
    productSlip(true, 1, 1, {{"b1", 1, 100, "2024-07-02", 2, 7}, {"C1", 4, 400, "2024-06-02", 3, 6}});
    productSlip(true, 2, 2, {{"D1", 2, 200, "2025-02-02", 0, 2}, {"E1", 1, 50, "2024-03-02", 0, 4}});
    productSlip(false, 1, 3, {{"C1", 1, 100, "2024-08-01", 0, 8}, {"D1", 7, 70, "2024-11-01", 0, 11}});
    exec("CREATE TEMP TABLE Writes (r INTEGER)");
    exec("CREATE TEMP TRIGGER ThiD_Writes AFTER UPDATE ON ThiD BEGIN INSERT INTO Writes VALUES (new.rowid); END");
    const auto products = [this] {
        QStringList out;
        for (const char* t : {"ThiD", "Thi"}) {
            dao::Recordset rs = ctx.db.openRecordset(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(t));
            for (; !rs.eof(); rs.moveNext()) {
                QStringList row;
                for (int i = 0; i < rs.fieldCount(); ++i)
                    row << (rs.field(i).isNull() ? QStringLiteral("NULL") : rs.field(i).toText());
                out << row.join('|');
            }
        }
        out << QString::number(count("SELECT COUNT(*) FROM ThiD WHERE typeof(TSuu) NOT IN ('integer', 'null')"));
        return out.join('\n');
    };
    QString inSql;
    for (const bool oneRead : {false, true}) {
        SCOPED_TRACE(oneRead ? "one read" : "SQL");
        const SummedWay way(oneRead);
        ctx.db.beginTrans();
        exec("DELETE FROM Writes");
        ASSERT_TRUE(run());
        const QString after = products();
        const int writes = count("SELECT COUNT(*) FROM Writes");
        const int rows = count("SELECT COUNT(DISTINCT r) FROM Writes");
        ctx.db.rollback();
        if (!oneRead) {
            inSql = after;
            continue;
        }
        EXPECT_TRUE(after == inSql) << after.toStdString() << "\n----\n" << inSql.toStdString();
        EXPECT_GT(rows, 20);
        EXPECT_EQ(writes, rows);
    }
}

INSTANTIATE_TEST_SUITE_P(April, ProductLedgerTest, ::testing::Values(4));

}

// Sums and balances beyond the money range: the posting run and the rebuild refuse the whole
// run, change nothing and name the account, the month and the slip.
#include "PostingRunFixture.h"

#include "posting/Rebuild.h"

using namespace ledgertest;

namespace {

// 900,000,000,000,000 yen: one line fits the range, two of them do not.
constexpr int64_t kHuge = 9'000'000'000'000'000'000;
// 100,000,000,000,000 yen.
constexpr int64_t kTenth = 1'000'000'000'000'000'000;

const QString kHead = QStringLiteral("金額が大きすぎるため、台帳に書き込めません。");

class LedgerOverflowTest : public PostingRunFixture {
protected:
    // A slip whose lines (raw amounts, no tax stored; untaxed unless zeiFlag says otherwise)
    // were written straight into the file.
    void slip(bool sales, int dno, int partner, const QString& hin, const std::vector<int64_t>& raw,
              int getudo = 5, int thiFlag = -1, const QString& date = kOld, int zeiFlag = 3)
    {
        const QString h = sales ? "Dur" : "Dsr";
        const QString p = sales ? "TorCode" : "SirCode";
        exec(QStringLiteral("INSERT INTO %1 (Dno, Hizuke, %2, Kubun, EigCode) VALUES (?, ?, ?, 0, 1)").arg(h, p),
             {Value(dno), Value(date), Value(partner)});
        int eda = 1;
        for (int64_t r : raw)
            exec(QStringLiteral("INSERT INTO %1 (Dno, Eda, Kubun, Hizuke, HinCode, Suu, UGaku, %2, ZeiGaku, ZeiFlag, "
                                "EigCode, Getudo, ThiFlag) VALUES (?, ?, 0, ?, ?, 1, ?, ?, 0, ?, 1, ?, ?)")
                     .arg(sales ? "Dud" : "Dsd", p),
                 {Value(dno), Value(eda++), Value(date), Value(hin), Value(Currency::fromRaw(r)), Value(partner),
                  Value(zeiFlag), Value(getudo), Value(thiFlag)});
    }
};

TEST_P(LedgerOverflowTest, APostingRunOverAnOverRangeSlipIsRefusedWithItsAccountAndSlip)
{
    struct Case {
        const char* what;
        std::function<void()> seed;
        QString account;
        QString slip;
    };
    const std::vector<Case> cases{
        // Two lines whose sum leaves the range (SQLite's SUM raises).
        {"sales slip", [this] { slip(true, 7, 100, "A1", {kHuge, kHuge}); },
         "得意先台帳　得意先 100　営業所 1　5月分", "売上伝票　営業所 1　伝票No.7"},
        {"purchase slip", [this] { slip(false, 8, 200, "B1", {kHuge, kHuge}, 6); },
         "仕入先台帳　仕入先 200　営業所 1　6月分", "仕入伝票　営業所 1　伝票No.8"},
        // One line, but its tax per invoice leaves the range.
        {"tax", [this] { slip(true, 15, 100, "A1", {kHuge}, 5, -1, kOld, 1); },
         "得意先台帳　得意先 100　営業所 1　5月分", "売上伝票　営業所 1　伝票No.15"},
        // Two customers' slips of one product: only the product's month overflows.
        {"one product",
         [this] {
             slip(true, 9, 100, "A1", {kHuge / 2});
             slip(true, 10, 300, "A1", {kHuge / 2 + kTenth});
         },
         "商品台帳　商品 A1　営業所 1　5月分", "売上伝票　営業所 1　伝票No.10"},
        // A month already posted near the top, and a new slip that "+" would turn into a REAL:
        // the new slip is named, the posted one fitted.
        {"posted month",
         [this] {
             slip(true, 11, 100, "A1", {kHuge});
             ASSERT_TRUE(run());
             slip(true, 12, 100, "A2", {kTenth});
         },
         "得意先台帳　得意先 100　営業所 1　5月分", "売上伝票　営業所 1　伝票No.12"},
        // The same into the next month: the balance carried from month 6 overflows.
        {"balance",
         [this] {
             slip(true, 13, 100, "A1", {kHuge});
             ASSERT_TRUE(run());
             slip(true, 14, 100, "A2", {kTenth}, 6, -1, "2024-06-10");
         },
         "得意先台帳　得意先 100　営業所 1　6月分", "売上伝票　営業所 1　伝票No.14"},
        // A product's month posted near the top and another customer's slip of it: the product's
        // month alone leaves the range, where "+" would turn it into a REAL.
        {"product's posted month",
         [this] {
             slip(true, 16, 100, "A1", {kHuge});
             ASSERT_TRUE(run());
             slip(true, 17, 300, "A1", {kTenth});
         },
         "商品台帳　商品 A1　営業所 1　5月分", "売上伝票　営業所 1　伝票No.17"},
    };
    tor(100, 1);
    tor(300, 2);
    sir(200, 2);
    for (const bool oneRead : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (oneRead ? ", one read" : ", SQL"));
            const SummedWay way(oneRead);
            c.seed();
            EXPECT_EQ(refused([this] { return run(); }).toStdString(),
                      (kHead + '\r' + c.account + '\r' + c.slip).toStdString());
            EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE ThiFlag = 0") + count("SELECT COUNT(*) FROM Dsd WHERE ThiFlag = 0"),
                      count("SELECT COUNT(*) FROM Dud WHERE Dno IN (11, 13, 16)"));
            // The slip changed, the run goes through.
            exec("DELETE FROM Dud WHERE ThiFlag = -1");
            exec("DELETE FROM Dsd WHERE ThiFlag = -1");
            ASSERT_TRUE(run());
            clearSlipsAndLedgers();
        }
    }
}

// The balance leaves the range in July, a month after the largest line: the refusal names
// July and its slip, on both ways of summing, whether June was posted before or with it.
TEST_P(LedgerOverflowTest, TheMonthAndSlipWhereTheBalanceLeavesTheRangeAreNamed)
{
    tor(3, 2);
    const QString expected = kHead + "\r得意先台帳　得意先 3　営業所 1　7月分\r売上伝票　営業所 1　伝票No.9002";
    for (const bool oneRead : {true, false}) {
        for (const bool junePosted : {false, true}) {
            SCOPED_TRACE(std::string(oneRead ? "one read" : "SQL") + (junePosted ? ", June posted" : ", together"));
            const SummedWay way(oneRead);
            slip(true, 9001, 3, "A1", {6'000'000'000'000'000'000}, 6, -1, "2024-06-10");
            if (junePosted) {
                ASSERT_TRUE(run());
            }
            slip(true, 9002, 3, "A2", {4'000'000'000'000'000'000}, 7, -1, "2024-07-10");
            EXPECT_EQ(refused([this] { return run(); }).toStdString(), expected.toStdString());
            for (const char* t : {"Dur", "Dud", "Thi", "ThiD", "Tto", "TtoD"})
                exec(QStringLiteral("DELETE FROM %1").arg(t));
        }
    }
}

// A file that already holds posted lines beyond the range: the rebuild refuses the same way,
// for the slips' lines and for the receipts.
TEST_P(LedgerOverflowTest, TheRebuildRefusesAnOverRangeMonthWhole)
{
    tor(100, 1);
    slip(true, 3, 100, "A1", {1000 * Currency::Scale});
    ASSERT_TRUE(run());
    const auto rebuild = [this] {
        return posting::runRebuild(ctx, {1}, posting::rangeMonths(first(), last()), posting::RebuildLedgers::All);
    };
    ASSERT_TRUE(rebuild());

    for (const bool oneRead : {true, false}) {
        SCOPED_TRACE(oneRead ? "one read" : "SQL");
        const SummedWay way(oneRead);
        slip(true, 4, 100, "A1", {kHuge, kHuge}, 5, 0);
        EXPECT_EQ(refused(rebuild).toStdString(),
                  (kHead + "\r得意先台帳　得意先 100　営業所 1　5月分\r売上伝票　営業所 1　伝票No.4").toStdString());

        exec("DELETE FROM Dud WHERE Dno = 4");
        exec("DELETE FROM Dur WHERE Dno = 4");
        for (int eda : {1, 2})
            exec("INSERT INTO Dny (Dno, Eda, Hizuke, TorCode, NouCode, Kubun, NGaku, Getudo, EigCode) "
                 "VALUES (5, ?, '2024-07-01', 100, 0, 1, ?, 7, 1)",
                 {Value(eda), Value(Currency::fromRaw(kHuge))});
        EXPECT_EQ(refused(rebuild).toStdString(),
                  (kHead + "\r得意先台帳　得意先 100　営業所 1　7月分\r入金伝票　営業所 1　伝票No.5").toStdString());
        exec("DELETE FROM Dny");
        ASSERT_TRUE(rebuild());
    }
}

// A REAL an older version left in an account this run does not touch refuses nothing; the
// rebuild of its office writes it anew.
TEST_P(LedgerOverflowTest, AnOlderRealElsewhereDoesNotBlockTheRun)
{
    tor(100, 1);
    tor(300, 2);
    slip(true, 3, 300, "A1", {1000 * Currency::Scale});
    ASSERT_TRUE(run());
    exec("UPDATE Tto SET Zan = 9.5e18 WHERE TorCode = 300");
    slip(true, 4, 100, "A2", {500 * Currency::Scale});
    ASSERT_TRUE(run());
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tto WHERE typeof(Zan) = 'real'"), 1);
    ASSERT_TRUE(posting::runRebuild(ctx, {1}, posting::rangeMonths(first(), last()), posting::RebuildLedgers::All));
    EXPECT_EQ(ctx.db.scalar("SELECT Zan FROM Tto WHERE TorCode = 300").toCurrency(), Currency(1000));
}

INSTANTIATE_TEST_SUITE_P(FirstMonth, LedgerOverflowTest, ::testing::Values(4, 1));

}

// A generated year of slips, entered, edited and deleted through the stores between runs: the
// ledgers always equal what the remaining slips say.
#include "FakeDialogs.h"
#include "LedgerInvariants.h"
#include "SlipScenario.h"
#include "TempWorkFolder.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "posting/LineSums.h"
#include "posting/MonthTax.h"
#include "posting/PostTtoD.h"
#include "posting/PostingRun.h"
#include "posting/Rebuild.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

using Sums = std::array<int64_t, 11>;

// A computed sum of a currency column: its raw ten-thousandths (no declared type to convert by).
int64_t raw(const Value& v) { return v.toText().toLongLong(); }   // Gaku HGaku NGaku KGaku, Genkin..Chousei, cash sales

// Expected month amounts per account "T/N/E/g" (customers) or "S/E/g" (suppliers), from the
// slips: sales by line kind and cash slips into their account and, for a destination billed
// through its customer, into the customer row too; receipts by kind into their own account.
QMap<QString, Sums> expected(const dao::Database& db, bool customers)
{
    QMap<QString, Sums> out;
    const QString lines = customers
        ? QStringLiteral("SELECT h.TorCode || '/' || COALESCE(h.NouCode, 0) || '/' || h.EigCode || '/' || l.Getudo, "
                         "l.Kubun, SUM(l.UGaku), SUM(CASE WHEN h.Kubun = 1 THEN l.UGaku + l.ZeiGaku ELSE 0 END), "
                         "h.TorCode || '/0/' || h.EigCode || '/' || l.Getudo, "
                         "COALESCE(h.NouCode, 0) <> 0 AND COALESCE((SELECT SeiFlag FROM Nou n WHERE n.TorCode = h.TorCode "
                         "AND n.Code = h.NouCode), 1) <> 2 "
                         "FROM Dud l JOIN Dur h ON h.Dno = l.Dno AND h.EigCode = l.EigCode "
                         "GROUP BY 1, 2, 5, 6")
        : QStringLiteral("SELECT l.SirCode || '/' || l.EigCode || '/' || l.Getudo, l.Kubun, SUM(l.UGaku), "
                         "SUM(CASE WHEN h.Kubun = 1 THEN l.UGaku + l.ZeiGaku ELSE 0 END), '', 0 "
                         "FROM Dsd l JOIN Dsr h ON h.Dno = l.Dno AND h.EigCode = l.EigCode GROUP BY 1, 2");
    for (dao::Recordset rs = db.openRecordset(lines); !rs.eof(); rs.moveNext()) {
        const int kind = rs.field(1).toInt();
        for (const QString& key : {rs.field(0).toText(), rs.field(5).toLong() ? rs.field(4).toText() : QString()}) {
            if (key.isEmpty())
                continue;
            Sums& s = out[key];
            s[size_t(kind)] += raw(rs.field(2));
            s[4] += raw(rs.field(3));   // cash sales count as received cash
        }
    }
    const QString cash = customers
        ? QStringLiteral("SELECT TorCode || '/' || COALESCE(NouCode, 0) || '/' || EigCode || '/' || Getudo, Kubun, SUM(NGaku) "
                         "FROM Dny GROUP BY 1, 2")
        : QStringLiteral("SELECT SirCode || '/' || EigCode || '/' || Getudo, Kubun, SUM(SGaku) FROM Dsh GROUP BY 1, 2");
    for (dao::Recordset rs = db.openRecordset(cash); !rs.eof(); rs.moveNext())
        out[rs.field(0).toText()][size_t(3 + rs.field(1).toInt())] += raw(rs.field(2));
    return out;
}

class ScenarioTest : public ::testing::Test {
protected:
    TempWorkFolder folder;
    FakeDialogs dialogs;
    SlipScenario scenario{{.seed = 2718}};
    posting::PostingContext ctx;

    void SetUp() override
    {
        folder.open();
        dbAccess::gDB.execute("PRAGMA synchronous = OFF");
        dbAccess::gDB.execute("PRAGMA slip.synchronous = OFF");
        scenario.setUp();
        ctx = scenario.context();
    }

    void post()
    {
        ASSERT_TRUE(posting::runPosting(ctx, -1)) << dialogs.alerts().join("\n").toStdString();
        ASSERT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join("\n").toStdString();
    }

    int count(const QString& sql) { return ctx.db.scalar(sql).toLong(); }

    void checkLedgers()
    {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1") + count("SELECT COUNT(*) FROM Dsd WHERE ThiFlag = -1"), 0);
        for (const char* t : {"Dur", "Dud", "Dsr", "Dsd"})
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Dno < 0").arg(t)), 0) << t;
        expectLedgerInvariants(ctx.db, 4, 3);
        checkAccounts(true);
        checkAccounts(false);
        checkProducts();
    }

    void checkAccounts(bool customers)
    {
        const QMap<QString, Sums> want = expected(ctx.db, customers);
        const QString sql = customers
            ? QStringLiteral("SELECT TorCode || '/' || NouCode || '/' || EigCode || '/' || Getudo, TorCode, NouCode, "
                             "EigCode, Getudo, Gaku, HGaku, NGaku, KGaku, Genkin, Kogite, Furikomi, Tegata, Sousai, "
                             "Chousei, ZeiGaku FROM TtoD WHERE Getudo > 0")
            : QStringLiteral("SELECT SirCode || '/' || EigCode || '/' || Getudo, SirCode, 0, EigCode, Getudo, Gaku, "
                             "HGaku, NGaku, KGaku, Genkin, Kogite, Furikomi, Tegata, Sousai, Chousei, ZeiGaku "
                             "FROM TsiD WHERE Getudo > 0");
        int seen = 0;
        for (dao::Recordset rs = ctx.db.openRecordset(sql); !rs.eof(); rs.moveNext()) {
            const QString key = rs.field(0).toText();
            const Sums w = want.value(key, Sums{});
            Sums got{};
            for (int i = 0; i < 10; ++i)
                got[size_t(i)] = rs.field(5 + i).toCurrency().raw();
            Sums exp = w;
            exp[10] = 0;
            EXPECT_EQ(got, exp) << (customers ? "TtoD " : "TsiD ") << key.toStdString();
            const int32_t code = rs.field(1).toLong();
            const int32_t nou = rs.field(2).toLong();
            const int16_t eig = int16_t(rs.field(3).toInt());
            const int16_t g = int16_t(rs.field(4).toInt());
            Currency tax = posting::MonthTax::of(
                ctx, {customers ? posting::LedgerKind::Customer : posting::LedgerKind::Supplier, code, nou, eig}, g);
            if (customers && nou == 0)
                tax = tax + posting::SumNouZeigaku(ctx, code, g, eig);
            EXPECT_EQ(rs.field(15).toCurrency(), tax) << "tax " << key.toStdString();
            if (want.contains(key))
                ++seen;
        }
        EXPECT_EQ(seen, want.size()) << "accounts with slips but no month row";
    }

    void checkProducts()
    {
        // Month sums of the lines (all posted now) by product, office and month.
        const QString lines = QStringLiteral(
            "SELECT HinCode, EigCode, CAST(substr(Hizuke, 6, 2) AS INTEGER) AS g, %1 AS s, Suu, Kubun, UGaku FROM %2");
        dao::Recordset rs = ctx.db.openRecordset(QStringLiteral(
            "SELECT d.HinCode, d.EigCode, d.Getudo, d.SSuu, d.USuu, d.STotal, d.UTotal, d.TSuu, d.ZSuu, "
            "COALESCE(x.ss, 0), COALESCE(x.us, 0), COALESCE(x.st, 0), COALESCE(x.ut, 0) FROM ThiD d LEFT JOIN "
            "(SELECT HinCode, EigCode, g, SUM(CASE WHEN s = 0 THEN Suu ELSE 0 END) ss, SUM(CASE WHEN s = 1 THEN Suu ELSE 0 END) us, "
            "SUM(CASE WHEN s = 0 THEN UGaku ELSE 0 END) st, SUM(CASE WHEN s = 1 THEN UGaku ELSE 0 END) ut "
            "FROM (%1 UNION ALL %2) GROUP BY HinCode, EigCode, g) x "
            "ON x.HinCode = d.HinCode AND x.EigCode = d.EigCode AND x.g = d.Getudo "
            "WHERE d.Getudo BETWEEN 1 AND 12 ORDER BY d.HinCode, d.EigCode, (d.Getudo + 8) % 12")
            .arg(lines.arg("0", "Dsd"), lines.arg("1", "Dud")));
        QString lastKey;
        int64_t stock = 0;
        for (; !rs.eof(); rs.moveNext()) {
            const QString key = rs.field(0).toText() + "/" + rs.field(1).toText();
            const QString where = key + "/" + rs.field(2).toText();
            if (key != lastKey)
                stock = 0;
            lastKey = key;
            EXPECT_EQ(rs.field(3).toLong(), rs.field(9).toLong()) << where.toStdString();
            EXPECT_EQ(rs.field(4).toLong(), rs.field(10).toLong()) << where.toStdString();
            EXPECT_EQ(rs.field(5).toCurrency().raw(), raw(rs.field(11))) << where.toStdString();
            EXPECT_EQ(rs.field(6).toCurrency().raw(), raw(rs.field(12))) << where.toStdString();
            stock += rs.field(9).toLong() - rs.field(10).toLong();
            EXPECT_EQ(rs.field(7).toLong(), stock) << "TSuu " << where.toStdString();
            EXPECT_EQ(rs.field(8).toLong(), stock) << "ZSuu " << where.toStdString();
        }
    }

    // Posts what is pending each way of summing (in SQL on a copy rolled back, then from the one
    // read): the ledgers equal the slips, and both ways give the same.
    void postBothWays()
    {
        ctx.db.beginTrans();
        posting::LineSums::setEnabled(false);
        post();
        posting::LineSums::setEnabled(true);
        const QString inSql = ledgerDump();
        ctx.db.rollback();
        post();
        checkLedgers();
        EXPECT_TRUE(ledgerDump() == inSql);
    }

    QString ledgerDump()
    {
        QStringList out;
        for (const char* t : {"Thi", "ThiD", "Tto", "TtoD", "Tsi", "TsiD", "Dud", "Dsd"}) {
            for (dao::Recordset rs = ctx.db.openRecordset(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3, 4").arg(t));
                 !rs.eof(); rs.moveNext()) {
                QStringList row;
                for (int i = 0; i < rs.fieldCount(); ++i)
                    row << rs.field(i).toText();
                out << row.join('|');
            }
        }
        return out.join('\n');
    }
};

TEST_F(ScenarioTest, RunsBetweenEditsAndDeletionsKeepTheLedgersEqualToTheSlips)
{
    scenario.play({.newSlips = 60, .edits = 0, .deletions = 0, .cash = 12});
    post();
    checkLedgers();

    // Edits and deletions of posted slips (reversals) and of pending ones (deleted outright).
    scenario.play({.newSlips = 30, .edits = 10, .deletions = 8, .cash = 6});
    scenario.play({.newSlips = 0, .edits = 4, .deletions = 4, .cash = 0});
    post();
    checkLedgers();

    // Posting again changes nothing.
    const QString before = ledgerDump();
    post();
    EXPECT_EQ(ledgerDump(), before);

    // A deleted slip leaves the ledgers as if it had never been entered (checked against the
    // remaining slips), also when everything was deleted.
    while (!scenario.slips().empty())
        scenario.deleteSlip(0);
    post();
    checkLedgers();
    EXPECT_EQ(count("SELECT COUNT(*) FROM ThiD WHERE SSuu <> 0 OR USuu <> 0 OR TSuu <> 0 OR UTotal <> 0"), 0);
}

// A run writes each ledger row it changes once: the months' sums, the customer rows' sums of
// their destinations and the balances brought forward together, not a statement for each.
TEST_F(ScenarioTest, APostingWritesEachLedgerRowOnce)
{
    scenario.play({.newSlips = 60, .cash = 8});
    post();
    scenario.play({.newSlips = 40, .edits = 6, .deletions = 3, .cash = 6});
    ctx.db.execute("CREATE TEMP TABLE Writes (t TEXT, r INTEGER)");
    for (const char* t : {"ThiD", "Thi", "TtoD", "Tto", "TsiD", "Tsi"})
        ctx.db.execute(QStringLiteral("CREATE TEMP TRIGGER %1_Writes AFTER UPDATE ON %1 BEGIN "
                                      "INSERT INTO Writes VALUES ('%1', new.rowid); END")
                           .arg(QLatin1String(t)));
    post();
    checkLedgers();
    for (const char* t : {"ThiD", "Thi", "TtoD", "Tto", "TsiD", "Tsi"}) {
        const QString rows = QStringLiteral("FROM Writes WHERE t = '%1'").arg(QLatin1String(t));
        EXPECT_GT(count("SELECT COUNT(*) " + rows), 0) << t;
        EXPECT_EQ(count("SELECT COUNT(*) " + rows), count("SELECT COUNT(DISTINCT r) " + rows)) << t;
    }
}

// A day's slips on a posted year: the month tax of the accounts they touch is read from each
// account's own lines, the customer row's with its slips stored without a destination (Null) as
// well as with destination 0; the ledgers equal the slips, and both ways of summing agree. A day
// of many slips reads its months whole, a day of a slip or two its accounts' slips.
TEST_F(ScenarioTest, ADaysSlipsOnAPostedYearKeepTheLedgersEqualToTheSlips)
{
    scenario.play({.newSlips = 80, .cash = 10});
    post();
    ctx.db.execute("UPDATE Dur SET NouCode = NULL WHERE NouCode = 0 AND Dno % 2 = 0");
    scenario.play({.newSlips = 30, .day = QDate(2024, 10, 15)});
    ctx.db.execute("UPDATE Dur SET NouCode = NULL WHERE NouCode = 0 AND Dno % 2 = 1");
    ASSERT_GT(count("SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1"), 0);
    ASSERT_EQ(count("SELECT COUNT(DISTINCT Getudo) FROM Dud WHERE ThiFlag = -1"), 2);   // a day's two months

    postBothWays();
    scenario.play({.newSlips = 40});
    post();
    scenario.play({.newSlips = 2, .day = QDate(2024, 10, 16)});
    ASSERT_GT(count("SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1"), 0);
    postBothWays();
}

// Slips another tool wrote, whose lines name another customer than their header, none, text or
// a fraction, on the customer's own slips and on destinations billed through it and separately,
// pending and posted: every line counts for its header's customer and destination. The ledgers
// equal the slips by their headers after each run, both ways of summing agree, and the rebuild
// of every month gives back what the day-to-day posting gave.
TEST_F(ScenarioTest, LinesNamingAnotherCustomerThanTheirHeaderCountForTheHeaders)
{
    const QString foreign = "UPDATE Dud SET TorCode = CASE rowid % 4 WHEN 0 THEN TorCode % 12 + 1 WHEN 1 THEN NULL "
                            "WHEN 2 THEN 'abc' ELSE 2.5 END WHERE rowid % 3 = 0 AND typeof(TorCode) = 'integer'";
    scenario.play({.newSlips = 60, .cash = 8});
    ctx.db.execute(foreign);
    post();
    checkLedgers();
    scenario.play({.newSlips = 40, .edits = 6, .deletions = 3, .cash = 6});
    ctx.db.execute(foreign);
    ASSERT_GT(count("SELECT COUNT(*) FROM Dud l JOIN Dur h ON h.EigCode = l.EigCode AND h.Dno = l.Dno "
                    "WHERE l.TorCode = h.TorCode % 12 + 1 AND h.NouCode = 2"),
              0);

    postBothWays();
    const QString posted = ledgerDump();

    for (int16_t office : {int16_t(1), int16_t(2)})
        ASSERT_TRUE(posting::runRebuild(ctx, {office}, posting::rangeMonths(1, 12), posting::RebuildLedgers::All))
            << dialogs.alerts().join("\n").toStdString();
    EXPECT_TRUE(ledgerDump() == posted);
}

}

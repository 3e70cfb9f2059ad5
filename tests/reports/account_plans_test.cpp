// Every statement that serves one account starts from that account's rows: its query plan on a
// generated year scans no table and searches the slips only by the account, the slip key or a
// period, never the whole office or the whole month.
#include "FakeDialogs.h"
#include "QueryPlan.h"
#include "SlipScenario.h"
#include "TempWorkFolder.h"
#include "common/Schema.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "posting/PostingRun.h"
#include "reports/BillingAccount.h"
#include "reports/Chouha_frm.h"
#include "reports/LedgerList.h"
#include "reports/RepoGeppou_frm.h"
#include "reports/RepoNippou_frm.h"
#include "reports/Seikyu_frm.h"
#include "slips/CashStore.h"
#include "slips/SlipStore.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

struct Case {
    QString name;
    QString sql;
    QStringList scans;   // names a plan may scan: the statement's own CTEs
};

// The plan's lines that break the rule, empty when it holds.
QStringList faults(const Case& c)
{
    // A search finds its rows by a partner, a master code, a slip number or a date range.
    static const QRegularExpression narrow(QStringLiteral("\\b(TorCode|SirCode|Code|Dno)=\\?|\\bHizuke>\\?"));
    QStringList out;
    for (const QString& line : queryPlan(c.sql)) {
        if (line.startsWith(QLatin1String("SCAN "))) {
            const QString what = line.section(QLatin1Char(' '), 1, 1);
            if (!what.startsWith(QLatin1String("(subquery")) && !c.scans.contains(what))
                out << line;
        } else if (line.startsWith(QLatin1String("SEARCH ")) && !narrow.match(line).hasMatch()) {
            out << line;
        }
    }
    return out;
}

class AccountPlansTest : public ::testing::Test {
protected:
    TempWorkFolder folder;
    FakeDialogs dialogs;
    SlipScenario scenario{{.seed = 41, .customers = 8, .suppliers = 4, .products = 12}};

    void SetUp() override
    {
        folder.open();
        dbAccess::gDB.execute("PRAGMA synchronous = OFF");
        dbAccess::gDB.execute("PRAGMA slip.synchronous = OFF");
        scenario.setUp();
        scenario.play({.newSlips = 40, .cash = 10});
        ASSERT_TRUE(posting::runPosting(scenario.context(), -1));
        scenario.play({.newSlips = 10, .edits = 4, .deletions = 3, .cash = 4});
    }

    static std::vector<Case> cases()
    {
        std::vector<Case> out;
        out.push_back({"invoice of a destination", seikyu::productRowsSql("COALESCE(Dur.NouCode, 0) = ?4"), {}});
        out.push_back({"invoice of a customer with destinations", seikyu::customerStatementsSql(), {}});

        for (const char* mode : {"Tdc", "Sdc"})
            for (const char* by : {"Getudo", "Hizuke"})
                for (int32_t nou : {0, 2}) {
                    reports::LedgerList list;
                    list.setMode(mode);
                    list.choice = {.pMode = by, .pTorCode = 3, .pNouCode = nou, .pMonth = 5};
                    const QString name = QStringLiteral("ledger list %1 %2 %3").arg(mode, by).arg(nou);
                    int k = 0;
                    for (const auto& st : list.fillStatements(QDate(2024, 5, 1), QDate(2024, 5, 31)))
                        out.push_back({name + QStringLiteral(" #%1").arg(++k), st.sql, {}});
                    out.push_back({name + QStringLiteral(" month row"), list.monthRowStatement().sql, {}});
                }

        for (int32_t nou : {0, 2})
            for (bool breakdown : {false, true})
                out.push_back({QStringLiteral("monthly record %1 %2").arg(nou).arg(breakdown),
                               geppou::collectSql({3, nou, breakdown}), {}});
        out.push_back({"monthly record's totals", geppou::MonthTotalsSql, {}});

        out.push_back({"staff analysis", chouha::CollectSql, {}});
        out.push_back({"daily report of a customer", RepoNippou_frm::listSql(true, true), {}});
        out.push_back({"daily report of a supplier", RepoNippou_frm::listSql(false, true), {}});

        for (const char* kind : {"Dur", "Dsr"})
            out.push_back({QStringLiteral("slip list %1").arg(kind), slips::SlipStore(kind).slipListSql(), {}});
        for (slips::CashTable t : {slips::CashTable::Dny, slips::CashTable::Dsh}) {
            const slips::CashStore store(t);
            out.push_back({store.tableName() + " slip list", store.slipListSql(), {}});
            out.push_back({store.tableName() + " ledger months", store.ledgerMonthsSql(), {}});
            out.push_back({store.tableName() + " opening balance", store.openingSql(), {}});
        }
        return out;
    }
};

TEST_F(AccountPlansTest, EveryPerAccountStatementStartsFromTheAccount)
{
    for (const Case& c : cases())
        EXPECT_EQ(faults(c).join(" | ").toStdString(), "") << c.name.toStdString() << "\n" << c.sql.toStdString();
}

// The invoice run reads the office's month of the ledger from the index that holds its figures,
// never a row of the month table, and looks up only the customers with a row to print.
TEST_F(AccountPlansTest, TheInvoiceRunReadsItsMonthRowsFromTheirIndex)
{
    for (bool ranged : {false, true}) {
        const QStringList rows = queryPlan(seikyu::runRowsSql(ranged));
        EXPECT_EQ(rows.filter(QRegularExpression("^SEARCH t USING COVERING INDEX TtoD_Bill \\(EigCode=\\? AND "
                                                 "Getudo=\\?( AND TorCode>\\? AND TorCode<\\?)?\\)$"))
                      .size(),
                  1)
            << rows.join(" | ").toStdString();
        EXPECT_TRUE(rows.contains("SEARCH c USING INTEGER PRIMARY KEY (rowid=?)")) << rows.join(" | ").toStdString();
    }
}

// An invoice statement finds the customer's slips of the office in the index that holds what it
// reads of a header (a line is billed to its header's customer), looks each slip's destination up
// once and reads that slip's lines of the month through the month index: no header or line of
// another customer is visited. A customer with destinations has its month read and sorted once
// for all its statements, with no temporary table: each sort or table more cost a statement more
// than its few lines.
TEST_F(AccountPlansTest, AnInvoiceStatementReadsTheCustomersSlipsThenTheirMonthsLines)
{
    for (const bool all : {false, true}) {
        const QString sql = all ? seikyu::customerStatementsSql()
                                : seikyu::productRowsSql("COALESCE(Dur.NouCode, 0) = ?4");
        const QStringList lines = queryPlan(sql);
        const std::string plan = lines.join(" | ").toStdString();
        EXPECT_TRUE(lines.contains("SEARCH Dur USING COVERING INDEX Dur_Bill (TorCode=? AND EigCode=?)")) << plan;
        EXPECT_EQ(lines.filter(QRegularExpression(
                                   "^SEARCH Dud USING (COVERING )?INDEX Dud_Month \\(Getudo=\\? AND EigCode=\\? AND Dno=\\?\\)$"))
                      .size(),
                  1)
            << plan;
        EXPECT_EQ(lines.filter(QRegularExpression("^SCAN ")).join(" | ").toStdString(), "") << plan;
        EXPECT_EQ(lines.filter(QRegularExpression("TEMP|MATERIALIZE|AUTOMATIC")).join(" | ").toStdString(),
                  "USE TEMP B-TREE FOR GROUP BY")
            << plan;
    }
}

TEST_F(AccountPlansTest, TheRuleCatchesAnOfficeWideWalk)
{
    // The invoice statement as it was: "Dur.Dno > 0" carried over to Dud walked the office.
    const Case old{"old invoice",
                   "SELECT Dud.UGaku FROM Dud INNER JOIN Dur ON Dud.EigCode = Dur.EigCode AND Dud.Dno = Dur.Dno "
                   "WHERE Dur.TorCode = ? AND Dur.EigCode = ? AND Dud.Getudo = ? AND Dur.Dno > 0",
                   {}};
    EXPECT_FALSE(faults(old).isEmpty());
}

TEST_F(AccountPlansTest, AnEarlierFileGetsTheIndexesAtOpenWithItsValuesKept)
{
    const auto snapshot = [] {
        QString out;
        for (const char* sql : {"SELECT COUNT(*), TOTAL(UGaku), TOTAL(ThiFlag) FROM Dud",
                                "SELECT COUNT(*), TOTAL(UGaku) FROM Dsd", "SELECT COUNT(*), TOTAL(NGaku) FROM Dny",
                                "SELECT COUNT(*), TOTAL(KTotal), TOTAL(Zenkaigaku) FROM TtoD"}) {
            dao::Recordset rs = dbAccess::gDB.openRecordset(sql);
            for (int i = 0; i < rs.fieldCount(); ++i)
                out += rs.field(i).toText() + QLatin1Char(' ');
        }
        return out;
    };
    const QString before = snapshot();
    static const QRegularExpression named(QStringLiteral("EXISTS (\\w+) ON"));
    QStringList dropped;
    for (const QString& statement : schema::slipIndexStatements()) {
        const QString name = named.match(statement).captured(1);
        if (name.endsWith(QLatin1String("_Account")) || name == QLatin1String("Dur_Hizuke")) {
            dbAccess::gDB.execute(QStringLiteral("DROP INDEX slip.%1").arg(name));
            dropped << name;
        }
    }
    ASSERT_EQ(dropped.size(), 7) << dropped.join(' ').toStdString();
    // The full flag index of earlier files gives way to the pending one.
    dbAccess::gDB.execute("DROP INDEX slip.Dud_Pending");
    dbAccess::gDB.execute("CREATE INDEX slip.Dud_ThiFlag ON Dud (ThiFlag)");
    // So does the month index of earlier files to the one that holds what the month tax reads.
    dbAccess::gDB.execute("DROP INDEX slip.Dud_Month");
    dbAccess::gDB.execute("CREATE INDEX slip.Dud_Getudo ON Dud (Getudo)");
    // And the purchases' month index without the supplier ahead of the slip.
    dbAccess::gDB.execute("DROP INDEX slip.Dsd_SupplierMonth");
    dbAccess::gDB.execute("CREATE INDEX slip.Dsd_Month ON Dsd (Getudo, EigCode, Dno, SirCode, ZeiFlag, Hizuke, UGaku, "
                          "ZeiGaku)");
    // The customer's index alone is what the customer's indexes by date begin with; the
    // customer's month of lines by the line's own customer went with that customer's billing: a
    // line is its header's, found from the billing account's slips.
    dbAccess::gDB.execute("DROP INDEX slip.Dur_Bill");
    dbAccess::gDB.execute("CREATE INDEX slip.Dud_TorCode ON Dud (TorCode)");
    dbAccess::gDB.execute("CREATE INDEX slip.Dud_CustomerMonth ON Dud (TorCode, Getudo, EigCode, Dno, ZeiFlag, Hizuke, "
                          "UGaku, ZeiGaku)");
    dbAccess::CloseAll();
    folder.open();
    for (const QString& name : dropped)
        EXPECT_EQ(dbAccess::gDB.scalar("SELECT COUNT(*) FROM slip.sqlite_master WHERE type = 'index' AND name = ?",
                                       {Value(name)})
                      .toLong(),
                  1)
            << name.toStdString();
    const auto indexes = [](const char* name) {
        return dbAccess::gDB.scalar("SELECT COUNT(*) FROM slip.sqlite_master WHERE type = 'index' AND name = ?",
                                    {Value(QString::fromLatin1(name))})
            .toLong();
    };
    EXPECT_EQ(indexes("Dud_Pending"), 1);
    EXPECT_EQ(indexes("Dud_ThiFlag"), 0);
    EXPECT_EQ(indexes("Dud_Month"), 1);
    EXPECT_EQ(indexes("Dud_Getudo"), 0);
    EXPECT_EQ(indexes("Dsd_SupplierMonth"), 1);
    EXPECT_EQ(indexes("Dsd_Month"), 0);
    EXPECT_EQ(indexes("Dur_Bill"), 1);
    EXPECT_EQ(indexes("Dud_CustomerMonth"), 0);
    EXPECT_EQ(indexes("Dud_TorCode"), 0);
    EXPECT_EQ(snapshot(), before);
    for (const Case& c : cases())
        EXPECT_EQ(faults(c).join(" | ").toStdString(), "") << c.name.toStdString();
}

} // namespace

// The run's one read of its lines: refused (so every pass sums in SQL) on anything but whole
// numbers and ISO dates, and the month tax's read of a day's accounts never visits the rows.
#include "FakeDialogs.h"
#include "QueryPlan.h"
#include "SlipScenario.h"
#include "TempWorkFolder.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "entry/SaveRetry.h"
#include "posting/LineSums.h"
#include "posting/MonthTax.h"
#include "posting/PostingRun.h"

#include <gtest/gtest.h>

namespace {

class LineSumsTest : public ::testing::Test {
protected:
    TempWorkFolder folder;
    FakeDialogs dialogs;
    SlipScenario scenario{{.seed = 97, .customers = 6, .suppliers = 3, .products = 8}};

    void SetUp() override
    {
        folder.open();
        dbAccess::gDB.execute("PRAGMA synchronous = OFF");
        dbAccess::gDB.execute("PRAGMA slip.synchronous = OFF");
        scenario.setUp();
        scenario.play({.newSlips = 30, .cash = 6});
        ASSERT_TRUE(posting::runPosting(scenario.context(), -1));
        scenario.play({.newSlips = 12, .edits = 3, .deletions = 2});
    }

    bool summed() const
    {
        return posting::LineSums::read(scenario.context(), posting::LineScope::pending(-1)) != nullptr;
    }

    QString plan(const QString& sql) const
    {
        return queryPlan(sql).join(QStringLiteral(" | "));
    }
};

TEST_F(LineSumsTest, AnythingButWholeNumbersAndIsoDatesLeavesTheSumsToSql)
{
    ASSERT_TRUE(summed());
    struct Case {
        const char* what;
        const char* change;
        bool refused;   // a line's or header's value the slip screen would not store so
    };
    const Case cases[] = {
        {"an amount with a fraction", "UPDATE Dud SET UGaku = 1.5 WHERE rowid = (SELECT MAX(rowid) FROM Dud)", true},
        {"a quantity as text", "UPDATE Dsd SET Suu = 'x' WHERE rowid = (SELECT MAX(rowid) FROM Dsd)", true},
        {"a month that is not two digits", "UPDATE Dud SET Hizuke = '2024-1-05' WHERE rowid = (SELECT MAX(rowid) FROM Dud)",
         true},
        {"a date as a number", "UPDATE Dsd SET Hizuke = 20241005 WHERE rowid = (SELECT MAX(rowid) FROM Dsd)", true},
        {"a product code as bytes", "UPDATE Dud SET HinCode = x'4142' WHERE rowid = (SELECT MAX(rowid) FROM Dud)", true},
        {"a header's customer as text", "UPDATE Dur SET TorCode = 'a' WHERE rowid = (SELECT MAX(rowid) FROM Dur)", true},
        {"a rounding unit with a fraction", "UPDATE Tor SET HsuType = 1.5 WHERE Code = 1", false},
    };
    for (const Case& c : cases) {
        dbAccess::gDB.beginTrans();
        dbAccess::gDB.execute(QString::fromLatin1(c.change));
        if (c.refused)
            EXPECT_THROW(summed(), entry::SaveRefused) << c.what;
        else
            EXPECT_FALSE(summed()) << c.what;
        dbAccess::gDB.rollback();
    }
    EXPECT_TRUE(summed());
}

// A day's month tax reads the lines of the accounts the day touches, each account's found by
// index without visiting a row (a sale's through its header, which holds the account, then the
// slip's lines of the month; a purchase's line holds its account): never the month of every
// account, which grows with the year. Over most of the year it reads the table once.
TEST_F(LineSumsTest, ADaysMonthTaxReadsItsAccountsLinesAndTheYearOneTableRead)
{
    using posting::LedgerKind;
    using posting::LineSums;
    dbAccess::gDB.execute("CREATE TEMP TABLE Customers (TorCode INTEGER, NouCode INTEGER, EigCode INTEGER, g INTEGER)");
    dbAccess::gDB.execute("CREATE TEMP TABLE Suppliers (SirCode INTEGER, EigCode INTEGER, g INTEGER)");
    const QString customers = "SELECT TorCode, NouCode, EigCode, g FROM temp.Customers";
    const QString slips = plan(posting::MonthTax::customerSlips(customers));
    EXPECT_TRUE(slips.contains("SEARCH s USING COVERING INDEX Dur_Bill (TorCode=? AND EigCode=? AND NouCode=?)"))
        << slips.toStdString();
    for (LedgerKind kind : {LedgerKind::Customer, LedgerKind::Supplier}) {
        const bool customer = kind == LedgerKind::Customer;
        const QString accounts = customer ? customers : "SELECT SirCode, EigCode, g FROM temp.Suppliers";
        const QString search =
            customer ? "SEARCH l USING COVERING INDEX Dud_Month (Getudo=? AND EigCode=? AND Dno=?)"
                     : "SEARCH l USING COVERING INDEX Dsd_SupplierMonth (Getudo=? AND EigCode=? AND SirCode=?)";
        // The SQL's own read of the accounts' lines, as the run without the sums takes it.
        const QString sql = plan("SELECT l.UGaku FROM " + posting::MonthTax::accountLines(kind, accounts));
        EXPECT_TRUE(sql.contains(search)) << sql.toStdString();
        EXPECT_FALSE(sql.contains("SCAN l") || sql.contains("SCAN h")) << sql.toStdString();
        for (const QStringList& months : {QStringList{"10"}, QStringList{"3", "13"}}) {
            const QString day = plan(LineSums::taxLinesSql(kind, accounts, months));
            EXPECT_TRUE(day.contains(search)) << day.toStdString();
            EXPECT_FALSE(day.contains("SCAN l")) << day.toStdString();
        }
        const QString year =
            plan(LineSums::taxLinesSql(kind, accounts, {"4", "5", "6", "7", "8", "9", "10", "11", "12", "1"}));
        EXPECT_TRUE(year.startsWith("SCAN l")) << year.toStdString();
    }
}

}

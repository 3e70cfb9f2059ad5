// The reports that show a customer's sales lines beside its ledger's figures list the lines the
// ledger counts: a line counts for its header's customer and destination, whatever customer the
// line itself names (files another tool wrote or repaired).
#include "FakeDialogs.h"
#include "SlipScenario.h"
#include "TempWorkFolder.h"

#include "common/Global.h"
#include "common/dbAccess.h"
#include "dao/Database.h"
#include "dao/Recordset.h"
#include "posting/PostingRun.h"
#include "reports/LedgerList.h"
#include "reports/RepoGeppou_frm.h"

#include <gtest/gtest.h>

namespace {

// The money column m of the statement's one row.
Currency money(const QString& sql, const dao::Params& params = {})
{
    dao::Recordset rs = dbAccess::gDB.openRecordset(sql, params);
    rs.setFieldType(QStringLiteral("m"), dao::FieldType::Currency);
    return rs.field(QStringLiteral("m")).toCurrency();
}

// Generated slips of offices 1 and 2, posted, whose lines then name another customer than their
// header, none, text or a fraction. For every customer account (the customer row, a destination
// billed through it, one billed separately) and billing month: the ledger list's lines add up to
// the sales of the month row it shows beside them, and the monthly record's amounts to the
// ledger's month sales of every office. A line without a header is listed, as it always was,
// on the customer row of the customer it names.
TEST(CustomerBill, ListsAddUpToTheLedgerWhenLinesNameAnotherCustomerThanTheirHeader)
{
    TempWorkFolder folder;
    folder.open();
    FakeDialogs dialogs;
    SlipScenario scenario({.seed = 102, .customers = 6, .products = 6});
    scenario.setUp();
    scenario.play({.newSlips = 240, .edits = 6, .deletions = 3});
    ASSERT_TRUE(posting::runPosting(SlipScenario::context(), -1)) << dialogs.alerts().join('\n').toStdString();
    dbAccess::gDB.execute(
        "UPDATE Dud SET TorCode = CASE rowid % 4 WHEN 0 THEN TorCode % 6 + 1 WHEN 1 THEN NULL WHEN 2 THEN 'abc' "
        "ELSE 2.5 END WHERE rowid % 3 = 0");
    const QString moved = "SELECT COUNT(*) FROM Dud l JOIN Dur h ON h.EigCode = l.EigCode AND h.Dno = l.Dno "
                          "WHERE l.Dno > 0 AND l.TorCode = h.TorCode % 6 + 1 AND h.NouCode = ?";
    for (int nou : {0, 1, 2})
        ASSERT_GT(dbAccess::gDB.scalar(moved, {Value(nou)}).toLong(), 0) << nou;

    int listed = 0;
    for (int tor = 1; tor <= 6; ++tor) {
        const int sime = int(dbAccess::gDB.scalar("SELECT Sime FROM Tor WHERE Code = ?", {Value(tor)}).toLong());
        for (int nou : {0, 1, 2})
            for (int month = 1; month <= 12; ++month) {
                SCOPED_TRACE(testing::Message() << "customer " << tor << " destination " << nou << " month " << month);
                const dao::Params account{Value(tor), Value(nou), Value(month)};
                Global::gEigCode = 1;
                reports::LedgerList list;
                list.setMode("Tdc");
                list.choice = {.pMode = "Getudo", .pTorCode = tor, .pNouCode = nou, .pMonth = int16_t(month)};
                list.openList(false);
                ASSERT_FALSE(list.failed());
                const auto row = list.monthRow();
                const Currency lines = money("SELECT COALESCE(SUM(UGaku), 0) AS m FROM Mei WHERE UriFlag IS NULL");
                EXPECT_EQ(lines.toDouble(), (row ? row->g + row->r : Currency()).toDouble()) << "ledger list";
                listed += int(dbAccess::gDB.scalar("SELECT COUNT(*) FROM Mei WHERE UriFlag IS NULL").toLong());
                list.closeList();

                Currency record;
                for (const geppou::Row& r : geppou::collect(geppou::period(month, sime), {tor, nou, true}).rows)
                    record += r.amount;
                EXPECT_EQ(record.toDouble(), money("SELECT COALESCE(SUM(KTotal), 0) AS m FROM TtoD WHERE TorCode = ? AND NouCode = ? "
                                        "AND Getudo = ? AND Getudo >= 0",
                                        account)
                                   .toDouble())
                    << "monthly record";
            }
    }
    EXPECT_GT(listed, 150);

    // A line without a header: on the customer row of the customer it names, in neither of its
    // destinations.
    dbAccess::gDB.execute("INSERT INTO Dud (Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, UTanka, UGaku, TorCode, "
                          "ZeiGaku, ZeiFlag, EigCode, Getudo, ThiFlag) VALUES (99999, 1, 0, '2024-06-05', 'P001', "
                          "'見出しなし', 1, 70000, 70000, 3, 0, 3, 1, 6, 0)");
    const int sime = int(dbAccess::gDB.scalar("SELECT Sime FROM Tor WHERE Code = 3").toLong());
    for (int nou : {0, 1, 2}) {
        SCOPED_TRACE(nou);
        reports::LedgerList list;
        list.setMode("Tdc");
        list.choice = {.pMode = "Hizuke", .pTorCode = 3, .pNouCode = nou, .sTuki = 6, .sHi = 5, .eTuki = 6, .eHi = 5};
        list.openList(false);
        EXPECT_EQ(dbAccess::gDB.scalar("SELECT COUNT(*) FROM Mei WHERE Dno = 99999").toLong(), nou == 0 ? 1 : 0);
        list.closeList();
        bool found = false;
        for (const geppou::Row& r : geppou::collect(geppou::period(6, sime), {3, nou, true}).rows)
            found = found || r.name == QStringLiteral("見出しなし");
        EXPECT_EQ(found, nou == 0);
    }
}

} // namespace

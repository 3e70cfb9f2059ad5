// The ledger module: receipts and payments moving the customer and supplier ledgers, the
// balance walk over the fiscal year, and the amount records.
#include "slips/Daichou.h"

#include "common/Global.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "slips/CashStore.h"
#include "support/FakeDialogs.h"
#include "support/TempWorkFolder.h"

#include <gtest/gtest.h>

using Daichou::LedgerAmounts;
using Daichou::LedgerKey;
using Daichou::LedgerKind;
using slips::CashTable;

namespace {

// Returns the program's one global connection, so the helpers and assertions here read the same
// database the posting code writes to.
const dao::Database& db() { return dbAccess::gDB; }

// Gives each test a freshly opened work folder holding one customer (100) with two destinations
// and one supplier (7), but no ledger rows. Whatever is then found in Tto, TtoD, Tsi or TsiD was
// made by the test's own postings.
class DaichouTest : public ::testing::Test {
protected:
    // The folder must be opened before the first insert, because db() has nothing to write to
    // until then. The fiscal settings are globals and BalanceWalkFollowsTheFiscalYear changes
    // them, so they are set again before each test: April to March, year 2024, company closing day
    // 31.
    void SetUp() override
    {
        folder.open();
        Global::gFirstMonth = 4;
        Global::gLastMonth = 3;
        Global::gNendo = 2024;
        Global::gSime = 31;
        db().execute("INSERT INTO Tbn (Code, Namae) VALUES (3, '卸')");
        db().execute("INSERT INTO Tor (Code, Namae, TbnCode, Sime) VALUES (100, '山田商店', 3, 20)");
        // Destination 5 has SeiFlag 1 and destination 6 has SeiFlag 2, the two values the posting
        // tests tell apart.
        db().execute("INSERT INTO Nou (TorCode, Code, Namae, Tenmei, SeiFlag) VALUES "
                     "(100, 5, '本店', '', 1), (100, 6, '支店', '駅前', 2)");
        db().execute("INSERT INTO Sir (Code, Namae, SbnCode, SimeFlag, Sime) VALUES (7, '問屋', 0, 1, 10)");
    }

    static LedgerAmounts cash(int yen)
    {
        LedgerAmounts a;
        a.Genkin = Currency(yen);
        return a;
    }
    // Reads one column of one month row. Table, condition and column are spliced into the SQL as
    // text and only the month is bound, so callers pass fixed names. The condition has to narrow
    // the rows to one account, since only a single value comes back.
    static Value month(const QString& table, const QString& where, int g, const QString& col)
    {
        return db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND Getudo = ?")
                               .arg(col, table, where),
                           {Value(g)});
    }
    // Month value in the ledger of customer 100 at office 1. Destination 0 selects the row for the
    // customer as a whole.
    static Value tto(int nou, int g, const QString& col)
    {
        return month("TtoD", QStringLiteral("TorCode = 100 AND EigCode = 1 AND NouCode = %1").arg(nou), g, col);
    }
    // Balance from the head row, which the balance walk stores separately from the month rows.
    static Value zan(int nou)
    {
        return db().scalar(QStringLiteral("SELECT Zan FROM Tto WHERE TorCode = 100 AND EigCode = 1 "
                                          "AND NouCode = %1").arg(nou));
    }
    // Every ledger row as text, to compare whole states.
    static QString snapshot()
    {
        // The ORDER BY on the key columns makes two snapshots comparable whatever order rows were
        // written in. A Null is written as N, so a Null that turned into 0 or into empty text
        // shows up as a difference.
        QString out;
        for (const char* sql :
             {"SELECT * FROM Tto ORDER BY TorCode, NouCode, EigCode",
              "SELECT * FROM TtoD ORDER BY TorCode, NouCode, EigCode, Getudo",
              "SELECT * FROM Tsi ORDER BY SirCode, EigCode",
              "SELECT * FROM TsiD ORDER BY SirCode, EigCode, Getudo"}) {
            dao::Recordset rs = db().openRecordset(sql);
            for (; !rs.eof(); rs.moveNext()) {
                for (int i = 0; i < rs.fieldCount(); ++i)
                    out += (rs.field(i).isNull() ? QStringLiteral("N") : rs.field(i).toText()) + '|';
                out += '\n';
            }
        }
        return out;
    }

    TempWorkFolder folder;
};

// A receipt lowers what the customer owes, so 1000 received in June gives a balance of -1000.
// Zenkaigaku is the amount carried into a month: April to June stay at 0, July to March show
// -1000, and row 13 takes the closing balance.
TEST_F(DaichouTest, FirstReceiptMakesHeadAndThirteenMonthsAndWalksTheBalance)
{
    Daichou::PostTtoNyukin(100, 0, cash(1000), "6", 1, 1);

    dao::Recordset head = db().openRecordset("SELECT * FROM Tto");
    ASSERT_EQ(head.recordCount(), 1);
    EXPECT_EQ(head["NouCode"].toLong(), 0);
    EXPECT_EQ(head["TorNamae"].toText(), "山田商店");
    EXPECT_EQ(head["TbnCode"].toInt(), 3);
    EXPECT_EQ(head["TbnNamae"].toText(), "卸");
    // With destination 0 there is no destination to name: the label is a single space and SeiFlag
    // stays Null.
    EXPECT_EQ(head["NouNamae"].toText(), " ");
    EXPECT_TRUE(head["SeiFlag"].isNull());
    EXPECT_EQ(head["Sime"].toInt(), 20);
    EXPECT_EQ(head["Nendo"].toLong(), 2024);
    EXPECT_EQ(head["Zan"].toCurrency(), Currency(-1000));
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM TtoD").toLong(), 13);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM TtoD WHERE Getudo BETWEEN 1 AND 13").toLong(), 13);

    EXPECT_EQ(tto(0, 6, "Genkin").toCurrency(), Currency(1000));
    EXPECT_EQ(tto(0, 6, "NTotal").toCurrency(), Currency(1000));
    EXPECT_EQ(tto(0, 6, "Kogite").toCurrency(), Currency(0));
    // Rows are made with 0, never Null; the opening balance is then never written.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM TtoD WHERE Zenkaigaku IS NULL OR Gaku IS NULL OR KTotal IS NULL "
                          "OR Genkin IS NULL OR NTotal IS NULL").toLong(), 0);
    EXPECT_EQ(tto(0, 4, "Zenkaigaku").toCurrency(), Currency(0));
    EXPECT_EQ(tto(0, 5, "Zenkaigaku").toCurrency(), Currency(0));
    EXPECT_EQ(tto(0, 6, "Zenkaigaku").toCurrency(), Currency(0));
    for (int g : {7, 8, 12, 1, 3})
        EXPECT_EQ(tto(0, g, "Zenkaigaku").toCurrency(), Currency(-1000)) << g;
    EXPECT_EQ(tto(0, 13, "Zenkaigaku").toCurrency(), Currency(-1000));
    EXPECT_TRUE(db().scalar("SELECT COUNT(*) FROM Tsi").toLong() == 0);
}

TEST_F(DaichouTest, DestinationFlagDecidesWhichRowsMove)
{
    struct Case {
        int nou;
        int16_t flag;
        bool destinationMoves;
        bool customerMoves;
    };
    // With flag 1 a posting to a destination moves the destination's row and the customer's row 0
    // as well. With flag 2 only the destination's row moves. Destination 0 is the customer's own
    // row, so just that one moves.
    for (const Case c : {Case{5, 1, true, true}, Case{6, 2, false, false}, Case{0, 1, false, true}}) {
        SCOPED_TRACE(c.nou);
        // Heads and months are both emptied for each case, so the later count of NouCode 0 heads
        // shows what this one posting created.
        db().execute("DELETE FROM Tto");
        db().execute("DELETE FROM TtoD");
        Daichou::PostTtoNyukin(100, c.nou, cash(300), "5", 1, c.flag);
        if (c.nou != 0) {
            EXPECT_EQ(tto(c.nou, 5, "Genkin").toCurrency(), Currency(300));
            EXPECT_EQ(tto(c.nou, 5, "NTotal").toCurrency(), Currency(300));
            EXPECT_EQ(zan(c.nou).toCurrency(), Currency(-300));
        }
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM Tto WHERE NouCode = 0").toLong(), c.customerMoves ? 1 : 0);
        if (c.customerMoves) {
            EXPECT_EQ(tto(0, 5, "Genkin").toCurrency(), Currency(300));
            EXPECT_EQ(zan(0).toCurrency(), Currency(-300));
        }
    }
    // A destination head carries its label and flag.
    dao::Recordset head = db().openRecordset("SELECT * FROM Tto WHERE NouCode = 0");
    // This is the head left by the loop's last case, which posted to destination 0.
    EXPECT_EQ(head.recordCount(), 1);
    db().execute("DELETE FROM Tto");
    Daichou::PostTtoNyukin(100, 6, cash(1), "5", 1, 2);
    // The label is Namae and Tenmei joined with nothing between them: 支店 and 駅前 give 支店駅前.
    EXPECT_EQ(db().scalar("SELECT NouNamae FROM Tto WHERE NouCode = 6").toText(), "支店駅前");
    EXPECT_EQ(db().scalar("SELECT SeiFlag FROM Tto WHERE NouCode = 6").toInt(), 2);
}

// Undoing a slip relies on this: posting the same amounts with the opposite sign must bring back
// every column of every ledger row, carried balances included.
TEST_F(DaichouTest, NegatedPostingRestoresEveryValue)
{
    // An existing ledger with an opening balance, sales and tax, and an earlier receipt.
    Daichou::PostTtoNyukin(100, 5, cash(0), "4", 1, 1);
    // Flag 1 made rows for destination 5 and for the customer, and this update has no destination
    // condition, so both ledgers get the same opening balance. The sales update below works the
    // same way.
    db().execute("UPDATE TtoD SET Zenkaigaku = ? WHERE Getudo = 4", {Value(Currency(50000))});
    db().execute("UPDATE TtoD SET Gaku = ?, KTotal = ?, ZeiGaku = ? WHERE Getudo = 7",
                 {Value(Currency(8000)), Value(Currency(8000)), Value(Currency(800))});
    // Direct SQL does not move the balances. This August posting walks them, so the state saved in
    // before is already consistent; without it the September posting would also carry the opening
    // balance and sales forward, and the negated one could not return to before.
    LedgerAmounts earlier;
    earlier.Furikomi = Currency(2000);
    Daichou::PostTtoNyukin(100, 5, earlier, "8", 1, 1);
    const QString before = snapshot();

    LedgerAmounts a;
    a.Genkin = Currency(1200);
    // Raw units are ten-thousandths of a yen. The fraction shows that nothing is rounded on the
    // way in or out.
    a.Tegata = Currency::fromRaw(33335);   // 3.3335 yen
    a.Chousei = Currency(-40);
    Daichou::PostTtoNyukin(100, 5, a, "9", 1, 1);
    EXPECT_NE(snapshot(), before);
    // Opening 50000, plus sales 8000 and tax 800, less the 2000 of August and the September kinds:
    // 1200 - 40 = 1160, and 3.3335. That leaves 55636.6665.
    EXPECT_EQ(zan(5).toCurrency(), Currency(50000 + 8800 - 2000 - 1160) - Currency::fromRaw(33335));

    LedgerAmounts back;
    // Only the six kind amounts are negated. NTotal can stay unset in the record because the
    // ledger derives its own total from the kinds.
    for (int k = 1; k <= 6; ++k)
        *Daichou::kindSlot(back, k) = -*Daichou::kindSlot(a, k);
    Daichou::PostTtoNyukin(100, 5, back, "9", 1, 1);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DaichouTest, MonthThirteenChangesOnlyItsOwnRow)
{
    Daichou::PostTtoNyukin(100, 0, cash(700), "10", 1, 1);
    // Called on the spot to keep the text of months 1 to 12 as they stand before the posting to
    // month 13.
    const QString rows1to12 = [] {
        QString s;
        dao::Recordset rs = db().openRecordset("SELECT * FROM TtoD WHERE Getudo <> 13 ORDER BY Getudo");
        for (; !rs.eof(); rs.moveNext())
            for (int i = 0; i < rs.fieldCount(); ++i)
                s += rs.field(i).toText() + '|';
        return s;
    }();
    LedgerAmounts a;
    a.Sousai = Currency(250);
    Daichou::PostTtoNyukin(100, 0, a, "13", 1, 1);
    // Month 13 lies after the walk: its 250 goes into its own kind column and NTotal, while the
    // head balance and the amount carried into row 13 stay at -700.
    EXPECT_EQ(zan(0).toCurrency(), Currency(-700));
    EXPECT_EQ(tto(0, 13, "Sousai").toCurrency(), Currency(250));
    EXPECT_EQ(tto(0, 13, "NTotal").toCurrency(), Currency(250));
    EXPECT_EQ(tto(0, 13, "Zenkaigaku").toCurrency(), Currency(-700));
    QString after;
    dao::Recordset rs = db().openRecordset("SELECT * FROM TtoD WHERE Getudo <> 13 ORDER BY Getudo");
    for (; !rs.eof(); rs.moveNext())
        for (int i = 0; i < rs.fieldCount(); ++i)
            after += rs.field(i).toText() + '|';
    EXPECT_EQ(after, rows1to12);
}

TEST_F(DaichouTest, AllZeroRecordMakesRowsOrRepairsEmptyAmounts)
{
    // A new key: rows made, balances from the opening balance, no amount changed.
    Daichou::PostTtoNyukin(100, 0, LedgerAmounts{}, "4", 1, 2);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM TtoD").toLong(), 13);
    // The sum would be Null if every amount were, so the zero total goes with rows that are filled
    // rather than left empty.
    EXPECT_EQ(db().scalar("SELECT SUM(NTotal) + SUM(KTotal) FROM TtoD").toLong(), 0);
    EXPECT_EQ(zan(0).toCurrency(), Currency(0));

    // An existing key with empty amounts and an opening balance: the month's Nulls become 0,
    // NTotal is recomputed, the balances follow the opening balance.
    db().execute("UPDATE TtoD SET Genkin = NULL, Gaku = NULL, NTotal = ?, KTotal = NULL, "
                 "ZeiGaku = ? WHERE Getudo = 4",
                 {Value(Currency(999)), Value(Currency(10))});
    db().execute("UPDATE TtoD SET Zenkaigaku = ? WHERE Getudo = 4", {Value(Currency(5000))});
    Daichou::PostTtoNyukin(100, 0, LedgerAmounts{}, "4", 1, 2);
    EXPECT_EQ(tto(0, 4, "Genkin").toCurrency(), Currency(0));
    EXPECT_FALSE(tto(0, 4, "Gaku").isNull());
    EXPECT_FALSE(tto(0, 4, "KTotal").isNull());
    // The stored 999 is replaced, not added to: NTotal is built again from the six kinds, which
    // are all 0 here.
    EXPECT_EQ(tto(0, 4, "NTotal").toCurrency(), Currency(0));
    EXPECT_EQ(tto(0, 4, "Zenkaigaku").toCurrency(), Currency(5000));
    // Carried into May: 5000 opening + KTotal 0 + tax 10 - NTotal 0 = 5010. No later month has
    // amounts, so the same figure reaches the head and row 13.
    EXPECT_EQ(tto(0, 5, "Zenkaigaku").toCurrency(), Currency(5010));
    EXPECT_EQ(zan(0).toCurrency(), Currency(5010));
    EXPECT_EQ(tto(0, 13, "Zenkaigaku").toCurrency(), Currency(5010));
}

TEST_F(DaichouTest, OnlyTheSixKindAmountsReachTheLedger)
{
    LedgerAmounts a;
    a.Gaku = Currency(1);
    a.HGaku = Currency(2);
    a.NGaku = Currency(3);
    a.KGaku = Currency(4);
    a.ZeiGaku = Currency(5);
    a.KTotal = Currency(6);
    // A total that disagrees with the kinds on purpose. The ledger must ignore it and store 10 +
    // 20 + 30 + 40 + 50 + 60 = 210.
    a.NTotal = Currency(1000000);
    a.Genkin = Currency(10);
    a.Kogite = Currency(20);
    a.Furikomi = Currency(30);
    a.Tegata = Currency(40);
    a.Sousai = Currency(50);
    a.Chousei = Currency(60);
    Daichou::PostTtoNyukin(100, 0, a, "5", 1, 1);
    dao::Recordset rs = db().openRecordset("SELECT * FROM TtoD WHERE Getudo = 5");
    for (const char* col : {"Gaku", "HGaku", "NGaku", "KGaku", "ZeiGaku", "KTotal"})
        EXPECT_EQ(rs[col].toCurrency(), Currency(0)) << col;
    int k = 10;
    for (const char* col : {"Genkin", "Kogite", "Furikomi", "Tegata", "Sousai", "Chousei"}) {
        EXPECT_EQ(rs[col].toCurrency(), Currency(k)) << col;
        k += 10;
    }
    EXPECT_EQ(rs["NTotal"].toCurrency(), Currency(210));
}

TEST_F(DaichouTest, PaymentPostsOnlyIntoTheSupplierLedger)
{
    LedgerAmounts a;
    a.Kogite = Currency(900);
    // A destination code and flag are passed, yet the supplier ledger is keyed by supplier and
    // office alone, so a single head with thirteen months results.
    Daichou::PostDaichou("TSI", 7, 5, a, "3", 1, 2);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM Tto").toLong(), 0);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM TtoD").toLong(), 0);
    dao::Recordset head = db().openRecordset("SELECT * FROM Tsi");
    ASSERT_EQ(head.recordCount(), 1);
    EXPECT_EQ(head["SirNamae"].toText(), "問屋");
    // The supplier has SbnCode 0, which matches no category row, so the name falls back to a
    // single space.
    EXPECT_EQ(head["SbnNamae"].toText(), " ");
    EXPECT_EQ(head["Sime"].toInt(), 31);   // SimeFlag 1: the company's closing day
    EXPECT_EQ(head["Zan"].toCurrency(), Currency(-900));   // March is the last fiscal month
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM TsiD WHERE SirCode = 7 AND EigCode = 1").toLong(), 13);
    EXPECT_EQ(month("TsiD", "SirCode = 7", 3, "Kogite").toCurrency(), Currency(900));
    // No fiscal month follows March, so a March payment is carried only into row 13 and the head
    // balance.
    EXPECT_EQ(month("TsiD", "SirCode = 7", 13, "Zenkaigaku").toCurrency(), Currency(-900));
}

TEST_F(DaichouTest, BalanceWalkFollowsTheFiscalYear)
{
    // Sales of 100 in February: with an April start February is the eleventh month, so only
    // March carries it forward; with a January start every later month does.
    struct Case {
        int16_t first, last;
        std::vector<int> carrying;
        std::vector<int> notCarrying;
    };
    for (const Case& c : {Case{4, 3, {3}, {5, 12, 1, 2}}, Case{1, 12, {3, 7, 12}, {2}}}) {
        SCOPED_TRACE(c.first);
        db().execute("DELETE FROM Tto");
        db().execute("DELETE FROM TtoD");
        Global::gFirstMonth = c.first;
        Global::gLastMonth = c.last;
        // An empty posting creates the head and thirteen months for the walk to run over.
        Daichou::PostTtoNyukin(100, 0, LedgerAmounts{}, "1", 1, 1);
        db().execute("UPDATE TtoD SET KTotal = ? WHERE Getudo = 2", {Value(Currency(100))});
        const LedgerKey key{LedgerKind::Customer, 100, 0, 1};
        // The sales were written by SQL, so no balance has moved yet. RecalcZandaka carries them
        // from month to month, stores the results and returns the closing balance.
        EXPECT_EQ(Daichou::RecalcZandaka(key), Currency(100));
        for (int g : c.carrying)
            EXPECT_EQ(tto(0, g, "Zenkaigaku").toCurrency(), Currency(100)) << g;
        for (int g : c.notCarrying)
            EXPECT_EQ(tto(0, g, "Zenkaigaku").toCurrency(), Currency(0)) << g;
        // The first fiscal month holds the opening balance, which the walk starts from and does
        // not overwrite.
        EXPECT_EQ(tto(0, c.first, "Zenkaigaku").toCurrency(), Currency(0));
        EXPECT_EQ(zan(0).toCurrency(), Currency(100));
        EXPECT_EQ(tto(0, 13, "Zenkaigaku").toCurrency(), Currency(100));
    }
}

TEST_F(DaichouTest, BillingMonthOutsideTheYearIsRefusedBeforeAnyWrite)
{
    // Valid months are 1 to 13. The list has the values just outside both ends, a negative number,
    // empty text and text that is no number.
    for (const char* g : {"0", "14", "-1", "", "RangeOver"}) {
        SCOPED_TRACE(g);
        try {
            Daichou::PostTtoNyukin(100, 0, cash(1), g, 1, 1);
            ADD_FAILURE() << "posted";
        } catch (const dao::DbError& e) {
            EXPECT_EQ(e.number(), dao::err::ConversionError);
        }
        // Both tables still being empty shows that the month is checked before the head and month
        // rows are made.
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM Tto").toLong(), 0);
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM TtoD").toLong(), 0);
    }
}

// A receipt or payment whose month amount or balance would leave the money range is refused
// with the account and month; the save is rolled back whole.
TEST_F(DaichouTest, ReceiptBeyondTheMoneyRangeIsRefusedAndRolledBack)
{
    // Raw units again: 5,000,000 is 500 yen, so the 1000 yen used in each case passes the limit
    // while the seeded value itself still fits.
    constexpr int64_t kTop = INT64_MAX - 5'000'000;   // 500 yen below the top
    struct Case {
        const char* what;
        CashTable table;
        const char* seed;   // moves the month row of the slip's account near the top
        int16_t kind;
        int yen;
        QString account;
    };
    // Each case overflows at a different point. The first overflows the kind column. The second
    // posts another kind, so only the total gets too large. In the third a negative adjustment
    // raises the balance, since receipts are subtracted from it. The fourth does the same as the
    // first for a supplier. Where a seed fills a kind it sets NTotal to match, as the total is
    // recomputed from the kinds.
    const std::vector<Case> cases{
        {"cash into a month near the top", CashTable::Dny, "UPDATE TtoD SET Genkin = ?1, NTotal = ?1 WHERE Getudo = 5",
         1, 1000, "得意先台帳　得意先 100　営業所 1　5月分"},
        {"a receipt's total", CashTable::Dny, "UPDATE TtoD SET Genkin = ?1, NTotal = ?1 WHERE Getudo = 5",
         2, 1000, "得意先台帳　得意先 100　営業所 1　5月分"},
        {"a balance carried near the top", CashTable::Dny,
         "UPDATE TtoD SET Zenkaigaku = ?1 WHERE Getudo = 4", 6, -1000, "得意先台帳　得意先 100　営業所 1　5月分"},
        {"a payment", CashTable::Dsh, "UPDATE TsiD SET Chousei = ?1, NTotal = ?1 WHERE Getudo = 5",
         6, 1000, "仕入先台帳　仕入先 7　営業所 1　5月分"},
    };
    // The slip below is given no office. The seeded accounts and the expected messages are all for
    // office 1.
    Global::gEigCode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* t : {"Tto", "TtoD", "Tsi", "TsiD", "Dny", "Dsh"})
            db().execute(QStringLiteral("DELETE FROM %1").arg(t));
        // Rows made by an empty posting, then brought near the top and walked.
        Daichou::PostTtoNyukin(100, 0, LedgerAmounts{}, "5", 1, 1);
        Daichou::PostDaichou("TSI", 7, 0, LedgerAmounts{}, "5", 1, 0);
        db().execute(QString::fromLatin1(c.seed), {Value(Currency::fromRaw(kTop))});
        // The seed bypasses posting, so both ledgers are walked to bring the carried amounts and
        // heads into line before the state is saved.
        Daichou::RecalcZandaka({LedgerKind::Customer, 100, 0, 1});
        Daichou::RecalcZandaka({LedgerKind::Supplier, 7, 0, 1});
        const QString before = snapshot();

        // Created inside the loop so that the alerts compared below belong to this case alone.
        FakeDialogs dialogs;
        slips::CashStore store(c.table);
        slips::CashSlip slip;
        slip.slipNo = "3";
        slip.year = "2024";
        slip.month = "5";
        slip.day = "10";
        slip.partner = c.table == CashTable::Dny ? 100 : 7;
        slip.rows[0].kind = c.kind;
        slip.rows[0].amount = Currency(c.yen);
        slips::CashMode mode = slips::CashMode::New;
        EXPECT_FALSE(store.Register(slip, mode, 0).done);
        // Joining the alerts also checks that there was exactly one. The account and month follow
        // the message after a carriage return.
        EXPECT_EQ(dialogs.alerts().join('|').toStdString(),
                  ("金額が大きすぎるため、台帳に書き込めません。\r" + c.account).toStdString());
        EXPECT_EQ(snapshot(), before);
        // Ledger and slip are one save: the ledger is back to its earlier state and no slip row
        // remains either.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(store.tableName())).toLong(), 0);
    }
}

// Uses no fixture, as the record helpers work on plain structures and need no database.
TEST(DaichouRecords, ClearingEmptiesEveryField)
{
    LedgerAmounts a;
    // Every field is made nonzero first, the six kinds through kindSlot and the other seven
    // directly, so a field that clearing missed would be seen.
    for (int k = 1; k <= 6; ++k)
        *Daichou::kindSlot(a, k) = Currency(k);
    a.Gaku = a.HGaku = a.NGaku = a.KGaku = a.ZeiGaku = a.KTotal = a.NTotal = Currency(9);
    Daichou::ClearAmounts(a);
    for (Currency c : {a.Gaku, a.HGaku, a.NGaku, a.KGaku, a.ZeiGaku, a.KTotal, a.Genkin, a.Kogite,
                       a.Furikomi, a.Tegata, a.Sousai, a.Chousei, a.NTotal})
        EXPECT_EQ(c, Currency(0));
    Daichou::ThiWorkRec r{Currency(1), Currency(2), Currency(3), Currency(4),
                          Currency(5), Currency(6), Currency(7), Currency(8)};
    Daichou::ClearThiRec(r);
    EXPECT_EQ(r.UKGaku, Currency(0));
    EXPECT_EQ(r.SGaku, Currency(0));
    // Kinds run from 1 to 6 and anything outside gives a null pointer, so a caller must check the
    // kind, or loop within that range as above, before dereferencing.
    EXPECT_EQ(Daichou::kindSlot(a, 0), nullptr);
    EXPECT_EQ(Daichou::kindSlot(a, 7), nullptr);
}

}

// Receipts and payments: saving, replacing and cancelling slips with their ledger postings,
// the refusals before a save, and what another workstation's save or lock does.
#include "slips/CashStore.h"

#include "common/Global.h"
#include "common/UtilitySlipNo.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "entry/SaveRetry.h"
#include "support/FakeDialogs.h"
#include "support/TempWorkFolder.h"

#include <gtest/gtest.h>
#include <random>

using slips::CashField;
using slips::CashMode;
using slips::CashRow;
using slips::CashSlip;
using slips::CashStore;
using slips::CashTable;

namespace {

// The store saves through this connection too; the temporary trigger in
// LockAndFailureChangeNothing depends on that, since SQLite shows such a trigger to its own
// connection only.
const dao::Database& db() { return dbAccess::gDB; }

class CashStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The policy is shared by the whole process, so the old one is kept here and put back in
        // TearDown.
        saved = entry::saveRetryPolicy();
        // Kept short because LockAndFailureChangeNothing runs two saves and a cancel into a held
        // lock, and each waits until the policy gives up.
        entry::saveRetryPolicy().lockWaitMs = 300;
        entry::saveRetryPolicy().lockSliceMs = 50;
        entry::saveRetryPolicy().idleMs = 20;
        folder.open();
        Global::gFirstMonth = 4;
        Global::gLastMonth = 3;
        Global::gNendo = 2024;
        Global::gSime = 31;
        Global::gEigCode = 1;
        db().execute("INSERT INTO Eig (Code, Namae, DnyNo, DshNo) VALUES (2, '支社', 1, 1)");
        // Slip 12 lies above this counter and raises it to 13; a number below the counter would
        // leave it alone.
        db().execute("UPDATE Eig SET DnyNo = 5, DshNo = 5 WHERE Code = 1");
        // Customer 100 closes on the 20th, so May 10 is billed in month 5 and May 25 in month 6.
        db().execute("INSERT INTO Tor (Code, Namae, Sime) VALUES (100, '山田商店', 20), (200, '田中', 31)");
        // SeiFlag 2 bills the destination separately: its receipts are posted to ledger rows under
        // NouCode 6 instead of the customer's rows under NouCode 0.
        db().execute("INSERT INTO Nou (TorCode, Code, Namae, SeiFlag) VALUES (100, 6, '支店', 2)");
        db().execute("INSERT INTO Sir (Code, Namae, SimeFlag, Sime) VALUES (7, '問屋', 2, 31)");
    }
    void TearDown() override { entry::saveRetryPolicy() = saved; }

    // Receipt of customer 100 dated 2024-05-10 (billing month 5 with closing day 20).
    static CashSlip receipt(const QString& no, std::initializer_list<std::pair<int, int>> rows)
    {
        CashSlip s;
        s.slipNo = no;
        s.year = "2024";
        s.month = "5";
        s.day = "10";
        s.tanCode = 2;
        s.bunCode = 3;
        s.partner = 100;
        s.billNo = "77";
        // The pairs fill the rows from the top; an empty list leaves the slip without any row,
        // which an edit of a stored slip treats as a delete.
        size_t i = 0;
        for (auto [kind, yen] : rows) {
            s.rows[i].kind = int16_t(kind);
            s.rows[i].amount = Currency(yen);
            ++i;
        }
        return s;
    }
    static Currency ledger(const QString& col, int getudo, int nou = 0, int tor = 100)
    {
        // The column name is put in as text because SQL cannot bind one; the key values are bound.
        // The defaults read customer 100's own row, and the office is fixed at 1.
        return db().scalar(QStringLiteral("SELECT %1 FROM TtoD WHERE TorCode = ? AND NouCode = ? "
                                          "AND EigCode = 1 AND Getudo = ?").arg(col),
                           {Value(tor), Value(nou), Value(getudo)})
            .toCurrency();
    }
    static int count(const QString& sql) { return db().scalar(sql).toLong(); }
    static QString dump(const QString& sql)
    {
        // One text line per record in query order, so two dumps compare equal only if the query
        // sorts its rows; the callers pass ORDER BY for that.
        QString out;
        dao::Recordset rs = db().openRecordset(sql);
        for (; !rs.eof(); rs.moveNext()) {
            for (int i = 0; i < rs.fieldCount(); ++i)
                out += rs.field(i).toText() + '|';
            out += '\n';
        }
        return out;
    }
    static QString everything()
    {
        // Covers both slip tables, both pairs of ledger tables and the offices. Eig holds the slip
        // counters, so a refused save that still raised a counter would show up as a difference.
        return dump("SELECT * FROM Dny ORDER BY EigCode, Dno, Eda") + dump("SELECT * FROM Dsh ORDER BY EigCode, Dno, Eda")
            + dump("SELECT * FROM Tto ORDER BY 1, 2, 3") + dump("SELECT * FROM TtoD ORDER BY 1, 2, 3, 4")
            + dump("SELECT * FROM Tsi ORDER BY 1, 2") + dump("SELECT * FROM TsiD ORDER BY 1, 2, 3")
            + dump("SELECT * FROM Eig ORDER BY Code");
    }

    entry::SaveRetryPolicy saved;
    TempWorkFolder folder;
    FakeDialogs dialogs;
    CashStore store{CashTable::Dny};
    // Register takes this by reference and sets it to Empty after a successful save, so a test
    // sets it again before a save that needs another mode.
    CashMode mode = CashMode::New;
};

TEST_F(CashStoreTest, NewSlipWritesItsRowsPostsThemAndRaisesTheCounter)
{
    const CashSlip s = receipt("12", {{1, 1000}, {3, 250}});
    const auto r = store.Register(s, mode, 0);
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.dno, 12);
    EXPECT_FALSE(r.renumbered);
    EXPECT_EQ(mode, CashMode::Empty);
    EXPECT_EQ(Global::gCashDate.date(), QDate(2024, 5, 10));
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    // The saved number 12 is not below the counter's 5, so the counter moves to 12 + 1.
    EXPECT_EQ(Utility::getSlipNo("Dny", 1), 13);

    dao::Recordset rs = db().openRecordset("SELECT * FROM Dny ORDER BY Eda");
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs["Dno"].toLong(), 12);
    EXPECT_EQ(rs["Eda"].toInt(), 1);
    EXPECT_EQ(rs["Hizuke"].toDate(), QDate(2024, 5, 10));
    EXPECT_EQ(rs["TanCode"].toLong(), 2);
    EXPECT_EQ(rs["TbnCode"].toLong(), 3);
    EXPECT_EQ(rs["NouCode"].toLong(), 0);
    EXPECT_EQ(rs["Kubun"].toInt(), 1);
    // receipt() gives the rows no text; it is stored as one blank and comes back as one blank
    // below.
    EXPECT_EQ(rs["Nnaiyo"].toText(), " ");
    EXPECT_EQ(rs["NGaku"].toCurrency(), Currency(1000));
    EXPECT_EQ(rs["NNo"].toLong(), 77);
    EXPECT_EQ(rs["Getudo"].toInt(), 5);
    rs.moveNext();
    EXPECT_EQ(rs["Eda"].toInt(), 2);
    EXPECT_EQ(rs["Kubun"].toInt(), 3);

    EXPECT_EQ(ledger("Genkin", 5), Currency(1000));
    EXPECT_EQ(ledger("Furikomi", 5), Currency(250));
    EXPECT_EQ(ledger("NTotal", 5), Currency(1250));
    // Month 13 holds the balance carried out of the year. Nothing was sold, so receipts of 1000 +
    // 250 leave 0 - 1250 = -1250.
    EXPECT_EQ(ledger("Zenkaigaku", 13), Currency(-1250));

    // Read back as the screen shows it.
    const auto back = store.read(12);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->year, "2024");
    EXPECT_EQ(back->partner, 100);
    EXPECT_EQ(back->billNo, "77");
    EXPECT_EQ(back->rows[1].amount, Currency(250));
    EXPECT_EQ(back->rows[0].text, " ");
    // A row that was not stored comes back with kind 0.
    EXPECT_EQ(back->rows[2].kind, 0);
    // 13 is what the counter offers next, but no slip has it yet, so the read gives no value.
    EXPECT_FALSE(store.read(13).has_value());

    // An older number leaves the counter alone; the empty mode saves a new slip too.
    mode = CashMode::Empty;
    ASSERT_TRUE(store.Register(receipt("3", {{2, 10}}), mode, 0).done);
    EXPECT_EQ(Utility::getSlipNo("Dny", 1), 13);
    EXPECT_EQ(ledger("Kogite", 5), Currency(10));
}

TEST_F(CashStoreTest, RowsWithKindAndAmountAreStoredInScreenOrder)
{
    // Pairs of kind and amount as typed from the top row, and the kinds expected in the table in
    // Eda order.
    struct Case {
        std::vector<std::pair<int, int>> rows;
        std::vector<int> storedKinds;
    };
    const std::vector<Case> cases{
        {{{1, 100}, {0, 0}, {2, 300}}, {1, 2}},            // row 2 empty
        {{{1, 100}, {4, 0}, {2, 300}}, {1, 2}},            // a kind without amount is empty
        {{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, -6}}, {1, 2, 3, 4, 5, 6}},
    };
    // The cases save as 20, 21 and 22, which is why the counter ends at 23.
    int no = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(no);
        CashSlip s = receipt(QString::number(no), {});
        for (size_t i = 0; i < c.rows.size(); ++i) {
            s.rows[i].kind = int16_t(c.rows[i].first);
            s.rows[i].amount = Currency(c.rows[i].second);
        }
        // The previous round's save left the mode at Empty.
        mode = CashMode::New;
        ASSERT_TRUE(store.Register(s, mode, 0).done);
        dao::Recordset rs = db().openRecordset("SELECT Eda, Kubun FROM Dny WHERE Dno = ? ORDER BY Eda", {Value(no)});
        std::vector<int> kinds;
        for (int eda = 1; !rs.eof(); rs.moveNext(), ++eda) {
            // Eda is counted over the stored rows, not the screen rows: with screen row 2 empty,
            // the third row is stored as Eda 2.
            EXPECT_EQ(rs["Eda"].toInt(), eda);
            kinds.push_back(rs["Kubun"].toInt());
        }
        EXPECT_EQ(kinds, c.storedKinds);
        ++no;
    }
    EXPECT_EQ(ledger("Chousei", 5), Currency(-6));
    // The first two cases give 100 + 300 each; the third gives 1 + 2 + 3 + 4 + 5 - 6 = 9, as a
    // negative amount is posted like the others.
    EXPECT_EQ(ledger("NTotal", 5), Currency(400 + 400 + 9));
    EXPECT_EQ(Utility::getSlipNo("Dny", 1), 23);
}

TEST_F(CashStoreTest, RefusalsSaveNothingAndSayWhy)
{
    // confirmed is the number handed to Register as the one the user called up. field and row name
    // the place the refusal points at; row counts from 0 and is -1 for header fields.
    struct Case {
        const char* name;
        std::function<void(CashSlip&)> change;
        CashMode mode;
        int confirmed;
        QString message;
        CashField field;
        int row;
    };
    // Each change spoils one thing in a valid slip 12 with a single row of 100. In the third case
    // the slip is left alone but 11 was confirmed. An edit without rows is a delete only if the
    // slip is stored; here 12 is not, so it is refused. The last two dates lie before 2024-04-01
    // and one day after 2025-03-31.
    const std::vector<Case> cases{
        {"empty number", [](CashSlip& s) { s.slipNo = ""; }, CashMode::New, 0, "伝票番号が不正です。", CashField::SlipNo, -1},
        {"letters", [](CashSlip& s) { s.slipNo = "1a"; }, CashMode::Empty, 0, "伝票番号が不正です。", CashField::SlipNo, -1},
        {"other than confirmed", [](CashSlip&) {}, CashMode::Edit, 11, "伝票番号が不正です。", CashField::SlipNo, -1},
        {"no such day", [](CashSlip& s) { s.month = "2"; s.day = "30"; }, CashMode::New, 0, "日付が不正です。", CashField::Date, -1},
        {"empty day", [](CashSlip& s) { s.day = ""; }, CashMode::New, 0, "日付が不正です。", CashField::Date, -1},
        {"no customer", [](CashSlip& s) { s.partner = 0; }, CashMode::New, 0, "得意先が記入されていません。", CashField::Partner, -1},
        {"amount without kind", [](CashSlip& s) { s.rows[2].amount = Currency(5); }, CashMode::New, 0, "区分が記入されていません。", CashField::Kind, 2},
        {"no complete row", [](CashSlip& s) { s.rows[0].amount = Currency(0); }, CashMode::New, 0, "明細が記入されていません。", CashField::Kind, 0},
        {"nothing stored, no row", [](CashSlip& s) { s.rows[0].kind = 0; s.rows[0].amount = Currency(0); }, CashMode::Edit, 12, "明細が記入されていません。", CashField::Kind, 0},
        {"before the year", [](CashSlip& s) { s.month = "3"; s.day = "15"; }, CashMode::New, 0, "対象年度の範囲内ではありません。", CashField::Date, -1},
        {"after the year", [](CashSlip& s) { s.year = "2025"; s.month = "4"; s.day = "1"; }, CashMode::New, 0, "対象年度の範囲内ではありません。", CashField::Date, -1},
    };
    // Taken once for the whole loop, since no case may write anything.
    const QString before = everything();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        CashSlip s = receipt("12", {{1, 100}});
        c.change(s);
        CashMode m = c.mode;
        const auto r = store.Register(s, m, c.confirmed);
        EXPECT_FALSE(r.done);
        EXPECT_EQ(r.refusal.message, c.message);
        EXPECT_EQ(r.refusal.field, c.field);
        EXPECT_EQ(r.refusal.row, c.row);
        // Exactly one alert, with the same text as the returned refusal; the clear at the top of
        // the loop keeps earlier cases out of the list.
        EXPECT_EQ(dialogs.alerts(), QStringList{c.message});
        // The mode survives a refusal, so the user can correct the slip and save again in the same
        // mode.
        EXPECT_EQ(m, c.mode);
        EXPECT_EQ(everything(), before);
    }
    // The same check on the payment table has to name the supplier instead of the customer.
    CashStore payments(CashTable::Dsh);
    CashSlip s = receipt("1", {{1, 100}});
    s.partner = 0;
    EXPECT_EQ(payments.Register(s, mode, 0).refusal.message, "仕入先が記入されていません。");
}

TEST_F(CashStoreTest, EditReplacesTheStoredSlipAcrossBillingMonths)
{
    ASSERT_TRUE(store.Register(receipt("12", {{1, 1000}, {2, 500}}), mode, 0).done);
    // Moved past the closing day into June, another amount and kind.
    CashSlip s = receipt("12", {{3, 800}});
    // The 25th is past closing day 20, so the billing month changes from 5 to 6.
    s.day = "25";
    mode = CashMode::Edit;
    const auto r = store.Register(s, mode, 12);
    ASSERT_TRUE(r.done);
    EXPECT_EQ(mode, CashMode::Empty);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny"), 1);
    EXPECT_EQ(count("SELECT Getudo FROM Dny"), 6);
    // An edit takes the old rows out of the month they were posted to before it posts the new
    // ones, so month 5 falls back to zero.
    EXPECT_EQ(ledger("Genkin", 5), Currency(0));
    EXPECT_EQ(ledger("Kogite", 5), Currency(0));
    EXPECT_EQ(ledger("NTotal", 5), Currency(0));
    EXPECT_EQ(ledger("Furikomi", 6), Currency(800));
    EXPECT_EQ(ledger("Zenkaigaku", 6), Currency(0));
    // Month 6 opens at 0 because May is empty again; its receipt of 800 is carried into the
    // opening balance of month 7.
    EXPECT_EQ(ledger("Zenkaigaku", 7), Currency(-800));
    EXPECT_EQ(Utility::getSlipNo("Dny", 1), 13);

    // Moved to the separately billed destination: out of the customer's rows into its own.
    s.nouCode = 6;
    mode = CashMode::Edit;
    ASSERT_TRUE(store.Register(s, mode, 12).done);
    EXPECT_EQ(ledger("Furikomi", 6), Currency(0));
    EXPECT_EQ(ledger("Furikomi", 6, 6), Currency(800));
    // A flag changed in the master meanwhile does not change where the cancel takes it from.
    db().execute("UPDATE Nou SET SeiFlag = 1");

    // All rows emptied: the save acts as a delete.
    CashSlip none = receipt("12", {});
    mode = CashMode::Edit;
    ASSERT_TRUE(store.Register(none, mode, 12).done);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny"), 0);
    // The 800 has to leave the row it was posted to. Going by the changed flag would leave 800
    // here and put -800 into the customer's own row.
    EXPECT_EQ(ledger("Furikomi", 6, 6), Currency(0));
    EXPECT_EQ(ledger("Furikomi", 6), Currency(0));
    // Also checks the carried balances, so a reversal that fixed the month but not the later
    // opening balances would fail here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TtoD WHERE NTotal <> 0 OR Zenkaigaku <> 0"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tto WHERE Zan <> 0"), 0);
}

TEST_F(CashStoreTest, CancelTakesTheSlipOutOfTheLedger)
{
    // Snapshot before any slip, to show that cancelling an unused number succeeds without writing.
    const QString empty = everything();
    EXPECT_TRUE(store.cancelSlip(40));   // a free number: nothing happens
    EXPECT_EQ(everything(), empty);

    CashStore payments(CashTable::Dsh);
    CashSlip p = receipt("40", {{4, 3000}, {6, 7}});
    p.partner = 7;
    ASSERT_TRUE(payments.Register(p, mode, 0).done);
    mode = CashMode::New;
    // Same number as the payment: receipts and payments are numbered apart, so cancelling payment
    // 40 must leave receipt 40 and its 900 alone.
    ASSERT_TRUE(store.Register(receipt("40", {{1, 900}}), mode, 0).done);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tsi"), 1);
    EXPECT_EQ(db().scalar("SELECT sGaku FROM Dsh WHERE Eda = 1").toCurrency(), Currency(3000));

    ASSERT_TRUE(payments.cancelSlip(40));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dsh"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny"), 1);
    EXPECT_EQ(db().scalar("SELECT Zan FROM Tsi").toCurrency(), Currency(0));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TsiD WHERE Tegata <> 0 OR Chousei <> 0 OR NTotal <> 0"), 0);
    // Twelve months and month 13 for the balance carried out; a cancel sets their amounts back to
    // zero.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TsiD"), 13);   // the rows stay
    EXPECT_EQ(ledger("Genkin", 5), Currency(900));
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

TEST_F(CashStoreTest, EraYearIsReadWithItsOffset)
{
    Global::gWareki = 1;
    // The year is set to 2003 so that the slip date lies inside it: era year 15 plus the offset
    // 1988 gives 2003. Reading the slip back takes the offset off again.
    Global::gNendo = 2003;
    CashSlip s = receipt("1", {{1, 5}});
    s.year = "15";
    ASSERT_TRUE(store.Register(s, mode, 0).done);
    EXPECT_EQ(db().scalar("SELECT Hizuke FROM Dny").toDate(), QDate(2003, 5, 10));
    EXPECT_EQ(store.read(1)->year, "15");
}

TEST_F(CashStoreTest, NumberTakenElsewhereSavesUnderHighestPlusOne)
{
    // A second connection to the same file plays the other workstation. It is closed again before
    // the save, so the save meets a taken number and not a lock.
    dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
    other.execute("INSERT INTO Dny (Dno, Eda, EigCode, Kubun, NGaku, Getudo, TorCode, NouCode) "
                  "VALUES (12, 1, 1, 1, 1, 5, 200, 0), (30, 1, 1, 1, 1, 5, 200, 0), (90, 1, 2, 1, 1, 5, 200, 0)");
    other.close();
    const auto r = store.Register(receipt("12", {{1, 100}}), mode, 0);
    ASSERT_TRUE(r.done);
    EXPECT_TRUE(r.renumbered);
    // Highest number of office 1 is 30, so the slip becomes 31; the 90 belongs to office 2 and
    // does not count.
    EXPECT_EQ(r.dno, 31);
    EXPECT_EQ(dialogs.alerts(), QStringList{"伝票は、No.31で保存されました。"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny WHERE Dno = 31 AND TorCode = 100"), 1);
    // Still the other workstation's single row; the slip that wanted 12 added nothing under that
    // number.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny WHERE Dno = 12"), 1);
    EXPECT_EQ(Utility::getSlipNo("Dny", 1), 32);
    EXPECT_EQ(ledger("Genkin", 5), Currency(100));   // posted once
    EXPECT_EQ(store.nextDnoFromMax(), 32);
    Global::gEigCode = 2;
    // Follows the current office: 90 + 1 for office 2.
    EXPECT_EQ(store.nextDnoFromMax(), 91);
    // With no slips in the table the numbering starts at 1.
    EXPECT_EQ(CashStore(CashTable::Dsh).nextDnoFromMax(), 1);
}

TEST_F(CashStoreTest, LockAndFailureChangeNothing)
{
    ASSERT_TRUE(store.Register(receipt("12", {{1, 100}}), mode, 0).done);
    const QString before = everything();

    // Another workstation holds the file.
    dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
    other.setBusyTimeout(0);
    other.beginTrans();
    // Changes no value, but inside the open transaction it takes SQLite's write lock and holds it
    // until the rollback.
    other.execute("UPDATE Eig SET Namae = Namae");
    mode = CashMode::New;
    auto r = store.Register(receipt("13", {{1, 100}}), mode, 0);
    EXPECT_FALSE(r.done);
    EXPECT_EQ(mode, CashMode::New);
    EXPECT_EQ(dialogs.alerts(), QStringList{entry::LockedMessage});
    mode = CashMode::Edit;
    EXPECT_FALSE(store.Register(receipt("12", {{2, 1}}), mode, 12).done);
    EXPECT_FALSE(store.cancelSlip(12));
    other.rollback();
    other.close();
    // Covers all three calls made under the lock: the new save, the edit and the cancel.
    EXPECT_EQ(everything(), before);

    // A failure inside the posting, after the rows were written.
    db().execute("CREATE TEMP TRIGGER fail AFTER UPDATE ON TtoD BEGIN SELECT RAISE(ABORT, 'no'); END");
    dialogs.clear();
    mode = CashMode::New;
    // RAISE(ABORT) undoes only the failing statement, so the slip rows written before it disappear
    // only because the store rolls its whole transaction back.
    r = store.Register(receipt("13", {{1, 100}}), mode, 0);
    EXPECT_FALSE(r.done);
    ASSERT_EQ(dialogs.alerts().size(), 1);
    // Only the beginning is compared; what follows it in the message is left open.
    EXPECT_TRUE(dialogs.alerts()[0].startsWith(entry::SaveFailedMessage));
    mode = CashMode::Edit;
    // Replacing and cancelling also update TtoD, so both run into the trigger, and slip 12 must
    // still be there afterwards.
    EXPECT_FALSE(store.Register(receipt("12", {{3, 9}}), mode, 12).done);
    EXPECT_FALSE(store.cancelSlip(12));
    EXPECT_EQ(everything(), before);
}

// A run of saves, edits and cancels over two offices, customers with and without
// destinations, suppliers and every billing month; afterwards each ledger month holds
// exactly the slips' sums, and the balances chain through the year.
TEST_F(CashStoreTest, GeneratedRunKeepsLedgersEqualToTheSlips)
{
    // Both destinations are billed separately, so a slip's NouCode is also the NouCode of its
    // ledger row; the comparisons below join on that.
    db().execute("INSERT INTO Nou (TorCode, Code, Namae, SeiFlag) VALUES (200, 1, 'A', 2), (200, 2, 'B', 2)");
    db().execute("INSERT INTO Sir (Code, Namae, SimeFlag, Sime) VALUES (8, '商社', 1, 0)");
    // Supplier 8 has no closing day of its own and takes this one; the 15 in the comment on the
    // dates comes from here.
    Global::gSime = 15;
    // Fixed seed. The generator's sequence is laid down by the C++ standard, and a plain
    // remainder, unlike the library distributions, gives the same picks everywhere.
    std::mt19937 rng(24);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    CashStore stores[2] = {CashStore(CashTable::Dny), CashStore(CashTable::Dsh)};
    // Dates over the whole year, and late March often: month 13 for the closing days 15 and 20.
    const QDate first(2024, 4, 1);
    // 120 steps share 12 numbers, two offices and two tables, that is 48 places, so numbers come
    // up again and edits and cancels find stored slips.
    for (int step = 0; step < 120; ++step) {
        Global::gEigCode = int16_t(1 + pick(2));
        CashStore& st = stores[pick(2)];
        const bool receiptSlip = st.table() == CashTable::Dny;
        const int32_t no = 1 + pick(12);
        const int op = pick(4);
        if (op == 0) {
            // One step in four cancels, whether or not the number is in use.
            st.cancelSlip(no);
            continue;
        }
        CashSlip s;
        s.slipNo = QString::number(no);
        // One date in five lies from March 16 to 31, 2025; the others are April 1 plus 0 to 364
        // days, so the last possible one is March 31, 2025.
        const QDate d = pick(5) == 0 ? QDate(2025, 3, 16 + pick(16)) : first.addDays(pick(365));
        s.year = QString::number(d.year());
        s.month = QString::number(d.month());
        s.day = QString::number(d.day());
        s.partner = receiptSlip ? (pick(2) ? 100 : 200) : (pick(2) ? 7 : 8);
        s.nouCode = receiptSlip && s.partner == 200 ? pick(3) : 0;
        for (CashRow& r : s.rows) {
            // Kind 0 leaves the row empty and needs amount 0, because an amount without a kind is
            // refused. The raw amounts run from -500000 to 1499999, so some are negative.
            r.kind = int16_t(pick(7));
            r.amount = r.kind ? Currency::fromRaw(int64_t(pick(2000000)) - 500000) : Currency(0);
        }
        // An edit needs a stored slip; for a free number New and Empty are both tried, since
        // either saves a new slip.
        const bool stored = st.read(no).has_value();
        CashMode m = stored ? CashMode::Edit : (pick(2) ? CashMode::New : CashMode::Empty);
        // The result is not looked at: a slip whose rows all came out empty may be refused, and
        // the checks below must hold either way.
        st.Register(s, m, no);
    }
    // These make sure the run left enough to compare; on empty tables the checks for zero
    // differences would pass without proving anything.
    EXPECT_GT(count("SELECT COUNT(*) FROM Dny"), 10);
    EXPECT_GT(count("SELECT COUNT(*) FROM Dsh"), 10);
    EXPECT_GT(count("SELECT COUNT(*) FROM Dny WHERE Getudo = 13") + count("SELECT COUNT(*) FROM Dsh WHERE Getudo = 13"), 0);
    EXPECT_GT(count("SELECT COUNT(DISTINCT EigCode) FROM Dny"), 1);
    EXPECT_GT(count("SELECT COUNT(*) FROM Dny WHERE NouCode <> 0"), 0);

    // Kubun k is posted to the column at k - 1, so the order here matters.
    const char* kinds[] = {"Genkin", "Kogite", "Furikomi", "Tegata", "Sousai", "Chousei"};
    // Customers and suppliers go through the same checks; only the table and column names differ.
    struct Ledger {
        const char* months;
        const char* head;
        const char* key;        // columns shared by slips and ledger
        const char* slips;
        const char* amount;
    };
    for (const Ledger& l : {Ledger{"TtoD", "Tto", "TorCode, NouCode, EigCode", "Dny", "NGaku"},
                            Ledger{"TsiD", "Tsi", "SirCode, EigCode", "Dsh", "sGaku"}}) {
        SCOPED_TRACE(l.months);
        const QString key = l.key;
        const QStringList keyCols = key.split(", ");
        // For the key "SirCode, EigCode" this becomes " AND s.SirCode = d.SirCode AND s.EigCode =
        // d.EigCode", which ties the slips of the inner query to one ledger row.
        QString join;
        for (const QString& c : keyCols)
            join += QStringLiteral(" AND s.%1 = d.%1").arg(c);
        // Kind columns equal the slips' sums.
        for (int k = 1; k <= 6; ++k) {
            // Counts the ledger months that disagree with their slips, so 0 is the pass. A month
            // without slips sums to NULL, which IFNULL turns into 0.
            const QString sql = QStringLiteral(
                "SELECT COUNT(*) FROM %1 d WHERE IFNULL(d.%2, 0) <> "
                "(SELECT IFNULL(SUM(s.%3), 0) FROM %4 s WHERE s.Kubun = %5 AND s.Getudo = d.Getudo%6)")
                .arg(l.months, kinds[k - 1], l.amount, l.slips).arg(k).arg(join);
            EXPECT_EQ(count(sql), 0) << kinds[k - 1];
        }
        // Every slip key has its ledger.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 s WHERE NOT EXISTS (SELECT 1 FROM %2 d "
                                       "WHERE d.Getudo = s.Getudo%3)").arg(l.slips, l.months, join)), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 d WHERE NTotal <> Genkin + Kogite + "
                                       "Furikomi + Tegata + Sousai + Chousei").arg(l.months)), 0);
        // The chain, Zan and month 13.
        dao::Recordset heads = db().openRecordset(QStringLiteral("SELECT * FROM %1").arg(l.head));
        for (; !heads.eof(); heads.moveNext()) {
            // Key condition and bound values of this one head, used for its months and again for
            // month 13.
            QString where;
            dao::Params p;
            for (const QString& c : keyCols) {
                where += (where.isEmpty() ? "" : " AND ") + c + " = ?";
                p.push_back(heads[c]);
            }
            Currency balance;
            // g walks the months in year order, 4 to 12 and then 1 to 3; 12 % 12 + 1 gives 1.
            for (int i = 0, g = 4; i < 12; ++i, g = g % 12 + 1) {
                dao::Recordset m = db().openRecordset(
                    QStringLiteral("SELECT * FROM %1 WHERE %2 AND Getudo = %3").arg(l.months, where).arg(g), p);
                ASSERT_EQ(m.recordCount(), 1);
                // April has no month before it in the year, so its opening balance is taken as it
                // stands.
                if (i > 0) {
                    EXPECT_EQ(m["Zenkaigaku"].toCurrency(), balance) << g;
                }
                // Opening balance plus KTotal and tax, less receipts or payments, gives the
                // closing balance, which the next month must open with. An opening 0 and an NTotal
                // of 1250 alone give -1250.
                balance = m["Zenkaigaku"].toCurrency() + m["KTotal"].toCurrency()
                    + m["ZeiGaku"].toCurrency() - m["NTotal"].toCurrency();
            }
            // After March the balance must agree in two places: the head's Zan and the opening
            // balance of month 13.
            EXPECT_EQ(heads["Zan"].toCurrency(), balance);
            EXPECT_EQ(db().scalar(QStringLiteral("SELECT Zenkaigaku FROM %1 WHERE %2 AND Getudo = 13")
                                      .arg(l.months, where), p).toCurrency(),
                      balance);
        }
    }
}

}

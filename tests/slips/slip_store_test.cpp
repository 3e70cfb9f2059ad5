// Slips saved, recalled, replaced, deleted and reversed on a working folder, as the slip
// screen does it through its model; and the failures of a save: another workstation taking
// the number, a held lock, a line that cannot be written, an old reversal in the way.
#include "slips/SlipModel.h"
#include "slips/SlipStore.h"

#include "FakeSlipHost.h"
#include "OfficeOne.h"
#include "common/Global.h"
#include "common/UtilitySlipNo.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "entry/SaveRetry.h"
#include "support/FakeDialogs.h"
#include "support/TempWorkFolder.h"
#include "ui/KeyCodes.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

using slips::RowBox;
using slips::SlipModel;
using slips::SlipStore;

// No rows give an empty string, which lets a test check an emptied table with isEmpty(). The rows
// keep the order the query returns them in, so a query that can yield several needs an ORDER BY
// for its text to be comparable.
QString rowsOf(const QString& sql)
{
    // The rows of a query as "a|b|c" lines, for comparing whole tables at once.
    dao::Recordset rs = dbAccess::gDB.openRecordset(sql);
    QStringList out;
    for (; !rs.eof(); rs.moveNext()) {
        QStringList f;
        for (int i = 0; i < rs.fieldCount(); ++i)
            f << rs.field(i).toText();
        out << f.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char('\n'));
}

// For queries that yield a single number: scalar() gives one value, narrowed here to int for
// comparison with plain literals.
int count(const QString& sql) { return dbAccess::gDB.scalar(sql).toLong(); }

// GoogleTest builds a new fixture for each test, so the folder, dialogs, screen and model start
// afresh. The connection dbAccess::gDB and the retry policy are global and outlive the fixture, so
// they are set up or reset explicitly.
class SlipStoreTest : public ::testing::Test {
protected:
    // Runs after the members are constructed: the model already exists when the folder is opened
    // and the office entered, before a test touches a table.
    void SetUp() override
    {
        folder.open();
        enterOfficeOne(true);
    }
    // saveRetryPolicy() hands out a reference to shared settings. Putting the defaults back keeps
    // the short waits of the failure test out of the tests that run after it in the same process.
    void TearDown() override { entry::saveRetryPolicy() = entry::SaveRetryPolicy(); }

    // A sales slip on the screen, numbered and dated, for customer 7 with per-line tax.
    void fill(FakeSlipHost& h, SlipModel& m, const QString& no)
    {
        startSlip(h, m, no, 20, true);
    }
    // Enters one line in the order the model needs: row texts, row amounts, stored rows, tax flag,
    // line tax, totals. The flag is put straight into m.lines, at Bar + r because r counts screen
    // rows and Bar is added to reach the stored line; it has to be there before calcLineTax. The
    // second price is fixed at 60, which is where STanka 60 in the expected rows comes from.
    void typeLine(FakeSlipHost& h, SlipModel& m, int r, const QString& code, const QString& qty,
                  const QString& price, int zeiFlag, const QString& name = QStringLiteral("品"))
    {
        h.typeRow(r, 0, code, qty, price, QString(), QStringLiteral("60"));
        h.rows[r].text[RowBox::HinNamae] = name;
        m.calcRowAmounts(r);
        m.storeRows(m.Bar);
        m.lines[m.Bar + r].ZeiFlag = zeiFlag;
        m.calcLineTax(r);
        m.dispTotals(true);
    }
    // funcKey changes its argument, so the returned value tells whether the key was used up: 0 if
    // the model took it, the same key if it is left to the caller.
    int press(SlipModel& m, int key)
    {
        m.funcKey(key);
        return key;
    }
    // The columns a replacement or reversal changes, as text. Within an office a reversal sorts
    // before its slip, since -57 is less than 57. The table name is a parameter so that purchase
    // lines can be read the same way.
    QString lines(const QString& table = QStringLiteral("Dud"))
    {
        return rowsOf(QStringLiteral("SELECT Dno, Eda, HinCode, Suu, UTanka, UGaku, ZeiGaku, ThiFlag FROM %1 "
                                     "ORDER BY EigCode, Dno, Eda")
                          .arg(table));
    }

    // Declaration order matters: the model refers to host, so host is constructed before it and
    // destroyed after it, and the folder goes last of all.
    TempWorkFolder folder;
    FakeDialogs dialogs;
    FakeSlipHost host;
    SlipModel model{QStringLiteral("Dur"), host};
};

// Rows 1, 4 and 5 are filled and the others left blank. They must be stored as Eda 1, 2 and 3,
// without gaps.
TEST_F(SlipStoreTest, NewSlipStoresUsedLinesInOrderAndRaisesTheCounter)
{
    fill(host, model, QStringLiteral("57"));
    host.destinations = 1;
    host.destinationIsChosen = true;
    host.destination = 4;
    // Typed with blanks and a thousands separator, stored as the plain number 1234.
    host.billNo = QStringLiteral("  1,234");
    // Flag 1 adds the tax on top: 2 * 100 = 200, tax 20. The numeric code is padded with zeros to
    // 13 digits, and the empty name is stored as one blank.
    typeLine(host, model, 1, QStringLiteral("123"), QStringLiteral("2"), QStringLiteral("100"), 1, QString());
    // Flag 2 means the price includes the tax: 1000 * 10 / 110 rounds to 91, leaving 909 as the
    // net amount. A code that is not purely digits is stored as typed.
    typeLine(host, model, 4, QStringLiteral("A-1"), QStringLiteral("1"), QStringLiteral("1000"), 2);
    // Flag 3 carries no tax, and a negative quantity makes both amounts negative: -1 * 50 = -50
    // and -1 * 60 = -60.
    typeLine(host, model, 5, QStringLiteral("9"), QStringLiteral("-1"), QStringLiteral("50"), 3);
    EXPECT_EQ(press(model, ui::key::F10), 0);
    EXPECT_TRUE(dialogs.calls().empty()) << dialogs.alerts().join(QLatin1Char(',')).toStdString();

    EXPECT_EQ(rowsOf(QStringLiteral("SELECT Dno, Hizuke, TanCode, TbnCode, TorCode, Tekiyo, SNo, Kubun, NouCode, "
                                    "EigCode FROM Dur")),
              QStringLiteral("57|2024/06/15|3|2|7| |1234|0|4|1"));
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT Eda, Kubun, HinCode, HinNamae, Suu, STanka, sGaku, UTanka, UGaku, "
                                    "ZeiGaku, ZeiFlag, TorCode, Getudo, ThiFlag FROM Dud ORDER BY Eda")),
              QStringLiteral("1|0|0000000000123| |2|60|120|100|200|20|1|7|6|-1\n"
                             "2|0|A-1|品|1|60|60|1000|909|91|2|7|6|-1\n"
                             "3|0|0000000000009|品|-1|60|-60|50|-50|0|3|7|6|-1"));
    // The counter moved past the number, the screen is clear and offers it, mode NEW.
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dur"), 1), 58);
    EXPECT_EQ(host.slipNo, QStringLiteral("58"));
    EXPECT_EQ(model.slipMode, QStringLiteral("NEW"));
    EXPECT_FALSE(model.lines[4].used());
    EXPECT_EQ(Global::gSlipDate.date(), QDate(2024, 6, 15));
    EXPECT_EQ(host.focus.last(), QStringLiteral("slipNo"));
}

// The three saves share one counter, so the order of the cases matters: the last one checks that
// the 71 left by the second stays.
TEST_F(SlipStoreTest, CounterFollowsTheNumberOnlyUpwards)
{
    struct Case {
        const char* no;
        int counter;
    };
    // The offered 57, then 70 typed higher, then 60 typed lower and free.
    for (const Case& c : {Case{"57", 58}, Case{"70", 71}, Case{"60", 71}}) {
        SCOPED_TRACE(c.no);
        fill(host, model, QLatin1String(c.no));
        typeLine(host, model, 0, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("10"), 1);
        press(model, ui::key::F10);
        // After 60 the counter stays at 71. Lowering it to 61 would lead the offered numbers back
        // up to 70, which is taken.
        EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dur"), 1), c.counter);
    }
    // Three headers show that 60 was stored under its own number although the counter did not
    // move.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Dur")), 3);
    EXPECT_TRUE(dialogs.calls().empty());
}

// One slip goes through both ways of saving a recalled slip. Which one applies depends on ThiFlag
// of its stored lines: -1 is pending and is overwritten, 0 is posted and must leave a reversal
// behind.
TEST_F(SlipStoreTest, RecalledSlipsAreReplacedOrReversed)
{
    fill(host, model, QStringLiteral("57"));
    host.trade = 1;   // cash
    typeLine(host, model, 0, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("100"), 1);
    typeLine(host, model, 1, QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("300"), 1);
    press(model, ui::key::F10);

    // Recalled while pending: replaced in place.
    auto slip = model.store().read(57, 1);
    // ASSERT rather than EXPECT, because the optional is dereferenced right after.
    ASSERT_TRUE(slip);
    EXPECT_EQ(slip->lineCount, 2);
    EXPECT_EQ(slip->header.Kubun, 1);
    fill(host, model, QStringLiteral("57"));
    // The trade is carried over from the stored header by hand before the slip is shown, so that
    // the save writes Kubun 1 again.
    host.trade = slip->header.Kubun;
    model.showSlip(*slip);
    EXPECT_EQ(model.slipMode, QStringLiteral("EDIT"));
    EXPECT_EQ(host.cell(1, RowBox::UGaku).trimmed(), QStringLiteral("300"));
    // Emptying the product code is enough to make a line unused; its quantity and price remain on
    // the screen, yet the line is not stored.
    host.rows[1].text[RowBox::HinCode] = QString();   // the second line blanked
    press(model, ui::key::F10);
    // A single row and no -57: a pending slip is rewritten without a trace, and the line that was
    // dropped is gone from the table.
    EXPECT_EQ(lines(), QStringLiteral("57|1|0000000000001|2|100|200|20|-1"));
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT Dno, Kubun FROM Dur")), QStringLiteral("57|1"));

    // Posted, then recalled and saved with a changed quantity: reversal -57 and the new 57.
    dbAccess::gDB.execute(QStringLiteral("UPDATE Dud SET ThiFlag = 0"));
    slip = model.store().read(57, 1);
    fill(host, model, QStringLiteral("57"));
    host.trade = slip->header.Kubun;
    model.showSlip(*slip);
    // The amount has to be recalculated after the typed quantity: 3 * 100 = 300 with tax 30, where
    // the posted line had 200 and 20.
    host.rows[0].text[RowBox::Suu] = QStringLiteral("3");
    model.calcRowAmounts(0);
    press(model, ui::key::F10);
    EXPECT_TRUE(dialogs.calls().empty());
    // The reversal takes the posted values, not the edited ones: quantity 2, price 100, amount 200
    // and tax 20, all negated. Both slips are pending again, with ThiFlag -1.
    EXPECT_EQ(lines(), QStringLiteral("-57|1|0000000000001|-2|-100|-200|-20|-1\n"
                                      "57|1|0000000000001|3|100|300|30|-1"));
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT Dno, Kubun, TorCode FROM Dur ORDER BY Dno")),
              QStringLiteral("-57|1|7\n57|1|7"));
    // The second price of the reversal stays as posted.
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT STanka, sGaku FROM Dud WHERE Dno = -57")), QStringLiteral("60|120"));
    // Saving under a recalled number does not move the counter.
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dur"), 1), 58);
}

// Inserts the rows directly instead of saving them, so that reading is tested apart from writing.
// Both lines hold the same net amount and tax and differ only in Eda and the tax flag.
TEST_F(SlipStoreTest, RecalledLinesShowAsTheScreenShowsThem)
{
    dbAccess::gDB.execute(QStringLiteral("INSERT INTO Dur (Dno, Hizuke, TorCode, Tekiyo, Kubun, EigCode) "
                                         "VALUES (5, '2024-06-01', 7, ' ', 0, 1)"));
    for (int eda : {1, 2}) {
        dbAccess::gDB.execute(QStringLiteral("INSERT INTO Dud (Dno, Eda, HinCode, HinNamae, Suu, STanka, UTanka, "
                                             "UGaku, ZeiGaku, ZeiFlag, EigCode, ThiFlag) "
                                             "VALUES (5, ?, '0000000000042', 'x', 1, ?, ?, ?, ?, ?, 1, -1)"),
                              {Value(eda), Value(Currency(700)), Value(Currency(1000)), Value(Currency(953)),
                               Value(Currency(47)), Value(eda == 1 ? 2 : 1)});
    }
    const auto slip = model.store().read(5, 1);
    ASSERT_TRUE(slip);
    EXPECT_EQ(slip->lines[0].UGakuText, QStringLiteral("      1,000"));   // inclusive: with tax
    EXPECT_EQ(slip->lines[1].UGakuText, QStringLiteral("        953"));
    // The padding zeros of the stored code are removed again for the screen.
    EXPECT_EQ(slip->lines[0].HinCode, QStringLiteral("42"));
    EXPECT_EQ(slip->lines[0].STanka, QStringLiteral("      700.00"));
    // Lines beyond the stored ones exist in the result but count as unused.
    EXPECT_FALSE(slip->lines[2].used());
    EXPECT_EQ(slip->header.Tekiyo, QStringLiteral(" "));
    // A slip is identified by number and office together, so 5 in office 2 is not found and the
    // result is empty.
    EXPECT_FALSE(model.store().read(5, 2));   // another office
}

// Calls the store directly, without screen or model, so no question and no date check come into
// play.
TEST_F(SlipStoreTest, DeleteRemovesPendingAndReversesPosted)
{
    const SlipStore store(QStringLiteral("Dur"));
    // Writes one slip with lineCount equal lines, all with the same flag; a count of 0 leaves a
    // header alone. Quantity and amounts are positive, so a sign turned by the reversal is easy to
    // see.
    auto insert = [](int office, int dno, int lineCount, int flag) {
        dbAccess::gDB.execute(QStringLiteral("INSERT INTO Dur (Dno, TorCode, EigCode) VALUES (?, 7, ?)"),
                              {Value(dno), Value(office)});
        for (int eda = 1; eda <= lineCount; ++eda)
            dbAccess::gDB.execute(QStringLiteral("INSERT INTO Dud (Dno, Eda, HinCode, Suu, STanka, sGaku, UTanka, "
                                                 "UGaku, ZeiGaku, EigCode, Getudo, ThiFlag) "
                                                 "VALUES (?, ?, 'p', 2, ?, ?, ?, ?, ?, ?, 6, ?)"),
                                  {Value(dno), Value(eda), Value(Currency(30)), Value(Currency(60)),
                                   Value(Currency(50)), Value(Currency(100)), Value(Currency(10)), Value(office),
                                   Value(flag)});
    };
    insert(1, 10, 2, -1);   // pending
    insert(1, 11, 2, 0);    // posted
    insert(1, 12, 0, 0);    // header only
    insert(2, 11, 1, 0);    // the same number in another office
    // The second argument is the office. Slip 11 exists in offices 1 and 2, and only the one in
    // office 1 may change.
    store.cancelSlip(10, 1);
    store.cancelSlip(11, 1);
    store.cancelSlip(12, 1);
    // Pending 10 and the header without lines are gone. Posted 11 is replaced by -11 alone: unlike
    // an edit, a deletion leaves no positive slip next to the reversal.
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT EigCode, Dno FROM Dur ORDER BY EigCode, Dno")),
              QStringLiteral("1|-11\n2|11"));
    // Quantity, price, amount and tax change sign, while STanka, sGaku and Getudo stay as posted.
    // The reversal is pending (-1) although the lines it cancels were posted (0).
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT EigCode, Dno, Eda, Suu, STanka, sGaku, UTanka, UGaku, ZeiGaku, Getudo, "
                                    "ThiFlag FROM Dud ORDER BY EigCode, Dno, Eda")),
              QStringLiteral("1|-11|1|-2|30|60|-50|-100|-10|6|-1\n"
                             "1|-11|2|-2|30|60|-50|-100|-10|6|-1\n"
                             "2|11|1|2|30|60|50|100|10|6|0"));
    // The number is not given back.
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dur"), 1), 57);
}

// Goes through the conditions for F2 in turn, on one stored slip: a slip must be shown, its number
// unchanged, the question answered with yes, and the date within the year.
TEST_F(SlipStoreTest, DeleteKeysActOnlyOnTheSlipShown)
{
    fill(host, model, QStringLiteral("57"));
    typeLine(host, model, 0, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("10"), 1);
    press(model, ui::key::F10);
    const QString stored = lines();

    // NEW mode: F2 asks nothing and deletes nothing.
    fill(host, model, QStringLiteral("57"));
    // Counts from here on, so that the later check for 0 covers all the refused attempts together.
    host.headerClears = 0;
    EXPECT_EQ(press(model, ui::key::F2), 0);
    EXPECT_TRUE(dialogs.calls().empty());

    // Shown, then another number typed over it: refused, for F2 and for a save.
    model.showSlip(*model.store().read(57, 1));
    host.slipNo = QStringLiteral("58");
    press(model, ui::key::F2);
    press(model, ui::key::F10);
    // One alert for each key. No confirmation was asked, so the number is checked before the user
    // is asked to delete.
    EXPECT_EQ(dialogs.alerts(), (QStringList{QStringLiteral("伝票番号が不正です。"), QStringLiteral("伝票番号が不正です。")}));
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::Confirm), 0);

    // "取消" leaves it; a date outside the year deletes nothing and keeps the screen.
    host.slipNo = QStringLiteral("57");
    dialogs.clear();
    // Holds for one question: the last F2 below deletes without another answer being prepared.
    dialogs.answerConfirm(false);
    press(model, ui::key::F2);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("この伝票を削除してもよろしいですか？"));
    host.year = QStringLiteral("2023");
    press(model, ui::key::F2);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("対象年度の範囲内ではありません。")});
    // Compared with the text taken right after the save, so a changed line would show up as well
    // as a missing one.
    EXPECT_EQ(lines(), stored);
    EXPECT_EQ(model.slipMode, QStringLiteral("EDIT"));
    EXPECT_EQ(host.headerClears, 0);

    // "はい": deleted, the screen cleared, mode NEW.
    host.year = QStringLiteral("2024");
    press(model, ui::key::F2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Dur")), 0);
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(model.slipMode, QStringLiteral("NEW"));
    // 57 is free again after the deletion, but the counter goes on with 58.
    EXPECT_EQ(host.slipNo, QStringLiteral("58"));
}

// The number is free when the screen is filled and taken by the time of the save, so the save
// itself has to notice and choose another.
TEST_F(SlipStoreTest, NumberTakenMeanwhileMovesToTheHighestPlusOne)
{
    fill(host, model, QStringLiteral("57"));
    typeLine(host, model, 0, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("10"), 1);
    typeLine(host, model, 1, QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("20"), 1);

    // Another workstation stores 57 and 60 (and an old reversal -90 waits for posting).
    dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
    // The next number is the highest of this office plus one: 60 + 1 = 61. The -90 is no candidate
    // because it is negative, and 99 belongs to office 2.
    other.execute(QStringLiteral("INSERT INTO Dur (Dno, EigCode) VALUES (57, 1), (60, 1), (-90, 1), (99, 2)"));
    other.close();

    // F9 saves as F10 does and prints as well, which lets the test see which number reaches the
    // printer.
    EXPECT_EQ(press(model, ui::key::F9), 0);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("伝票は、No.61で登録されました。")});
    // Both lines must carry the new number; a line left under 57 would belong to the other
    // workstation's slip.
    EXPECT_EQ(lines(), QStringLiteral("61|1|0000000000001|1|10|10|1|-1\n61|2|0000000000002|1|20|20|2|-1"));
    EXPECT_EQ(host.printed, QList<int32_t>{61});
    // The counter follows the number really used, 61, not the 57 that was typed.
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dur"), 1), 62);
    EXPECT_EQ(host.slipNo, QStringLiteral("62"));
}

// Each case arranges a failure, saves once and removes the cause. The checks after it are shared,
// since a failed save must look the same whatever stopped it.
TEST_F(SlipStoreTest, FailedSavesStoreNothingAndKeepTheScreen)
{
    // Shorter waits than the defaults, so that the held lock is given up well within the 3000 ms
    // checked below.
    entry::saveRetryPolicy() = {300, 50, 20, 100};
    struct Case {
        const char* what;
        std::function<void(dao::Database&)> arrange;
        std::function<void(dao::Database&)> release;
        QString alertStart;
    };
    const Case cases[] = {
        {"held lock",
         [](dao::Database& o) {
             // An uncommitted write on a second connection keeps SQLite's write lock until the
             // rollback in release.
             o.beginTrans();
             o.execute(QStringLiteral("UPDATE Eig SET Namae = 'held' WHERE Code = 1"));
         },
         [](dao::Database& o) { o.rollback(); }, entry::LockedMessage},
        {"third line fails",
         [](dao::Database&) {
             // A TEMP trigger exists just for the connection that creates it, so it has to be made
             // on gDB, which does the saving, and not on the other one. It fires on the third
             // line, after two were inserted, so those must be rolled back.
             dbAccess::gDB.execute(QStringLiteral("CREATE TEMP TRIGGER failThird BEFORE INSERT ON Dud "
                                                  "WHEN NEW.Eda = 3 BEGIN SELECT RAISE(ABORT, 'injected'); END"));
         },
         [](dao::Database&) { dbAccess::gDB.execute(QStringLiteral("DROP TRIGGER temp.failThird")); },
         entry::SaveFailedMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        host.headerClears = 0;
        fill(host, model, QStringLiteral("57"));
        // Four lines, so that the failing third is neither the first nor the last.
        for (int r = 0; r < 4; ++r)
            typeLine(host, model, r, QString::number(r + 1), QStringLiteral("1"), QStringLiteral("10"), 1);
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
        c.arrange(other);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(press(model, ui::key::F10), 0);
        EXPECT_LT(timer.elapsed(), 3000);
        // Released before the ASSERT below, which may leave the test: otherwise the lock or the
        // trigger would still be in place.
        c.release(other);
        other.close();
        ASSERT_EQ(dialogs.alerts().size(), 1);
        EXPECT_TRUE(dialogs.alerts().front().startsWith(c.alertStart)) << dialogs.alerts().front().toStdString();
        // Counts cannot be negative, so a sum of 0 means that both tables are empty, with no
        // header left without its lines.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Dur")) + count(QStringLiteral("SELECT COUNT(*) FROM Dud")), 0);
        // The counter is part of what is undone: 57 stays on offer for the next attempt.
        EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dur"), 1), 57);
        EXPECT_EQ(host.headerClears, 0);
        EXPECT_EQ(host.slipNo, QStringLiteral("57"));
        EXPECT_TRUE(model.lines[3].used());
    }
}

// Reversing 57 needs the number -57, which is occupied here by a reversal still waiting. Both ways
// that create one, saving and deleting, must fail and change nothing.
TEST_F(SlipStoreTest, AnOldReversalBlocksReplacingAndDeleting)
{
    fill(host, model, QStringLiteral("57"));
    typeLine(host, model, 0, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("10"), 1);
    press(model, ui::key::F10);
    dbAccess::gDB.execute(QStringLiteral("UPDATE Dud SET ThiFlag = 0"));
    dbAccess::gDB.execute(QStringLiteral("INSERT INTO Dur (Dno, EigCode) VALUES (-57, 1)"));
    dbAccess::gDB.execute(QStringLiteral("INSERT INTO Dud (Dno, Eda, EigCode, ThiFlag) VALUES (-57, 1, 1, -1)"));
    // Lines and complete headers as one text, so that any half-done step would show.
    const QString before = lines() + rowsOf(QStringLiteral("SELECT * FROM Dur ORDER BY Dno"));

    for (int key : {ui::key::F10, ui::key::F2}) {
        SCOPED_TRACE(key);
        dialogs.clear();
        fill(host, model, QStringLiteral("57"));
        model.showSlip(*model.store().read(57, 1));
        press(model, key);
        ASSERT_EQ(dialogs.alerts().size(), 1);
        // 3022 is the DAO error number for a duplicate key.
        EXPECT_TRUE(dialogs.alerts().front().contains(QStringLiteral("エラー：3022"))) << dialogs.alerts().front().toStdString();
        EXPECT_EQ(lines() + rowsOf(QStringLiteral("SELECT * FROM Dur ORDER BY Dno")), before);
        // The slip stays on the screen in EDIT mode; a cleared screen would look like a successful
        // save.
        EXPECT_EQ(model.slipMode, QStringLiteral("EDIT"));
    }
}

TEST_F(SlipStoreTest, NextNumberAndPartnerTerms)
{
    const SlipStore sales(QStringLiteral("Dur"));
    const SlipStore purchases(QStringLiteral("Dsr"));
    // An empty table starts at 1.
    EXPECT_EQ(sales.nextDnoFromMax(1), 1);
    dbAccess::gDB.execute(QStringLiteral("INSERT INTO Dur (Dno, EigCode) VALUES (-100, 1), (5, 1), (50, 2)"));
    // Highest positive number of office 1 plus one: 5 + 1. Neither -100 nor the 50 of office 2
    // counts.
    EXPECT_EQ(sales.nextDnoFromMax(1), 6);
    EXPECT_EQ(purchases.nextDnoFromMax(1), 1);
    // The constructor accepts just the slip tables it knows and throws for another name.
    EXPECT_THROW(SlipStore(QStringLiteral("Dny")), std::invalid_argument);

    dbAccess::gDB.execute(QStringLiteral("INSERT INTO Tor (Code, HsuType, Hsu, Zeituuchi, Sime) VALUES (7, 2, 3, 2, 20)"));
    // The two suppliers differ only in SimeFlag: with 2 the supplier's own day 15 applies, with 1
    // the stored 15 is ignored.
    dbAccess::gDB.execute(QStringLiteral("INSERT INTO Sir (Code, HsuType, Hsu, Zeituuchi, SimeFlag, Sime) "
                                         "VALUES (1, 1, 2, 3, 2, 15), (2, 1, 2, 3, 1, 15)"));
    const auto tor = sales.partnerTerms(7);
    ASSERT_TRUE(tor);
    EXPECT_EQ((std::array<int, 4>{tor->HsuType, tor->Hsu, tor->Zeituuchi, tor->Sime}), (std::array<int, 4>{2, 3, 2, 20}));
    EXPECT_EQ(purchases.partnerTerms(1)->Sime, 15);   // its own closing day
    EXPECT_EQ(purchases.partnerTerms(2)->Sime, 31);   // the company's
    // An unknown partner gives an empty result, not terms filled with zeros.
    EXPECT_FALSE(sales.partnerTerms(8));
}

// Needs its own screen and model, since the fixture's model is bound to the sales table. The same
// steps must reach Dsr and Dsd and leave sales alone.
TEST_F(SlipStoreTest, PurchaseSlipsUseTheirOwnTables)
{
    FakeSlipHost ph;
    SlipModel purchase(QStringLiteral("Dsr"), ph);
    fill(ph, purchase, QStringLiteral("1"));
    typeLine(ph, purchase, 0, QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("10"), 1);
    EXPECT_EQ(press(purchase, ui::key::F10), 0);
    // The purchase header has columns of its own names, SbnCode and SirCode, where sales has
    // TbnCode and TorCode.
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT Dno, SbnCode, SirCode FROM Dsr")), QStringLiteral("1|2|7"));
    EXPECT_EQ(lines(QStringLiteral("Dsd")), QStringLiteral("1|1|0000000000005|1|10|10|1|-1"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Dur")), 0);
    // Each slip table has its own counter: saving purchase 1 moves this one to 2.
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dsr"), 1), 2);
}

// With no number and no lines there is nothing to save, delete or print. The keys are still used
// up, so that the caller does not act on them a second time.
TEST_F(SlipStoreTest, FunctionKeysAreUsedUp)
{
    fill(host, model, QString());
    for (int key : {ui::key::F1, ui::key::F2, ui::key::F3, ui::key::F4, ui::key::F9, ui::key::F10}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(press(model, key), 0);
    }
    // F5 and Enter come back unchanged, for the caller to handle.
    EXPECT_EQ(press(model, ui::key::F5), ui::key::F5);
    EXPECT_EQ(press(model, ui::key::Enter), ui::key::Enter);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Dur")), 0);
}

}

// Office counters, the office switch, partners' closing days and the partner headers, on a
// fresh working folder.
#include "support/TempWorkFolder.h"

#include "dao/DbError.h"
#include "dao/Recordset.h"
#include "common/Global.h"
#include "common/UtilityDates.h"
#include "common/UtilitySlipNo.h"
#include "common/dbAccess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

// Readable values in failure messages.
void PrintTo(const Value& v, std::ostream* os)
{
    *os << (v.isNull() ? std::string("Null") : v.toText().toStdString());
}

namespace {

using dbAccess::gDB;

// The tests reach the database through the global gDB, so SetUp opens the folder before any
// statement runs. Each test has its own fixture and so starts from fresh rows.
class SlipNoTest : public ::testing::Test {
protected:
    void SetUp() override { folder_.open(); }

    // The fresh folder has office 1 with every counter at 1.
    static void addOffice(int code, const Value& name, const Value& durNo = Value::null())
    {
        // The values are bound to the placeholders, so a Null name or counter is stored as Null,
        // not as text. Without a third argument DurNo is Null.
        gDB.execute(QStringLiteral("INSERT INTO Eig (Code, Namae, DurNo) VALUES (?, ?, ?)"),
                    {Value(code), name, durNo});
    }
    static Value counter(const char* column, int office)
    {
        // A placeholder can stand for a value but not for a column, so the column name is put into
        // the text. Pass literal column names only.
        return gDB.scalar(QStringLiteral("SELECT %1 FROM Eig WHERE Code = ?").arg(QLatin1String(column)),
                          {Value(office)});
    }

    TempWorkFolder folder_;
};

TEST_F(SlipNoTest, GetSlipNoReadsTheOfficeCounter)
{
    // The five numbers all differ, so a kind that read the wrong column would show. A kind is the
    // column's name without "No": "Dur" reads DurNo.
    gDB.execute(QStringLiteral("UPDATE Eig SET DurNo = 20, DsrNo = 7, DnyNo = 3, DshNo = 4, SeikyuNo = 9 WHERE Code = 1"));
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dur"), 1), 20);
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dsr"), 1), 7);
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dny"), 1), 3);
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dsh"), 1), 4);
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Seikyu"), 1), 9);
    // no office row
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dur"), 9), 0);
    // a counter never set offers the first number
    addOffice(2, Value(QStringLiteral("支店")));
    // The two defaults differ on purpose of the caller's check: 0 means there is no such office, 1
    // that the office exists and its DurNo is Null.
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dur"), 2), 1);
}

TEST_F(SlipNoTest, UnknownKindIsRefusedBeforeAnySql)
{
    // "DurNo" is a real column, but the kind is only "Dur", so it is refused like the others. The
    // empty kind must not pass as a column called "No".
    for (const char* kind : {"Tor", "DurNo", "Dur; DROP TABLE Eig", ""}) {
        // Written as try and catch because the error number is checked as well as the type.
        // ADD_FAILURE is reached only if setSlipNo returns normally.
        try {
            Utility::setSlipNo(QString::fromLatin1(kind), 1, 5);
            ADD_FAILURE() << "accepted kind '" << kind << "'";
        } catch (const dao::DbError& e) {
            EXPECT_EQ(e.number(), dao::err::ItemNotFound);
        }
        EXPECT_THROW(Utility::getSlipNo(QString::fromLatin1(kind), 1), dao::DbError);
    }
    // The third kind contains a DROP of this table, so its survival shows that the text was not
    // run.
    EXPECT_TRUE(gDB.tableExists(QStringLiteral("Eig")));
}

TEST_F(SlipNoTest, SetSlipNoOnlyRaisesTheCounter)
{
    struct Case {
        Value stored;
        int number;
        Value expected;
    };
    // The new number is stored only if it is above the old one, with Null read as 0. So 15
    // replaces Null, but 0 is not above 0 and the field stays Null instead of becoming 0. The last
    // row shows that negative numbers are compared by value: -1 is above -3.
    const Case cases[] = {
        {Value(20), 15, Value(20)},          // lower: left alone
        {Value(15), 15, Value(15)},          // equal: left alone
        {Value(10), 15, Value(15)},          // higher: raised
        {Value::null(), 15, Value(15)},      // Null counts as 0
        {Value::null(), 0, Value::null()},   // 0 is not above a Null counter
        {Value(-3), -1, Value(-1)},
    };
    for (const Case& c : cases) {
        // Both columns are set again on each pass, so no case depends on the one before it.
        gDB.execute(QStringLiteral("UPDATE Eig SET DurNo = ?, DsrNo = 5 WHERE Code = 1"), {c.stored});
        Utility::setSlipNo(QStringLiteral("Dur"), 1, c.number);
        EXPECT_EQ(counter("DurNo", 1), c.expected) << "stored " << c.stored.toText().toStdString()
                                                   << " number " << c.number;
        EXPECT_EQ(counter("DsrNo", 1), Value(5));   // other kinds untouched
    }
    // a missing office: nothing happens, no row appears
    Utility::setSlipNo(QStringLiteral("Dur"), 9, 100);
    // The count is still the one office of the fresh folder, so the raise updates rows and does
    // not insert them.
    EXPECT_EQ(gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Eig")), Value(1));
}

// The raise is one statement. Another workstation holds the file while it raises the counter
// to 31; our raise to 11 waits for it and must then leave 31 alone. A read-then-write would
// read 10 before the other commits and write 11 over 31.
TEST_F(SlipNoTest, SetSlipNoDoesNotLowerAConcurrentRaise)
{
    gDB.execute(QStringLiteral("UPDATE Eig SET DnyNo = 10 WHERE Code = 1"));
    // A second connection to the same file plays the other workstation. Its transaction is
    // separate from gDB, so the two can block each other.
    dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(folder_.slipPath());

    // Tells the main thread that the other side already holds the file. Without it our raise might
    // run first, and the test would pass without any waiting.
    std::promise<void> locked;
    std::thread workstation([&] {
        other.beginTrans();
        // The update inside an open transaction keeps the file locked for writing until the
        // commit, so the signal is sent only after it.
        other.execute(QStringLiteral("UPDATE Eig SET DnyNo = 31 WHERE Code = 1"));
        locked.set_value();
        // Keeps the lock long enough for the main thread to start its raise and run into it. The
        // 31 is not committed until afterwards.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.commitTrans();
    });
    locked.get_future().wait();
    // Has to wait for the commit and then compare with the committed value: 11 is not above 31, so
    // nothing is written.
    Utility::setSlipNo(QStringLiteral("Dny"), 1, 11);
    // The thread uses other and locked by reference, so it must have ended before the connection
    // is closed and the counter is read.
    workstation.join();
    other.close();

    EXPECT_EQ(counter("DnyNo", 1), Value(31));
}

TEST_F(SlipNoTest, NextEigCyclesThroughTheOfficesInCodeOrder)
{
    // Office 5 is inserted before office 2, so the order of the codes differs from the order of
    // insertion.
    addOffice(5, Value(QStringLiteral("大阪")));
    addOffice(2, Value::null());   // Null name reads ""
    std::vector<QString> labels;
    // The handler refers to the local labels, so the previous one has to be put back before this
    // test returns.
    const auto previous = Utility::setOfficeChangedHandler([&](const QString& name) { labels.push_back(name); });

    Global::gEigCode = 1;
    // From 1 the next higher code is 2. Its Null name must also replace the old gEigName, or the
    // name of another office would stay on show.
    EXPECT_TRUE(Utility::nextEig());
    EXPECT_EQ(Global::gEigCode, 2);
    EXPECT_EQ(Global::gEigName, QString());
    EXPECT_TRUE(Utility::nextEig());
    EXPECT_EQ(Global::gEigCode, 5);
    EXPECT_EQ(Global::gEigName, QStringLiteral("大阪"));
    EXPECT_TRUE(Utility::nextEig());   // after the last comes the first
    EXPECT_EQ(Global::gEigCode, 1);
    EXPECT_EQ(Global::gEigName, QStringLiteral("本社"));
    // One call for each switch, with the new name, including the empty one of office 2.
    EXPECT_EQ(labels, (std::vector<QString>{QString(), QStringLiteral("大阪"), QStringLiteral("本社")}));

    // a current code that is not among the offices: the next higher one
    Global::gEigCode = 3;
    Utility::nextEig();
    EXPECT_EQ(Global::gEigCode, 5);
    // No code is above 7, so the search starts again at the lowest, 1. The current code need not
    // exist for this.
    Global::gEigCode = 7;
    Utility::nextEig();
    EXPECT_EQ(Global::gEigCode, 1);

    Utility::setOfficeChangedHandler(previous);
}

TEST_F(SlipNoTest, NextEigWithOneOrNoOfficeChangesNothing)
{
    int calls = 0;
    const auto previous = Utility::setOfficeChangedHandler([&](const QString&) { ++calls; });
    Global::gEigCode = 1;
    // No office has this name, so even switching from office 1 to itself would be noticed, because
    // it would write the stored name over it.
    Global::gEigName = QStringLiteral("x");
    EXPECT_FALSE(Utility::nextEig());
    // The second case is an empty table: there is no first office to wrap to, and the globals must
    // stay as they are.
    gDB.execute(QStringLiteral("DELETE FROM Eig"));
    EXPECT_FALSE(Utility::nextEig());
    EXPECT_EQ(Global::gEigCode, 1);
    EXPECT_EQ(Global::gEigName, QStringLiteral("x"));
    EXPECT_EQ(calls, 0);
    Utility::setOfficeChangedHandler(previous);
}

TEST_F(SlipNoTest, PartnerClosingDay)
{
    // 25 is stored for none of the partners, so a result of 25 can come only from the company's
    // setting.
    Global::gSime = 25;
    gDB.execute(QStringLiteral("INSERT INTO Tor (Code, Sime) VALUES (1, 20), (2, NULL)"));
    // Sir uses its own Sime only when SimeFlag is 2; with 1 or Null the company's day applies. Row
    // 3 has flag 2 and no day, which gives 0 and does not fall back to 25. Code 1 has 20 in Tor
    // and 15 in Sir, so the table that was read can be told from the result.
    gDB.execute(QStringLiteral("INSERT INTO Sir (Code, SimeFlag, Sime) VALUES "
                               "(1, 2, 15), (2, 1, 15), (3, 2, NULL), (4, NULL, 10)"));
    EXPECT_EQ(Utility::getSime(QStringLiteral("TOR"), 1), 20);
    EXPECT_EQ(Utility::getSime(QStringLiteral("TOR"), 2), 0);
    EXPECT_EQ(Utility::getSime(QStringLiteral("TOR"), 9), 0);
    EXPECT_EQ(Utility::getSime(QStringLiteral("SIR"), 1), 15);   // its own closing day
    EXPECT_EQ(Utility::getSime(QStringLiteral("SIR"), 2), 25);   // the company's
    EXPECT_EQ(Utility::getSime(QStringLiteral("SIR"), 3), 0);
    EXPECT_EQ(Utility::getSime(QStringLiteral("SIR"), 4), 25);
    EXPECT_EQ(Utility::getSime(QStringLiteral("SIR"), 9), 0);    // missing: 0, not gSime
    EXPECT_EQ(Utility::getSime(QStringLiteral(""), 1), 15);      // any kind but "TOR" is Sir
}

TEST_F(SlipNoTest, TorHeader)
{
    // Two gaps are prepared: category 4 has no name, and category 8, used by customer 2, has no
    // row.
    gDB.execute(QStringLiteral("INSERT INTO Tbn (Code, Namae) VALUES (3, '問屋'), (4, NULL)"));
    gDB.execute(QStringLiteral("INSERT INTO Tor (Code, Namae, TbnCode, Sime) VALUES "
                               "(1, '山田商店', 3, 20), (2, '川口商会', 8, 31), "
                               "(3, NULL, NULL, NULL), (4, '森', 4, 10)"));
    struct Case {
        int code;
        TorHeader expected;
    };
    // An existing customer with Null fields gives empty names, while a missing customer gives a
    // single blank for both names. The category code is kept even when its row is missing, as with
    // 8.
    const Case cases[] = {
        {1, {QStringLiteral("山田商店"), 3, QStringLiteral("問屋"), 20}},
        {2, {QStringLiteral("川口商会"), 8, QString(), 31}},   // category row missing
        {3, {QString(), 0, QString(), 0}},                     // every field Null
        {4, {QStringLiteral("森"), 4, QString(), 10}},         // category name Null
        {9, {QStringLiteral(" "), 0, QStringLiteral(" "), 0}}, // customer missing
    };
    for (const Case& c : cases) {
        // The fields are compared one by one, so a failure names the field, and the code at the
        // end names the customer.
        const TorHeader h = Utility::getTorHeader(c.code);
        EXPECT_EQ(h.TorNamae, c.expected.TorNamae) << c.code;
        EXPECT_EQ(h.TbnCode, c.expected.TbnCode) << c.code;
        EXPECT_EQ(h.TbnNamae, c.expected.TbnNamae) << c.code;
        EXPECT_EQ(h.Sime, c.expected.Sime) << c.code;
    }
}

TEST_F(SlipNoTest, SirHeader)
{
    // Differs from the days stored in Sir, 20 and 15, so the header shows whether the company's
    // day was used.
    Global::gSime = 31;
    gDB.execute(QStringLiteral("INSERT INTO Sbn (Code, Namae) VALUES (2, 'メーカー')"));
    gDB.execute(QStringLiteral("INSERT INTO Sir (Code, Namae, SbnCode, SimeFlag, Sime) VALUES "
                               "(1, '東邦製作所', 2, 2, 20), (2, '北辰', 2, 1, 20), "
                               "(3, '南星', 7, 2, NULL), (4, NULL, NULL, NULL, 15)"));
    struct Case {
        int code;
        SirHeader expected;
    };
    // Sime is text here, unlike in TorHeader. The day follows the rule of getSime: supplier 4 has
    // a Null flag, so its own 15 is ignored and "31" appears, while supplier 3 has flag 2 and a
    // Null day, which reads "0".
    const Case cases[] = {
        {1, {QStringLiteral("東邦製作所"), 2, QStringLiteral("メーカー"), QStringLiteral("20")}},
        {2, {QStringLiteral("北辰"), 2, QStringLiteral("メーカー"), QStringLiteral("31")}},   // company's
        {3, {QStringLiteral("南星"), 7, QString(), QStringLiteral("0")}},   // own, Null; no category
        {4, {QString(), 0, QString(), QStringLiteral("31")}},
        {9, {QStringLiteral(" "), 0, QStringLiteral(" "), QStringLiteral("0")}},   // missing
    };
    // A missing supplier must still return a filled header, so no case needs a check before its
    // fields are read.
    for (const Case& c : cases) {
        const SirHeader h = Utility::getSirHeader(c.code);
        EXPECT_EQ(h.SirNamae, c.expected.SirNamae) << c.code;
        EXPECT_EQ(h.SbnCode, c.expected.SbnCode) << c.code;
        EXPECT_EQ(h.SbnNamae, c.expected.SbnNamae) << c.code;
        EXPECT_EQ(h.Sime, c.expected.Sime) << c.code;
    }
}

}

TEST(ParseSlipNo, TakesDigitsOnlyWithinRange)
{
    // Blanks around the number are dropped, the full-width one included, and leading zeros are
    // allowed. A sign, an inner blank, a point, an exponent or a full-width digit makes the whole
    // text 0. So does a value above the int32_t maximum: 2147483648 is refused, not limited to
    // 2147483647. A caller can't tell "0" from unreadable text.
    const struct { const char* text; int32_t want; } cases[] = {
        {"57", 57}, {"    57", 57}, {"57  ", 57}, {"\u3000" "12", 12}, {"0000000009", 9},
        {"2147483647", 2147483647}, {"2147483648", 0}, {"99999999999", 0},
        {"-57", 0}, {"10-3", 0}, {"1e3", 0}, {"5 7", 0}, {"12a", 0}, {"+5", 0},
        {"", 0}, {"   ", 0}, {"0", 0}, {"1.0", 0}, {"\uff15", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utility::parseSlipNo(QString::fromUtf8(c.text)), c.want) << c.text;
}

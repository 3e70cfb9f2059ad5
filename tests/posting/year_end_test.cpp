// The year-end update on a generated year: what the new year's files hold, the carried
// ledgers, the plain layout, and every failure leaving the old year as it was.
#include "FakeDialogs.h"
#include "FileHash.h"
#include "LedgerInvariants.h"
#include "SlipScenario.h"
#include "TableRows.h"
#include "TempWorkFolder.h"
#include "common/Global.h"
#include "common/dbAccess.h"
#include "dao/DbError.h"
#include "dao/Recordset.h"
#include "posting/PostingRun.h"
#include "posting/Rebuild.h"
#include "posting/YearEnd.h"
#include "slips/CashStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The tests build a generated year in a temporary working folder, run the year-end update with its
// dialogs and program exit replaced by hooks, and compare the old and new year's files. Rows are
// compared as text from two connections, or counted by queries that look for violations and must
// find none. A successful run moves Global::gNendo to 2025 while the global connection still reads
// the old year, so the new files are opened separately. Failure and refusal tests compare file
// hashes taken before and after the run. Tests that repeat the update set gNendo back to 2024
// first.
long long number(const dao::Database& db, const QString& sql, const dao::Params& params = {})
{
    // Going through text makes a result that is not a whole number count as 0, which the check on
    // groups without 13 months relies on when its query returns no row.
    return db.scalar(sql, params).toText().toLongLong();
}

dao::Database openFile(const QString& path) { return dao::Workspace::defaultWorkspace().openDatabase(path); }

// A receipt (customer) or payment (supplier) saved as the cash screen saves it.
void cash(bool receipt, int partner, const QDate& date, int yen, int16_t eig = 1)
{
    // The store saves for the office in this global, so it has to be set before the store is used;
    // it goes back to 1 afterwards because the other helpers and tests work as office 1.
    Global::gEigCode = eig;
    slips::CashStore store(receipt ? slips::CashTable::Dny : slips::CashTable::Dsh);
    slips::CashSlip slip;
    slip.slipNo = QString::number(store.nextDnoFromMax());
    slip.year = QString::number(date.year());
    slip.month = QString::number(date.month());
    slip.day = QString::number(date.day());
    slip.partner = partner;
    slip.rows[0] = {int16_t(3), QStringLiteral("振込"), Currency(yen)};
    slips::CashMode mode = slips::CashMode::New;
    // An ASSERT here would merely return from this helper and let the test go on without the slip;
    // the exception ends the test.
    if (!store.Register(slip, mode, 0).done)
        throw std::runtime_error("cash slip not saved");
    Global::gEigCode = 1;
}

// What one run showed the user and whether it asked for the program to end. The result has no
// default because runUpdate fills it from the run's return value.
struct Outcome {
    yearend::Result result;
    QStringList alerts;
    bool terminated = false;
};

// Runs the update with its outside effects captured: ending the program just sets a flag. The
// update calls failAt with the name of each step it reaches, so a test can throw there or look at
// the files halfway; left empty, nothing interferes.
Outcome runUpdate(const std::function<void(const QString&)>& failAt = {})
{
    Outcome o;
    yearend::Hooks hooks;
    hooks.alert = [&](const QString& t) { o.alerts << t; };
    hooks.terminate = [&] { o.terminated = true; };
    hooks.failAt = failAt;
    o.result = yearend::run(hooks);
    return o;
}

class YearEndTest : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    TempWorkFolder folder{2024};
    // The fixed seed makes the generated year the same on each run, which tests naming particular
    // customers and offices rely on.
    SlipScenario scenario{{.seed = 29}};

    void SetUp() override
    {
        // The scenario writes through the global connection, so the folder has to be opened before
        // it is set up.
        folder.open();
        scenario.setUp();
    }

    // Looks up the global connection at each call. After a successful update it still leads to the
    // old year's data.
    const dao::Database& db() const { return dbAccess::gDB; }

    // A year with everything the update must sort out, some of it still pending.
    void fullYear()
    {
        // The first batch is posted and the second stays pending with edits and deletions, so the
        // update's own posting meets new, changed and reversed lines.
        scenario.play({.newSlips = 60, .cash = 10});
        ASSERT_TRUE(posting::runPosting(scenario.context(), -1));
        scenario.play({.newSlips = 20, .edits = 6, .deletions = 4, .cash = 4});
        // Receipts and payments of March: closing days 10 and 20 bill the end of March as 13.
        for (int partner = 1; partner <= 3; ++partner) {
            // With these closing days the 5th still bills in March and the 28th falls past the
            // closing into month 13. The second receipt goes to office 2, so both offices have
            // something to carry.
            cash(true, partner, QDate(2025, 3, 5), 1000 * partner);
            cash(true, partner, QDate(2025, 3, 28), 300 * partner, 2);
        }
        for (int partner = 1; partner <= 6; ++partner) {
            cash(false, partner, QDate(2025, 3, 5), 700 * partner);
            cash(false, partner, QDate(2025, 3, 28), 200 * partner);
        }
        // One header with lines of months 12 and 13, one without lines.
        db().execute("INSERT INTO Dur (Dno, Hizuke, TorCode, NouCode, Kubun, EigCode) VALUES (9001, '2025-03-25', 1, 0, 0, 1)");
        db().execute("INSERT INTO Dud (Dno, Eda, Kubun, Hizuke, HinCode, Suu, UGaku, TorCode, ZeiGaku, ZeiFlag, EigCode, "
                     "Getudo, ThiFlag) VALUES (9001, 1, 0, '2025-03-25', 'P001', 2, 20000000, 1, 0, 3, 1, 12, -1)");
        db().execute("INSERT INTO Dud (Dno, Eda, Kubun, Hizuke, HinCode, Suu, UGaku, TorCode, ZeiGaku, ZeiFlag, EigCode, "
                     "Getudo, ThiFlag) VALUES (9001, 2, 0, '2025-03-25', 'P002', 1, 10000000, 1, 0, 3, 1, 13, -1)");
        db().execute("INSERT INTO Dur (Dno, Hizuke, TorCode, NouCode, Kubun, EigCode) VALUES (9002, '2025-03-26', 2, 0, 0, 2)");
        // Counters other than 1 make their reset in the new year visible; otherwise the later
        // check would pass without it.
        db().execute("UPDATE Eig SET DurNo = 57, DsrNo = 12, DshNo = 9, DnyNo = 31, SeikyuNo = 4");
        // These guard the setup: without pending, reversed, month-13 and other lines in the
        // tables, the comparisons that follow could pass on empty results.
        ASSERT_GT(number(db(), "SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1"), 0);
        ASSERT_GT(number(db(), "SELECT COUNT(*) FROM Dud WHERE Dno < 0"), 0);
        for (const char* t : {"Dud", "Dsd", "Dny", "Dsh"}) {
            ASSERT_GT(number(db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Getudo = 13").arg(t)), 0) << t;
            ASSERT_GT(number(db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Getudo <> 13").arg(t)), 0) << t;
        }
    }
};

TEST_F(YearEndTest, FirstUpdateLeavesTheNextYearWithItsMonth13SlipsAndCarriedLedgers)
{
    fullYear();
    const Outcome o = runUpdate();
    ASSERT_EQ(o.alerts, QStringList{yearend::kDone});
    EXPECT_EQ(o.result, yearend::Result::Done);
    EXPECT_TRUE(o.terminated);
    EXPECT_EQ(Global::gNendo, 2025);
    EXPECT_EQ(dbAccess::readNendoFile(dbAccess::nendoFileName()), 2025);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("2025.tmp")));

    // The old year: the formerly pending lines posted, nothing else changed in it.
    const dao::Database old = db();
    // ThiFlag -1 marks a line not yet posted and a negative Dno one waiting to be reversed; the
    // update's posting must leave neither.
    EXPECT_EQ(number(old, "SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1 OR Dno < 0"), 0);
    EXPECT_EQ(number(old, "SELECT COUNT(*) FROM Dsd WHERE ThiFlag = -1 OR Dno < 0"), 0);

    dao::Database slip = openFile(folder.filePath("2025/SLIP.MDB"));
    dao::Database master = openFile(folder.filePath("2025/MASTER.MDB"));

    // Slips: the lines of billing month 13, now month 4, with their headers; a header whose
    // lines all lay elsewhere goes, one without lines stays.
    for (const char* t : {"Dud", "Dsd", "Dny", "Dsh"}) {
        // The same key query runs on both files with a different month, 4 in the new and 13 in the
        // old, so a line lost, added or renumbered on the way shows up as a difference.
        const QString keys = QStringLiteral("SELECT EigCode, Dno, Eda FROM %1 WHERE Getudo = ? ORDER BY 1, 2, 3").arg(t);
        EXPECT_EQ(tableRows(slip, keys, {Value(4)}), tableRows(old, keys, {Value(13)})) << t;
        EXPECT_EQ(number(slip, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Getudo <> 4").arg(t)), 0) << t;
    }
    EXPECT_EQ(tableRows(slip, "SELECT Dno FROM Dur WHERE Dno IN (9001, 9002) ORDER BY Dno"), "9001\n9002");
    EXPECT_EQ(tableRows(slip, "SELECT Eda, Getudo FROM Dud WHERE Dno = 9001"), "2|4");
    // Works out from the old year which headers should have moved: those with a line in month 13,
    // or with no line at all. %1 is the header table and %2 its line table.
    const QString headers = QStringLiteral(
        "SELECT EigCode, Dno FROM %1 h WHERE EXISTS (SELECT 1 FROM %2 l WHERE l.EigCode = h.EigCode AND l.Dno = h.Dno "
        "AND l.Getudo = 13) OR NOT EXISTS (SELECT 1 FROM %2 l WHERE l.EigCode = h.EigCode AND l.Dno = h.Dno) "
        "ORDER BY 1, 2");
    EXPECT_EQ(tableRows(slip, "SELECT EigCode, Dno FROM Dur ORDER BY 1, 2"), tableRows(old, headers.arg("Dur", "Dud")));
    EXPECT_EQ(tableRows(slip, "SELECT EigCode, Dno FROM Dsr ORDER BY 1, 2"), tableRows(old, headers.arg("Dsr", "Dsd")));
    EXPECT_EQ(tableRows(slip, "SELECT DurNo, DsrNo, DshNo, DnyNo, SeikyuNo FROM Eig ORDER BY Code"),
              "1|1|1|1|1\n1|1|1|1|1");

    // The company's period and no link or attachment left in either file.
    EXPECT_EQ(tableRows(master, "SELECT SKai, EKai, Ki FROM Com"), "20250401|20260331|2");
    // Checks that no helper table with a name ending in Old is left among the slip file's tables.
    for (const QString& t : slip.mainTableNames())
        EXPECT_FALSE(t.endsWith("Old", Qt::CaseInsensitive)) << t.toStdString();
    // Dud, Tto and Eig belong to the slip file; finding one here would mean a link to it was left
    // in the main database.
    for (const char* t : {"Dud", "Tto", "Eig"})
        EXPECT_FALSE(master.mainTableNames().contains(t, Qt::CaseInsensitive)) << t;
    EXPECT_EQ(tableRows(master, "SELECT name FROM sqlite_master WHERE type = 'view'"), "");

    // Customer and supplier ledgers: the old row 13 opens the year, its balance runs on.
    const QString amounts = "Zenkaigaku, Gaku, HGaku, NGaku, KGaku, ZeiGaku, KTotal, Genkin, Kogite, Furikomi, "
                            "Tegata, Sousai, Chousei, NTotal";
    EXPECT_EQ(tableRows(slip, QStringLiteral("SELECT TorCode, NouCode, EigCode, %1 FROM TtoD WHERE Getudo = 4 ORDER BY 1, 2, 3").arg(amounts)),
              tableRows(old, QStringLiteral("SELECT TorCode, NouCode, EigCode, %1 FROM TtoD WHERE Getudo = 13 ORDER BY 1, 2, 3").arg(amounts)));
    EXPECT_EQ(tableRows(slip, QStringLiteral("SELECT SirCode, EigCode, %1 FROM TsiD WHERE Getudo = 4 ORDER BY 1, 2").arg(amounts)),
              tableRows(old, QStringLiteral("SELECT SirCode, EigCode, %1 FROM TsiD WHERE Getudo = 13 ORDER BY 1, 2").arg(amounts)));
    // Rows of zeros would satisfy the comparisons above just as well, so both ledgers must have
    // real amounts in the first month.
    ASSERT_GT(number(slip, "SELECT COUNT(*) FROM TtoD WHERE Getudo = 4 AND KTotal <> 0"), 0);
    ASSERT_GT(number(slip, "SELECT COUNT(*) FROM TsiD WHERE Getudo = 4 AND NTotal <> 0"), 0);
    for (const char* t : {"TtoD", "TsiD"}) {
        // The query text writes the alias f before %2, which covers the first column only; any
        // further key column has to bring its own f.
        const QString k = QString(t) == "TtoD" ? "TorCode = d.TorCode AND f.NouCode = d.NouCode" : "SirCode = d.SirCode";
        // Counts violations in the months after April: each must open on April's closing balance,
        // opening + KTotal + ZeiGaku - NTotal, and have no movement of its own.
        EXPECT_EQ(number(slip, QStringLiteral("SELECT COUNT(*) FROM %1 d JOIN %1 f ON f.%2 AND f.EigCode = d.EigCode "
                                              "AND f.Getudo = 4 WHERE d.Getudo <> 4 AND (d.Zenkaigaku <> f.Zenkaigaku + "
                                              "f.KTotal + f.ZeiGaku - f.NTotal OR d.KTotal <> 0 OR d.NTotal <> 0 OR "
                                              "d.ZeiGaku <> 0 OR d.Gaku <> 0 OR d.Genkin <> 0)")
                                  .arg(t, k)),
                  0)
            << t;
    }
    // Ledger amounts are stored in ten-thousandths of a yen and Zan in whole yen, hence the
    // division. The new head's balance must be what the old year's month 13 closed on.
    EXPECT_EQ(tableRows(slip, "SELECT TorCode, NouCode, EigCode, Zan FROM Tto ORDER BY 1, 2, 3"),
              tableRows(old, "SELECT TorCode, NouCode, EigCode, (Zenkaigaku + KTotal + ZeiGaku - NTotal) / 10000 FROM TtoD "
                   "WHERE Getudo = 13 ORDER BY 1, 2, 3"));
    expectLedgerInvariants(slip, 4, 3);

    // Products: the carried lines move the first month; every month holds the closing stock.
    EXPECT_EQ(tableRows(slip, "SELECT HinCode, EigCode, Getudo, TSuu, ZSuu, KSuu FROM ThiD WHERE Getudo = 7 ORDER BY 1, 2"),
              tableRows(old, "SELECT HinCode, EigCode, 7, TSuu, TSuu, 0 FROM ThiD WHERE Getudo = 3 ORDER BY 1, 2"));
    // In each month, April included, both stock columns must equal April's TSuu, and outside April
    // the movement columns must be zero.
    EXPECT_EQ(number(slip, "SELECT COUNT(*) FROM ThiD d JOIN ThiD f ON f.HinCode = d.HinCode AND f.EigCode = d.EigCode "
                           "AND f.Getudo = 4 WHERE d.TSuu <> f.TSuu OR d.ZSuu <> f.TSuu OR (d.Getudo <> 4 AND "
                           "(d.SSuu <> 0 OR d.USuu <> 0 OR d.STotal <> 0 OR d.UTotal <> 0))"),
              0);
    // A product and office with other than 13 month rows would return its count; when there is
    // none the query has no row, and number gives 0.
    EXPECT_EQ(number(slip, "SELECT COUNT(*) FROM ThiD GROUP BY HinCode, EigCode HAVING COUNT(*) <> 13"), 0);
    // April's sales must be what the carried lines add up to, split by Kubun 0 to 3. Line amounts
    // are in ten-thousandths and these columns in yen. The HAVING matches the WHERE, so products
    // with nothing sold are left out on both sides.
    EXPECT_EQ(tableRows(slip, "SELECT HinCode, EigCode, USuu, UGaku, UHGaku, UNGaku, UKGaku, UTotal FROM ThiD WHERE Getudo = 4 "
                         "AND (USuu <> 0 OR UTotal <> 0) ORDER BY 1, 2"),
              tableRows(slip, "SELECT HinCode, EigCode, SUM(Suu), SUM(CASE Kubun WHEN 0 THEN UGaku ELSE 0 END) / 10000, "
                         "SUM(CASE Kubun WHEN 1 THEN UGaku ELSE 0 END) / 10000, SUM(CASE Kubun WHEN 2 THEN UGaku ELSE 0 END) / 10000, "
                         "SUM(CASE Kubun WHEN 3 THEN UGaku ELSE 0 END) / 10000, SUM(UGaku) / 10000 FROM Dud GROUP BY 1, 2 "
                         "HAVING SUM(Suu) <> 0 OR SUM(UGaku) <> 0 ORDER BY 1, 2"));
    slip.close();
    master.close();

    // Rebuilding the first month from the carried slips, every ledger and office, moves nothing.
    dao::Database year = openFile(folder.filePath("2025/MASTER.MDB"));
    // The posting code names its tables without a prefix, so the slip file is attached to the main
    // one and both are reached through a single connection.
    year.attachFile(folder.filePath("2025/SLIP.MDB"), "slip");
    const QString ledgers[] = {"Thi", "ThiD", "Tto", "TtoD", "Tsi", "TsiD"};
    auto dump = [&] {
        std::string out;
        for (const QString& t : ledgers)
            out += tableRows(year, QStringLiteral("SELECT '%1', * FROM %1").arg(t)) + "\n";
        return out;
    };
    const std::string carried = dump();
    // The globals still hold the old year's connection, so the database, first day and year are
    // replaced by the new year's before the rebuild uses the context.
    posting::PostingContext ctx = posting::PostingContext::fromGlobals();
    ctx.db = year;
    ctx.firstDay = QDate(2025, 4, 1);
    ctx.nendo = 2025;
    {
        // The comparison is made inside the transaction, which is not committed, and the block
        // ends before the connection is closed.
        dao::Transaction t(year);
        posting::rebuildLedgers(ctx, {1, 2}, {4}, posting::RebuildLedgers::All);
        EXPECT_EQ(dump(), carried);
    }
    year.close();
}

TEST(YearEndDates, AYearOnKeepsMonthEnds)
{
    // The last day of a month must go to the last day of the same month a year on, so 28 February
    // 2023 becomes the 29th and 29 February 2024 the 28th; other days keep their number.
    const struct {
        const char* from;
        const char* to;
    } cases[] = {{"20230228", "20240229"}, {"20240229", "20250228"}, {"20230301", "20240301"},
                 {"20240331", "20250331"}, {"20230430", "20240430"}, {"20240401", "20250401"}};
    for (const auto& c : cases)
        EXPECT_EQ(yearend::nextYear(*yearend::parseYmd(c.from)).toString("yyyyMMdd"), QString(c.to)) << c.from;
    // Eight characters are not enough: the cases include a letter, a day that does not exist and a
    // leading blank, besides texts that are empty or too short.
    for (const char* bad : {"", "2024", "2024023a", "20240230", " 2024041"})
        EXPECT_FALSE(yearend::parseYmd(bad).has_value()) << bad;
}

// In this layout one MASTER.MDB in the working folder serves every year, so the update moves its
// period on in place and creates nothing but the slip file under the new year.
TEST(YearEndPlain, TheSharedMainDatabaseAdvancesAndIsNotCopied)
{
    FakeDialogs dialogs;
    TempWorkFolder folder(2023, TempWorkFolder::Layout::Plain);
    folder.open();
    // A year from March to February puts the period's end on a leap day: 29 February 2024 must
    // become 28 February 2025, and Ki goes from 7 to 8.
    dbAccess::gDB.execute("UPDATE Com SET SKai = '20230301', EKai = '20240229', Ki = 7");
    // The months were read when the folder was opened, so after changing Com by hand they have to
    // be brought into line with it before the run.
    Global::gFirstMonth = 3;
    Global::gLastMonth = 2;
    const Outcome o = runUpdate();
    ASSERT_EQ(o.alerts, QStringList{yearend::kDone});
    EXPECT_TRUE(o.terminated);
    EXPECT_TRUE(QFileInfo(folder.filePath("2024/SLIP.MDB")).isFile());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("2024/MASTER.MDB")));
    // This layout keeps its year in Com alone, and the update must not introduce a NENDO file to
    // it.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("NENDO")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("2024.tmp")));
    dao::Database master = openFile(folder.filePath("MASTER.MDB"));
    EXPECT_EQ(tableRows(master, "SELECT SKai, EKai, Ki FROM Com"), "20240301|20250228|8");
    master.close();
}

// Every failure: the message with its reason, nothing of the new year left, the old files as
// they were and the program still on the old year.
TEST_F(YearEndTest, AFailureAnywhereLeavesTheOldYearAsItWas)
{
    // Posting beforehand leaves the update's own posting nothing to write, so a stopped run can be
    // held to an old slip file that is the same byte for byte.
    scenario.play({.newSlips = 30, .cash = 6});
    ASSERT_TRUE(posting::runPosting(scenario.context(), -1));

    // A case fails either through arrange, which changes the surroundings before the run, or
    // through failAt, which throws at a named step. The reason must turn up in the message shown.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void(const QString&)> failAt;
        const char* reason;   // part of the message
    };
    // Declared outside the cases because the lock has to outlive the arrange call that takes it
    // and last through the whole run.
    dao::Database other;
    const Case cases[] = {
        {"no old MASTER.MDB", [&] { QFile::rename(folder.masterPath(), folder.masterPath() + ".away"); }, {}, "MASTER.MDB"},
        {"folder not writable", {},
         [](const QString& s) {
             if (s == "copy")
                 throw dao::DbError(3051, "unable to open database file");
         },
         "unable to open database file"},
        {"another connection's lock",
         [&] {
             // An open transaction on a second connection keeps the update from getting the slip
             // file for itself; no error is injected here, the refusal is the database's own.
             other = openFile(folder.slipPath());
             other.beginTrans();
         },
         {}, "SLIP.MDB"},
        {"error while carrying forward", {},
         [](const QString& s) {
             if (s == "carry")
                 throw dao::DbError(3061, "too few parameters");
         },
         "too few parameters"},
        {"NENDO cannot be replaced", {},
         [](const QString& s) {
             if (s == "nendo")
                 throw dao::DbError(3051, "rename failed");
         },
         "rename failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case and before arrange, since the write at the end of the previous
        // round may have changed the slip file.
        const QByteArray nendo = fileHash(folder.filePath("NENDO"));
        const QByteArray slip = fileHash(folder.slipPath());
        const QByteArray master = fileHash(folder.masterPath());
        if (c.arrange)
            c.arrange();
        const Outcome o = runUpdate(c.failAt);
        // The lock must be gone before the files are hashed and the global connection is used
        // again; in the other cases nothing was opened.
        if (other.isOpen()) {
            other.rollback();
            other.close();
        }
        // Puts the main database back after the first case. In the others there is no file of that
        // name and the call does nothing.
        QFile::rename(folder.masterPath() + ".away", folder.masterPath());
        EXPECT_EQ(o.result, yearend::Result::Stopped);
        EXPECT_FALSE(o.terminated);
        // An assertion that stops the test, because the lines below index the first alert.
        ASSERT_EQ(o.alerts.size(), 1);
        EXPECT_TRUE(o.alerts[0].startsWith(yearend::kStopped + "\r")) << o.alerts[0].toStdString();
        EXPECT_TRUE(o.alerts[0].contains(c.reason)) << o.alerts[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("2025")));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("2025.tmp")));
        EXPECT_EQ(fileHash(folder.filePath("NENDO")), nendo);
        EXPECT_EQ(fileHash(folder.slipPath()), slip);
        EXPECT_EQ(fileHash(folder.masterPath()), master);
        EXPECT_EQ(Global::gNendo, 2024);
        // The program must still be able to work in the old year: reading shows the connection is
        // open, and writing a column back to itself shows the file is not left locked or
        // read-only. It comes after the hashes because it may alter the file.
        EXPECT_GT(number(db(), "SELECT COUNT(*) FROM Dud"), 0);
        db().execute("UPDATE Eig SET Namae = Namae WHERE Code = 1");
    }
}

// A person whose umask lets nobody else open what they make runs the update: the new year's
// folder and files, NENDO and the temporary folder are made for every user of the working folder,
// as the old year's are, so the next person to start is not shut out.
TEST_F(YearEndTest, TheNewYearsFilesAreMadeForEveryUserWhateverTheUmask)
{
    // Uses lstat so that a link would be judged by itself and not by its target. The mask keeps
    // the setuid, setgid and sticky bits along with the permissions.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    };
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0775), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.filePath("2024")).constData(), 0775), 0);
    for (const char* f : {"2024/MASTER.MDB", "2024/SLIP.MDB", "NENDO"})
        ASSERT_EQ(::chmod(QFile::encodeName(folder.filePath(f)).constData(), 0664), 0);
    // Under this umask plain creation would give at most 0700 for a folder and 0600 for a file, so
    // 0775 and 0664 can only come from the update setting the modes itself.
    const mode_t old = ::umask(077);
    // Stays empty if the step is never reached, and the comparison then fails instead of passing
    // unseen.
    std::optional<mode_t> tmpMode;
    const Outcome o = runUpdate([&](const QString& step) {
        // The temporary folder is gone once the update has finished, so its mode has to be read
        // while the run is under way.
        if (step == QLatin1String("move"))
            tmpMode = modeOf(folder.filePath("2025.tmp"));
    });
    ::umask(old);
    // Checked after the umask is restored, as a failing assertion leaves the test at once and
    // would carry 077 into the next ones.
    ASSERT_EQ(o.result, yearend::Result::Done) << o.alerts.join("\n").toStdString();
    EXPECT_EQ(tmpMode, std::optional<mode_t>(0775));
    EXPECT_EQ(modeOf(folder.filePath("2025")), 0775u);
    EXPECT_EQ(modeOf(folder.filePath("2025/MASTER.MDB")), 0664u);
    EXPECT_EQ(modeOf(folder.filePath("2025/SLIP.MDB")), 0664u);
    EXPECT_EQ(modeOf(folder.filePath("NENDO")), 0664u);
}

// A file named like the new year is not taken over.
TEST_F(YearEndTest, AFileWithTheNewYearsNameStopsTheRun)
{
    // An empty file is enough: it is the name being taken by something other than a folder that
    // must stop the run, and the file must still be there afterwards.
    QFile f(folder.filePath("2025"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const Outcome o = runUpdate();
    ASSERT_EQ(o.alerts.size(), 1);
    EXPECT_TRUE(o.alerts[0].startsWith(yearend::kStopped + "\r"));
    EXPECT_TRUE(QFileInfo(folder.filePath("2025")).isFile());
}

// Links someone put at the names the update writes: its temporary folder, the temporary files
// that replace NENDO and the switch's marker. They go, and what they lead to (another user's
// folder and private file) is neither emptied, written nor widened.
TEST_F(YearEndTest, LinksAtTheNamesTheUpdateWritesAreNeverFollowed)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(elsewhere.path()).mkdir("folder"));
    const QString kept = elsewhere.filePath("folder/keep.txt");
    const QString secret = elsewhere.filePath("private");
    // Both targets get the same known text, so a later read can show whether anything was written
    // through a link.
    for (const QString& f : {kept, secret}) {
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("thirty bytes of a private file");
    }
    ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // QFile::link takes the target first and the link's name second: the links sit in the working
    // folder and lead out of it.
    ASSERT_TRUE(QFile::link(elsewhere.filePath("folder"), folder.filePath("2025.tmp")));
    ASSERT_TRUE(QFile::link(secret, folder.filePath("NENDO.part")));
    ASSERT_TRUE(QFile::link(secret, folder.filePath("YEAREND.SWITCH.part")));
    // Unlike a link at the year's own folder, these do not stop the run; it has to replace them
    // and finish.
    const Outcome o = runUpdate();
    EXPECT_EQ(o.result, yearend::Result::Done) << o.alerts.join("\n").toStdString();
    EXPECT_EQ(dbAccess::readNendoFile(dbAccess::nendoFileName()), 2025);
    EXPECT_TRUE(QFileInfo(kept).isFile()) << "the folder a link led to was emptied";
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("thirty bytes of a private file"));
    // The mask drops Qt's owner bits and keeps those of user, group and others, so equality means
    // that neither group nor others gained any access.
    EXPECT_EQ(f.permissions() & 0x0fff, QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// A link at the new year's folder would lead the year's files elsewhere: the run stops before
// anything is written, and where the link leads stays empty.
TEST_F(YearEndTest, ALinkAtTheNewYearsFolderStopsTheRun)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder.filePath("2025")));
    const Outcome o = runUpdate();
    EXPECT_EQ(o.result, yearend::Result::Stopped);
    ASSERT_EQ(o.alerts.size(), 1);
    EXPECT_TRUE(o.alerts[0].startsWith(yearend::kStopped + "\r")) << o.alerts[0].toStdString();
    // The message must name the symbolic link as the reason, so this stop can be told from that of
    // a plain file with the same name.
    EXPECT_TRUE(o.alerts[0].contains("シンボリックリンク")) << o.alerts[0].toStdString();
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    EXPECT_EQ(dbAccess::readNendoFile(dbAccess::nendoFileName()), 2024);
}

// Running the update again from the old year must bring later old-year entries into the new year's
// opening balances, without touching the slips, counters, NENDO or main database the first run
// made.
TEST_F(YearEndTest, RepeatedUpdateCarriesTheChangedOpeningOnly)
{
    fullYear();
    ASSERT_EQ(runUpdate().alerts, QStringList{yearend::kDone});
    Global::gNendo = 2024;   // back on the old year, as the target-year screen would put it
    const QByteArray nendo = fileHash(folder.filePath("NENDO"));
    const QByteArray master = fileHash(folder.filePath("2025/MASTER.MDB"));
    EXPECT_TRUE(yearend::newYearExists());
    EXPECT_TRUE(yearend::cautionText().endsWith("更新後に旧年度で入力した月度13の伝票は、新年度へ移りません。"));

    dao::Database slip = openFile(folder.filePath("2025/SLIP.MDB"));
    // Customer 5 at office 1 is the one who gets the late receipt below; the opening of April is
    // where it has to show.
    const QString opening = "SELECT Zenkaigaku FROM TtoD WHERE TorCode = 5 AND NouCode = 0 AND EigCode = 1 AND Getudo = 4";
    const long long before = number(slip, opening);
    const std::string slipsBefore = tableRows(slip, "SELECT EigCode, Dno, Eda, Getudo FROM Dud ORDER BY 1, 2, 3");
    const std::string countersBefore = tableRows(slip, "SELECT * FROM Eig ORDER BY Code");
    // The first month is rebuilt from the slips: amounts spoilt here come back (customer 1 at
    // office 1 aside, see the first update's test).
    const QString firstMonth = "SELECT TorCode, NouCode, EigCode, Gaku, KTotal, ZeiGaku, NTotal FROM TtoD "
                               "WHERE Getudo = 4 AND NOT (TorCode = 1 AND EigCode = 1)";
    const std::string amountsBefore = tableRows(slip, firstMonth);
    // The column holds ten-thousandths, so this spoils each April row by 777 yen. If the second
    // run left the month as it found it, the comparison with amountsBefore would fail.
    slip.execute("UPDATE TtoD SET Gaku = Gaku + 7770000 WHERE Getudo = 4");
    slip.close();

    // Billed before month 13, this receipt is not carried as a slip; it just lowers what the
    // customer owes at the year's end, so the opening falls by exactly 4321.
    cash(true, 5, QDate(2025, 2, 10), 4321);   // an old-year receipt after the first update
    const Outcome o = runUpdate();
    ASSERT_EQ(o.alerts, QStringList{yearend::kDone});
    EXPECT_TRUE(o.terminated);

    slip = openFile(folder.filePath("2025/SLIP.MDB"));
    EXPECT_EQ(number(slip, opening), before - 4321);
    EXPECT_EQ(tableRows(slip, "SELECT EigCode, Dno, Eda, Getudo FROM Dud ORDER BY 1, 2, 3"), slipsBefore);
    EXPECT_EQ(tableRows(slip, "SELECT * FROM Eig ORDER BY Code"), countersBefore);
    EXPECT_EQ(tableRows(slip, firstMonth), amountsBefore);
    expectLedgerInvariants(slip, 4, 3);
    slip.close();
    // NENDO already names 2025 and the company's period has already moved on, so a second run has
    // no reason to change either file.
    EXPECT_EQ(fileHash(folder.filePath("NENDO")), nendo);
    EXPECT_EQ(fileHash(folder.filePath("2025/MASTER.MDB")), master);
}

// Once the new year has slips entered in it, repeating the update must be refused before anything
// is written.
TEST_F(YearEndTest, RepeatedUpdateRefusesANewYearWithItsOwnSlips)
{
    scenario.play({.newSlips = 10});
    ASSERT_EQ(runUpdate().alerts, QStringList{yearend::kDone});
    Global::gNendo = 2024;
    dao::Database slip = openFile(folder.filePath("2025/SLIP.MDB"));
    // Written straight into the new year's file as a receipt of April, which the old year's month
    // 13 does not hold, so it cannot pass for a carried slip.
    slip.execute("INSERT INTO Dny (Dno, Eda, Hizuke, TorCode, NouCode, Kubun, NGaku, Getudo, EigCode) "
                 "VALUES (1, 1, '2025-04-02', 1, 0, 1, 10000, 4, 1)");
    slip.close();
    // Hashed after the insert, so the slip just added is part of what the refused run must leave
    // unchanged.
    const QByteArray slipHash = fileHash(folder.filePath("2025/SLIP.MDB"));
    const QByteArray nendo = fileHash(folder.filePath("NENDO"));
    const Outcome o = runUpdate();
    EXPECT_EQ(o.alerts, QStringList{yearend::kStopped + "\r新年度に伝票が入力されています。"});
    EXPECT_FALSE(o.terminated);
    EXPECT_EQ(fileHash(folder.filePath("2025/SLIP.MDB")), slipHash);
    EXPECT_EQ(fileHash(folder.filePath("NENDO")), nendo);
}


// The update posts first. A line whose code names a product only without the blank after it
// stops it, the posting's refusal told first and the old year as it was; a product stored with
// a blank after its code, named so by a pending line, posts and the update runs.
TEST_F(YearEndTest, APendingLineNamingAProductStoredWithABlankAfterItsCodeLetsTheUpdateRun)
{
    // Adds a header and one line of March, flagged as not posted, with the product code exactly as
    // given, blank included.
    const auto pending = [this](int dno, const char* code) {
        db().execute("INSERT INTO Dur (Dno, Hizuke, TorCode, NouCode, Kubun, EigCode) VALUES (?, '2025-03-25', 1, 0, 0, 1)",
                     {Value(dno)});
        db().execute("INSERT INTO Dud (Dno, Eda, Kubun, Hizuke, HinCode, Suu, UGaku, TorCode, ZeiGaku, ZeiFlag, EigCode, "
                     "Getudo, ThiFlag) VALUES (?, 1, 0, '2025-03-25', ?, 2, 20000000, 1, 0, 3, 1, 3, -1)",
                     {Value(dno), Value(QString::fromLatin1(code))});
    };
    // The first product is stored without a trailing blank and the second with one. The line
    // naming "AB-1 " therefore matches no product exactly, while "ZZ-9 " does.
    db().execute("INSERT INTO Hin (Code, Namae) VALUES ('AB-1', 'ボルト'), ('ZZ-9 ', 'ねじ')");
    pending(1, "AB-1 ");
    const QByteArray slip = fileHash(folder.slipPath());
    Outcome o = runUpdate();
    EXPECT_EQ(o.result, yearend::Result::Stopped);
    // The refusal reaches the user twice: the posting names the slip and line in its own dialog,
    // and the update then gives its general reason through the hook.
    EXPECT_EQ(o.alerts, QStringList{yearend::kStopped + "\r未転記の伝票を転記できませんでした。"});
    EXPECT_EQ(dialogs.alerts(), QStringList{"伝票の商品コードの末尾に空白があります。\r売上伝票　営業所 1　伝票No.1　1行目"});
    EXPECT_EQ(fileHash(folder.slipPath()), slip);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("2025")));

    // The refused slip would stop the second run as well, so it is removed before the valid one is
    // added.
    db().execute("DELETE FROM Dud");
    db().execute("DELETE FROM Dur");
    pending(2, "ZZ-9 ");
    // Without this the first run's refusal would still be in the list printed when the second run
    // fails.
    dialogs.clear();
    o = runUpdate();
    EXPECT_EQ(o.alerts, QStringList{yearend::kDone}) << dialogs.alerts().join('\n').toStdString();
    EXPECT_EQ(o.result, yearend::Result::Done);
    const dao::Database old = db();
    // The blank stays part of the code in the ledger. March gets quantity 2 and, from the line's
    // 20000000 ten-thousandths, an amount of 2000 yen.
    EXPECT_EQ(tableRows(old, "SELECT HinCode, Getudo, USuu, UGaku FROM ThiD WHERE USuu <> 0"), "ZZ-9 |3|2|2000");
    EXPECT_EQ(tableRows(old, "SELECT HinCode, HinNamae FROM Thi"), "ZZ-9 |ねじ");
}

}

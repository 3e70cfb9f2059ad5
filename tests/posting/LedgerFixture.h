/*
 * Seeds sales and purchase slips, posts them into the ledger and reads the resulting months and
 * balances back. Seeding, posting and reading share the connection in ctx, which SetUp prepares.
 * Lines start pending with ThiFlag -1; postSales or postPurchases turns them into ledger amounts
 * and sets the flag to 0. A posted slip put through reverse is pending again under a negative
 * number, and the next posting takes its negated amounts and purges it. Tests look at the outcome
 * through month, count and zan, or compare whole yen through Amounts.
 */
#pragma once
// A temporary working folder with partners and slips seeded row by row, posted the way the
// posting run does it (one transaction: stray work rows out, amount rows, the finishing step,
// lines marked posted, reversal rows purged), and the ledger rules checked after every test.
//
// The fixture's parameter is the first fiscal month (4 or 1). Rates: 5 % up to and including
// 2024-09-30, 8 % after it.
#include "LedgerInvariants.h"
#include "TempWorkFolder.h"
#include "common/Global.h"
#include "dao/Recordset.h"
#include "posting/Ledger.h"
#include "posting/PostTtoD.h"
#include "posting/UpdateTsiD.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

namespace ledgertest {

// The last two dates are one day apart, so a pair of lines on them straddles the rate change.
inline const QString kOld = QStringLiteral("2024-05-10");      // old rate
inline const QString kSwitch = QStringLiteral("2024-09-30");   // old rate, the last day
inline const QString kNew = QStringLiteral("2024-10-01");      // new rate

// The defaults make a sale at the old rate with zero amounts, so a test names only the fields it
// cares about.
struct Line {
    int kubun = 0;          // 0 sale/purchase, 1 return, 2 discount, 3 expense
    QString hizuke = kOld;
    int ugaku = 0;          // yen
    int zeigaku = 0;        // yen
    int zeiFlag = 1;
    // Stored as given and not derived from hizuke: a line dated kNew stays in month 5 unless the
    // test sets this too.
    int getudo = 5;
    int sirCode = 0;        // purchase lines: 0 = the header's supplier
};

inline Value yen(int v) { return Value(Currency(v)); }

class LedgerFixture : public ::testing::TestWithParam<int> {
protected:
    TempWorkFolder folder;
    posting::PostingContext ctx;
    QStringList captions;

    int16_t first() const { return int16_t(GetParam()); }
    // The month before the first: 4 gives 3, while 1 has to wrap to 12 because the subtraction
    // would give 0.
    int16_t last() const { return int16_t(first() == 1 ? 12 : first() - 1); }

    void SetUp() override
    {
        // The folder is opened before the context is taken from the globals, since the statements
        // below already run on ctx.db.
        folder.open();
        ctx = posting::PostingContext::fromGlobals();
        // Seeding commits row by row: no need to wait for the disk in a throwaway folder.
        exec("PRAGMA synchronous = OFF");
        exec("PRAGMA slip.synchronous = OFF");
        // From here on fixed values replace what came from the globals, so the results don't
        // depend on settings left by another test.
        ctx.firstMonth = first();
        ctx.lastMonth = last();
        ctx.nendo = 2024;
        ctx.sime = 31;
        ctx.zeiritu = Currency(5);
        ctx.newZeiritu = Currency(8);
        ctx.zeiChangeDate = QDate(2024, 9, 30);
        // Keeps the progress texts in order of arrival. The callback holds this, so a copy of ctx
        // must not outlive the fixture.
        ctx.progress = [this](const QString& t) { captions << t; };
    }

    // A derived fixture that overrides this has to call it, or its tests lose the ledger check.
    void TearDown() override { expectLedgerInvariants(ctx.db, first(), last()); }

    // Uses the connection that the posting uses, so statements run inside postSales or
    // postPurchases belong to their transaction.
    void exec(const QString& sql, const dao::Params& p = {}) { ctx.db.execute(sql, p); }

    void tor(int code, int notice, int unit = 1, int method = 1)
    {
        // All customers share this one row, so the insert is ignored from the second customer on.
        exec("INSERT OR IGNORE INTO Tbn (Code, Namae) VALUES (7, '卸')");
        exec("INSERT INTO Tor (Code, Namae, TbnCode, Zeituuchi, HsuType, Hsu, Sime) VALUES (?, ?, 7, ?, ?, ?, 20)",
             {Value(code), Value(QStringLiteral("得意先%1").arg(code)), Value(notice), Value(unit),
              Value(method)});
    }
    void nou(int torCode, int code, int seiFlag)
    {
        exec("INSERT INTO Nou (TorCode, Code, Namae, Tenmei, SeiFlag) VALUES (?, ?, ?, ' 本店 ', ?)",
             {Value(torCode), Value(code), Value(QStringLiteral("納入先%1").arg(code)), Value(seiFlag)});
    }
    void sir(int code, int notice, int unit = 1, int method = 1, int simeFlag = 1)
    {
        exec("INSERT INTO Sir (Code, Namae, SbnCode, Zeituuchi, HsuType, Hsu, SimeFlag, Sime) "
             "VALUES (?, ?, NULL, ?, ?, ?, ?, 25)",
             {Value(code), Value(QStringLiteral("仕入先%1").arg(code)), Value(notice), Value(unit),
              Value(method), Value(simeFlag)});
    }

    // A sales slip (header and lines, pending).
    void sale(int eig, int dno, int torCode, int nouCode, bool cash, const std::vector<Line>& lines)
    {
        // The header takes its date from the first line, or kOld for a slip without lines. Its
        // Kubun tells cash from credit and is unrelated to the Kubun of the lines.
        exec("INSERT INTO Dur (Dno, Hizuke, TorCode, NouCode, Kubun, EigCode) VALUES (?, ?, ?, ?, ?, ?)",
             {Value(dno), Value(lines.empty() ? kOld : lines.front().hizuke), Value(torCode),
              Value(nouCode), Value(cash ? 1 : 0), Value(eig)});
        // Lines are numbered from 1 in the order given. Their tax is stored as passed in, not
        // calculated from the amount.
        int eda = 1;
        for (const Line& l : lines)
            exec("INSERT INTO Dud (Dno, Eda, Kubun, Hizuke, UGaku, TorCode, ZeiGaku, ZeiFlag, EigCode, "
                 "Getudo, ThiFlag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, -1)",
                 {Value(dno), Value(eda++), Value(l.kubun), Value(l.hizuke), yen(l.ugaku), Value(torCode),
                  yen(l.zeigaku), Value(l.zeiFlag), Value(eig), Value(l.getudo)});
    }
    // A purchase slip; withHeader false leaves its lines without header.
    void purchase(int eig, int dno, int sirCode, bool cash, const std::vector<Line>& lines,
                  bool withHeader = true)
    {
        // The cash flag is kept only in the header, so it has no effect when the header is left
        // out.
        if (withHeader)
            exec("INSERT INTO Dsr (Dno, Hizuke, SirCode, Kubun, EigCode) VALUES (?, ?, ?, ?, ?)",
                 {Value(dno), Value(lines.empty() ? kOld : lines.front().hizuke), Value(sirCode),
                  Value(cash ? 1 : 0), Value(eig)});
        int eda = 1;
        for (const Line& l : lines)
            exec("INSERT INTO Dsd (Dno, Eda, Kubun, Hizuke, UGaku, SirCode, ZeiGaku, ZeiFlag, EigCode, "
                 "Getudo, ThiFlag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, -1)",
                 {Value(dno), Value(eda++), Value(l.kubun), Value(l.hizuke), yen(l.ugaku),
                  Value(l.sirCode ? l.sirCode : sirCode), yen(l.zeigaku), Value(l.zeiFlag), Value(eig),
                  Value(l.getudo)});
    }
    // Deleting a posted slip: its rows move to -dno with negated amounts, pending again.
    void reverse(const QString& header, const QString& lines, int eig, int dno)
    {
        // The header is renumbered along with its lines because buildCustomerAmounts joins the two
        // on Dno and EigCode.
        exec(QStringLiteral("UPDATE %1 SET Dno = -Dno WHERE EigCode = ? AND Dno = ?").arg(header),
             {Value(eig), Value(dno)});
        // A line of 1000 yen becomes -1000 and pending, so the next build sums it with the
        // opposite sign.
        exec(QStringLiteral("UPDATE %1 SET Dno = -Dno, UGaku = -UGaku, ZeiGaku = -ZeiGaku, ThiFlag = -1 "
                            "WHERE EigCode = ? AND Dno = ?").arg(lines),
             {Value(eig), Value(dno)});
    }

    // The amount rows the customers' builder writes: pending lines by header key and month.
    void buildCustomerAmounts()
    {
        // The month is written as a negative code: May gives -(100 * 5 + 1) = -501, October -1001.
        // Customer and destination come from the header, so lines without one are left out, and a
        // null destination is grouped with 0. A kind with no lines in the group gives null, not 0.
        exec("INSERT INTO temp.TtoWork (TorCode, NouCode, EigCode, Getudo, Gaku, HGaku, NGaku, KGaku) "
             "SELECT h.TorCode, COALESCE(h.NouCode, 0), h.EigCode, -(100 * l.Getudo + 1), "
             "SUM(CASE WHEN l.Kubun = 0 THEN l.UGaku END), SUM(CASE WHEN l.Kubun = 1 THEN l.UGaku END), "
             "SUM(CASE WHEN l.Kubun = 2 THEN l.UGaku END), SUM(CASE WHEN l.Kubun = 3 THEN l.UGaku END) "
             "FROM Dud l JOIN Dur h ON h.Dno = l.Dno AND h.EigCode = l.EigCode "
             "WHERE l.ThiFlag = -1 GROUP BY h.TorCode, COALESCE(h.NouCode, 0), h.EigCode, l.Getudo");
    }
    // Touches every pending line of the table, so it must run after the amounts were built: the
    // builder finds its lines by the flag cleared here. Reversed slips are removed only now, once
    // their negated amounts have been counted.
    void markPosted(const QString& header, const QString& lines)
    {
        exec(QStringLiteral("UPDATE %1 SET ThiFlag = 0 WHERE ThiFlag = -1").arg(lines));
        exec(QStringLiteral("DELETE FROM %1 WHERE Dno < 0").arg(lines));
        exec(QStringLiteral("DELETE FROM %1 WHERE Dno < 0").arg(header));
    }
    void postSales()
    {
        dao::Transaction t(ctx.db);
        // Rows left in the work table would otherwise be posted together with the new ones.
        posting::Ledger::deleteWorkRows(ctx, posting::LedgerKind::Customer);
        buildCustomerAmounts();
        posting::PostTtoD(ctx, -1);
        markPosted("Dur", "Dud");
        t.commit();
    }
    void postPurchases()
    {
        dao::Transaction t(ctx.db);
        // Unlike the sales, the fixture writes no amount rows here before posting.
        posting::UpdateTsiD(ctx, -1);
        markPosted("Dsr", "Dsd");
        t.commit();
    }

    static posting::LedgerKey customer(int tor, int nouCode = 0, int eig = 1)
    {
        return {posting::LedgerKind::Customer, tor, nouCode, int16_t(eig)};
    }
    static posting::LedgerKey supplier(int code, int eig = 1)
    {
        return {posting::LedgerKind::Supplier, code, 0, int16_t(eig)};
    }
    posting::Ledger::MonthRow month(const posting::LedgerKey& key, int g)
    {
        const auto row = posting::Ledger::readMonth(ctx.db, key, int16_t(g));
        // EXPECT records the missing month and lets the function go on, as ASSERT can't be used
        // where a value is returned. The caller then gets a default row instead of reading an
        // empty optional.
        EXPECT_TRUE(row.has_value()) << "no month " << g << " for " << key.code << "/" << key.nouCode;
        return row.value_or(posting::Ledger::MonthRow{});
    }
    int count(const QString& sql, const dao::Params& p = {})
    {
        return ctx.db.scalar(sql, p).toLong();
    }
    Currency zan(const QString& head, const QString& where, const dao::Params& p)
    {
        dao::Recordset rs = ctx.db.openRecordset(QStringLiteral("SELECT Zan FROM %1 WHERE %2").arg(head, where), p);
        // The odd negative amount stands for a missing row, so a test can tell it from a real
        // balance of zero. Only the first matching row is read.
        return rs.eof() ? Currency(-999999) : rs["Zan"].toCurrency();
    }
};

// The amounts of a month row, for one comparison with a readable failure.
struct Amounts {
    int gaku = 0, hgaku = 0, ngaku = 0, kgaku = 0, zei = 0, genkin = 0;
    bool operator==(const Amounts&) const = default;
};
inline Amounts amountsOf(const posting::Ledger::MonthRow& r)
{
    // Cuts to whole yen toward zero, so 1234.5 becomes 1234 and a difference of less than one yen
    // can go unseen in a comparison.
    const auto y = [](Currency c) { return int(c.raw() / Currency::Scale); };
    return {y(r.amounts.Gaku), y(r.amounts.HGaku), y(r.amounts.NGaku), y(r.amounts.KGaku),
            y(r.amounts.ZeiGaku), y(r.amounts.Genkin)};
}
// Has to stay in the namespace of Amounts, where gtest finds it when it prints a failed
// comparison.
inline std::ostream& operator<<(std::ostream& o, const Amounts& a)
{
    return o << "{Gaku " << a.gaku << ", HGaku " << a.hgaku << ", NGaku " << a.ngaku << ", KGaku "
             << a.kgaku << ", ZeiGaku " << a.zei << ", Genkin " << a.genkin << "}";
}

}

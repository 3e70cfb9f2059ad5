// The set-wise balance chain gives what the ledger module's one-key walk gives.
#include "LedgerFixture.h"
#include "QueryPlan.h"

#include "posting/LineSums.h"
#include "slips/Daichou.h"

using namespace ledgertest;

namespace {

// Recalculates the carried balances of seeded customer and supplier accounts and compares the
// outcome as text. seed() writes month rows with pseudo-random movements, scramble() spoils what a
// recalculation has to restore, and snapshot() turns both ledgers into lists that can be compared
// entry by entry. One test sets the set-wise chain against the walk, one checks that accounts
// outside the set stay put, and one looks only at SQLite's query plan.
class LedgerChainTest : public LedgerFixture {
protected:
    // Month rows with movements of every sign; some first months without an opening balance
    // (Null), one key without head and one without month 7. Zenkaigaku and Zan start wrong.
    void seed()
    {
        unsigned r = 12345;
        // Gives numbers from -span/2 to span - 1 - span/2, so next(2000) runs from -1000 to 999.
        // The fixed start value makes a failure repeatable; the low eight bits are dropped because
        // they cycle quickly in this kind of generator.
        const auto next = [&r](int span) {
            r = r * 1103515245u + 12345u;
            return int((r >> 8) % unsigned(span)) - span / 2;
        };
        const auto monthRow = [&](const QString& table, const QString& keys, const dao::Params& key, int g) {
            const int k = next(20000), z = next(2000), n = next(20000);
            dao::Params p = key;
            // The values follow the column order: k is both Gaku and KTotal, n both Genkin and
            // NTotal, so each total agrees with its parts. Codes 3 and 6 get Null in the first
            // month; next() is not called there, which shifts the numbers drawn afterwards.
            p.insert(p.end(), {Value(g), g == first() && key.front().toLong() % 3 == 0 ? Value::null() : yen(next(50000)),
                               yen(k), yen(z), yen(k), yen(n), yen(n)});
            exec(QStringLiteral("INSERT INTO %1 (%2, Getudo, Zenkaigaku, Gaku, HGaku, NGaku, KGaku, ZeiGaku, "
                                "KTotal, Genkin, Kogite, Furikomi, Tegata, Sousai, Chousei, NTotal) "
                                "VALUES (%3, ?, ?, ?, 0, 0, 0, ?, ?, ?, 0, 0, 0, 0, 0, ?)")
                     .arg(table, keys, QStringList(key.size(), QStringLiteral("?")).join(", ")),
                 p);
        };
        for (int tor = 1; tor <= 6; ++tor)
            for (int nou = 0; nou <= 1; ++nou) {
                // Both keys of customer 6 have month rows but no Tto row, so their chain has no
                // Zan to write.
                if (tor != 6)
                    exec("INSERT INTO Tto (TorCode, NouCode, EigCode, Zan) VALUES (?, ?, 1, 777)",
                         {Value(tor), Value(nou)});
                for (int g = 1; g <= 13; ++g)
                    if (!(tor == 5 && nou == 1 && g == 7))
                        monthRow("TtoD", "TorCode, NouCode, EigCode", {Value(tor), Value(nou), Value(1)}, g);
            }
        for (int s = 1; s <= 4; ++s) {
            exec("INSERT INTO Tsi (SirCode, EigCode, Zan) VALUES (?, 1, 777)", {Value(s)});
            for (int g = 1; g <= 13; ++g)
                monthRow("TsiD", "SirCode, EigCode", {Value(s), Value(1)}, g);
        }
    }

    QStringList snapshot()
    {
        QStringList out;
        // IFNULL is needed because || with a Null would make the whole entry Null. The key text
        // comes first and ends before the value, so a changed balance cannot reorder the list and
        // two snapshots can be compared by index.
        for (const QString& sql :
             {QStringLiteral("SELECT TorCode || '/' || NouCode || '/' || Getudo || '=' || IFNULL(Zenkaigaku, 'N') FROM TtoD ORDER BY 1"),
              QStringLiteral("SELECT SirCode || '/' || Getudo || '=' || IFNULL(Zenkaigaku, 'N') FROM TsiD ORDER BY 1"),
              QStringLiteral("SELECT TorCode || '/' || NouCode || ' Zan=' || IFNULL(Zan, 'N') FROM Tto ORDER BY 1"),
              QStringLiteral("SELECT SirCode || ' Zan=' || IFNULL(Zan, 'N') FROM Tsi ORDER BY 1")}) {
            dao::Recordset rs = ctx.db.openRecordset(sql);
            for (; !rs.eof(); rs.moveNext())
                out << rs.field(0).toText();
        }
        return out;
    }

    void scramble()
    {
        // The first month is spared because its Zenkaigaku is the opening balance the chain starts
        // from; once overwritten, it could not be worked out again. Month 13 is spoiled like the
        // others.
        for (const char* t : {"TtoD", "TsiD"})
            exec(QStringLiteral("UPDATE %1 SET Zenkaigaku = 123 WHERE Getudo <> ?").arg(QLatin1String(t)),
                 {Value(int(first()))});
        exec("UPDATE Tto SET Zan = 777");
        exec("UPDATE Tsi SET Zan = 777");
    }
};

TEST_P(LedgerChainTest, SetWiseChainEqualsTheOneKeyWalk)
{
    seed();
    scramble();
    for (int tor = 1; tor <= 6; ++tor)
        for (int nou = 0; nou <= 1; ++nou)
            Daichou::recalcChain(ctx.db, customer(tor, nou), first(), last());
    for (int s = 1; s <= 4; ++s)
        Daichou::recalcChain(ctx.db, supplier(s), first(), last());
    const QStringList walked = snapshot();

    // Worked out in C++ from one read, and by SQLite's window sums.
    for (const bool inOneRead : {true, false}) {
        SCOPED_TRACE(inOneRead ? "one read" : "SQL");
        posting::LineSums::setEnabled(inOneRead);
        scramble();
        // Shows that the spoiling took effect. Without it, a chain that wrote nothing would pass,
        // since the tables would still hold the earlier result.
        ASSERT_NE(snapshot(), walked);
        posting::Ledger::recalcChain(ctx, posting::LedgerKind::Customer,
                                     posting::Ledger::officeKeys(posting::LedgerKind::Customer, 1));
        posting::Ledger::recalcChain(ctx, posting::LedgerKind::Supplier,
                                     posting::Ledger::officeKeys(posting::LedgerKind::Supplier, 1));
        EXPECT_EQ(snapshot(), walked);
    }
    // The switch is static and outlives the test, so it is turned back on for those that follow.
    posting::LineSums::setEnabled(true);

    // The key without month 7 breaks the month rule on purpose: leave the rest to the check.
    exec("DELETE FROM TtoD WHERE TorCode = 5 AND NouCode = 1");
    exec("DELETE FROM Tto WHERE TorCode = 5 AND NouCode = 1");
}

// Only the keys of the set move.
TEST_P(LedgerChainTest, ChainTouchesOnlyItsKeys)
{
    seed();
    exec("DELETE FROM TtoD WHERE TorCode = 5 AND NouCode = 1");
    exec("DELETE FROM Tto WHERE TorCode = 5 AND NouCode = 1");
    // Puts every remaining chain in order first, so that later differences come from the one
    // recalculation under test.
    posting::Ledger::recalcChain(ctx, posting::LedgerKind::Customer, posting::Ledger::officeKeys(posting::LedgerKind::Customer, 1));
    posting::Ledger::recalcChain(ctx, posting::LedgerKind::Supplier, posting::Ledger::officeKeys(posting::LedgerKind::Supplier, 1));
    // Cash of 1000 in the first month lowers each later balance by 1000. Genkin and NTotal move
    // together to keep the total right, and both customers are now stale although only customer 2
    // is recalculated.
    exec("UPDATE TtoD SET Genkin = Genkin + 1000, NTotal = NTotal + 1000 WHERE TorCode IN (2, 3) AND NouCode = 0 AND Getudo = ?",
         {Value(int(first()))});
    const QStringList before = snapshot();
    posting::Ledger::recalcChain(ctx, posting::LedgerKind::Customer, posting::Ledger::oneKey(customer(2)));
    const QStringList after = snapshot();
    int changed = 0;
    for (int i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) {
            ++changed;
            // The prefix fits the month entries (2/0/5=) and the Zan entry of customer 2 without
            // destination. Supplier entries cannot match, as a month number follows their first
            // slash and no month is 0.
            EXPECT_TRUE(after[i].startsWith(QStringLiteral("2/0"))) << after[i].toStdString();
        }
    EXPECT_EQ(changed, 13);   // months 2..12 of the fiscal year, 13 and Zan
    // Customer 3 keeps its stale chain: put it right before the rules are checked.
    posting::Ledger::recalcChain(ctx, posting::LedgerKind::Customer, posting::Ledger::oneKey(customer(3)));
}

// The chain reads the month rows of its keys, each key's found from the key by its index: a day's
// few accounts read their own months, never every account's of the office.
TEST_P(LedgerChainTest, TheKeysMonthsAreReadFromEachKeyByItsIndex)
{
    using posting::LedgerKind;
    namespace Ledger = posting::Ledger;
    for (LedgerKind kind : {LedgerKind::Customer, LedgerKind::Supplier}) {
        Ledger::deleteWorkRows(ctx, kind);
        // This local hides the fixture's customer(), hence this->customer(2) below.
        const bool customer = kind == LedgerKind::Customer;
        // SQLite's own wording of the plan: equality on the whole key, then a range on Getudo. The
        // supplier index is one SQLite names itself for a key or unique constraint, so a change to
        // that constraint can change the text.
        const QString search =
            customer ? "SEARCH m USING INDEX TtoD_Key (TorCode=? AND NouCode=? AND EigCode=? AND Getudo>? AND Getudo<?)"
                     : "SEARCH m USING INDEX sqlite_autoindex_TsiD_1 (SirCode=? AND EigCode=? AND Getudo>? AND Getudo<?)";
        for (const Ledger::KeySet& keys : {Ledger::keysWithSums(kind), Ledger::officeKeys(kind, 1),
                                           Ledger::oneKey(customer ? this->customer(2) : supplier(1))}) {
            const QString plan = queryPlan(Ledger::keyMonthsSql(kind, keys)).join(" | ");
            EXPECT_TRUE(plan.contains(search)) << plan.toStdString();
            // The expected search could stand beside a full scan of the same alias elsewhere in
            // the plan, so the scan is ruled out separately.
            EXPECT_FALSE(plan.contains("SCAN m")) << plan.toStdString();
        }
    }
}

// With 4 the chain has to pass from month 12 to month 1; with 1 the fiscal and calendar orders are
// the same.
INSTANTIATE_TEST_SUITE_P(FirstMonth, LedgerChainTest, ::testing::Values(4, 1));

}

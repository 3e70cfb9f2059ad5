/*
 * Remakes ledger months by running the posting passes over a scope held in two temp tables, and
 * patches ledger heads and Null amounts with direct SQL. runRebuild posts the pending lines first,
 * then calls rebuildLedgers under the overflow guard inside a retried transaction. rebuildLedgers
 * fills the scope, sums its lines once and hands those sums to one remake function per ledger. Old
 * movements are taken out before the pass adds the new ones, so repeating a rebuild does not
 * double a month. rebuildLedgers leaves the transaction to its caller, while the reflect functions
 * and zeroNullDaichou open their own.
 */
#include "posting/Rebuild.h"

#include "dao/DbError.h"
#include "entry/SaveRetry.h"
#include "posting/OverflowGuard.h"
#include "posting/LineSums.h"
#include "posting/LineValues.h"
#include "posting/PostTtoD.h"
#include "posting/PostingRun.h"
#include "posting/UpdateTsiD.h"

namespace posting {

namespace {

// The scope tables LineScope::rebuilding() reads, filled with bound values.
void fillScope(const dao::Database& db, const std::vector<int16_t>& offices, const std::vector<int16_t>& months)
{
    // The tables may still be there, since runRebuild fills them and rebuildLedgers fills them
    // again. They are therefore created only when absent and then emptied, so no office or month
    // of an earlier scope stays in.
    db.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS RebuildOffices (e INTEGER PRIMARY KEY)"));
    db.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS RebuildMonths (g INTEGER PRIMARY KEY)"));
    db.execute(QStringLiteral("DELETE FROM temp.RebuildOffices"));
    db.execute(QStringLiteral("DELETE FROM temp.RebuildMonths"));
    // A code given twice meets the primary key and is ignored instead of failing the run.
    for (int16_t e : offices)
        db.execute(QStringLiteral("INSERT OR IGNORE INTO temp.RebuildOffices (e) VALUES (?)"), {Value::int16(e)});
    for (int16_t g : months)
        db.execute(QStringLiteral("INSERT OR IGNORE INTO temp.RebuildMonths (g) VALUES (?)"), {Value::int16(g)});
}

// IF EXISTS is needed because a successful runRebuild comes here twice: at the end of
// rebuildLedgers and again after the guard.
void dropScope(const dao::Database& db)
{
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.RebuildOffices"));
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.RebuildMonths"));
}

// The thirteen amounts of the scope's months become 0; Zenkaigaku stays (the first month's is
// the opening balance, the others follow the chain).
void clearMonths(const PostingContext& ctx, LedgerKind kind)
{
    // Builds "column = 0, column = 0, ..." from the shared column list, so the columns cleared are
    // the ones the ledger code itself names.
    QStringList sets;
    for (const QString& c : Ledger::amountColumns())
        sets << c + QStringLiteral(" = 0");
    ctx.db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE EigCode IN (SELECT e FROM temp.RebuildOffices) "
                                  "AND Getudo IN (SELECT g FROM temp.RebuildMonths)")
                       .arg(Ledger::tables(kind).months, sets.join(QStringLiteral(", "))));
}

// Needs no clearMonths, because postProducts takes the old movements out itself when the scope is
// a rebuild.
void remakeThiD(const PostingContext& ctx)
{
    postProducts(ctx, LineScope::rebuilding());
}

// The months must be 0 before PostTtoD adds to them, or the old amounts would count twice.
// buildCustomerAmounts comes before PostTtoD because it leaves the work rows and the cash sums
// that PostTtoD reads.
void remakeTtoD(const PostingContext& ctx)
{
    const LedgerKind kind = LedgerKind::Customer;
    Ledger::deleteWorkRows(ctx, kind);
    clearMonths(ctx, kind);
    const LineScope scope = LineScope::rebuilding();
    buildCustomerAmounts(ctx, scope);
    PostTtoD(ctx, scope);
}

// The work rows are deleted here because UpdateTsiD does that itself only outside a rebuild.
void remakeTsiD(const PostingContext& ctx)
{
    const LedgerKind kind = LedgerKind::Supplier;
    Ledger::deleteWorkRows(ctx, kind);
    clearMonths(ctx, kind);
    UpdateTsiD(ctx, LineScope::rebuilding());
}

// "EigCode IN (1, 2)": the ledger rows a rebuild of these offices writes.
QString officeRows(const std::vector<int16_t>& offices)
{
    QStringList codes;
    for (int16_t e : offices)
        codes << QString::number(e);
    return QStringLiteral("EigCode IN (%1)").arg(codes.join(QStringLiteral(", ")));
}

// The commit is reached only when work returns. An exception leaves the transaction uncommitted
// and travels on to the caller.
void inTransaction(const dao::Database& db, const std::function<void()>& work)
{
    dao::Transaction t(db);
    work();
    t.commit();
}

} // namespace

// The month is added before it is compared, so first = last gives one month and 4..3 runs 4, 5,
// ... 12, 1, 2, 3. The step m % 12 + 1 turns 11 into 12 and 12 into 1. The range check must stay
// ahead of the loop: with last = 13 the comparison would never be met and the list would grow
// without end.
std::vector<int16_t> rangeMonths(int16_t first, int16_t last)
{
    std::vector<int16_t> out;
    if (first < 1 || first > 12 || last < 1 || last > 12)
        return out;
    for (int16_t m = first;; m = int16_t(m % 12 + 1)) {
        out.push_back(m);
        if (m == last)
            break;
    }
    return out;
}

void rebuildLedgers(const PostingContext& ctx, const std::vector<int16_t>& offices,
                    const std::vector<int16_t>& months, RebuildLedgers which)
{
    fillScope(ctx.db, offices, months);
    // The receipts and payments are summed in SQL only.
    const QString scope = QStringLiteral("l.EigCode IN (SELECT e FROM temp.RebuildOffices) AND "
                                            "l.Getudo IN (SELECT g FROM temp.RebuildMonths)");
    // Receipts are checked only when customers are rebuilt and payments only when suppliers are,
    // as the product ledger uses neither. Both checks come before the first ledger is changed.
    if (which == RebuildLedgers::All || which == RebuildLedgers::Customers)
        LineValues::refuseForeign(ctx.db, LineValues::Table::Receipts, scope);
    if (which == RebuildLedgers::All || which == RebuildLedgers::Suppliers)
        LineValues::refuseForeign(ctx.db, LineValues::Table::Payments, scope);
    // The scope's lines read once for every ledger rebuilt.
    PostingContext summed = ctx;
    // The sums go into a copy of the context, so the caller's own stays without them. They are
    // read after fillScope, since the scope's offices and months come from its tables.
    summed.sums = LineSums::read(ctx, LineScope::rebuilding());
    if (which == RebuildLedgers::All || which == RebuildLedgers::Products)
        remakeThiD(summed);
    if (which == RebuildLedgers::All || which == RebuildLedgers::Customers)
        remakeTtoD(summed);
    if (which == RebuildLedgers::All || which == RebuildLedgers::Suppliers)
        remakeTsiD(summed);
    // Dropped last because every remake above still reads the scope tables. After an exception
    // they stay, and the next fillScope empties them.
    dropScope(ctx.db);
}

bool runRebuild(const PostingContext& ctx, const std::vector<int16_t>& offices,
                const std::vector<int16_t>& months, RebuildLedgers which)
{
    // A lock met by the posting that goes first is told as the rebuild's.
    PostingContext posting = ctx;
    // Only an empty message is replaced, so a caller's own wording is kept.
    if (posting.lockedMessage.isEmpty())
        posting.lockedMessage = RebuildLockedMessage;
    // The posting commits by itself, so its result stays even when the rebuild below is refused.
    if (!runPosting(posting, -1))
        return false;
    entry::SaveSteps steps = runSteps(ctx, RebuildLockedMessage);
    steps.write = [&] {
        try {
            // The scope made before the guard's savepoint: undoing a refused run keeps it for
            // naming the slip.
            fillScope(ctx.db, offices, months);
            guardOverflow(
                ctx, LineScope::rebuilding(), [&] { rebuildLedgers(ctx, offices, months, which); },
                officeRows(offices));
            dropScope(ctx.db);
        } catch (const dao::DbError& e) {
            if (e.isLocked() || e.isDamaged())
                throw;   // told by saveWithRetry (a damaged file after the rollback)
            // The text is made here, before saveWithRetry ends the transaction, which is why the
            // whole-run wording is used.
            throw entry::SaveRefused(wholeRunErrorText(e));
        }
    };
    return entry::saveWithRetry(ctx.db, steps);
}

bool AfterNenjiKosin(const PostingContext& ctx, const std::vector<int16_t>& offices)
{
    // One month is enough to refill, because the balance and stock chains carry its result into
    // the later months.
    return runRebuild(ctx, offices, {ctx.firstMonth}, RebuildLedgers::All);
}

void reflectHin(const PostingContext& ctx)
{
    inTransaction(ctx.db, [&] {
        ctx.db.execute(QStringLiteral("UPDATE Thi SET HinNamae = h.Namae, HbnCode = h.HbnCode FROM Hin h "
                                      "WHERE h.Code = Thi.HinCode"));
    });
}

void reflectTor(const PostingContext& ctx)
{
    inTransaction(ctx.db, [&] {
        // The inner join leaves a head untouched when its customer or that customer's category is
        // missing. The destination names below do not depend on this join.
        ctx.db.execute(QStringLiteral("UPDATE Tto SET TbnCode = t.TbnCode, Sime = t.Sime, TbnNamae = b.Namae, "
                                      "TorNamae = t.Namae FROM Tor t JOIN Tbn b ON b.Code = t.TbnCode "
                                      "WHERE t.Code = Tto.TorCode"));
        ctx.db.execute(QStringLiteral("UPDATE Tto SET NouNamae = COALESCE((SELECT %1 FROM Nou n "
                                      "WHERE n.TorCode = Tto.TorCode AND n.Code = Tto.NouCode), ' ') "
                                      "WHERE NouCode <> 0")
                           .arg(Ledger::nouLabelSql(QStringLiteral("n"))));
    });
}

void reflectSir(const PostingContext& ctx)
{
    inTransaction(ctx.db, [&] {
        // A SimeFlag other than 2, Null included, takes the bound ctx.sime. With SimeFlag 2 the
        // supplier's own Sime is used, and a Null there becomes 0.
        ctx.db.execute(QStringLiteral("UPDATE Tsi SET SbnCode = s.SbnCode, SbnNamae = b.Namae, SirNamae = s.Namae, "
                                      "Sime = CASE WHEN s.SimeFlag = 2 THEN COALESCE(s.Sime, 0) ELSE ? END "
                                      "FROM Sir s JOIN Sbn b ON b.Code = s.SbnCode WHERE s.Code = Tsi.SirCode"),
                       {Value::int16(ctx.sime)});
    });
}

void zeroNullDaichou(const dao::Database& db)
{
    const QStringList product{"SSuu", "SGaku", "SHGaku", "SNGaku", "SKGaku", "STotal", "USuu", "UGaku",
                              "UHGaku", "UNGaku", "UKGaku", "UTotal", "ZSuu", "TSuu", "KSuu"};
    // Zenkaigaku is added by hand because amountColumns holds only the month's movements, not the
    // carried balance.
    QStringList account{QStringLiteral("Zenkaigaku")};
    account << Ledger::amountColumns();
    // The WHERE picks rows with at least one Null, and COALESCE keeps the filled columns of those
    // rows as they are. No total or balance is recalculated: a Null TSuu becomes 0, not the
    // previous month's stock.
    const auto zeroNulls = [&db](const QString& table, const QStringList& cols) {
        QStringList sets, nulls;
        for (const QString& c : cols) {
            sets << QStringLiteral("%1 = COALESCE(%1, 0)").arg(c);
            nulls << c + QStringLiteral(" IS NULL");
        }
        db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                       .arg(table, sets.join(QStringLiteral(", ")), nulls.join(QStringLiteral(" OR "))));
    };
    inTransaction(db, [&] {
        zeroNulls(QStringLiteral("ThiD"), product);
        zeroNulls(QStringLiteral("TtoD"), account);
        zeroNulls(QStringLiteral("TsiD"), account);
    });
}

}

/*
 * Posts purchase amounts, month tax, cash purchases and, in a rebuild, payments into the supplier
 * ledger. The lines are grouped into temp.SupplierLines, from which each step writes rows to
 * temp.TsiWork under a negative month key. These are then summed, missing heads and months are
 * added, and the sums go into the months before the balance chain runs. Daily posting and rebuild
 * share this path and differ in scope, captions, payments and the keys whose chain is walked.
 */
#include "posting/UpdateTsiD.h"

#include "posting/LineSums.h"
#include "posting/MonthTax.h"

namespace posting {

namespace {

// The step numbers form the work row's Getudo as -(100 * month + step): month 4 gives -401 for
// amounts and -406 for cash. Different steps of one month thus stay apart until they are summed.
constexpr int16_t AmountStep = 1;
constexpr int16_t CashStep = 6;

// One statement writes all rows of a step, so the count stands for both progress and total: step 1
// with 30 rows in a rebuild reads "30 / 30 Step1". Nothing is reported for 0 rows.
void reportCount(const PostingContext& ctx, const LineScope& scope, int step, int n)
{
    if (n > 0)
        ctx.report(scope.rebuild ? QStringLiteral("%2 / %2 Step%1").arg(step).arg(n)
                                 : QStringLiteral("仕入先台帳：Step %1 %2 / %2").arg(step).arg(n));
}

QString caption(const LineScope& scope, int step)
{
    return scope.rebuild ? QStringLiteral("Step%1").arg(step) : QStringLiteral("仕入先台帳：Step %1").arg(step);
}

// temp.SupplierLines in SQL, for a run without its lines summed.
void writeSupplierLines(const PostingContext& ctx, const LineScope& scope)
{
    const LedgerKind kind = LedgerKind::Supplier;
    QString taxColumns;
    QString taxMaster;
    dao::Params params = scope.params();
    // A rebuild also collects the month tax columns in this scan. Its bound values then replace
    // those of the scope and are not added to them.
    if (scope.rebuild) {
        taxColumns = QStringLiteral(", l.Getudo AS g, ") + MonthTax::scanColumns(kind);
        taxMaster = MonthTax::scanMaster(kind);
        params = MonthTax::scanParams(ctx);
    }
    // The CREATE below has no IF NOT EXISTS, so a table left behind would make it fail.
    ctx.db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.SupplierLines"));
    // Amounts go by the line's Kubun, cash by the slip header's. A line of 1000 with tax 80 under
    // a header of Kubun 1 adds 1080 to Genkin. The left join keeps lines without a header: they
    // count in the amounts but not as cash. A kind without lines sums to Null, not 0. Lines
    // without a supplier are left out.
    ctx.db.execute(
        QStringLiteral("CREATE TEMP TABLE SupplierLines AS SELECT l.SirCode AS SirCode, l.EigCode AS EigCode, "
                       "l.Getudo AS Getudo, "
                       "SUM(CASE WHEN l.Kubun = 0 THEN l.UGaku END) AS Gaku, "
                       "SUM(CASE WHEN l.Kubun = 1 THEN l.UGaku END) AS HGaku, "
                       "SUM(CASE WHEN l.Kubun = 2 THEN l.UGaku END) AS NGaku, "
                       "SUM(CASE WHEN l.Kubun = 3 THEN l.UGaku END) AS KGaku, "
                       "SUM(CASE WHEN h.Kubun = 1 THEN COALESCE(l.UGaku, 0) + COALESCE(l.ZeiGaku, 0) END) AS Genkin, "
                       "SUM(CASE WHEN h.Kubun = 1 THEN 1 ELSE 0 END) AS CashLines%2 "
                       "FROM Dsd l LEFT JOIN Dsr h ON h.Dno = l.Dno AND h.EigCode = l.EigCode%3 "
                       "WHERE %1 AND l.SirCode IS NOT NULL GROUP BY l.SirCode, l.EigCode, l.Getudo")
            .arg(scope.lines(QStringLiteral("l")), taxColumns, taxMaster),
        params);
}

} // namespace

void UpdateTsiD(const PostingContext& ctx, int16_t thiFlag)
{
    UpdateTsiD(ctx, LineScope::pending(thiFlag));
}

void UpdateTsiD(const PostingContext& ctx, const LineScope& scope)
{
    // Sums already in the context are used only when their scope equals this one, since others
    // would post a different set of lines. Otherwise the table is built in SQL.
    const LedgerKind kind = LedgerKind::Supplier;
    ctx.report(scope.rebuild ? QStringLiteral("仕入伝票より集計中") : caption(scope, 1));
    if (!scope.rebuild)
        Ledger::deleteWorkRows(ctx, kind);
    // One pass over the lines gives both the amounts and the cash purchases (step 6 below); in
    // a rebuild also the month tax, whose accounts and months are then exactly these groups.
    if (ctx.sums && ctx.sums->scope() == scope)
        ctx.sums->writeSuppliers(ctx.db);
    else
        writeSupplierLines(ctx, scope);
    const int amounts = ctx.db.execute(
        QStringLiteral("INSERT INTO temp.TsiWork (SirCode, EigCode, Getudo, Gaku, HGaku, NGaku, KGaku) "
                       "SELECT SirCode, EigCode, -(100 * Getudo + %1), Gaku, HGaku, NGaku, KGaku "
                       "FROM temp.SupplierLines")
            .arg(AmountStep));
    reportCount(ctx, scope, 1, amounts);

    // In a rebuild the tax is taken from temp.SupplierLines, so that table has to last beyond this
    // call. Only the first two counts are reported; the captions for steps 4 and 5 carry none.
    const std::array<int, 4> tax = MonthTax::insertAllWorkRows(ctx, kind, scope.rebuild ? QStringLiteral("temp.SupplierLines") : QString());
    reportCount(ctx, scope, 2, tax[0]);
    reportCount(ctx, scope, 3, tax[1]);
    ctx.report(caption(scope, 4));
    ctx.report(caption(scope, 5));

    ctx.report(caption(scope, 6));
    // CashLines decides, not the amount, so cash purchases that cancel out to 0 still get a row,
    // while groups without any get none.
    ctx.db.execute(QStringLiteral("INSERT INTO temp.TsiWork (SirCode, EigCode, Getudo, Genkin) "
                                  "SELECT SirCode, EigCode, -(100 * Getudo + %1), Genkin "
                                  "FROM temp.SupplierLines WHERE CashLines > 0")
                       .arg(CashStep));
    // The cash rows were the last to need this table.
    ctx.db.execute(QStringLiteral("DROP TABLE temp.SupplierLines"));

    if (scope.rebuild) {
        // Payments by kind, each to its supplier (as Daichou posted them).
        ctx.report(caption(scope, 8));
        // The order of the sums must match the column list below: Kubun 1 goes to Genkin, 2 to
        // Kogite, and so on to 6 for Chousei.
        QStringList kinds;
        for (int k = 1; k <= 6; ++k)
            kinds << QStringLiteral("SUM(CASE WHEN r.Kubun = %1 THEN r.sGaku END)").arg(k);
        ctx.db.execute(QStringLiteral("INSERT INTO temp.TsiWork (SirCode, EigCode, Getudo, Genkin, Kogite, Furikomi, "
                                      "Tegata, Sousai, Chousei) "
                                      "SELECT r.SirCode, r.EigCode, -(100 * r.Getudo + %1), %2 FROM Dsh r "
                                      "WHERE r.EigCode IN (SELECT e FROM temp.RebuildOffices) AND %3 "
                                      "AND r.SirCode IS NOT NULL GROUP BY r.SirCode, r.EigCode, r.Getudo")
                           .arg(Ledger::ReceiptStep)
                           .arg(kinds.join(QStringLiteral(", ")), scope.month(QStringLiteral("r.Getudo"))));
    }

    // The order matters: the touched keys are taken from the sum rows, and their month rows must
    // exist before amounts can be added to them.
    Ledger::insertSumRows(ctx, kind);
    const int heads = Ledger::insertMissingHeads(ctx, kind);
    if (heads > 0 && !scope.rebuild)
        ctx.report(QStringLiteral("仕入先台帳：Step 7 %1/%1").arg(heads));
    const Ledger::KeySet touched = Ledger::keysWithSums(kind);
    Ledger::insertMonths(ctx, kind, touched);

    ctx.report(scope.rebuild ? QStringLiteral("Step9") : caption(scope, 8));
    const auto chainStart = [&ctx, &scope] {
        if (scope.rebuild)
            ctx.report(QStringLiteral("台帳書込み　Step10"));
    };
    const auto link = [&ctx, &scope](int link) {
        ctx.report(scope.rebuild ? QStringLiteral("台帳書込み　Step10-%1").arg(link)
                                 : QStringLiteral("仕入先台帳：Step 8 %1").arg(link));
    };
    // A rebuild walks every key of its offices. A supplier whose slips are all gone has no sums,
    // yet its cleared months still change the later balances.
    const Ledger::KeySet keys = scope.rebuild ? Ledger::scopeKeys(kind) : touched;
    // The start caption comes once, before the first link. When the single read returns false, the
    // sums are added and the chain is walked by separate statements, in that order, because the
    // balances are carried on from the filled months.
    if (!Ledger::postMonthsInOneRead(ctx, kind, keys, nullptr, [&](int i) {
            if (i == 1)
                chainStart();
            link(i);
        })) {
        Ledger::addSumsIntoMonths(ctx, kind);
        chainStart();
        Ledger::recalcChain(ctx, kind, keys, link);
    }
    // Leaves no work rows behind for a later pass to sum again.
    Ledger::deleteWorkRows(ctx, kind);
}

}

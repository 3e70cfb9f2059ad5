#include "posting/UpdateTsiD.h"

#include "posting/MonthTax.h"

namespace posting {

namespace {

constexpr int16_t AmountStep = 1;
constexpr int16_t CashStep = 6;

void reportCount(const PostingContext& ctx, int step, int n)
{
    if (n > 0)
        ctx.report(QStringLiteral("仕入先台帳：Step %1 %2 / %2").arg(step).arg(n));
}

} // namespace

void UpdateTsiD(const PostingContext& ctx, int16_t thiFlag)
{
    const LedgerKind kind = LedgerKind::Supplier;
    ctx.report(QStringLiteral("仕入先台帳：Step 1"));
    Ledger::deleteWorkRows(ctx, kind);
    const int amounts = ctx.db.execute(
        QStringLiteral("INSERT INTO TsiD (SirCode, EigCode, Getudo, Gaku, HGaku, NGaku, KGaku) "
                       "SELECT SirCode, EigCode, -(100 * Getudo + %1), "
                       "SUM(CASE WHEN Kubun = 0 THEN UGaku END), SUM(CASE WHEN Kubun = 1 THEN UGaku END), "
                       "SUM(CASE WHEN Kubun = 2 THEN UGaku END), SUM(CASE WHEN Kubun = 3 THEN UGaku END) "
                       "FROM Dsd WHERE ThiFlag = ? AND Getudo BETWEEN 1 AND 13 AND SirCode IS NOT NULL "
                       "GROUP BY SirCode, EigCode, Getudo")
            .arg(AmountStep),
        {Value::int16(thiFlag)});
    reportCount(ctx, 1, amounts);

    reportCount(ctx, 2, MonthTax::insertWorkRows(ctx, kind, MonthTax::Part::InvoiceOld));
    reportCount(ctx, 3, MonthTax::insertWorkRows(ctx, kind, MonthTax::Part::InvoiceNew));
    ctx.report(QStringLiteral("仕入先台帳：Step 4"));
    MonthTax::insertWorkRows(ctx, kind, MonthTax::Part::LineTax);
    ctx.report(QStringLiteral("仕入先台帳：Step 5"));
    MonthTax::insertWorkRows(ctx, kind, MonthTax::Part::Inclusive);

    ctx.report(QStringLiteral("仕入先台帳：Step 6"));
    ctx.db.execute(QStringLiteral(
                       "INSERT INTO TsiD (SirCode, EigCode, Getudo, Genkin) "
                       "SELECT l.SirCode, l.EigCode, -(100 * l.Getudo + %1), "
                       "SUM(COALESCE(l.UGaku, 0) + COALESCE(l.ZeiGaku, 0)) "
                       "FROM Dsd l JOIN Dsr h ON h.Dno = l.Dno AND h.EigCode = l.EigCode "
                       "WHERE l.ThiFlag = ? AND h.Kubun = 1 AND l.Getudo BETWEEN 1 AND 13 "
                       "AND l.SirCode IS NOT NULL "
                       "GROUP BY l.SirCode, l.EigCode, l.Getudo")
                       .arg(CashStep),
                   {Value::int16(thiFlag)});

    Ledger::zeroWorkNulls(ctx, kind);
    Ledger::insertSumRows(ctx, kind);
    const int heads = Ledger::insertMissingHeads(ctx, kind);
    if (heads > 0)
        ctx.report(QStringLiteral("仕入先台帳：Step 7 %1/%1").arg(heads));
    const Ledger::KeySet touched = Ledger::keysWithSums(kind);
    Ledger::insertMonths(ctx, kind, touched);

    ctx.report(QStringLiteral("仕入先台帳：Step 8"));
    Ledger::addSumsIntoMonths(ctx, kind);
    Ledger::recalcChain(ctx, kind, touched, [&ctx](int link) {
        ctx.report(QStringLiteral("仕入先台帳：Step 8 %1").arg(link));
    });
    Ledger::deleteWorkRows(ctx, kind);
}

}

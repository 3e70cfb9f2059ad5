/*
 * Builds and runs the SQL that recomputes consumption tax per ledger account and billing month,
 * either as work rows or as a single value. For work rows, the accounts come from rows already in
 * the work table, so the run's other steps must be there before any tax part is inserted.
 * insertAllWorkRows groups the lines once into temp.TaxScan and derives the four parts from it,
 * while insertWorkRows for one part and `of` run a separate partSelect per part. The conditions
 * for a part therefore stand twice, in partSelect and in scanColumns with its joins, and must
 * change together. The statements with invoice parts rely on CalcZeigaku being registered on the
 * connection first.
 */
#include "posting/MonthTax.h"

#include "common/tax.h"
#include "dao/Recordset.h"
#include "posting/LineSums.h"
#include "posting/LineValues.h"

#include <array>
#include <cstdint>

namespace posting::MonthTax {

namespace {

// A line's account and month (the lines l, their header h): the GROUP BY keys, and the account's
// columns under the ledger's names.
QString lineAccountKeys(LedgerKind kind)
{
    // The order must match the columns of the `accounts` SELECT, because partSelect compares the
    // two as a row value with IN. A Null destination becomes 0 here: Null would never match in IN,
    // and GROUP BY would split it from 0.
    return kind == LedgerKind::Customer
               ? QStringLiteral("%1, COALESCE(h.NouCode, 0), h.EigCode, l.Getudo").arg(saleCustomerSql())
               : QStringLiteral("l.SirCode, l.EigCode, l.Getudo");
}

QString lineAccountColumns(LedgerKind kind)
{
    // The inserts pick these columns by name through the ledger's key list, so a changed alias
    // breaks them.
    return kind == LedgerKind::Customer
               ? QStringLiteral("%1 AS TorCode, COALESCE(h.NouCode, 0) AS NouCode, h.EigCode AS EigCode")
                     .arg(saleCustomerSql())
               : QStringLiteral("l.SirCode AS SirCode, l.EigCode AS EigCode");
}

// SELECT giving (key columns, g, ZeiGaku) of one part for the accounts of `accounts`, a
// SELECT giving the key columns and g. Parameters: the accounts' own, then the switch date
// for the invoice parts (appended by the caller).
QString partSelect(LedgerKind kind, Part part, const QString& accounts)
{
    const bool invoice = part == Part::InvoiceOld || part == Part::InvoiceNew;
    // Only the first 10 characters are compared, so a time after the day does not push a line of
    // the switch day over to the new rate. Without COALESCE a Null date would satisfy neither
    // comparison and its amount would drop out of both parts; as '' it sorts before every date and
    // falls to the old rate.
    const QString dateCond = part == Part::InvoiceOld
                                 ? QStringLiteral(" AND COALESCE(substr(l.Hizuke, 1, 10), '') <= ?")
                                 : QStringLiteral(" AND COALESCE(substr(l.Hizuke, 1, 10), '') > ?");
    const QString newRate = part == Part::InvoiceNew ? QStringLiteral("1") : QStringLiteral("0");

    // The lines are grouped by account and month once; the accounts only filter them (an
    // ephemeral index), so the cost follows the lines, not accounts times their slips.
    QString from;
    const QString keys = lineAccountKeys(kind);
    const QString account = lineAccountColumns(kind);
    QString master;
    if (kind == LedgerKind::Customer) {
        // The account of a sale is in its header, so the inner join leaves a line without header
        // out of every part.
        from = QStringLiteral("FROM Dud l JOIN Dur h ON h.Dno = l.Dno AND h.EigCode = l.EigCode");
        master = QStringLiteral(" JOIN Tor p ON p.Code = %1").arg(saleCustomerSql());
    } else {
        // A purchase line holds its own account. The header is joined for the invoice parts only;
        // joined for the others too, it would drop lines without a header from them.
        from = QStringLiteral("FROM Dsd l");
        if (invoice)
            from += QStringLiteral(" JOIN Dsr h ON h.Dno = l.Dno AND h.EigCode = l.EigCode AND h.Kubun = 0");
        master = QStringLiteral(" JOIN Sir p ON p.Code = l.SirCode");
    }

    QString value;
    QString where;
    switch (part) {
    case Part::InvoiceOld:
    case Part::InvoiceNew:
        from += master + QStringLiteral(" AND p.Zeituuchi = 1");
        where = QStringLiteral("l.ZeiFlag = 1") + dateCond;
        // The amounts are summed before the tax is taken, so lines of 300 and 200 are taxed once
        // as 500, not rounded line by line. HsuType and Hsu can stand outside an aggregate because
        // a group holds a single partner.
        value = QStringLiteral("CalcZeigaku(%1, SUM(l.UGaku), p.HsuType, p.Hsu)").arg(newRate);
        break;
    case Part::LineTax:
        // The inner join to the master excludes a missing partner, while COALESCE lets a partner
        // with a Null notice through.
        from += master + QStringLiteral(" AND COALESCE(p.Zeituuchi, 0) <> 1");
        where = QStringLiteral("l.ZeiFlag IN (1, 4)");
        value = QStringLiteral("SUM(l.ZeiGaku)");
        break;
    // No master join here, so these lines count even when the partner is missing from it.
    case Part::Inclusive:
        where = QStringLiteral("l.ZeiFlag = 2");
        value = QStringLiteral("SUM(l.ZeiGaku)");
        break;
    }
    return QStringLiteral("SELECT %1, l.Getudo AS g, %2 AS ZeiGaku %3 WHERE l.Dno > 0 AND (%4) IN (%5) AND %6 "
                          "GROUP BY %4")
        .arg(account, value, from, keys, accounts, where);
}

bool usesDate(Part part) { return part == Part::InvoiceOld || part == Part::InvoiceNew; }

// The accounts and months (key columns, g) a run touched: those of its work rows but the tax
// and sum rows.
QString touchedAccountsSql(LedgerKind kind)
{
    const Ledger::Tables& t = Ledger::tables(kind);
    // Work rows carry a negative Getudo, which sets them apart from real months. Leaving out steps
    // 2 to 5 keeps the account list the same while the parts are inserted one after another.
    // DISTINCT matters to accountLines, whose joins would count a line once per repeated account.
    return QStringLiteral("SELECT DISTINCT %1, %2 AS g FROM %3 WHERE Getudo < 0 AND %4 NOT IN (2, 3, 4, 5, %5)")
        .arg(t.keys.join(QStringLiteral(", ")), Ledger::workMonthSql(QString()), t.work,
             Ledger::workStepSql(QString()))
        .arg(Ledger::SumStep);
}

constexpr Part kParts[] = {Part::InvoiceOld, Part::InvoiceNew, Part::LineTax, Part::Inclusive};

} // namespace

void registerFunction(const PostingContext& ctx)
{
    const Currency oldRate = ctx.zeiritu;
    const Currency newRate = ctx.newZeiritu;
    // The rates are captured by value, so the SQL function does not depend on ctx after this
    // returns. It keeps the rates of the ctx that registered it, which is why the functions that
    // compute tax register it again before their SQL.
    ctx.db.createFunction(
        QStringLiteral("CalcZeigaku"), 4,
        [oldRate, newRate](const dao::IntegerArgs& a) -> std::optional<int64_t> {
            const bool isNew = a[0].value_or(0) != 0;
            const Currency amount = Currency::fromRaw(a[1].value_or(0));
            // Null or a value outside 16 bits becomes 0 instead of wrapping: 40000 would otherwise
            // turn into -25536, a different setting.
            const auto small = [](const std::optional<int64_t>& v) {
                return int16_t(v && *v >= INT16_MIN && *v <= INT16_MAX ? *v : 0);
            };
            return tax::CalcZeigakuAt(isNew ? newRate : oldRate, amount, small(a[2]), small(a[3])).raw();
        });
}

int insertWorkRows(const PostingContext& ctx, LedgerKind kind, Part part)
{
    registerFunction(ctx);
    const Ledger::Tables& t = Ledger::tables(kind);
    const QString keys = t.keys.join(QStringLiteral(", "));
    const QString accounts = touchedAccountsSql(kind);
    dao::Params params;
    if (usesDate(part))
        params.push_back(Value(isoDay(ctx.zeiChangeDate)));
    // Month and part are packed into one negative number: month 7 with part 2 gives -702, month 13
    // with part 5 gives -1305. The touched accounts bring no placeholders, so the switch date is
    // the only value bound, and only for the invoice parts.
    return ctx.db.execute(QStringLiteral("INSERT INTO %1 (%2, Getudo, ZeiGaku) "
                                         "SELECT %2, -(100 * g + %3), ZeiGaku FROM (%4)")
                              .arg(t.work, keys)
                              .arg(int(part))
                              .arg(partSelect(kind, part, accounts)),
                          params);
}

QString scanMaster(LedgerKind kind)
{
    // A LEFT JOIN, so that lines of a partner missing from the master stay in the scan for their
    // inclusive tax. The leading space is needed because callers append this directly to a FROM
    // clause.
    return kind == LedgerKind::Customer ? QStringLiteral(" LEFT JOIN Tor p ON p.Code = ") + saleCustomerSql()
                                        : QStringLiteral(" LEFT JOIN Sir p ON p.Code = l.SirCode");
}

QString scanColumns(LedgerKind kind)
{
    const bool customer = kind == LedgerKind::Customer;
    // The four parts' lines, as partSelect selects them (suppliers' invoices: credit headers).
    const QString invoice = QStringLiteral("p.Zeituuchi = 1 AND l.ZeiFlag = 1%1")
                                .arg(customer ? QString() : QStringLiteral(" AND h.Kubun = 0"));
    const QString date = QStringLiteral("COALESCE(substr(l.Hizuke, 1, 10), '')");
    // ?1 is numbered so that one bound date serves every place it appears in the column list.
    const QString oldCond = QStringLiteral("%1 AND %2 <= ?1").arg(invoice, date);
    const QString newCond = QStringLiteral("%1 AND %2 > ?1").arg(invoice, date);
    // With the LEFT JOIN a missing partner has a Null notice, which COALESCE would read as "not
    // 1"; the test on p.Code keeps such lines out of this part.
    const QString lineCond = QStringLiteral("p.Code IS NOT NULL AND COALESCE(p.Zeituuchi, 0) <> 1 AND l.ZeiFlag IN (1, 4)");
    const QString inclCond = QStringLiteral("l.ZeiFlag = 2");
    // Each part gets a sum and a line count, such as io and nio. The count decides whether a work
    // row is written: lines of 500 and -500 sum to 0 but count 2, so the part still gets its row,
    // while a part without lines gets none.
    const auto sumIf = [](const QString& cond, const QString& col, const QString& name) {
        return QStringLiteral("SUM(CASE WHEN %1 THEN %2 END) AS %3, SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS n%3")
            .arg(cond, col, name);
    };
    return QStringLiteral("MAX(p.HsuType) AS HsuType, MAX(p.Hsu) AS Hsu, %1, %2, %3, %4")
        .arg(sumIf(oldCond, QStringLiteral("l.UGaku"), QStringLiteral("io")),
             sumIf(newCond, QStringLiteral("l.UGaku"), QStringLiteral("inw")),
             sumIf(lineCond, QStringLiteral("l.ZeiGaku"), QStringLiteral("lt")),
             sumIf(inclCond, QStringLiteral("l.ZeiGaku"), QStringLiteral("inc")));
}

// The date must be the first value bound in the statement, since scanColumns refers to it as ?1.
dao::Params scanParams(const PostingContext& ctx) { return {Value(isoDay(ctx.zeiChangeDate))}; }

namespace {

QString scanJoin(LedgerKind kind)
{
    // CROSS JOIN makes SQLite keep the written table order, lines first and then their header. For
    // suppliers the LEFT JOIN keeps lines without a header; their Null Kubun fails the invoice
    // condition, but they still count for line tax and inclusive tax.
    return kind == LedgerKind::Customer ? QStringLiteral("CROSS JOIN Dur h ON h.Dno = l.Dno AND h.EigCode = l.EigCode")
                                        : QStringLiteral("LEFT JOIN Dsr h ON h.Dno = l.Dno AND h.EigCode = l.EigCode");
}

// The months' lines of the accounts (key columns, g) for the SQL: the lines l with their header
// h in `from`, kept by `where`. For a day's month or two from each account (accountLines); over
// more months found by the touched months (Dud_Month, Dsd_SupplierMonth), so that a run reads its
// months, not the year: the unary + keep the key and "Dno > 0" terms from steering SQLite into the
// office's or the partner's whole year.
struct LineSource {
    QString from;
    QString where;
    bool fromAccounts = false;
};

// `accounts` is run here without parameters, so it must be SQL without placeholders.
LineSource scanLines(const dao::Database& db, LedgerKind kind, const QString& accounts)
{
    const bool customer = kind == LedgerKind::Customer;
    if (fewMonths(int(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT g) FROM (%1)").arg(accounts)).toLong())))
        return {accountLines(kind, accounts) + (customer ? QString() : QLatin1Char(' ') + scanJoin(kind)),
                QStringLiteral("1"), true};
    const QString matchKeys = customer
                                  ? QStringLiteral("%1, COALESCE(h.NouCode, 0), +h.EigCode, +l.Getudo").arg(saleCustomerSql())
                                  : QStringLiteral("+l.SirCode, +l.EigCode, +l.Getudo");
    // The bare l.Getudo term is the one left free to use an index. The row comparison after it is
    // still needed, because the month list alone would let in other accounts, or an account's
    // lines of a month that only another account touched.
    return {(customer ? QStringLiteral("Dud l ") : QStringLiteral("Dsd l ")) + scanJoin(kind),
            QStringLiteral("+l.Dno > 0 AND l.Getudo IN (SELECT g FROM (%1)) AND (%2) IN (%1)").arg(accounts, matchKeys)};
}

} // namespace

bool fewMonths(int months) { return months <= 2; }

// The result is not yet limited by month: an account touched in months 7 and 8 gives each of its
// slips twice, once with g 7 and once with g 8. slipLines then matches each line to the one g
// equal to its Getudo. The header's column names are kept so that expressions written for h work
// on this result too.
QString customerSlips(const QString& accounts)
{
    // A customer row's own slips hold destination 0 or none: "IS" finds both through the index.
    return QStringLiteral("SELECT a.g AS g, s.EigCode AS EigCode, s.Dno AS Dno, s.TorCode AS TorCode, "
                          "s.NouCode AS NouCode FROM (SELECT TorCode, NouCode, EigCode, g FROM (%1) UNION ALL "
                          "SELECT TorCode, NULL, EigCode, g FROM (%1) WHERE NouCode = 0) a "
                          "CROSS JOIN Dur s ON %2 = a.TorCode AND s.EigCode = a.EigCode "
                          "AND s.NouCode IS a.NouCode AND +s.Dno > 0")
        .arg(accounts, saleCustomerSql(QStringLiteral("s")));
}

QString slipLines(const QString& slips)
{
    return QStringLiteral("%1 CROSS JOIN Dud l ON l.Getudo = h.g AND l.EigCode = h.EigCode AND l.Dno = h.Dno").arg(slips);
}

QString accountLines(LedgerKind kind, const QString& accounts)
{
    // The supplier branch tests the slip number itself; for customers that test is already in
    // customerSlips.
    if (kind == LedgerKind::Supplier)
        return QStringLiteral("(%1) a CROSS JOIN Dsd l ON l.Getudo = a.g AND l.EigCode = a.EigCode "
                              "AND l.SirCode = a.SirCode AND +l.Dno > 0")
            .arg(accounts);
    return slipLines(QStringLiteral("(%1) h").arg(customerSlips(accounts)));
}

void refuseForeignLines(const dao::Database& db, LedgerKind kind, const QString& accounts)
{
    const LineSource lines = scanLines(db, kind, accounts);
    const LineValues::Table table = kind == LedgerKind::Customer ? LineValues::Table::SalesTax
                                                                  : LineValues::Table::PurchasesTax;
    // refuseForeign takes a condition on l, not a FROM clause, so the account path is passed as a
    // set of rowids. The inner l hides the outer one, which leaves the subquery independent of the
    // row being tested.
    if (lines.fromAccounts)
        LineValues::refuseForeign(db, table, QStringLiteral("l.rowid IN (SELECT l.rowid FROM %1)").arg(lines.from));
    else
        LineValues::refuseForeign(db, table, lines.where, {}, scanJoin(kind));
}

std::array<int, 4> insertAllWorkRows(const PostingContext& ctx, LedgerKind kind, const QString& scanned)
{
    registerFunction(ctx);
    const Ledger::Tables& t = Ledger::tables(kind);
    const QString keys = t.keys.join(QStringLiteral(", "));
    const dao::Database& db = ctx.db;
    QString scan = scanned;
    const QString accounts = touchedAccountsSql(kind);
    // A posting run's summed lines give the pending part; only the months' other lines are read.
    if (scan.isEmpty() && ctx.sums && !ctx.sums->scope().rebuild && ctx.sums->writeTaxScan(ctx, kind, accounts))
        scan = QStringLiteral("temp.TaxScan");
    if (scan.isEmpty()) {
        const QString groupKeys = lineAccountKeys(kind);
        const QString account = lineAccountColumns(kind);
        const LineSource lines = scanLines(db, kind, accounts);
        // This must come before the grouping, as a refused value could no longer be traced to its
        // line once summed. The exception also leaves before any tax row is written.
        refuseForeignLines(db, kind, accounts);
        // A run that stopped between creating and dropping the table can leave it on the
        // connection, and CREATE would then fail.
        db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.TaxScan"));
        db.execute(QStringLiteral("CREATE TEMP TABLE TaxScan AS SELECT %1, l.Getudo AS g, %2 FROM %3%4 WHERE %5 GROUP BY %6")
                       .arg(account, scanColumns(kind), lines.from, scanMaster(kind), lines.where, groupKeys),
                   scanParams(ctx));
        scan = QStringLiteral("temp.TaxScan");
    }
    // These column names are the ones scanColumns assigns, so a table passed as `scanned` must
    // have them too.
    const std::pair<Part, QString> values[] = {
        {Part::InvoiceOld, QStringLiteral("CalcZeigaku(0, io, HsuType, Hsu) FROM %1 WHERE nio > 0")},
        {Part::InvoiceNew, QStringLiteral("CalcZeigaku(1, inw, HsuType, Hsu) FROM %1 WHERE ninw > 0")},
        {Part::LineTax, QStringLiteral("lt FROM %1 WHERE nlt > 0")},
        {Part::Inclusive, QStringLiteral("inc FROM %1 WHERE ninc > 0")}};
    std::array<int, 4> counts{};
    // Index i holds the part numbered i + 2, so counts[0] belongs to InvoiceOld and counts[3] to
    // Inclusive.
    for (size_t i = 0; i < 4; ++i)
        counts[i] = db.execute(QStringLiteral("INSERT INTO %1 (%2, Getudo, ZeiGaku) SELECT %2, -(100 * g + %3), %4")
                                   .arg(t.work, keys)
                                   .arg(int(values[i].first))
                                   .arg(values[i].second.arg(scan)));
    // A table handed in by the caller is left for the caller to drop.
    if (scanned.isEmpty())
        db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.TaxScan"));
    return counts;
}

void insertWorkRows(const PostingContext& ctx, LedgerKind kind)
{
    insertAllWorkRows(ctx, kind);
}

Currency of(const PostingContext& ctx, const LedgerKey& key, int16_t month)
{
    registerFunction(ctx);
    const Ledger::KeySet one = Ledger::oneKey(key);
    // The month's "?" follows the key's, in the order the placeholders are bound.
    const QString accounts = one.select + QStringLiteral(", ? AS g");
    QStringList parts;
    dao::Params params;
    // Values are bound by position: in each part the account's keys, then the month, then the
    // switch date for an invoice part, because partSelect places the accounts before the date
    // condition. Reordering its WHERE clause would bind values to the wrong places.
    for (Part p : kParts) {
        parts << partSelect(key.kind, p, accounts);
        params.insert(params.end(), one.params.begin(), one.params.end());
        params.push_back(Value::int16(month));
        if (usesDate(p))
            params.push_back(Value(isoDay(ctx.zeiChangeDate)));
    }
    // UNION ALL is required: with UNION, an InvoiceOld tax of 80 and an Inclusive tax of 80 for
    // the same account and month would merge into one row and give 80 instead of 160. An account
    // without lines gives 0 through COALESCE.
    dao::Recordset rs = ctx.db.openRecordset(
        QStringLiteral("SELECT COALESCE(SUM(ZeiGaku), 0) AS Tax FROM (%1)")
            .arg(parts.join(QStringLiteral(" UNION ALL "))),
        params);
    // A computed column has no declared type in SQLite, so the raw sum has to be marked as
    // Currency before it is read.
    rs.setFieldType(QStringLiteral("Tax"), dao::FieldType::Currency);
    return rs[QStringLiteral("Tax")].toCurrency();
}

}

/*
 * Posts customer sales, and in a rebuild receipts too, into the month rows of TtoD by way of
 * temp.TtoWork. Work rows from several steps are gathered there first, then totalled into sum
 * rows, and the missing heads and month rows are created. Rows with NouCode 0 also take in the
 * figures of the destinations billed through the customer, before the chain of months is
 * recalculated. The order matters: the step 1 rows must be in TtoWork before the marks are made,
 * and the temp tables are dropped only after their last reader.
 */
#include "posting/PostTtoD.h"

#include "dao/Recordset.h"
#include "posting/MonthTax.h"

namespace posting {

namespace {

// A work row keeps its month and step in one negative Getudo, -(100 * month + step): a cash row of
// month 4 has -406, and 406 / 100 gives the month back. The sign keeps it apart from real months,
// which the queries here select with Getudo >= 0.
constexpr int16_t CashStep = 6;
constexpr int16_t CustomerRowStep = 7;

// True for a destination billed through its customer, of the row `alias` of TtoD.
QString billedThroughSql(const QString& alias)
{
    // Only SeiFlag 2 takes a destination out. One with no row in Nou, or with a Null flag, counts
    // as billed through its customer.
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM Nou n WHERE n.TorCode = %1.TorCode "
                          "AND n.Code = %1.NouCode AND n.SeiFlag = 2)")
        .arg(alias);
}

// SumNouZeigaku of customer `t`, office `e`, month `g` (SQL expressions).
QString nouZeigakuSql(const QString& t, const QString& e, const QString& g)
{
    return QStringLiteral("(SELECT COALESCE(SUM(d.ZeiGaku), 0) FROM TtoD d WHERE d.TorCode = %1 "
                          "AND d.EigCode = %2 AND d.Getudo = %3 AND d.Getudo >= 0 AND d.NouCode <> 0 AND %4)")
        .arg(t, e, g, billedThroughSql(QStringLiteral("d")));
}

// The builder's one pass over the lines (buildCustomerAmounts), when it went first.
bool customerLinesKept(const PostingContext& ctx)
{
    // Existence alone decides, so PostTtoD drops the table once it has been used; a leftover would
    // be taken for the lines of the next run.
    return ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'table' "
                                        "AND name = 'CustomerLines'"))
               .toLong()
           != 0;
}

// Writes one cash row per key and month, either from the totals already in CustomerLines or from
// the lines themselves.
void insertCashRows(const PostingContext& ctx, const LineScope& scope)
{
    // A rebuild takes the table without checking, so it must exist by then. The filter is on the
    // count of cash lines, not on the amount: cash sales that cancel out to 0 still get their row.
    if (scope.rebuild || customerLinesKept(ctx)) {
        ctx.db.execute(QStringLiteral("INSERT INTO temp.TtoWork (TorCode, NouCode, EigCode, Getudo, Genkin) "
                                      "SELECT TorCode, NouCode, EigCode, -(100 * g + %1), Genkin "
                                      "FROM temp.CustomerLines WHERE CashLines > 0")
                           .arg(CashStep));
        return;
    }
    // Cash is the amount plus its tax: a line of 1000 with 100 tax in month 4 adds 1100 to Genkin
    // of the row at -406. A Null NouCode becomes 0, which puts the sale on the customer's own row.
    ctx.db.execute(QStringLiteral(
                       "INSERT INTO temp.TtoWork (TorCode, NouCode, EigCode, Getudo, Genkin) "
                       "SELECT %3, COALESCE(h.NouCode, 0), h.EigCode, -(100 * l.Getudo + %1), "
                       "SUM(COALESCE(l.UGaku, 0) + COALESCE(l.ZeiGaku, 0)) "
                       "FROM Dud l JOIN Dur h ON h.Dno = l.Dno AND h.EigCode = l.EigCode "
                       "WHERE %2 AND h.Kubun = 1 AND %3 IS NOT NULL "
                       "GROUP BY %3, COALESCE(h.NouCode, 0), h.EigCode, l.Getudo")
                       .arg(CashStep)
                       .arg(scope.lines(QStringLiteral("l")), saleCustomerSql()),
                   scope.params());
}

// The rebuild's receipts by kind, each to its own key (as Daichou posted them).
void insertReceiptRows(const PostingContext& ctx, const LineScope& scope)
{
    QStringList kinds;
    // Kinds 1 to 6 must follow the order of the columns from Genkin to Chousei in the INSERT
    // below. Without an ELSE, a kind that does not occur gives Null rather than 0, so readers of
    // these rows need COALESCE.
    for (int k = 1; k <= 6; ++k)
        kinds << QStringLiteral("SUM(CASE WHEN r.Kubun = %1 THEN r.NGaku END)").arg(k);
    ctx.db.execute(QStringLiteral("INSERT INTO temp.TtoWork (TorCode, NouCode, EigCode, Getudo, Genkin, Kogite, "
                                  "Furikomi, Tegata, Sousai, Chousei) "
                                  "SELECT r.TorCode, COALESCE(r.NouCode, 0), r.EigCode, -(100 * r.Getudo + %1), %2 "
                                  "FROM Dny r WHERE r.EigCode IN (SELECT e FROM temp.RebuildOffices) AND %3 "
                                  "AND r.TorCode IS NOT NULL "
                                  "GROUP BY r.TorCode, COALESCE(r.NouCode, 0), r.EigCode, r.Getudo")
                       .arg(Ledger::ReceiptStep)
                       .arg(kinds.join(QStringLiteral(", ")), scope.month(QStringLiteral("r.Getudo"))));
}

// Adds an empty row with NouCode 0 for each customer, office and month in which a destination has
// slip or cash rows. Without it, a customer selling only through destinations would have no sum
// row, and the update of customer rows would pass it by. Destinations 5 and 8 in month 4 share one
// mark at -407. Receipts make no mark, since they stay with the destination.
void insertCustomerRowMarks(const PostingContext& ctx)
{
    ctx.db.execute(QStringLiteral("INSERT INTO temp.TtoWork (TorCode, NouCode, EigCode, Getudo) "
                                  "SELECT DISTINCT TorCode, 0, EigCode, -(100 * %1 + %2) FROM temp.TtoWork "
                                  "WHERE Getudo < 0 AND NouCode <> 0 AND %3 IN (1, %4)")
                       .arg(Ledger::workMonthSql(QString()))
                       .arg(CustomerRowStep)
                       .arg(Ledger::workStepSql(QString()))
                       .arg(CashStep));
}

// The destination columns a customer row receives: every amount column but ZeiGaku.
QStringList destinationColumns()
{
    // ZeiGaku is left out because the destinations' tax is read from their month rows in TtoD, not
    // from the work rows.
    QStringList out = Ledger::amountColumns();
    out.removeAll(QStringLiteral("ZeiGaku"));
    return out;
}

// temp.DestSums: by customer row and month, the sums of the destinations billed through it
// (their slips' amounts and cash sales; a destination's receipts stay its own), in one pass over
// the work rows: joined to each customer row, they searched all of its customer's work rows
// every time.
void sumDestinations(const PostingContext& ctx)
{
    // The table is filled by position, so its columns and the sums are built in the same loop to
    // keep their order equal.
    QStringList columns, sums;
    for (const QString& c : destinationColumns()) {
        columns << c + QStringLiteral(" INTEGER");
        // The slip rows carry no totals: those come from their parts (a part a step does not
        // fill is Null).
        QString value = QStringLiteral("w.") + c;
        // Each part needs its own COALESCE: one Null operand would make the whole addition Null,
        // and SUM would then skip the row. Gaku 1000 with the other three Null gives 1000.
        if (c == QLatin1String("KTotal"))
            value = QStringLiteral("COALESCE(w.Gaku, 0) + COALESCE(w.HGaku, 0) + COALESCE(w.NGaku, 0) + COALESCE(w.KGaku, 0)");
        else if (c == QLatin1String("NTotal"))
            value = QStringLiteral("COALESCE(w.Genkin, 0) + COALESCE(w.Kogite, 0) + COALESCE(w.Furikomi, 0) "
                                   "+ COALESCE(w.Tegata, 0) + COALESCE(w.Sousai, 0) + COALESCE(w.Chousei, 0)");
        sums << QStringLiteral("COALESCE(SUM(%1), 0) AS %2").arg(value, c);
    }
    ctx.db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.DestSums"));
    ctx.db.execute(QStringLiteral("CREATE TEMP TABLE DestSums (TorCode INTEGER, EigCode INTEGER, g INTEGER, %1, "
                                  "PRIMARY KEY (TorCode, EigCode, g))")
                       .arg(columns.join(QStringLiteral(", "))));
    // Taking only step 1 and the cash step leaves out the receipts. The grouping matches the
    // primary key, so each customer row finds at most one row per month.
    ctx.db.execute(QStringLiteral("INSERT INTO temp.DestSums SELECT w.TorCode, w.EigCode, %1, %2 FROM temp.TtoWork w "
                                  "WHERE w.Getudo < 0 AND %3 IN (1, %4) AND w.NouCode <> 0 AND %5 "
                                  "GROUP BY w.TorCode, w.EigCode, %1")
                       .arg(Ledger::workMonthSql(QStringLiteral("w")), sums.join(QStringLiteral(", ")),
                            Ledger::workStepSql(QStringLiteral("w")))
                       .arg(CashStep)
                       .arg(billedThroughSql(QStringLiteral("w"))));
}

// The month rows (TorCode, NouCode, EigCode, Getudo, ZeiGaku) of the destinations billed through
// the customer rows with a sum row, in their months: SumNouZeigaku's rows. Read for the run's
// customer rows and months at once: asked per customer row, it searched all of the month's rows
// each time; over the whole ledger, a day's run read every customer's months.
QString destinationTaxRowsSql()
{
    // DISTINCT yields each customer row and month once, as a repeat would count the same tax
    // twice. In SQLite, CROSS JOIN also fixes the loop order: the few keys of the run come first
    // and TtoD is searched for each of them.
    return QStringLiteral("SELECT d.TorCode, d.NouCode, d.EigCode, d.Getudo, d.ZeiGaku FROM (SELECT DISTINCT "
                          "TorCode, EigCode, %2 AS g FROM temp.TtoWork WHERE NouCode = 0 AND Getudo < 0 AND %3 = %4) k "
                          "CROSS JOIN TtoD d ON d.TorCode = k.TorCode AND d.EigCode = k.EigCode AND d.Getudo = k.g "
                          "WHERE d.NouCode <> 0 AND %1")
        .arg(billedThroughSql(QStringLiteral("d")), Ledger::workMonthSql(QString()), Ledger::workStepSql(QString()))
        .arg(Ledger::SumStep);
}

// Customer rows of the touched months, after addSumsIntoMonths: + the sums of temp.DestSums,
// ZeiGaku (already their own slips' tax) + SumNouZeigaku.
void addDestinationsIntoCustomerRows(const PostingContext& ctx)
{
    // The amounts are added to what the row already holds, so this may run only once per posting.
    QStringList sets, picked;
    for (const QString& c : destinationColumns()) {
        sets << QStringLiteral("%1 = COALESCE(TtoD.%1, 0) + x.%1").arg(c);
        picked << QStringLiteral("COALESCE(d.%1, 0) AS %1").arg(c);
    }
    // NouZei is the destinations' tax for the whole month, not just this run's share. It is
    // therefore right only while the row holds nothing but its own slips' tax: 50 of its own with
    // destinations of 30 and 20 gives 100.
    sets << QStringLiteral("ZeiGaku = COALESCE(TtoD.ZeiGaku, 0) + x.NouZei");
    ctx.db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.NouZei"));
    ctx.db.execute(QStringLiteral("CREATE TEMP TABLE NouZei (TorCode INTEGER, EigCode INTEGER, Getudo INTEGER, "
                                  "Zei INTEGER, PRIMARY KEY (TorCode, EigCode, Getudo))"));
    // Reads the destinations' month rows in TtoD, which must already include this run's tax.
    ctx.db.execute(QStringLiteral("INSERT INTO temp.NouZei SELECT TorCode, EigCode, Getudo, COALESCE(SUM(ZeiGaku), 0) "
                                  "FROM (%1) GROUP BY TorCode, EigCode, Getudo")
                       .arg(destinationTaxRowsSql()));
    const QString nouZei = QStringLiteral("COALESCE((SELECT z.Zei FROM temp.NouZei z WHERE z.TorCode = s.TorCode "
                                          "AND z.EigCode = s.EigCode AND z.Getudo = %1), 0)")
                               .arg(Ledger::workMonthSql(QStringLiteral("s")));
    // The LEFT JOIN keeps customer rows that have no entry in DestSums; their amounts grow by 0,
    // but they still receive the destinations' tax.
    ctx.db.execute(
        QStringLiteral(
            "UPDATE TtoD SET %1 FROM ("
            "SELECT s.TorCode, s.EigCode, %2 AS g, %3, %4 AS NouZei "
            "FROM temp.TtoWork s LEFT JOIN temp.DestSums d ON d.TorCode = s.TorCode AND d.EigCode = s.EigCode "
            "AND d.g = %2 "
            "WHERE s.NouCode = 0 AND s.Getudo < 0 AND %5 = %6) x "
            "WHERE TtoD.TorCode = x.TorCode AND TtoD.NouCode = 0 AND TtoD.EigCode = x.EigCode "
            "AND TtoD.Getudo = x.g AND TtoD.Getudo >= 0")
            .arg(sets.join(QStringLiteral(", ")), Ledger::workMonthSql(QStringLiteral("s")),
                 picked.join(QStringLiteral(", ")), nouZei, Ledger::workStepSql(QStringLiteral("s")))
            .arg(Ledger::SumStep));
    ctx.db.execute(QStringLiteral("DROP TABLE temp.NouZei"));
}

} // namespace

void PostTtoD(const PostingContext& ctx, int16_t thiFlag)
{
    PostTtoD(ctx, LineScope::pending(thiFlag));
}

void PostTtoD(const PostingContext& ctx, const LineScope& scope)
{
    const LedgerKind kind = LedgerKind::Customer;
    ctx.report(scope.rebuild ? QStringLiteral("Step 6") : QStringLiteral("得意先台帳：Step 6"));
    insertCashRows(ctx, scope);
    if (scope.rebuild) {
        ctx.report(QStringLiteral("Step 8"));
        insertReceiptRows(ctx, scope);
    }
    // Needs the cash rows above and must come before insertSumRows, so that the marked customer
    // rows get sum rows as well.
    insertCustomerRowMarks(ctx);
    if (scope.rebuild)
        MonthTax::insertAllWorkRows(ctx, kind, QStringLiteral("temp.CustomerLines"));
    else
        MonthTax::insertWorkRows(ctx, kind);
    // The rebuild's work rows were the last use of this table.
    ctx.db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.CustomerLines"));
    Ledger::insertSumRows(ctx, kind);

    const int n = Ledger::insertMissingHeads(ctx, kind);
    if (n > 0)
        ctx.report(QStringLiteral("得意先台帳：Step 7 %1/%1").arg(n));
    const Ledger::KeySet touched = Ledger::keysWithSums(kind);
    Ledger::insertMonths(ctx, kind, touched);

    ctx.report(scope.rebuild ? QStringLiteral("Step 9") : QStringLiteral("得意先台帳：Step 9"));
    // Done before the two ways of posting part, since both read DestSums.
    sumDestinations(ctx);
    const auto chainStart = [&ctx, &scope] {
        if (scope.rebuild)
            ctx.report(QStringLiteral("台帳書込み　Step11"));
    };
    const auto link = [&ctx, &scope](int link) {
        ctx.report(scope.rebuild ? QStringLiteral("台帳書込み　Step11-%1").arg(link)
                                 : QStringLiteral("得意先台帳：Step 9 %1").arg(link));
    };
    // A posting run chains the keys that received sum rows; a rebuild takes its keys from
    // scopeKeys instead.
    const Ledger::KeySet keys = scope.rebuild ? Ledger::scopeKeys(kind) : touched;
    // Both queries are passed as text. The first lists its columns in the order of
    // destinationColumns(), the same order DestSums was created with.
    const Ledger::CustomerRowSources customerRows{
        QStringLiteral("SELECT TorCode, EigCode, g, %1 FROM temp.DestSums").arg(destinationColumns().join(QStringLiteral(", "))),
        destinationTaxRowsSql()};
    // When this returns false, the SQL statements below do the posting. They add to the month
    // rows, so false has to mean that no sums have gone in yet. The chain's opening report is made
    // once on either path, here just before link 1.
    if (!Ledger::postMonthsInOneRead(ctx, kind, keys, &customerRows, [&](int i) {
            if (i == 1)
                chainStart();
            link(i);
        })) {
        Ledger::addSumsIntoMonths(ctx, kind);
        addDestinationsIntoCustomerRows(ctx);
        chainStart();
        Ledger::recalcChain(ctx, kind, keys, link);
    }
    ctx.db.execute(QStringLiteral("DROP TABLE temp.DestSums"));
    Ledger::deleteWorkRows(ctx, kind);
}

Currency SumNouZeigaku(const PostingContext& ctx, int32_t torCode, int16_t month, int16_t eigCode)
{
    // The three marks are bound as customer, office, month, which is not the order of this
    // function's parameters. A month without such destinations gives 0.
    dao::Recordset rs = ctx.db.openRecordset(
        QStringLiteral("SELECT %1 AS Tax").arg(nouZeigakuSql("?", "?", "?")),
        {Value::int32(torCode), Value::int16(eigCode), Value::int16(month)});
    // A computed column has no declared type to go by, so it is set to Currency before the value
    // is read.
    rs.setFieldType(QStringLiteral("Tax"), dao::FieldType::Currency);
    return rs[QStringLiteral("Tax")].toCurrency();
}

}

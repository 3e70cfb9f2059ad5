/*
 * Carries summed work rows into the customer and supplier month tables and their heads, and chains
 * the balances through the fiscal year. deleteWorkRows sets up an empty work table; once it is
 * filled, insertSumRows folds it to sums per key and month, and insertMissingHeads and
 * insertMonths create the rows to post to. Then postMonthsInOneRead does the posting and the
 * chaining together, or addSumsIntoMonths followed by recalcChain does it in SQL. The steps share
 * the connection's temp tables, so their order matters. The C++ routes return false before writing
 * anything, which leaves the SQL route a clean start.
 */
#include "posting/Ledger.h"

#include "common/Global.h"
#include "common/UtilityDates.h"
#include "common/dbAccess.h"
#include "dao/Feed.h"
#include "dao/Recordset.h"
#include "posting/LineSums.h"
#include "posting/OverflowGuard.h"

#include <algorithm>
#include <map>

namespace posting {

// ---------------------------------------------------------------- PostingContext

PostingContext PostingContext::fromGlobals()
{
    // Copies the globals once, so later changes to them do not reach a run that already holds its
    // context.
    PostingContext ctx;
    ctx.db = dbAccess::gDB;
    ctx.firstMonth = Global::gFirstMonth;
    ctx.lastMonth = Global::gLastMonth;
    ctx.nendo = Global::gNendo;
    ctx.sime = Global::gSime;
    ctx.zeiChangeDate = Global::gZeiChangeDate;
    ctx.zeiritu = Global::gZeiritu;
    ctx.newZeiritu = Global::gNewZeiritu;
    // Stays empty when the database is closed or has no Com table; fiscalFirstDay then gets an
    // empty text instead of the query failing.
    QString sKai;
    if (ctx.db.isOpen() && ctx.db.tableExists(QStringLiteral("Com")))
        sKai = ctx.db.scalar(QStringLiteral("SELECT SKai FROM Com LIMIT 1")).toText();
    ctx.firstDay = Utility::fiscalFirstDay(sKai);
    return ctx;
}

// A valid day becomes yyyy-MM-dd, which sorts as text in date order; an invalid one becomes a null
// string.
QString isoDay(const QDate& day) { return day.isValid() ? day.toString(Qt::ISODate) : QString(); }

// The caller binds two values in this order: the first day as ISO text, then the month to use for
// earlier dates. The first ten characters are compared as text, so a time part does no harm: with
// 2024-04-01 and 3 bound, "2024-05-17 00:00:00" gives 5 and "2024-03-31" gives 3. A Null date
// fails the comparison and also gets the second value.
QString productMonthSql(const QString& hizuke)
{
    return QStringLiteral("CASE WHEN substr(%1, 1, 10) >= ? THEN CAST(substr(%1, 6, 2) AS INTEGER) ELSE ? END")
        .arg(hizuke);
}

QString saleCustomerSql(const QString& h)
{
    return h + QStringLiteral(".TorCode");
}

const QString PostingLockedMessage =
    QStringLiteral("他の端末がデータを使用中のため、台帳処理ができませんでした。") + QLatin1Char('\r')
    + QStringLiteral("しばらくしてから、もう一度実行してください。");
const QString RebuildLockedMessage =
    QStringLiteral("他の端末がデータを使用中のため、台帳を再作成できませんでした。") + QLatin1Char('\r')
    + QStringLiteral("しばらくしてから、もう一度実行してください。");
const QString LockWaitCaption = QStringLiteral("他の端末がデータを使用中です。終わるのを待っています．");

// A message set in the context wins over the caller's own. The waiting step holds a copy of the
// progress function, so it does not depend on the context staying alive.
entry::SaveSteps runSteps(const PostingContext& ctx, const QString& ownMessage)
{
    entry::SaveSteps steps;
    steps.lockedMessage = ctx.lockedMessage.isEmpty() ? ownMessage : ctx.lockedMessage;
    steps.waiting = [progress = ctx.progress] {
        if (progress)
            progress(LockWaitCaption);
    };
    return steps;
}

void PostingContext::report(const QString& text) const
{
    if (progress)
        progress(text);
}

// Twelve calendar months in fiscal order. The step m % 12 + 1 turns 12 into 1, so a first month of
// 4 gives 4 to 12, then 1, 2, 3. Month 13 is not among them.
std::vector<int16_t> PostingContext::fiscalMonths() const
{
    std::vector<int16_t> months;
    int16_t m = firstMonth;
    for (int i = 0; i < 12; ++i) {
        months.push_back(m);
        m = int16_t(m % 12 + 1);
    }
    return months;
}

// ---------------------------------------------------------------- LineScope

QString LineScope::rows(const QString& l) const
{
    if (!rebuild)
        // "<> 0" lets the pending lines be found by the pending index (flag 0: the posted lines).
        return (flag != 0 ? QStringLiteral("%1.ThiFlag = ? AND %1.ThiFlag <> 0") : QStringLiteral("%1.ThiFlag = ?"))
            .arg(l);
    return QStringLiteral("%1.Dno > 0 AND %1.EigCode IN (SELECT e FROM temp.RebuildOffices)").arg(l);
}

// Month 13 is accepted here beside the twelve calendar months; in a rebuild temp.RebuildMonths
// decides instead.
QString LineScope::month(const QString& expr) const
{
    if (!rebuild)
        return QStringLiteral("%1 BETWEEN 1 AND 13").arg(expr);
    return QStringLiteral("%1 IN (SELECT g FROM temp.RebuildMonths)").arg(expr);
}

QString LineScope::lines(const QString& l) const
{
    return rows(l) + QStringLiteral(" AND ") + month(l + QStringLiteral(".Getudo"));
}

// Matches the placeholders of one use of rows() or lines(): one flag normally, none in a rebuild.
// A statement that embeds the condition twice has to bind these values twice.
dao::Params LineScope::params() const
{
    if (rebuild)
        return {};
    return {Value::int16(flag)};
}

namespace Ledger {

namespace {

QString joined(const QStringList& cols, const QString& alias)
{
    QStringList out;
    for (const QString& c : cols)
        out << (alias.isEmpty() ? c : alias + QLatin1Char('.') + c);
    return out.join(QStringLiteral(", "));
}

// "a.K1 = b.K1 AND a.K2 = b.K2 ..."
QString keysEqual(LedgerKind kind, const QString& a, const QString& b)
{
    // The three-text arg() fills its markers in one pass, so a "%1" passed in as an alias comes
    // out untouched; writeTotals relies on that.
    QStringList out;
    for (const QString& c : tables(kind).keys)
        out << QStringLiteral("%1.%2 = %3.%2").arg(a, c, b);
    return out.join(QStringLiteral(" AND "));
}

// Picks the rows insertSumRows wrote: negative Getudo and step SumStep. The other work rows differ
// in the step, and real months are not negative.
QString sumRowsWhere(const QString& alias)
{
    const QString g = alias.isEmpty() ? QStringLiteral("Getudo") : alias + QStringLiteral(".Getudo");
    return QStringLiteral("%1 < 0 AND %2 = %3").arg(g, workStepSql(alias)).arg(SumStep);
}

// The heads' Zan and (unless `monthsWritten`) month 13's Zenkaigaku from temp.ChainTotals (keys,
// total), which goes.
void writeTotals(const PostingContext& ctx, LedgerKind kind, const KeySet& keys, bool monthsWritten = false)
{
    // Expects temp.ChainTotals to hold the key columns and a total. The key set limits which heads
    // and months are touched, and a key in the set without a total gets 0 rather than keeping an
    // old balance.
    const Tables& t = tables(kind);
    const dao::Database& db = ctx.db;
    const QString keyCols = joined(t.keys, QString());
    const QString inSet = QStringLiteral("(%1) IN (%2)").arg(keyCols, keys.select);
    // The total is looked up by a correlated subquery for each updated row, which without this
    // index could mean scanning the temp table each time. Dropping the table at the end drops the
    // index too.
    db.execute(QStringLiteral("CREATE INDEX temp.ChainTotals_Key ON ChainTotals (%1)").arg(keyCols));
    // Filling the outer marker leaves a fresh "%1" from keysEqual in the text. The later
    // total.arg() puts the head or the month table there, so one expression serves both updates.
    const QString total = QStringLiteral("COALESCE((SELECT c.total FROM temp.ChainTotals c WHERE %1), 0)")
                              .arg(keysEqual(kind, QStringLiteral("c"), QStringLiteral("%1")));
    db.execute(QStringLiteral("UPDATE %1 SET Zan = %2 WHERE %3").arg(t.head, total.arg(t.head), inSet),
               keys.params);
    if (!monthsWritten)
        db.execute(QStringLiteral("UPDATE %1 SET Zenkaigaku = %2 WHERE Getudo = 13 AND %3")
                       .arg(t.months, total.arg(t.months), inSet),
                   keys.params);
    db.execute(QStringLiteral("DROP TABLE temp.ChainTotals"));
}

// Whole-number arithmetic; false where it would leave the 64-bit range.
bool plus(int64_t a, int64_t b, int64_t& out) { return !__builtin_add_overflow(a, b, &out); }

} // namespace

// The order of the keys is a contract. oneKey selects its values in the same order for the
// row-value IN, and monthsInOneRead takes key[1] as NouCode and key[2] as EigCode for customers.
const Tables& tables(LedgerKind kind)
{
    static const Tables customer{QStringLiteral("Tto"), QStringLiteral("TtoD"), QStringLiteral("temp.TtoWork"),
                                 {QStringLiteral("TorCode"), QStringLiteral("NouCode"),
                                  QStringLiteral("EigCode")}};
    static const Tables supplier{QStringLiteral("Tsi"), QStringLiteral("TsiD"), QStringLiteral("temp.TsiWork"),
                                 {QStringLiteral("SirCode"), QStringLiteral("EigCode")}};
    return kind == LedgerKind::Customer ? customer : supplier;
}

// readMonth pairs these names by position with the members of LedgerAmounts, and monthsInOneRead
// numbers its feed columns from them. A new or moved column has to be changed there as well.
const QStringList& amountColumns()
{
    static const QStringList cols{"Gaku",   "HGaku",  "NGaku",    "KGaku",  "ZeiGaku",
                                  "KTotal", "Genkin", "Kogite",   "Furikomi", "Tegata",
                                  "Sousai", "Chousei", "NTotal"};
    return cols;
}

// The amount columns without the two totals, which are derived. sumRowsInOneRead adds by position:
// 0 to 3 make KTotal, 5 to 10 make NTotal, and ZeiGaku at 4 belongs to neither, so the order must
// hold.
const QStringList& workColumns()
{
    static const QStringList cols{"Gaku",   "HGaku",  "NGaku",    "KGaku",  "ZeiGaku", "Genkin",
                                  "Kogite", "Furikomi", "Tegata", "Sousai", "Chousei"};
    return cols;
}

// Packs month and step into one negative number, which keeps work rows apart from real months.
// Month 4 with step 7 gives -407; workMonthSql reads back 407 / 100 = 4 and workStepSql 407 % 100
// = 7. The step has to stay within 0 to 99, or it would spill into the month.
int16_t workGetudo(int16_t month, int16_t step) { return int16_t(-(100 * month + step)); }

QString workMonthSql(const QString& alias)
{
    return QStringLiteral("((-%1Getudo) / 100)").arg(alias.isEmpty() ? QString() : alias + QLatin1Char('.'));
}

QString workStepSql(const QString& alias)
{
    // The blank after the percent sign is needed: these texts pass through arg(), and "%100" would
    // be read as a place marker.
    return QStringLiteral("((-%1Getudo) % 100)").arg(alias.isEmpty() ? QString() : alias + QLatin1Char('.'));
}

// Gives a query, not a list of keys, so it is evaluated each time it is used. Before insertSumRows
// has run it finds nothing, and the work table has to last as long as the key set is in use.
KeySet keysWithSums(LedgerKind kind)
{
    const Tables& t = tables(kind);
    return {QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3")
                .arg(joined(t.keys, QString()), t.work, sumRowsWhere(QString())),
            {}};
}

// The AS names let other queries join on this one row as they would on a real table, for example
// k.TorCode in insertMonths.
KeySet oneKey(const LedgerKey& key)
{
    if (key.kind == LedgerKind::Customer)
        return {QStringLiteral("SELECT ? AS TorCode, ? AS NouCode, ? AS EigCode"),
                {Value::int32(key.code), Value::int32(key.nouCode), Value::int16(key.eigCode)}};
    return {QStringLiteral("SELECT ? AS SirCode, ? AS EigCode"),
            {Value::int32(key.code), Value::int16(key.eigCode)}};
}

KeySet officeKeys(LedgerKind kind, int16_t eigCode)
{
    const Tables& t = tables(kind);
    return {QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE EigCode = ? AND Getudo >= 0")
                .arg(joined(t.keys, QString()), t.months),
            {Value::int16(eigCode)}};
}

// The keys come from month rows, up to thirteen per key and made one by DISTINCT, so a head
// without month rows is not found. temp.RebuildOffices has to exist when the query runs.
KeySet scopeKeys(LedgerKind kind)
{
    const Tables& t = tables(kind);
    return {QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE EigCode IN (SELECT e FROM temp.RebuildOffices) "
                           "AND Getudo >= 0")
                .arg(joined(t.keys, QString()), t.months),
            {}};
}

// Drops and recreates the table instead of emptying it, so this has to run before the first work
// row is written, including the first time on a connection.
void deleteWorkRows(const PostingContext& ctx, LedgerKind kind)
{
    const Tables& t = tables(kind);
    // Typed as the month table, so that work rows hold and read as its rows do.
    QStringList columns;
    for (const QString& k : t.keys)
        columns << k + (k == QLatin1String("EigCode") ? QStringLiteral(" SMALLINT NOT NULL")
                                                       : QStringLiteral(" INTEGER NOT NULL"));
    columns << QStringLiteral("Getudo SMALLINT NOT NULL") << QStringLiteral("Zenkaigaku CURRENCY");
    for (const QString& c : amountColumns())
        columns << c + QStringLiteral(" CURRENCY");
    ctx.db.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t.work));
    // TEMP already puts the table in the temp schema, so the part after the dot is enough:
    // temp.TtoWork is created as TtoWork.
    ctx.db.execute(QStringLiteral("CREATE TEMP TABLE %1 (%2)")
                       .arg(t.work.section(QLatin1Char('.'), 1), columns.join(QStringLiteral(", "))));
}

namespace {

// insertSumRows from one read of the work rows, summed in C++ and written in one statement.
// False, with nothing written, when a work row holds anything but whole numbers or Null: the
// SQL then does it with SQLite's own arithmetic. A sum that leaves the range throws RangeLeft.
bool sumRowsInOneRead(const PostingContext& ctx, LedgerKind kind)
{
    if (!LineSums::isEnabled())
        return false;
    const Tables& t = tables(kind);
    const int width = int(t.keys.size());
    const int columns = int(workColumns().size());
    // Result columns are the keys, then the month, then the work amounts; the loops below read
    // them by position. Rows of step SumStep are left out.
    dao::Statement s(ctx.db, QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE Getudo < 0 AND %5 <> %6")
                                 .arg(joined(t.keys, QString()), workMonthSql(QString()),
                                      workColumns().join(QStringLiteral(", ")), t.work, workStepSql(QString()))
                                 .arg(SumStep));
    s.bind();
    // Keys then month, in the order GROUP BY gives them.
    std::map<std::vector<int64_t>, std::vector<int64_t>> sums;
    std::vector<int64_t> key;
    while (s.next()) {
        key.clear();
        // Runs to width inclusive because the month follows the keys and is part of the map key. A
        // Null or a value that is not whole in any of them gives the work to the SQL.
        for (int i = 0; i <= width; ++i) {
            std::optional<int64_t> v;
            if (!s.wholeOrNull(i, v) || !v)
                return false;
            key.push_back(*v);
        }
        // A new entry starts empty and resize fills it with zeros; for an entry that exists it
        // changes nothing. Null amounts are skipped, so a column of Nulls sums to 0, as
        // COALESCE(SUM(...), 0) does.
        std::vector<int64_t>& sum = sums[key];
        sum.resize(size_t(columns));
        for (int i = 0; i < columns; ++i) {
            std::optional<int64_t> v;
            if (!s.wholeOrNull(width + 1 + i, v))
                return false;
            // Overflow is thrown, not handed to the SQL, so that the error can name the place: the
            // last element of the key is the month, the ones before it are the ledger key.
            if (v && !plus(sum[size_t(i)], *v, sum[size_t(i)]))
                throw RangeLeft(placeOf(kind, {key.begin(), key.end() - 1}, key.back()));
        }
    }
    // Keys, Getudo, eleven amounts and two totals: 17 columns for a customer, 16 for a supplier.
    // The values must be added in the order of the INSERT's column list.
    dao::Feed rows(width + 1 + columns + 2);
    for (const auto& [k, sum] : sums) {
        for (int i = 0; i < width; ++i)
            rows.add(k[size_t(i)]);
        rows.add(int64_t(workGetudo(int16_t(k[size_t(width)]), SumStep)));
        for (int64_t v : sum)
            rows.add(v);
        // KTotal = Gaku + HGaku + NGaku + KGaku, NTotal = Genkin + ... + Chousei.
        int64_t kTotal = sum[0], nTotal = sum[5];
        // Once an addition fails, the short circuit skips the rest, and the row is reported before
        // the statement that writes the feed is reached.
        bool fits = true;
        for (size_t i = 1; i < 4; ++i)
            fits = fits && plus(kTotal, sum[i], kTotal);
        for (size_t i = 6; i < 11; ++i)
            fits = fits && plus(nTotal, sum[i], nTotal);
        if (!fits)
            throw RangeLeft(placeOf(kind, {k.begin(), k.end() - 1}, k.back()));
        rows.add(kTotal);
        rows.add(nTotal);
    }
    QStringList feedColumns;
    for (int i = 0; i < rows.columns(); ++i)
        feedColumns << QStringLiteral("c%1").arg(i);
    ctx.db.executeFeed(QStringLiteral("INSERT INTO %1 (%2, Getudo, %3, KTotal, NTotal) SELECT %4 FROM feed(?1)")
                           .arg(t.work, joined(t.keys, QString()), workColumns().join(QStringLiteral(", ")),
                                feedColumns.join(QStringLiteral(", "))),
                       rows);
    return true;
}

} // namespace

// Tries the C++ sums first and falls back to GROUP BY. Call it once for each filling of the work
// table: the sum rows of an earlier call are not deleted, so a second call would put another set
// beside them.
void insertSumRows(const PostingContext& ctx, LedgerKind kind)
{
    if (sumRowsInOneRead(ctx, kind))
        return;
    const Tables& t = tables(kind);
    QStringList sums;
    for (const QString& c : workColumns())
        sums << QStringLiteral("COALESCE(SUM(%1), 0)").arg(c);
    const QString keys = joined(t.keys, QString());
    // Sum rows of an earlier call must not be summed again.
    ctx.db.execute(QStringLiteral("INSERT INTO %1 (%2, Getudo, %3) "
                                  "SELECT %2, -(100 * %4 + %5), %6 FROM %1 "
                                  "WHERE Getudo < 0 AND %7 <> %5 GROUP BY %2, %4")
                       .arg(t.work, keys, workColumns().join(QStringLiteral(", ")),
                            workMonthSql(QString()))
                       .arg(SumStep)
                       .arg(sums.join(QStringLiteral(", ")), workStepSql(QString())));
    // Has to follow the insert, which leaves both totals Null. The amounts were coalesced to 0
    // there, so no Null can turn a total into Null.
    ctx.db.execute(QStringLiteral("UPDATE %1 SET KTotal = Gaku + HGaku + NGaku + KGaku, "
                                  "NTotal = Genkin + Kogite + Furikomi + Tegata + Sousai + Chousei "
                                  "WHERE %2")
                       .arg(t.work, sumRowsWhere(QString())));
}

// Joins the two names without adding a separator, so a blank at the end of Namae is what divides
// them: "A " and " B " give "A B". If nothing remains after trimming, the label is a single blank.
// The cut at 20 counts characters, not bytes.
QString nouLabelSql(const QString& n)
{
    return QStringLiteral("substr(COALESCE(NULLIF(trim(COALESCE(%1.Namae, '') || trim(COALESCE(%1.Tenmei, ''), ' '), ' '), ''), ' '), 1, 20)")
        .arg(n);
}

int insertMissingHeads(const PostingContext& ctx, LedgerKind kind)
{
    // Missing keys are those with a sum row but no head. The result counts them before the insert;
    // the inner joins to Tor and Sir, and the Nou condition, can let fewer heads through.
    const Tables& t = tables(kind);
    const QString missing = QStringLiteral("SELECT DISTINCT %1 FROM %2 k WHERE %3 AND NOT EXISTS "
                                           "(SELECT 1 FROM %4 h WHERE %5)")
                                .arg(joined(t.keys, QStringLiteral("k")), t.work,
                                     sumRowsWhere(QStringLiteral("k")), t.head,
                                     keysEqual(kind, QStringLiteral("h"), QStringLiteral("k")));
    const int n = ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(missing)).toLong();
    if (n == 0)
        return 0;
    // The receipt posting's values: blank names as " ".
    const auto blankIfEmpty = [](const QString& e) {
        return QStringLiteral("CASE WHEN %1 IS NULL OR %1 = '' THEN ' ' ELSE %1 END").arg(e);
    };
    if (kind == LedgerKind::Customer) {
        // NouCode 0 is the customer's own row: it gets a blank NouNamae and SeiFlag 0, and needs
        // no Nou row. Any other NouCode gets a head when its Nou row exists. Tbn is joined with
        // LEFT JOIN, so an unknown class gives a blank name without losing the head.
        const QString label = nouLabelSql(QStringLiteral("n"));
        ctx.db.execute(
            QStringLiteral(
                "INSERT OR IGNORE INTO Tto (TorCode, NouCode, EigCode, TorNamae, TbnCode, TbnNamae, "
                "NouNamae, Sime, Nendo, SeiFlag, Zan) "
                "SELECT m.TorCode, m.NouCode, m.EigCode, %1, COALESCE(t.TbnCode, 0), %2, "
                "CASE WHEN m.NouCode = 0 THEN ' ' ELSE %3 END, COALESCE(t.Sime, 0), ?, "
                "CASE WHEN m.NouCode = 0 THEN 0 ELSE n.SeiFlag END, 0 "
                "FROM (%4) m JOIN Tor t ON t.Code = m.TorCode "
                "LEFT JOIN Tbn b ON b.Code = t.TbnCode "
                "LEFT JOIN Nou n ON n.TorCode = m.TorCode AND n.Code = m.NouCode "
                "WHERE m.NouCode = 0 OR n.Code IS NOT NULL")
                .arg(blankIfEmpty(QStringLiteral("t.Namae")), blankIfEmpty(QStringLiteral("b.Namae")),
                     label, missing),
            {Value::int32(ctx.nendo)});
    } else {
        // A supplier's own Sime is used when SimeFlag is 2, otherwise the one from the context.
        // Both placeholders stand in the SELECT, so sime is bound before nendo.
        ctx.db.execute(
            QStringLiteral(
                "INSERT OR IGNORE INTO Tsi (SirCode, EigCode, SirNamae, SbnCode, SbnNamae, Sime, "
                "Nendo, Zan) "
                "SELECT m.SirCode, m.EigCode, %1, COALESCE(s.SbnCode, 0), %2, "
                "CASE WHEN s.SimeFlag = 2 THEN COALESCE(s.Sime, 0) ELSE ? END, ?, 0 "
                "FROM (%3) m JOIN Sir s ON s.Code = m.SirCode "
                "LEFT JOIN Sbn b ON b.Code = s.SbnCode")
                .arg(blankIfEmpty(QStringLiteral("s.Namae")), blankIfEmpty(QStringLiteral("b.Namae")),
                     missing),
            {Value::int16(ctx.sime), Value::int32(ctx.nendo)});
    }
    return n;
}

// The recursive query counts from 1 to 13 and is crossed with the keys. OR IGNORE leaves existing
// months and their amounts alone: a key that has months 4 and 5 gains the other eleven with zeros.
// It has to run before the sums are posted, because posting updates rows and creates none.
void insertMonths(const PostingContext& ctx, LedgerKind kind, const KeySet& keys)
{
    const Tables& t = tables(kind);
    QStringList zeros;
    for (int i = 0; i < amountColumns().size(); ++i)
        zeros << QStringLiteral("0");
    ctx.db.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (%2, Getudo, Zenkaigaku, %3) "
                                  "WITH RECURSIVE m(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM m WHERE g < 13) "
                                  "SELECT %4, m.g, 0, %5 FROM (%6) k, m")
                       .arg(t.months, joined(t.keys, QString()),
                            amountColumns().join(QStringLiteral(", ")),
                            joined(t.keys, QStringLiteral("k")), zeros.join(QStringLiteral(", ")),
                            keys.select),
                   keys.params);
}

// Adds the sums to the months, so running it twice would post them twice. ZeiGaku is replaced
// instead: with Gaku 1000 and ZeiGaku 80 in the month, sums of 200 and 100 leave 1200 and 100. A
// sum whose month row does not exist is dropped without an error.
void addSumsIntoMonths(const PostingContext& ctx, LedgerKind kind)
{
    const Tables& t = tables(kind);
    QStringList sets;
    for (const QString& c : amountColumns()) {
        if (c == QLatin1String("ZeiGaku"))
            sets << QStringLiteral("ZeiGaku = s.ZeiGaku");
        else
            sets << QStringLiteral("%1 = COALESCE(%2.%1, 0) + s.%1").arg(c, t.months);
    }
    ctx.db.execute(QStringLiteral("UPDATE %1 SET %2 FROM (SELECT %3, %4 AS g, %5 FROM %8 WHERE %6) s "
                                  "WHERE %7 AND %1.Getudo = s.g AND %1.Getudo >= 0")
                       .arg(t.months, sets.join(QStringLiteral(", ")), joined(t.keys, QString()),
                            workMonthSql(QString()), amountColumns().join(QStringLiteral(", ")),
                            sumRowsWhere(QString()), keysEqual(kind, t.months, QStringLiteral("s")), t.work));
}

namespace {

using Whole = std::optional<int64_t>;
using Cells = std::vector<Whole>;

// Every row of `sql` as its first `keyColumns` values (whole, never Null) and the rest (whole or
// Null); false for anything else.
bool readKeyed(const dao::Database& db, const QString& sql, int keyColumns, int valueColumns,
               std::map<std::vector<int64_t>, Cells>& out)
{
    // When this returns false, the map may already hold some rows, so the caller has to discard
    // it. If two rows share a key, the later one replaces the earlier.
    dao::Statement s(db, sql);
    s.bind();
    while (s.next()) {
        std::vector<int64_t> key;
        for (int i = 0; i < keyColumns; ++i) {
            Whole v;
            if (!s.wholeOrNull(i, v) || !v)
                return false;
            key.push_back(*v);
        }
        Cells values(static_cast<size_t>(valueColumns));
        for (int i = 0; i < valueColumns; ++i)
            if (!s.wholeOrNull(keyColumns + i, values[size_t(i)]))
                return false;
        out[key] = std::move(values);
    }
    return true;
}

// COALESCE(a, 0) + b as SQLite adds it; false where it would leave the range.
bool addTo(Whole& a, const Whole& b)
{
    // Null plus 5 is 5, and Null plus Null is 0. On overflow the target keeps its old value.
    int64_t r = 0;
    if (__builtin_add_overflow(a.value_or(0), b.value_or(0), &r))
        return false;
    a = r;
    return true;
}

} // namespace

// monthsInOneRead reads the result by position: rowid, keys, Getudo, Zenkaigaku, amounts. In
// SQLite, CROSS JOIN fixes the join order, so the key set drives the query and the months are
// looked up per key.
QString keyMonthsSql(LedgerKind kind, const KeySet& keys)
{
    const Tables& t = tables(kind);
    QStringList picked;
    for (const QString& c : QStringList{QStringLiteral("rowid")} + t.keys
                                + QStringList{QStringLiteral("Getudo"), QStringLiteral("Zenkaigaku")} + amountColumns())
        picked << QStringLiteral("m.") + c;
    // "Getudo >= 0" lets the customers' key index (of the months only) be used.
    return QStringLiteral("SELECT %1 FROM (%2) k CROSS JOIN %3 m ON %4 AND m.Getudo BETWEEN 1 AND 13 AND m.Getudo >= 0")
        .arg(picked.join(QStringLiteral(", ")), keys.select, t.months,
             keysEqual(kind, QStringLiteral("m"), QStringLiteral("k")));
}

namespace {

// postMonthsInOneRead, and without `withSums` recalcChain alone.
bool monthsInOneRead(const PostingContext& ctx, LedgerKind kind, const KeySet& keys, bool withSums,
                     const CustomerRowSources* customerRows, const std::function<void(int link)>& afterLink)
{
    // Reads and calculates everything in memory and writes at the end. Each return of false comes
    // before the first write, so the caller can start over in SQL.
    if (!LineSums::isEnabled())
        return false;
    const Tables& t = tables(kind);
    const dao::Database& db = ctx.db;
    const QString keyCols = joined(t.keys, QString());
    const int width = int(t.keys.size());
    const QStringList& amounts = amountColumns();
    const int zei = int(amounts.indexOf(QStringLiteral("ZeiGaku")));
    const int columns = int(amounts.size());

    // The sum rows by key and month (addSumsIntoMonths' source).
    std::map<std::vector<int64_t>, Cells> sums;
    if (withSums && !readKeyed(db, QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5")
                           .arg(keyCols, workMonthSql(QString()), amounts.join(QStringLiteral(", ")), t.work,
                                sumRowsWhere(QString())),
                   width + 1, columns, sums))
        return false;
    // A customer row's additions by (TorCode, EigCode, month): its destinations' amounts, and the
    // tax of their month rows as this run's sums leave it (a sum row's ZeiGaku replaces).
    std::map<std::vector<int64_t>, Cells> added;
    std::map<std::vector<int64_t>, Whole> destinationTax;
    if (customerRows) {
        // One value column fewer than the amounts, because this source carries no ZeiGaku; the tax
        // comes from the second query.
        if (!readKeyed(db, customerRows->amounts, 3, columns - 1, added))
            return false;
        dao::Statement s(db, customerRows->taxRows);
        s.bind();
        while (s.next()) {
            std::vector<int64_t> row;
            for (int i = 0; i < 4; ++i) {
                Whole v;
                if (!s.wholeOrNull(i, v) || !v)
                    return false;
                row.push_back(*v);
            }
            Whole tax;
            if (!s.wholeOrNull(4, tax))
                return false;
            // The sums are not in the month table yet, so the stored tax is exchanged here for the
            // value posting will leave. With stored taxes of 50 and 70 and a sum row of 90 for the
            // second destination, the customer gets 50 + 90 = 140.
            if (const auto it = sums.find(row); it != sums.end())
                tax = it->second[size_t(zei)];
            // Leaves out row[1], the NouCode, so that all destinations of a customer, office and
            // month meet in one sum.
            Whole& sum = destinationTax[{row[0], row[2], row[3]}];
            // SUM's Null stays Null until a value comes; COALESCE makes it 0 in the end.
            if (tax && !addTo(sum, tax))
                return false;
        }
    }

    dao::Statement s(db, keyMonthsSql(kind, keys));
    s.bind(keys.params);
    struct Row {
        int64_t rowid = 0;
        int64_t pos = 0;   // fiscal position; 12 for month 13
        Cells v;           // Zenkaigaku, then the amount columns
    };
    const auto col = [](Row& r, int c) -> Whole& { return r.v[size_t(1 + c)]; };
    const int kTotal = int(amounts.indexOf(QStringLiteral("KTotal")));
    const int nTotal = int(amounts.indexOf(QStringLiteral("NTotal")));
    // Every row first, with this run's sums: a sum that leaves the range leaves the whole work to
    // the SQL before any balance is worked out.
    std::vector<std::pair<std::vector<int64_t>, std::vector<Row>>> groups;
    std::vector<int64_t> key;
    while (s.next()) {
        key.clear();
        for (int i = 1; i <= width; ++i) {
            Whole v;
            if (!s.wholeOrNull(i, v) || !v)
                return false;
            key.push_back(*v);
        }
        Whole rowid, month;
        if (!s.wholeOrNull(0, rowid) || !s.wholeOrNull(width + 1, month) || !rowid || !month)
            return false;
        // A new group starts when the key changes, which relies on the rows of one key arriving
        // together.
        if (groups.empty() || groups.back().first != key)
            groups.emplace_back(key, std::vector<Row>());
        Row r;
        r.rowid = *rowid;
        // With first month 4, April is position 0, January 9 and March 11. Adding 12 keeps the
        // value from going negative before the remainder is taken; month 13 sorts last.
        r.pos = *month == 13 ? 12 : (*month - ctx.firstMonth + 12) % 12;
        r.v.resize(size_t(1 + columns));
        for (int i = 0; i <= columns; ++i)
            if (!s.wholeOrNull(width + 2 + i, r.v[size_t(i)]))
                return false;
        std::vector<int64_t> at = key;
        at.push_back(*month);
        // A month without a sum row keeps its amounts, and the destination additions below are
        // skipped for it as well.
        if (const auto sum = sums.find(at); sum != sums.end()) {
            for (int c = 0; c < columns; ++c) {
                if (c == zei)
                    col(r, c) = sum->second[size_t(c)];
                else if (!addTo(col(r, c), sum->second[size_t(c)]))
                    return false;
            }
            // The customer's own row, NouCode 0, also takes in the destinations' amounts, on top
            // of its own sum.
            if (customerRows && key[1] == 0) {
                const std::vector<int64_t> account{key[0], key[2], *month};
                const auto from = added.find(account);
                // Two counters are needed because the added amounts lack ZeiGaku: c walks all
                // columns and i the shorter list, so KTotal at c = 5 reads i = 4.
                for (int c = 0, i = 0; c < columns; ++c) {
                    if (c == zei)
                        continue;
                    const Whole v = from == added.end() ? Whole(0) : from->second[size_t(i)];
                    ++i;
                    if (!addTo(col(r, c), v.value_or(0)))
                        return false;
                }
                const auto tax = destinationTax.find(account);
                if (!addTo(col(r, zei), tax == destinationTax.end() ? Whole(0) : tax->second.value_or(0)))
                    return false;
            }
        }
        groups.back().second.push_back(std::move(r));
    }

    // Each key's months 1..12 in fiscal order (recalcChain's rule): the moves, then each row's
    // balance brought forward and the key's total, which month 13 brings forward. Keys in order,
    // as recalcChain meets them.
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    dao::Feed written(2 + columns);
    dao::Feed totals(width + 1);
    for (auto& [k, rows] : groups) {
        // Turns a fiscal position back into a calendar month for the error: position 9 with first
        // month 4 gives 12 % 12 + 1 = 1.
        const auto left = [&](int64_t pos) {
            return RangeLeft(placeOf(kind, k, (pos + ctx.firstMonth - 1) % 12 + 1));
        };
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.pos < b.pos; });
        // First pass: each month's movement is KTotal + ZeiGaku - NTotal, and the opening balance
        // comes from the first fiscal month. Without a row for that month the chain starts at 0.
        // Month 13 has no movement of its own.
        std::vector<int64_t> moves(rows.size());
        int64_t run = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            Row& r = rows[i];
            if (r.pos == 12)
                continue;
            if (!plus(col(r, kTotal).value_or(0), col(r, zei).value_or(0), moves[i])
                || __builtin_sub_overflow(moves[i], col(r, nTotal).value_or(0), &moves[i]))
                throw left(r.pos);
            if (r.pos == 0 && !plus(run, r.v[0].value_or(0), run))
                throw left(r.pos);
        }
        // Second pass: a row takes the running balance before its own movement is added, and the
        // first month keeps its opening. An opening of 100 with movements 250 and -50 brings 350
        // into the second month and leaves 300, which month 13 then receives.
        for (size_t i = 0; i < rows.size(); ++i) {
            Row& r = rows[i];
            if (r.pos >= 1)
                r.v[0] = run;
            if (r.pos < 12 && !plus(run, moves[i], run))
                throw left(r.pos);
        }
        for (const Row& r : rows) {
            written.add(r.rowid);
            for (const Whole& v : r.v)
                written.add(v);
        }
        for (int64_t v : k)
            totals.add(v);
        totals.add(run);
    }

    // Feed column c0 is the rowid and c1 Zenkaigaku, so the amounts start at c2. The order has to
    // match the add() calls above.
    QStringList sets{QStringLiteral("Zenkaigaku = f.c1")};
    for (int c = 0; c < columns; ++c)
        sets << QStringLiteral("%1 = f.c%2").arg(amounts[c]).arg(c + 2);
    db.executeFeed(QStringLiteral("UPDATE %1 SET %2 FROM feed(?1) f WHERE %1.rowid = f.c0")
                       .arg(t.months, sets.join(QStringLiteral(", "))),
                   written);
    // Called for links 1 to 11 after the one update, so the callback sees the months already
    // written, not a chain half done.
    if (afterLink)
        for (int i = 1; i < 12; ++i)
            afterLink(i);
    QStringList feedColumns;
    for (int i = 0; i <= width; ++i)
        feedColumns << QStringLiteral("c%1").arg(i);
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.ChainTotals"));
    // Selecting with WHERE 0 creates the columns without rows; the feed then fills them.
    db.execute(QStringLiteral("CREATE TEMP TABLE ChainTotals AS SELECT %1, 0 AS total FROM %2 WHERE 0")
                   .arg(keyCols, t.months));
    db.executeFeed(QStringLiteral("INSERT INTO temp.ChainTotals SELECT %1 FROM feed(?1)")
                       .arg(feedColumns.join(QStringLiteral(", "))),
                   totals);
    // The true says that month 13 already has its balance from the update above, so the heads are
    // all that remains.
    writeTotals(ctx, kind, keys, true);
    return true;
}

} // namespace

// Needs the sum rows and month rows in place. On false no ledger row has changed, and the caller
// still has to add the sums and chain the balances; a balance that leaves the 64-bit range throws
// instead.
bool postMonthsInOneRead(const PostingContext& ctx, LedgerKind kind, const KeySet& keys,
                         const CustomerRowSources* customerRows, const std::function<void(int link)>& afterLink)
{
    return monthsInOneRead(ctx, kind, keys, true, customerRows, afterLink);
}

void recalcChain(const PostingContext& ctx, LedgerKind kind, const KeySet& keys,
                 const std::function<void(int link)>& afterLink)
{
    const Tables& t = tables(kind);
    const dao::Database& db = ctx.db;
    const QString keyCols = joined(t.keys, QString());
    const QString inSet = QStringLiteral("(%1) IN (%2)").arg(keyCols, keys.select);
    const QString pos = QStringLiteral("((Getudo - %1 + 12) % 12)").arg(ctx.firstMonth);
    // Each fiscal month's Zenkaigaku is the opening balance plus the movements of the months
    // before it (missing rows move nothing): one pass over the keys' month rows with running
    // sums, then the rows are written by rowid.
    if (monthsInOneRead(ctx, kind, keys, false, nullptr, afterLink))
        return;
    // mv is a month's movement. op holds the opening balance in the first fiscal month and 0
    // elsewhere, so summing op over a key yields the opening on each of its rows.
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.ChainRows"));
    db.execute(QStringLiteral("CREATE TEMP TABLE ChainRows AS SELECT rowid AS rid, %1, %2 AS pos, "
                              "COALESCE(KTotal, 0) + COALESCE(ZeiGaku, 0) - COALESCE(NTotal, 0) AS mv, "
                              "CASE WHEN Getudo = %3 THEN COALESCE(Zenkaigaku, 0) ELSE 0 END AS op "
                              "FROM %4 WHERE Getudo BETWEEN 1 AND 12 AND %5")
                   .arg(keyCols, pos)
                   .arg(ctx.firstMonth)
                   .arg(t.months, inSet),
               keys.params);
    // The frame ends one row back, so a month's own movement is not in its opening. COALESCE
    // covers the first row, whose frame is empty. Opening 100 and movements 250, -50, 0 give 100,
    // 350, 300.
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.ChainBalances"));
    db.execute(QStringLiteral("CREATE TEMP TABLE ChainBalances AS SELECT rid, pos, "
                              "SUM(op) OVER w + COALESCE(SUM(mv) OVER (PARTITION BY %1 ORDER BY pos "
                              "ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0) AS zen "
                              "FROM temp.ChainRows WINDOW w AS (PARTITION BY %1)")
                   .arg(keyCols));
    // Position 0 is left out because its Zenkaigaku is the input of the chain, not a result.
    db.execute(QStringLiteral("UPDATE %1 SET Zenkaigaku = b.zen FROM temp.ChainBalances b "
                              "WHERE %1.rowid = b.rid AND b.pos BETWEEN 1 AND 11")
                   .arg(t.months));
    if (afterLink)
        for (int i = 1; i < 12; ++i)
            afterLink(i);
    // The balance after the last fiscal month, per key.
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.ChainTotals"));
    // The same figures give 100 + 250 - 50 + 0 = 300 as the closing balance. A key without rows
    // for months 1 to 12 gets no total here, and writeTotals then sets it to 0.
    db.execute(QStringLiteral("CREATE TEMP TABLE ChainTotals AS SELECT %1, SUM(op) + SUM(mv) AS total "
                              "FROM temp.ChainRows GROUP BY %1")
                   .arg(keyCols));
    writeTotals(ctx, kind, keys);
    // ChainTotals is not in the list because writeTotals has already dropped it.
    for (const char* table : {"ChainRows", "ChainBalances"})
        db.execute(QStringLiteral("DROP TABLE temp.%1").arg(QLatin1String(table)));
}

// An absent month row gives nullopt, which callers can tell from a row of zeros.
std::optional<MonthRow> readMonth(const dao::Database& db, const LedgerKey& key, int16_t month)
{
    const Tables& t = tables(key.kind);
    const KeySet k = oneKey(key);
    dao::Params params = k.params;
    // The month goes last because its placeholder follows those of the key query in the text.
    params.push_back(Value::int16(month));
    dao::Recordset rs = db.openRecordset(
        QStringLiteral("SELECT Zenkaigaku, %1 FROM %2 WHERE (%3) IN (%4) AND Getudo = ?")
            .arg(amountColumns().join(QStringLiteral(", ")), t.months, joined(t.keys, QString()),
                 k.select),
        params);
    if (rs.eof())
        return std::nullopt;
    MonthRow row;
    row.Zenkaigaku = rs[QStringLiteral("Zenkaigaku")].toCurrency();
    LedgerAmounts& a = row.amounts;
    // Must list the members in the order of amountColumns(), as the loop assigns by index; a wrong
    // order would still compile and swap amounts.
    Currency* cells[] = {&a.Gaku,   &a.HGaku,  &a.NGaku,    &a.KGaku,  &a.ZeiGaku,
                         &a.KTotal, &a.Genkin, &a.Kogite,   &a.Furikomi, &a.Tegata,
                         &a.Sousai, &a.Chousei, &a.NTotal};
    for (int i = 0; i < amountColumns().size(); ++i)
        *cells[i] = rs[amountColumns()[i]].toCurrency();
    return row;
}

}

}

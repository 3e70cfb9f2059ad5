#include "posting/OverflowGuard.h"

#include "dao/DbError.h"
#include "dao/Recordset.h"
#include "entry/SaveRetry.h"
#include "posting/LineSums.h"
#include "slips/LedgerOverflow.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>

namespace posting {

namespace {

using LedgerOverflow::Place;

// The guarded tables, the columns that must never hold a REAL, and the row's account and month
// (code, nou, eig, g; g -1 for a head, whose balance is the last fiscal month's).
struct Guarded {
    const char* table;
    QStringList columns;
    const char* place;
    LedgerOverflow::Ledger ledger;
};

const std::vector<Guarded>& guarded()
{
    static const std::vector<Guarded> tables = [] {
        QStringList account{QStringLiteral("Zenkaigaku")};
        account << Ledger::amountColumns();
        const QStringList product{"SSuu", "SGaku", "SHGaku", "SNGaku", "SKGaku", "STotal", "USuu", "UGaku",
                                  "UHGaku", "UNGaku", "UKGaku", "UTotal", "ZSuu", "TSuu", "KSuu"};
        using L = LedgerOverflow::Ledger;
        return std::vector<Guarded>{
            {"TtoD", account, "CAST(TorCode AS TEXT), NouCode, EigCode, Getudo", L::Customer},
            {"Tto", {"Zan"}, "CAST(TorCode AS TEXT), NouCode, EigCode, -1", L::Customer},
            {"TsiD", account, "CAST(SirCode AS TEXT), 0, EigCode, Getudo", L::Supplier},
            {"Tsi", {"Zan"}, "CAST(SirCode AS TEXT), 0, EigCode, -1", L::Supplier},
            {"ThiD", product, "HinCode, 0, EigCode, Getudo", L::Product},
            {"Thi", {"Zan"}, "HinCode, 0, EigCode, -1", L::Product},
        };
    }();
    return tables;
}

// True for a row where one of the columns holds a REAL: any REAL operand makes the sum of the
// zeroed values a REAL (plain operators, cheaper per row than a typeof() per column).
QString anyReal(const QStringList& columns)
{
    QStringList zeros;
    for (const QString& c : columns)
        zeros << QStringLiteral("IFNULL(%1, 0) * 0").arg(c);
    return QStringLiteral("typeof(%1) = 'real'").arg(zeros.join(QStringLiteral(" + ")));
}

struct RealRow {
    size_t table = 0;
    qint64 rowid = 0;
    Place place;
    int g = 0;
    bool zenkaigakuOnly = false;
};

// The rows of the guarded tables (those matching `rows`, when given) that hold a REAL.
std::vector<RealRow> realRows(const dao::Database& db, const QString& rows)
{
    std::vector<RealRow> out;
    const std::vector<Guarded>& tables = guarded();
    for (size_t i = 0; i < tables.size(); ++i) {
        const Guarded& t = tables[i];
        QStringList others = t.columns;
        others.removeAll(QStringLiteral("Zenkaigaku"));
        dao::Recordset rs = db.openRecordset(
            // The rows' condition first: the check then runs only on them.
            QStringLiteral("SELECT rowid, %1, NOT (%2) FROM %3 WHERE %4%5")
                .arg(QLatin1String(t.place), anyReal(others), QLatin1String(t.table),
                     rows.isEmpty() ? QString() : QStringLiteral("(%1) AND ").arg(rows), anyReal(t.columns)));
        for (; !rs.eof(); rs.moveNext()) {
            RealRow r;
            r.table = i;
            r.rowid = qint64(rs.field(0).toDouble());
            r.place.ledger = t.ledger;
            r.place.code = rs.field(1).toText();
            r.place.nouCode = rs.field(2).toLong();
            r.place.eigCode = rs.field(3).toInt();
            r.g = rs.field(4).toLong();
            r.zenkaigakuOnly = rs.field(5).toLong() != 0;
            out.push_back(r);
        }
    }
    return out;
}

// Every line (and, in a rebuild, receipt and payment) of the scope with the account and month
// it moves and its size: columns pref (0 customer, 1 supplier, 2 product), code, nou, eig, g,
// kind (LedgerOverflow::SlipKind), seig, dno, m.
QString scopeRows(const PostingContext& ctx, const LineScope& scope, dao::Params& params)
{
    const auto size = [](const QString& a, const QString& b) {
        return QStringLiteral("abs(COALESCE(%1, 0) * 1.0) + abs(COALESCE(%2, 0) * 1.0)").arg(a, b);
    };
    QStringList parts;
    parts << QStringLiteral("SELECT 0 AS pref, CAST(%3 AS TEXT) AS code, COALESCE(h.NouCode, 0) AS nou, "
                            "h.EigCode AS eig, l.Getudo AS g, 0 AS kind, l.EigCode AS seig, l.Dno AS dno, %1 AS m "
                            "FROM Dud l JOIN Dur h ON h.Dno = l.Dno AND h.EigCode = l.EigCode "
                            "WHERE %2 AND %3 IS NOT NULL")
                 .arg(size(QStringLiteral("l.UGaku"), QStringLiteral("l.ZeiGaku")), scope.lines(QStringLiteral("l")),
                      saleCustomerSql());
    dao::Params p = scope.params();
    params.insert(params.end(), p.begin(), p.end());
    parts << QStringLiteral("SELECT 1, CAST(l.SirCode AS TEXT), 0, l.EigCode, l.Getudo, 1, l.EigCode, l.Dno, %1 "
                            "FROM Dsd l WHERE %2 AND l.SirCode IS NOT NULL")
                 .arg(size(QStringLiteral("l.UGaku"), QStringLiteral("l.ZeiGaku")), scope.lines(QStringLiteral("l")));
    params.insert(params.end(), p.begin(), p.end());
    // The product ledger's month is the line date's (before the year: the first month).
    for (int kind : {0, 1}) {
        parts << QStringLiteral("SELECT 2, code, 0, eig, pm, %1, eig, dno, m FROM (SELECT COALESCE(l.HinCode, '') AS code, "
                                "l.EigCode AS eig, l.Dno AS dno, abs(COALESCE(l.UGaku, 0) * 1.0) AS m, "
                                "%5 AS pm FROM %2 l WHERE %3 AND l.Hizuke IS NOT NULL) WHERE %4")
                     .arg(kind)
                     .arg(kind == 0 ? QStringLiteral("Dud") : QStringLiteral("Dsd"), scope.rows(QStringLiteral("l")),
                          scope.month(QStringLiteral("pm")), productMonthSql(QStringLiteral("l.Hizuke")));
        params.push_back(Value(isoDay(ctx.firstDay)));
        params.push_back(Value::int16(ctx.firstMonth));
        params.insert(params.end(), p.begin(), p.end());
    }
    if (scope.rebuild) {
        const QString offices = QStringLiteral("r.EigCode IN (SELECT e FROM temp.RebuildOffices)");
        parts << QStringLiteral("SELECT 0, CAST(r.TorCode AS TEXT), COALESCE(r.NouCode, 0), r.EigCode, r.Getudo, 2, "
                                "r.EigCode, r.Dno, abs(COALESCE(r.NGaku, 0) * 1.0) FROM Dny r "
                                "WHERE %1 AND %2 AND r.TorCode IS NOT NULL")
                     .arg(offices, scope.month(QStringLiteral("r.Getudo")));
        parts << QStringLiteral("SELECT 1, CAST(r.SirCode AS TEXT), 0, r.EigCode, r.Getudo, 3, "
                                "r.EigCode, r.Dno, abs(COALESCE(r.sGaku, 0) * 1.0) FROM Dsh r "
                                "WHERE %1 AND %2 AND r.SirCode IS NOT NULL")
                     .arg(offices, scope.month(QStringLiteral("r.Getudo")));
    }
    return parts.join(QStringLiteral(" UNION ALL "));
}

void takeSlip(Place& place, const dao::Recordset& rs)
{
    LedgerOverflow::Slip slip;
    slip.kind = LedgerOverflow::SlipKind(rs[QStringLiteral("kind")].toInt());
    slip.eigCode = int16_t(rs[QStringLiteral("seig")].toInt());
    // A reversal row stands for the slip whose number it negates.
    slip.dno = std::abs(rs[QStringLiteral("dno")].toLong());
    place.slip = slip;
}

// The account and month whose lines are largest, and its largest line.
std::optional<Place> largestAccount(const PostingContext& ctx, const LineScope& scope)
{
    dao::Params params;
    const QString rows = scopeRows(ctx, scope, params);
    dao::Recordset rs = ctx.db.openRecordset(
        QStringLiteral("WITH r AS (%1), top AS (SELECT pref, code, nou, eig, g FROM r GROUP BY pref, code, nou, eig, g "
                       "ORDER BY TOTAL(m) DESC, pref LIMIT 1) "
                       "SELECT r.* FROM r JOIN top ON top.pref = r.pref AND top.code = r.code AND top.nou = r.nou "
                       "AND top.eig = r.eig AND top.g = r.g ORDER BY r.m DESC LIMIT 1")
            .arg(rows),
        params);
    if (rs.eof())
        return std::nullopt;
    Place place;
    place.ledger = std::array{LedgerOverflow::Ledger::Customer, LedgerOverflow::Ledger::Supplier,
                              LedgerOverflow::Ledger::Product}[size_t(rs[QStringLiteral("pref")].toInt())];
    place.code = rs[QStringLiteral("code")].toText();
    place.nouCode = rs[QStringLiteral("nou")].toLong();
    place.eigCode = int16_t(rs[QStringLiteral("eig")].toInt());
    place.month = int16_t(rs[QStringLiteral("g")].toInt());
    takeSlip(place, rs);
    return place;
}

// The largest line of the scope that moves the place's account (in its month when it has one
// there).
void findSlip(const PostingContext& ctx, const LineScope& scope, Place& place)
{
    const int pref = place.ledger == LedgerOverflow::Ledger::Customer ? 0
                     : place.ledger == LedgerOverflow::Ledger::Supplier ? 1 : 2;
    dao::Params params;
    const QString rows = scopeRows(ctx, scope, params);
    params.insert(params.end(), {Value::int16(int16_t(pref)), Value(place.code), Value::int32(place.nouCode),
                                 Value::int16(place.eigCode), Value::int16(place.month)});
    dao::Recordset rs = ctx.db.openRecordset(
        QStringLiteral("WITH r AS (%1) SELECT * FROM r WHERE pref = ? AND code = ? AND nou = ? AND eig = ? "
                       "ORDER BY g = ? DESC, m DESC LIMIT 1")
            .arg(rows),
        params);
    if (!rs.eof())
        takeSlip(place, rs);
}

int16_t previousMonth(const PostingContext& ctx, int16_t month)
{
    if (month == 13)
        return ctx.lastMonth;
    if (month == ctx.firstMonth)
        return month;
    return int16_t(month == 1 ? 12 : month - 1);
}

// The month a REAL row stands for: a head's balance is the last fiscal month's, a balance
// brought forward the month before's.
int16_t monthOf(const PostingContext& ctx, const RealRow& r)
{
    int g = r.g;
    if (g == -1)
        return ctx.lastMonth;
    if (g < 0)
        g = (-g) / 100;   // a work row: -(100 * month + step)
    return r.zenkaigakuOnly ? previousMonth(ctx, int16_t(g)) : int16_t(g);
}

// A month's place in the fiscal year: 0 for the first, 12 for the closing month 13.
int fiscalPos(const PostingContext& ctx, int16_t month) { return month == 13 ? 12 : (month - ctx.firstMonth + 12) % 12; }

// Among the rows that became REAL, where the overflow began: the earliest fiscal month.
std::optional<Place> firstNewReal(const PostingContext& ctx, const std::vector<RealRow>& before, const QString& rows)
{
    std::set<std::pair<size_t, qint64>> old;
    for (const RealRow& r : before)
        old.insert({r.table, r.rowid});
    std::optional<Place> best;
    int bestRank = 0;
    for (const RealRow& r : realRows(ctx.db, rows)) {
        if (old.count({r.table, r.rowid}))
            continue;
        Place p = r.place;
        p.month = monthOf(ctx, r);
        const int rank = fiscalPos(ctx, p.month) * 10 + int(r.table);
        if (!best || rank < bestRank) {
            best = p;
            bestRank = rank;
        }
    }
    return best;
}

// Runs the work: false when a sum left the range (where, when the C++ sums told it, in
// *located). Any other failure passes on: the caller rolls the whole transaction back.
bool runWork(const std::function<void()>& work, std::optional<Place>* located = nullptr)
{
    try {
        work();
        return true;
    } catch (const RangeLeft& e) {
        if (located)
            *located = e.place;
    } catch (const dao::DbError& e) {
        // SUM's "integer overflow", a tax product's "currency overflow".
        if (!e.description().contains(QLatin1String("overflow")))
            throw;
    } catch (const std::overflow_error&) {
    }
    return false;
}

// Undoes what was done since the savepoint overflow_guard and leaves it.
void undo(const dao::Database& db)
{
    db.execute(QStringLiteral("ROLLBACK TO overflow_guard"));
    db.execute(QStringLiteral("RELEASE overflow_guard"));
}

// The outcome of a run of the work under the savepoint overflow_guard (left open).
struct Outcome {
    bool overflow = false;            // stopped by a sum out of range
    std::optional<Place> located;     // where, when the C++ sums said so
    std::optional<Place> real;        // the earliest row that became REAL
    bool refused() const { return overflow || real; }
};

Outcome attempt(const PostingContext& ctx, const std::vector<RealRow>& before, const QString& rows,
                const std::function<void()>& work)
{
    Outcome o;
    ctx.db.execute(QStringLiteral("SAVEPOINT overflow_guard"));
    o.overflow = !runWork(work, &o.located);
    o.real = firstNewReal(ctx, before, rows);
    return o;
}

// The sums worked out in C++ for as long as it lives, whatever LineSums::setEnabled said.
class OneRead {
public:
    OneRead() : was_(LineSums::isEnabled()) { LineSums::setEnabled(true); }
    ~OneRead() { LineSums::setEnabled(was_); }
    OneRead(const OneRead&) = delete;
    OneRead& operator=(const OneRead&) = delete;

private:
    bool was_;
};

} // namespace

LedgerOverflow::Place placeOf(LedgerKind kind, const std::vector<int64_t>& key, int64_t month)
{
    Place p;
    p.ledger = kind == LedgerKind::Customer ? LedgerOverflow::Ledger::Customer : LedgerOverflow::Ledger::Supplier;
    p.code = QString::number(key.at(0));
    if (kind == LedgerKind::Customer)
        p.nouCode = int32_t(key.at(1));
    p.eigCode = int16_t(key.back());
    p.month = int16_t(month);
    return p;
}

void guardOverflow(const PostingContext& ctx, const LineScope& scope, const std::function<void()>& work,
                   const QString& rows)
{
    // Most runs store no REAL anywhere: one read after the work tells so. Otherwise (or after an
    // overflow) the work is undone and done again between two reads, since a REAL an older
    // version stored is not this run's: only rows that become REAL count.
    const dao::Database& db = ctx.db;
    db.execute(QStringLiteral("SAVEPOINT overflow_guard"));
    if (runWork(work) && realRows(db, rows).empty()) {
        db.execute(QStringLiteral("RELEASE overflow_guard"));
        return;
    }
    undo(db);

    const std::vector<RealRow> before = realRows(ctx.db, rows);
    Outcome o = attempt(ctx, before, rows, work);
    if (!o.refused()) {
        db.execute(QStringLiteral("RELEASE overflow_guard"));
        return;
    }
    undo(db);
    // SQLite's arithmetic says only that a sum left the range: where is told by the sums worked
    // out in C++, so that both ways of summing name the same place.
    if (!LineSums::isEnabled()) {
        OneRead oneRead;
        Outcome located = attempt(ctx, before, rows, work);
        undo(db);
        if (located.refused())
            o = located;
    }
    // The earliest fiscal month where a figure left the range; the run's lines are pending again
    // (the work is undone), so the slip is one of them.
    std::optional<Place> place = o.located;
    if (o.real && (!place || fiscalPos(ctx, o.real->month) < fiscalPos(ctx, place->month)))
        place = o.real;
    if (!place && o.overflow)
        place = largestAccount(ctx, scope);
    if (place && !place->slip)
        findSlip(ctx, scope, *place);
    if (place)
        LedgerOverflow::refuse(*place);
    throw entry::SaveRefused(QStringLiteral("金額が大きすぎるため、台帳に書き込めません。"));
}

}

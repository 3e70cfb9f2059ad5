#include "posting/OverflowGuard.h"

#include "dao/DbError.h"
#include "dao/Recordset.h"
#include "entry/SaveRetry.h"
#include "slips/LedgerOverflow.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

namespace posting {

namespace {

using LedgerOverflow::Place;

// The guarded tables, the columns that must never hold a REAL and the trigger function's
// arguments: table index, two or three key values (or the rowid of a product row, whose code
// is text), the month (-1: the head) and whether only Zenkaigaku overflowed.
struct Guarded {
    const char* table;
    QStringList columns;
    const char* args;
};

const std::vector<Guarded>& guarded()
{
    static const std::vector<Guarded> tables = [] {
        QStringList account{QStringLiteral("Zenkaigaku")};
        account << Ledger::amountColumns();
        const QStringList product{"SSuu", "SGaku", "SHGaku", "SNGaku", "SKGaku", "STotal", "USuu", "UGaku",
                                  "UHGaku", "UNGaku", "UKGaku", "UTotal", "ZSuu", "TSuu", "KSuu"};
        return std::vector<Guarded>{
            {"ThiD", product, "NEW.rowid, NEW.EigCode, 0, NEW.Getudo, 0"},
            {"Thi", {"Zan"}, "NEW.rowid, NEW.EigCode, 0, -1, 0"},
            {"TtoD", account, "NEW.TorCode, NEW.NouCode, NEW.EigCode, NEW.Getudo, %1"},
            {"Tto", {"Zan"}, "NEW.TorCode, NEW.NouCode, NEW.EigCode, -1, 0"},
            {"TsiD", account, "NEW.SirCode, 0, NEW.EigCode, NEW.Getudo, %1"},
            {"Tsi", {"Zan"}, "NEW.SirCode, 0, NEW.EigCode, -1, 0"},
        };
    }();
    return tables;
}

// "'real' IN (typeof(NEW.a), typeof(NEW.b), ...)"
QString anyReal(const QStringList& columns)
{
    QStringList types;
    for (const QString& c : columns)
        types << QStringLiteral("typeof(NEW.%1)").arg(c);
    return QStringLiteral("'real' IN (%1)").arg(types.join(QStringLiteral(", ")));
}

QString triggerName(const Guarded& g, const char* event)
{
    return QStringLiteral("MoneyGuard_%1_%2").arg(QLatin1String(g.table), QLatin1String(event));
}

struct Hit {
    size_t table = 0;
    int64_t a = 0, b = 0, c = 0;
    int64_t month = 0;
    bool zenkaigakuOnly = false;
};

void installTriggers(const dao::Database& db, const std::shared_ptr<std::optional<Hit>>& hit)
{
    db.createFunction(QStringLiteral("MoneyGuardHit"), 6, [hit](const dao::IntegerArgs& a) -> std::optional<int64_t> {
        *hit = Hit{size_t(a[0].value_or(0)), a[1].value_or(0), a[2].value_or(0), a[3].value_or(0),
                   a[4].value_or(0), a[5].value_or(0) != 0};
        throw std::overflow_error("ledger overflow");
    });
    const std::vector<Guarded>& tables = guarded();
    for (size_t i = 0; i < tables.size(); ++i) {
        const Guarded& g = tables[i];
        QString args = QStringLiteral("%1, ").arg(i) + QString::fromLatin1(g.args);
        if (g.columns.contains(QStringLiteral("Zenkaigaku"))) {
            QStringList others = g.columns;
            others.removeAll(QStringLiteral("Zenkaigaku"));
            args = args.arg(QStringLiteral("NOT ") + anyReal(others));
        }
        for (const char* event : {"INSERT", "UPDATE"})
            db.execute(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER %2 ON %3 WHEN %4 "
                                      "BEGIN SELECT MoneyGuardHit(%5); END")
                           .arg(triggerName(g, event), QLatin1String(event), QLatin1String(g.table),
                                anyReal(g.columns), args));
    }
}

void dropTriggers(const dao::Database& db)
{
    for (const Guarded& g : guarded())
        for (const char* event : {"INSERT", "UPDATE"})
            db.execute(QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(triggerName(g, event)));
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
    parts << QStringLiteral("SELECT 0 AS pref, CAST(h.TorCode AS TEXT) AS code, COALESCE(h.NouCode, 0) AS nou, "
                            "h.EigCode AS eig, l.Getudo AS g, 0 AS kind, l.EigCode AS seig, l.Dno AS dno, %1 AS m "
                            "FROM Dud l JOIN Dur h ON h.Dno = l.Dno AND h.EigCode = l.EigCode "
                            "WHERE %2 AND h.TorCode IS NOT NULL")
                 .arg(size(QStringLiteral("l.UGaku"), QStringLiteral("l.ZeiGaku")), scope.lines(QStringLiteral("l")));
    dao::Params p = scope.params();
    params.insert(params.end(), p.begin(), p.end());
    parts << QStringLiteral("SELECT 1, CAST(l.SirCode AS TEXT), 0, l.EigCode, l.Getudo, 1, l.EigCode, l.Dno, %1 "
                            "FROM Dsd l WHERE %2 AND l.SirCode IS NOT NULL")
                 .arg(size(QStringLiteral("l.UGaku"), QStringLiteral("l.ZeiGaku")), scope.lines(QStringLiteral("l")));
    params.insert(params.end(), p.begin(), p.end());
    // The product ledger's month is the line date's (before the year: the first month).
    const QString firstDay = ctx.firstDay.isValid() ? ctx.firstDay.toString(Qt::ISODate) : QString();
    for (int kind : {0, 1}) {
        parts << QStringLiteral("SELECT 2, code, 0, eig, pm, %1, eig, dno, m FROM (SELECT COALESCE(l.HinCode, '') AS code, "
                                "l.EigCode AS eig, l.Dno AS dno, abs(COALESCE(l.UGaku, 0) * 1.0) AS m, "
                                "CASE WHEN substr(l.Hizuke, 1, 10) >= ? THEN CAST(substr(l.Hizuke, 6, 2) AS INTEGER) "
                                "ELSE ? END AS pm FROM %2 l WHERE %3 AND l.Hizuke IS NOT NULL) WHERE %4")
                     .arg(kind)
                     .arg(kind == 0 ? QStringLiteral("Dud") : QStringLiteral("Dsd"), scope.rows(QStringLiteral("l")),
                          scope.month(QStringLiteral("pm")));
        params.push_back(Value(firstDay));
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

// The account and month of the row the trigger stopped (the row as it was before the stopped
// statement).
Place placeOf(const PostingContext& ctx, const Hit& hit)
{
    Place place;
    const QString table = QLatin1String(guarded()[hit.table].table);
    int64_t month = hit.month;
    if (table == QLatin1String("ThiD") || table == QLatin1String("Thi")) {
        place.ledger = LedgerOverflow::Ledger::Product;
        dao::Recordset rs = ctx.db.openRecordset(
            QStringLiteral("SELECT HinCode FROM %1 WHERE rowid = %2").arg(table).arg(qint64(hit.a)));
        place.code = rs.eof() ? QString() : rs.field(0).toText();
        place.eigCode = int16_t(hit.b);
    } else {
        place.ledger = table.startsWith(QLatin1String("Tto")) ? LedgerOverflow::Ledger::Customer
                                                               : LedgerOverflow::Ledger::Supplier;
        place.code = QString::number(hit.a);
        place.nouCode = int32_t(hit.b);
        place.eigCode = int16_t(hit.c);
    }
    if (month < 0 && month != -1)
        month = (-month) / 100;   // a work row: -(100 * month + step)
    if (month == -1)
        place.month = ctx.lastMonth;   // a head's balance: after the last fiscal month
    else if (hit.zenkaigakuOnly)
        place.month = previousMonth(ctx, int16_t(month));   // the balance brought forward
    else
        place.month = int16_t(month);
    return place;
}

} // namespace

void guardOverflow(const PostingContext& ctx, const LineScope& scope, const std::function<void()>& work)
{
    auto hit = std::make_shared<std::optional<Hit>>();
    installTriggers(ctx.db, hit);
    bool overflow = false;
    try {
        work();
    } catch (const dao::DbError& e) {
        // SUM's "integer overflow", a tax product's "currency overflow", the triggers' own.
        if (!hit->has_value() && !e.description().contains(QLatin1String("overflow")))
            throw;
        overflow = true;
    } catch (const std::overflow_error&) {
        overflow = true;
    }
    if (overflow) {
        std::optional<Place> place;
        if (hit->has_value()) {
            place = placeOf(ctx, **hit);
            findSlip(ctx, scope, *place);
        } else {
            place = largestAccount(ctx, scope);
        }
        if (!place)
            throw entry::SaveRefused(QStringLiteral("金額が大きすぎるため、台帳に書き込めません。"));
        LedgerOverflow::refuse(*place);
    }
    dropTriggers(ctx.db);
}

}

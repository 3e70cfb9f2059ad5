#include "posting/PostingRun.h"

#include "common/dbAccess.h"
#include "dao/DbError.h"
#include "dao/Feed.h"
#include "entry/SaveRetry.h"
#include "posting/AfterWork_frm.h"
#include "posting/LineSums.h"
#include "posting/MonthTax.h"
#include "posting/OverflowGuard.h"
#include "posting/PostTtoD.h"
#include "posting/UpdateTsiD.h"

#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace posting {

namespace {

const QString kProductPass = QStringLiteral("商品台帳処理中");
const QString kSalesPass = QStringLiteral("売上伝票処理中");
const QString kPurchasePass = QStringLiteral("仕入伝票処理中");

// One line's share of a product month, from the sales (sales = true) or purchase lines of
// the scope. Columns: HinCode, EigCode, Getudo, SSuu, SGaku, SHGaku, SNGaku, SKGaku, USuu,
// UGaku, UHGaku, UNGaku, UKGaku. Parameters: first day, first month, the scope's.
QString productLinesSql(bool sales, const LineScope& scope)
{
    const QString table = sales ? QStringLiteral("Dud") : QStringLiteral("Dsd");
    const auto kind = [](int k) {
        return QStringLiteral("CASE WHEN Kubun = %1 THEN COALESCE(UGaku, 0) ELSE 0 END").arg(k);
    };
    const QStringList values{QStringLiteral("COALESCE(Suu, 0)"), kind(0), kind(1), kind(2), kind(3)};
    const QStringList zeros{"0", "0", "0", "0", "0"};
    const QStringList purchaseNames{"SSuu", "SGaku", "SHGaku", "SNGaku", "SKGaku"};
    const QStringList saleNames{"USuu", "UGaku", "UHGaku", "UNGaku", "UKGaku"};
    QStringList purchase, sale;
    for (int i = 0; i < 5; ++i) {
        purchase << (sales ? zeros : values)[i] + QStringLiteral(" AS ") + purchaseNames[i];
        sale << (sales ? values : zeros)[i] + QStringLiteral(" AS ") + saleNames[i];
    }
    return QStringLiteral(
               "SELECT COALESCE(HinCode, '') AS HinCode, EigCode, %5 AS Getudo, %1, %2 FROM %3 l "
               "WHERE %4 AND Hizuke IS NOT NULL")
        .arg(purchase.join(QStringLiteral(", ")), sale.join(QStringLiteral(", ")), table,
             scope.rows(QStringLiteral("l")), productMonthSql(QStringLiteral("Hizuke")));
}

// Fiscal position 0..11 of a month column.
QString fiscalPosSql(const PostingContext& ctx, const QString& column)
{
    return QStringLiteral("((%1 - %2 + 12) % 12)").arg(column).arg(ctx.firstMonth);
}

bool hasPending(const PostingContext& ctx, int16_t flag)
{
    return ctx.db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Dud WHERE ThiFlag = ?1 AND ThiFlag <> 0) "
                                        "OR EXISTS (SELECT 1 FROM Dsd WHERE ThiFlag = ?1 AND ThiFlag <> 0)"),
                         {Value::int16(flag)})
               .toLong()
           != 0;
}

// How many rowids `table` spans, first to last: no fewer than its rows. Each bound in its own
// subquery is one step down the table's tree; MIN and MAX side by side would read every row.
int64_t rowSpan(const dao::Database& db, const QString& table)
{
    dao::Statement s(db, QStringLiteral("SELECT (SELECT MIN(rowid) FROM %1), (SELECT MAX(rowid) FROM %1)").arg(table));
    s.bind();
    std::optional<int64_t> low, high;
    if (!s.next() || !s.wholeOrNull(0, low) || !s.wholeOrNull(1, high) || !low || !high)
        return 0;
    return *high - *low + 1;
}

// Marks the pending lines of Dud (sales) or Dsd posted. Through the pending index the rows are
// gathered first and then visited; when most of the table is pending (a first posting, a long
// backlog) one pass over the table is cheaper.
void flipPending(const dao::Database& db, bool sales, int16_t flag, int64_t pending)
{
    const QString table = sales ? QStringLiteral("Dud") : QStringLiteral("Dsd");
    const bool scan = pending > 0 && pending * 3 >= rowSpan(db, table) * 2;
    db.execute(QStringLiteral("UPDATE %1 SET ThiFlag = 0 WHERE %2")
                   .arg(table, scan ? QStringLiteral("+ThiFlag = ?") : QStringLiteral("ThiFlag = ? AND ThiFlag <> 0")),
               {Value::int16(flag)});
}

// The product months' sums of temp.ThiWork added into their rows.
void addProductSums(const dao::Database& db)
{
    db.execute(QStringLiteral(
        "UPDATE ThiD SET SSuu = COALESCE(ThiD.SSuu, 0) + w.SSuu, "
        "SGaku = COALESCE(ThiD.SGaku, 0) + w.SGaku, SHGaku = COALESCE(ThiD.SHGaku, 0) + w.SHGaku, "
        "SNGaku = COALESCE(ThiD.SNGaku, 0) + w.SNGaku, SKGaku = COALESCE(ThiD.SKGaku, 0) + w.SKGaku, "
        "STotal = COALESCE(ThiD.STotal, 0) + w.SGaku + w.SHGaku + w.SNGaku + w.SKGaku, "
        "USuu = COALESCE(ThiD.USuu, 0) + w.USuu, "
        "UGaku = COALESCE(ThiD.UGaku, 0) + w.UGaku, UHGaku = COALESCE(ThiD.UHGaku, 0) + w.UHGaku, "
        "UNGaku = COALESCE(ThiD.UNGaku, 0) + w.UNGaku, UKGaku = COALESCE(ThiD.UKGaku, 0) + w.UKGaku, "
        "UTotal = COALESCE(ThiD.UTotal, 0) + w.UGaku + w.UHGaku + w.UNGaku + w.UKGaku, "
        "ZSuu = COALESCE(ThiD.ZSuu, 0) + w.SSuu - w.USuu, "
        "TSuu = COALESCE(ThiD.TSuu, 0) + w.SSuu - w.USuu "
        "FROM temp.ThiWork w WHERE ThiD.HinCode = w.HinCode AND ThiD.EigCode = w.EigCode "
        "AND ThiD.Getudo = w.Getudo"));
}

void reportLink(const PostingContext& ctx, const LineScope& scope, const std::vector<int16_t>& months, int i)
{
    ctx.report(scope.rebuild ? QStringLiteral("%1 Step8").arg(months[size_t(i - 1)])
                             : QStringLiteral("商品台帳：Step 8 %1").arg(months[size_t(i)]));
}

// The product months' sums (temp.ThiWork) added and the stock chain of temp.ThiChain's keys
// worked out in C++ from one read of their month rows, and written by rowid in one statement:
// as the UPDATE of the sums and the chain's eleven links do it, one statement per link over
// every key. False, with nothing written, where a row holds anything but whole numbers or Null
// or a figure would leave the 64-bit range: the SQL then does it with SQLite's own arithmetic.
bool productChainInOneRead(const PostingContext& ctx)
{
    if (!LineSums::isEnabled())
        return false;
    static const char* const kColumns[] = {"SSuu", "SGaku", "SHGaku", "SNGaku", "SKGaku", "STotal", "USuu", "UGaku",
                                           "UHGaku", "UNGaku", "UKGaku", "UTotal", "ZSuu", "TSuu", "KSuu"};
    enum { SSuu, SGaku, SHGaku, SNGaku, SKGaku, STotal, USuu, UGaku, UHGaku, UNGaku, UKGaku, UTotal, ZSuu, TSuu, KSuu,
           Width };
    // The work row's sums, in ThiWork's order: SSuu SGaku SHGaku SNGaku SKGaku USuu UGaku UHGaku UNGaku UKGaku.
    static const int kSummed[] = {SSuu, SGaku, SHGaku, SNGaku, SKGaku, USuu, UGaku, UHGaku, UNGaku, UKGaku};
    using Int = std::optional<int64_t>;
    // The work rows' sums by product (its code's letters folded as NOCASE folds them), office and
    // month: looked up in memory, not searched for each month row.
    std::unordered_map<std::string, std::array<int64_t, 10>> sums;
    const auto keyOf = [](std::string_view code, int64_t eig, int64_t month, std::string& key) {
        key.assign(code);
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        key.append(reinterpret_cast<const char*>(&eig), sizeof eig);
        key.append(reinterpret_cast<const char*>(&month), sizeof month);
    };
    // A code with a NUL, which NOCASE compares only up to, is left to the SQL.
    const auto plain = [](const std::optional<std::string_view>& code) {
        return code && code->find('\0') == std::string_view::npos;
    };
    std::string k;
    {
        QStringList work;
        for (int c : kSummed)
            work << QLatin1String(kColumns[c]);
        dao::Statement w(ctx.db, QStringLiteral("SELECT HinCode, EigCode, Getudo, %1 FROM temp.ThiWork")
                                     .arg(work.join(QStringLiteral(", "))));
        w.bind();
        while (w.next()) {
            std::optional<std::string_view> code;
            Int eig, month;
            if (!w.textOrNull(0, code) || !plain(code) || !w.wholeOrNull(1, eig) || !w.wholeOrNull(2, month) || !eig
                || !month)
                return false;
            std::array<int64_t, 10> v{};
            for (size_t i = 0; i < 10; ++i) {
                Int x;
                if (!w.wholeOrNull(3 + int(i), x) || !x)
                    return false;
                v[i] = *x;
            }
            keyOf(*code, *eig, *month, k);
            if (!sums.emplace(k, v).second)
                return false;
        }
    }
    QStringList month;
    for (const char* c : kColumns)
        month << QStringLiteral("d.") + QLatin1String(c);
    // A key's months from the first its chain starts at: the months before it stay as they are.
    dao::Statement s(ctx.db, QStringLiteral("SELECT c.rowid, c.FirstPos, d.rowid, %1, %2, d.HinCode, d.EigCode, d.Getudo "
                                            "FROM temp.ThiChain c CROSS JOIN ThiD d ON d.HinCode = c.HinCode "
                                            "AND d.EigCode = c.EigCode AND d.Getudo BETWEEN 1 AND 12 AND %1 >= c.FirstPos "
                                            "ORDER BY c.rowid")
                                 .arg(fiscalPosSql(ctx, QStringLiteral("d.Getudo")), month.join(QStringLiteral(", "))));
    s.bind();
    struct Row {
        int64_t rowid = 0;
        std::array<Int, Width> v;
        bool written = false;
    };
    dao::Feed rows(1 + Width);
    std::array<std::optional<Row>, 12> key;   // one key's month rows by fiscal position
    int64_t firstPos = 12;
    std::optional<int64_t> current;
    std::unordered_set<int64_t> seen;
    const auto add = [](const Int& a, int64_t b, Int& out) {
        int64_t r = 0;
        if (__builtin_add_overflow(a.value_or(0), b, &r))
            return false;
        out = r;
        return true;
    };
    const auto sub = [](int64_t a, int64_t b, Int& out) {
        int64_t r = 0;
        if (__builtin_sub_overflow(a, b, &r))
            return false;
        out = r;
        return true;
    };
    // The chain's links in fiscal order, each from the month before as it then stands.
    const auto flush = [&] {
        for (size_t i = 1; i < 12; ++i) {
            if (int64_t(i) <= firstPos || !key[i] || !key[i - 1])
                continue;
            Row& r = *key[i];
            int64_t t = 0;
            if (__builtin_add_overflow(key[i - 1]->v[TSuu].value_or(0), r.v[SSuu].value_or(0), &t)
                || __builtin_sub_overflow(t, r.v[USuu].value_or(0), &t))
                return false;
            r.v[TSuu] = t;
            r.v[ZSuu] = t;
            r.v[KSuu] = 0;
            r.written = true;
        }
        for (std::optional<Row>& r : key) {
            if (r && r->written) {
                rows.add(r->rowid);
                for (const Int& v : r->v)
                    rows.add(v);
            }
            r.reset();
        }
        return true;
    };
    while (s.next()) {
        Int chain, first, rowid, pos, eig, g;
        std::optional<std::string_view> code;
        if (!s.wholeOrNull(0, chain) || !s.wholeOrNull(1, first) || !s.wholeOrNull(2, rowid) || !s.wholeOrNull(3, pos)
            || !s.textOrNull(4 + Width, code) || !plain(code) || !s.wholeOrNull(5 + Width, eig)
            || !s.wholeOrNull(6 + Width, g) || !chain || !first || !rowid || !pos || !eig || !g || *pos < 0 || *pos > 11)
            return false;
        if (chain != current) {
            if (current && !flush())
                return false;
            current = chain;
            firstPos = *first;
        }
        // A month row met twice (a key twice in the chain) is left to the SQL.
        if (!seen.insert(*rowid).second)
            return false;
        Row r;
        r.rowid = *rowid;
        for (int i = 0; i < Width; ++i)
            if (!s.wholeOrNull(4 + i, r.v[size_t(i)]))
                return false;
        keyOf(*code, *eig, *g, k);
        if (const auto found = sums.find(k); found != sums.end()) {
            // The sums added: each total and the stock left to right, as the SQL adds them.
            const std::array<int64_t, 10>& w = found->second;
            std::array<Int, Width>& v = r.v;
            Int sTotal = v[STotal], uTotal = v[UTotal], zSuu = v[ZSuu], tSuu = v[TSuu];
            for (size_t i = 0; i < 10; ++i)
                if (!add(v[size_t(kSummed[i])], w[i], v[size_t(kSummed[i])]))
                    return false;
            for (size_t i = 1; i < 5; ++i)
                if (!add(sTotal, w[i], sTotal) || !add(uTotal, w[5 + i], uTotal))
                    return false;
            if (!add(zSuu, w[0], zSuu) || !sub(*zSuu, w[5], zSuu) || !add(tSuu, w[0], tSuu) || !sub(*tSuu, w[5], tSuu))
                return false;
            v[STotal] = sTotal;
            v[UTotal] = uTotal;
            v[ZSuu] = zSuu;
            v[TSuu] = tSuu;
            r.written = true;
        }
        key[size_t(*pos)] = std::move(r);
    }
    if (current && !flush())
        return false;
    QStringList sets;
    for (int i = 0; i < Width; ++i)
        sets << QStringLiteral("%1 = f.c%2").arg(QLatin1String(kColumns[i])).arg(i + 1);
    ctx.db.executeFeed(QStringLiteral("UPDATE ThiD SET %1 FROM feed(?1) f WHERE ThiD.rowid = f.c0")
                           .arg(sets.join(QStringLiteral(", "))),
                       rows);
    return true;
}
} // namespace

void postProducts(const PostingContext& ctx, int16_t flag)
{
    postProducts(ctx, LineScope::pending(flag));
}

void postProducts(const PostingContext& ctx, const LineScope& scope)
{
    const dao::Database& db = ctx.db;
    ctx.report(scope.rebuild ? QStringLiteral("売上伝票より集計中") : QStringLiteral("商品台帳：Step 1"));
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.ThiWork"));
    db.execute(QStringLiteral(
        "CREATE TEMP TABLE ThiWork (HinCode TEXT COLLATE NOCASE, EigCode INTEGER, Getudo INTEGER, "
        "SSuu INTEGER, SGaku INTEGER, SHGaku INTEGER, SNGaku INTEGER, SKGaku INTEGER, "
        "USuu INTEGER, UGaku INTEGER, UHGaku INTEGER, UNGaku INTEGER, UKGaku INTEGER, "
        "FirstPos INTEGER)"));
    dao::Params one{Value(isoDay(ctx.firstDay)), Value::int16(ctx.firstMonth)};
    const dao::Params scoped = scope.params();
    one.insert(one.end(), scoped.begin(), scoped.end());
    dao::Params params = one;
    params.insert(params.end(), one.begin(), one.end());
    // The posting takes every month of its pending lines; a rebuild only its own months.
    const QString monthWhere = scope.rebuild ? QStringLiteral("WHERE ") + scope.month(QStringLiteral("Getudo"))
                                             : QString();
    const QString lines = QStringLiteral("SELECT * FROM (%1 UNION ALL %2) %3")
                              .arg(productLinesSql(false, scope), productLinesSql(true, scope), monthWhere);
    const bool summed = ctx.sums && ctx.sums->scope() == scope;
    const int rows = summed
                         ? ctx.sums->writeProducts(db)
                         : db.execute(QStringLiteral("INSERT INTO temp.ThiWork (HinCode, EigCode, Getudo, SSuu, SGaku, SHGaku, "
                                                        "SNGaku, SKGaku, USuu, UGaku, UHGaku, UNGaku, UKGaku) "
                                                        "SELECT HinCode, EigCode, Getudo, SUM(SSuu), SUM(SGaku), SUM(SHGaku), "
                                                        "SUM(SNGaku), SUM(SKGaku), SUM(USuu), SUM(UGaku), SUM(UHGaku), SUM(UNGaku), "
                                                        "SUM(UKGaku) FROM (%1) GROUP BY HinCode COLLATE NOCASE, EigCode, Getudo")
                                             .arg(lines),
                                         params);
    if (rows == 0 && !scope.rebuild)
        return;
    if (scope.rebuild)
        ctx.report(QStringLiteral("Step1"));
    db.execute(QStringLiteral("CREATE INDEX temp.ThiWork_Key ON ThiWork (HinCode, EigCode, Getudo)"));
    // The first fiscal month touched for each product and office starts its stock chain (a
    // rebuild's chain starts at its own first month instead; the sums bring it along).
    if (!scope.rebuild && !summed)
        db.execute(QStringLiteral("UPDATE temp.ThiWork SET FirstPos = m.f FROM (SELECT rowid AS rid, "
                                  "MIN(%1) OVER (PARTITION BY HinCode, EigCode) AS f FROM temp.ThiWork) m "
                                  "WHERE ThiWork.rowid = m.rid")
                       .arg(fiscalPosSql(ctx, QStringLiteral("Getudo"))));

    // New products: thirteen zero months, and a head where the product master knows the code.
    const QString missing = QStringLiteral(
        "SELECT DISTINCT w.HinCode, w.EigCode FROM temp.ThiWork w WHERE NOT EXISTS "
        "(SELECT 1 FROM Thi h WHERE h.HinCode = w.HinCode AND h.EigCode = w.EigCode)");
    const int heads = db.scalar(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(missing)).toLong();
    if (heads > 0) {
        db.execute(QStringLiteral(
                       "INSERT OR IGNORE INTO ThiD (HinCode, EigCode, Getudo, SSuu, SGaku, SHGaku, "
                       "SNGaku, SKGaku, STotal, USuu, UGaku, UHGaku, UNGaku, UKGaku, UTotal, ZSuu, "
                       "TSuu, KSuu) "
                       "WITH RECURSIVE m(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM m WHERE g < 13) "
                       "SELECT k.HinCode, k.EigCode, m.g, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 "
                       "FROM (%1) k, m")
                       .arg(missing));
        db.execute(QStringLiteral("INSERT OR IGNORE INTO Thi (HinCode, EigCode, HinNamae, HbnCode, Zan) "
                                  "SELECT k.HinCode, k.EigCode, h.Namae, h.HbnCode, 0 "
                                  "FROM (%1) k JOIN Hin h ON h.Code = k.HinCode")
                       .arg(missing));
        if (!scope.rebuild)
            ctx.report(QStringLiteral("商品台帳：Step 7 %1 / %1").arg(heads));
    }

    // The chain's keys: the posting's touched products from their first month; a rebuild's
    // every product of its offices from its earliest fiscal month, whose movements it first
    // takes out of the month and its stock (so the stock then holds the month's opening).
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.ThiChain"));
    db.execute(QStringLiteral("CREATE TEMP TABLE ThiChain (HinCode TEXT COLLATE NOCASE, EigCode INTEGER, "
                              "FirstPos INTEGER)"));
    if (scope.rebuild) {
        ctx.report(QStringLiteral("Step2"));
        db.execute(QStringLiteral(
            "UPDATE ThiD SET ZSuu = COALESCE(ZSuu, 0) - COALESCE(SSuu, 0) + COALESCE(USuu, 0), "
            "TSuu = COALESCE(TSuu, 0) - COALESCE(SSuu, 0) + COALESCE(USuu, 0), "
            "SSuu = 0, USuu = 0, SGaku = 0, UGaku = 0, SHGaku = 0, UHGaku = 0, SNGaku = 0, UNGaku = 0, "
            "SKGaku = 0, UKGaku = 0, STotal = 0, UTotal = 0, KSuu = COALESCE(KSuu, 0) "
            "WHERE EigCode IN (SELECT e FROM temp.RebuildOffices) AND Getudo IN (SELECT g FROM temp.RebuildMonths)"));
        db.execute(QStringLiteral("INSERT INTO temp.ThiChain SELECT DISTINCT d.HinCode, d.EigCode, "
                                  "(SELECT MIN(%1) FROM temp.RebuildMonths) FROM ThiD d "
                                  "WHERE d.EigCode IN (SELECT e FROM temp.RebuildOffices) AND d.Getudo >= 0")
                       .arg(fiscalPosSql(ctx, QStringLiteral("g"))));
    } else {
        db.execute(QStringLiteral("INSERT INTO temp.ThiChain SELECT DISTINCT HinCode, EigCode, FirstPos "
                                  "FROM temp.ThiWork"));
    }

    ctx.report(scope.rebuild ? QStringLiteral("Step3") : QStringLiteral("商品台帳：Step 8"));
    const std::vector<int16_t> months = ctx.fiscalMonths();
    if (productChainInOneRead(ctx)) {
        for (int i = 1; i < 12; ++i)
            reportLink(ctx, scope, months, i);
    } else {
        addProductSums(db);
        // The stock chain, one statement per fiscal link for every key at once.
        for (int i = 1; i < 12; ++i) {
            db.execute(QStringLiteral(
                           "UPDATE ThiD SET TSuu = COALESCE(p.TSuu, 0) + COALESCE(ThiD.SSuu, 0) - COALESCE(ThiD.USuu, 0), "
                           "ZSuu = COALESCE(p.TSuu, 0) + COALESCE(ThiD.SSuu, 0) - COALESCE(ThiD.USuu, 0), KSuu = 0 "
                           "FROM ThiD p, (SELECT DISTINCT HinCode, EigCode FROM temp.ThiChain WHERE FirstPos < %1) k "
                           "WHERE ThiD.Getudo = %2 AND p.Getudo = %3 AND p.HinCode = ThiD.HinCode "
                           "AND p.EigCode = ThiD.EigCode AND k.HinCode = ThiD.HinCode AND k.EigCode = ThiD.EigCode")
                           .arg(i)
                           .arg(months[size_t(i)])
                           .arg(months[size_t(i - 1)]));
            reportLink(ctx, scope, months, i);
        }
    }
    db.execute(QStringLiteral("UPDATE Thi SET Zan = l.TSuu FROM ThiD l, "
                              "(SELECT DISTINCT HinCode, EigCode FROM temp.ThiChain) k "
                              "WHERE l.Getudo = %1 AND l.HinCode = Thi.HinCode AND l.EigCode = Thi.EigCode "
                              "AND k.HinCode = Thi.HinCode AND k.EigCode = Thi.EigCode")
                   .arg(ctx.lastMonth));
    db.execute(QStringLiteral("DROP TABLE temp.ThiWork"));
    db.execute(QStringLiteral("DROP TABLE temp.ThiChain"));
}

int buildCustomerAmounts(const PostingContext& ctx, int16_t flag)
{
    return buildCustomerAmounts(ctx, LineScope::pending(flag));
}

int buildCustomerAmounts(const PostingContext& ctx, const LineScope& scope)
{
    ctx.report(scope.rebuild ? QStringLiteral("売上伝票より集計中") : QStringLiteral("得意先台帳：Step 1"));
    // One pass over the scope's lines for the amounts and the cash sales (PostTtoD reads those
    // from it and drops it); a rebuild's also for the month tax, whose accounts and months are
    // then exactly these groups.
    if (ctx.sums && ctx.sums->scope() == scope) {
        ctx.sums->writeCustomers(ctx.db);
    } else {
        const bool tax = scope.rebuild;
        ctx.db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.CustomerLines"));
        ctx.db.execute(
            QStringLiteral("CREATE TEMP TABLE CustomerLines AS SELECT %4 AS TorCode, "
                           "COALESCE(h.NouCode, 0) AS NouCode, h.EigCode AS EigCode, l.Getudo AS g, "
                           "SUM(CASE WHEN l.Kubun = 0 THEN l.UGaku END) AS Gaku, "
                           "SUM(CASE WHEN l.Kubun = 1 THEN l.UGaku END) AS HGaku, "
                           "SUM(CASE WHEN l.Kubun = 2 THEN l.UGaku END) AS NGaku, "
                           "SUM(CASE WHEN l.Kubun = 3 THEN l.UGaku END) AS KGaku, "
                           "SUM(CASE WHEN h.Kubun = 1 THEN COALESCE(l.UGaku, 0) + COALESCE(l.ZeiGaku, 0) END) AS Genkin, "
                           "SUM(CASE WHEN h.Kubun = 1 THEN 1 ELSE 0 END) AS CashLines%1 "
                           "FROM Dud l JOIN Dur h ON h.Dno = l.Dno AND h.EigCode = l.EigCode%2 "
                           "WHERE %3 AND %4 IS NOT NULL "
                           "GROUP BY %4, COALESCE(h.NouCode, 0), h.EigCode, l.Getudo")
                .arg(tax ? QStringLiteral(", ") + MonthTax::scanColumns(LedgerKind::Customer) : QString(),
                     tax ? MonthTax::scanMaster(LedgerKind::Customer) : QString(), scope.lines(QStringLiteral("l")),
                     saleCustomerSql()),
            tax ? MonthTax::scanParams(ctx) : scope.params());
    }
    const int n = ctx.db.execute(
        QStringLiteral("INSERT INTO temp.TtoWork (TorCode, NouCode, EigCode, Getudo, Gaku, HGaku, NGaku, KGaku) "
                       "SELECT TorCode, NouCode, EigCode, -(100 * g + 1), Gaku, HGaku, NGaku, KGaku "
                       "FROM temp.CustomerLines"));
    if (n > 0)
        ctx.report(scope.rebuild ? QStringLiteral("%1 / %1 Step1").arg(n)
                                 : QStringLiteral("得意先台帳：Step 1 %1 / %1").arg(n));
    return n;
}

namespace {

// postAll, told whether there are pending lines.
void postPasses(const PostingContext& outer, int16_t flag, bool pending, RunSplit* split)
{
    // With a split, the captions also time the segments they open.
    PostingContext ctx = outer;
    QElapsedTimer total;
    QElapsedTimer segment;
    bool aggregating = false;
    qint64 aggregation = 0;
    if (split) {
        total.start();
        segment.start();
        ctx.progress = [&](const QString& text) {
            if (aggregating)
                aggregation += segment.nsecsElapsed();
            segment.start();
            aggregating = text.endsWith(QStringLiteral("：Step 1"));
            outer.report(text);
        };
    }

    // Without a pending line the passes change nothing (a rebuild starts with such a run).
    if (pending) {
        QElapsedTimer reading;
        reading.start();
        ctx.sums = LineSums::read(ctx, LineScope::pending(flag));
        aggregation += reading.nsecsElapsed();
    }
    ctx.report(kProductPass);
    if (pending)
        postProducts(ctx, flag);

    ctx.report(kSalesPass);
    if (pending) {
        Ledger::deleteWorkRows(ctx, LedgerKind::Customer);
        buildCustomerAmounts(ctx, flag);
        PostTtoD(ctx, flag);
    }

    ctx.report(kPurchasePass);
    if (pending)
        UpdateTsiD(ctx, flag);

    QElapsedTimer marking;
    marking.start();
    // The reversal rows go first, so the flip leaves them alone. Office by office through the
    // key (EigCode, Dno): a plain Dno < 0 reads every line.
    for (const char* table : {"Dur", "Dud", "Dsr", "Dsd"})
        ctx.db.execute(QStringLiteral("WITH RECURSIVE e(x) AS (SELECT MIN(EigCode) FROM %1 UNION ALL "
                                      "SELECT (SELECT MIN(EigCode) FROM %1 WHERE EigCode > x) FROM e "
                                      "WHERE x IS NOT NULL) "
                                      "DELETE FROM %1 WHERE EigCode IN (SELECT x FROM e) AND Dno < 0")
                           .arg(QLatin1String(table)));
    for (const bool sales : {true, false})
        flipPending(ctx.db, sales, flag, pending && ctx.sums ? ctx.sums->lineCount(sales) : 0);
    if (split) {
        split->marking = marking.nsecsElapsed();
        split->aggregation = aggregation;
        split->writes = total.nsecsElapsed() - split->marking - split->aggregation;
    }
}

} // namespace

void postAll(const PostingContext& ctx, int16_t flag, RunSplit* split)
{
    postPasses(ctx, flag, hasPending(ctx, flag), split);
}

const QString RunUndoneMessage = QStringLiteral("データは元のままです。");

QString runErrorText(int number, const QString& description)
{
    return QStringLiteral("エラー：") + QString::number(number) + QLatin1Char('0') + description;
}

QString runErrorText(const dao::DbError& e)
{
    if (QString damage = dbAccess::damageMessage(e); !damage.isEmpty())
        return damage;
    // A file that could not be written or read: which one and why, in the program's words.
    if (QString trouble = dbAccess::fileTrouble(e); !trouble.isEmpty())
        return runErrorText(e.number(), QString()) + QLatin1Char('\r') + trouble;
    return runErrorText(e.number(), e.description());
}

QString wholeRunErrorText(const dao::DbError& e)
{
    QString text = runErrorText(e);
    if (!dbAccess::fileTrouble(e).isEmpty())
        text += QLatin1Char('\r') + RunUndoneMessage;
    return text;
}

bool runPosting(const PostingContext& ctx, int16_t flag, RunSplit* split)
{
    entry::SaveSteps steps = runSteps(ctx, PostingLockedMessage);
    steps.write = [&ctx, flag, split] {
        try {
            // Without a pending line only the marking and the purge run, which store no amount.
            if (hasPending(ctx, flag))
                guardOverflow(ctx, LineScope::pending(flag), [&] { postPasses(ctx, flag, true, split); });
            else
                postPasses(ctx, flag, false, split);
        } catch (const dao::DbError& e) {
            // A lock is waited out by saveWithRetry, then told with PostingLockedMessage; a
            // damaged file is told by it after the rollback, when the file can be checked.
            if (e.isLocked() || e.isDamaged())
                throw;
            throw entry::SaveRefused(wholeRunErrorText(e));
        }
    };
    return entry::saveWithRetry(ctx.db, steps);
}

void installPostingRun()
{
    AfterWork_frm::setPasses([](AfterWork_frm& window, int aThiFlag) {
        PostingContext ctx = PostingContext::fromGlobals();
        auto clock = std::make_shared<QElapsedTimer>();
        auto shown = std::make_shared<QSet<QString>>();
        ctx.progress = [&window, clock, shown](const QString& text) {
            const bool pass = text == kProductPass || text == kSalesPass || text == kPurchasePass;
            // The wait always shows, and the retry's captions show again after it.
            if (text == LockWaitCaption) {
                shown->clear();
                clock->invalidate();
            }
            if (shown->contains(text))
                return;
            if (!pass && clock->isValid() && clock->elapsed() < 100)
                return;
            shown->insert(text);
            clock->start();
            window.showProgress(text);
        };
        runPosting(ctx, int16_t(aThiFlag));
    });
}

}

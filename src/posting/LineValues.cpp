#include "posting/LineValues.h"

#include "dao/Recordset.h"
#include "entry/SaveRetry.h"
#include "slips/LedgerOverflow.h"

#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace posting::LineValues {

namespace {

enum class Rule {
    Whole,   // a whole number or Null
    Money,   // the same, in ten-thousandths of a yen
    Code,    // text without a NUL, or Null; blanks after it only where a product is stored so
    Date,    // text with the year, month 1..12 and day where every ledger reads them
    Listed,  // a whole number from `low` to `high`: what the slip screen stores
    Partner, // a whole number (the slip's partner: never without one)
};

struct Column {
    const char* name;
    const char* caption;
    Rule rule;
    int low = 0, high = 0;   // Listed
    bool onHeader = false;   // the slip's header (alias h), which a line without one lacks
};

struct Layout {
    const char* table;
    LedgerOverflow::SlipKind kind;
    std::vector<Column> columns;
    const char* header = nullptr;   // joined as h when a column is on it
};

const Layout& layout(Table t)
{
    using K = LedgerOverflow::SlipKind;
    // A line's kind and billing month as the slip screen stores them: any other puts its amount
    // in no column, or in no partner's month, while its quantity still reaches the product.
    const Column getudo{"Getudo", "月度", Rule::Listed, 1, 13};
    static const std::vector<Column> line{{"Kubun", "区分", Rule::Listed, 0, 3}, {"Suu", "数量", Rule::Whole},
                                          {"UGaku", "金額", Rule::Money},      {"ZeiGaku", "消費税額", Rule::Money},
                                          {"ZeiFlag", "税区分", Rule::Whole},  getudo,
                                          {"Hizuke", "日付", Rule::Date},      {"HinCode", "商品コード", Rule::Code}};
    // A purchase line's supplier is on the line.
    const auto withSupplier = [](std::vector<Column> columns) {
        columns.push_back({"SirCode", "仕入先コード", Rule::Whole});
        return columns;
    };
    // The header's values every line of the slip is posted with: a sale's customer and
    // destination (Null: none, as 0), and the trade type (credit or cash).
    const Column trade{"Kubun", "取引区分", Rule::Listed, 0, 1, true};
    const auto withHeader = [](std::vector<Column> columns, std::initializer_list<Column> header) {
        columns.insert(columns.end(), header);
        return columns;
    };
    static const Layout sales{"Dud", K::Sales,
                              withHeader(line, {{"TorCode", "得意先コード", Rule::Partner, 0, 0, true},
                                                {"NouCode", "納入先コード", Rule::Whole, 0, 0, true}, trade}),
                              "Dur"};
    static const Layout purchases{"Dsd", K::Purchase, withHeader(withSupplier(line), {trade}), "Dsr"};
    // What the month tax reads of a line (MonthTax.h).
    static const std::vector<Column> tax{{"UGaku", "金額", Rule::Money},
                                         {"ZeiGaku", "消費税額", Rule::Money},
                                         {"ZeiFlag", "税区分", Rule::Whole},
                                         getudo};
    static const Layout salesTax{"Dud", K::Sales, tax};
    static const Layout purchasesTax{"Dsd", K::Purchase, withSupplier(tax)};
    static const Layout receipts{"Dny", K::Receipt,
                                 {{"Kubun", "区分", Rule::Whole}, {"NGaku", "金額", Rule::Money}, {"Getudo", "月度", Rule::Whole}}};
    static const Layout payments{"Dsh", K::Payment,
                                 {{"Kubun", "区分", Rule::Whole}, {"sGaku", "金額", Rule::Money}, {"Getudo", "月度", Rule::Whole}}};
    switch (t) {
    case Table::Sales:
        return sales;
    case Table::Purchases:
        return purchases;
    case Table::SalesTax:
        return salesTax;
    case Table::PurchasesTax:
        return purchasesTax;
    case Table::Receipts:
        return receipts;
    case Table::Payments:
        break;
    }
    return payments;
}

enum Reason { Fine, NotANumber, TooLarge, Fraction, NotInteger, BadCharacter, TrailingBlank, Missing, Wrong };

QString valueOf(const Column& c) { return QLatin1String(c.onHeader ? "h." : "l.") + QLatin1String(c.name); }

// A code's blanks after its text ("AB-009  ") where the code names no product as it is stored
// and would name one without them: the line would start a product of its own. A product stored
// with the blanks (typed so on the product screen) is posted under them. A code of blanks only
// is the empty code. A reversal (Dno < 0) keeps the code its line was posted under, which an
// earlier version may have posted with the blanks: it takes its amounts back out as it is.
QString trailingBlankSql(const QString& v)
{
    return QStringLiteral("(l.Dno > 0 AND typeof(%1) = 'text' AND substr(%1, -1) = ' ' AND rtrim(%1) <> '' AND NOT EXISTS "
                          "(SELECT 1 FROM Hin WHERE Code = %1) AND EXISTS (SELECT 1 FROM Hin WHERE Code = rtrim(%1)))")
        .arg(v);
}

// A date whose year, month or day is not where the ledgers read them: the product month from
// characters 6 and 7, the year's first day and the tax switch by the first ten characters
// ('20241001' gives month 0, '  2024-08-13' month 4 and a day before the year). A time after
// the day is read by none.
QString notADateSql(const QString& v)
{
    return QStringLiteral("(typeof(%1) <> 'text' OR %1 NOT GLOB '[0-9][0-9][0-9][0-9][-/][0-9][0-9][-/][0-9][0-9]*' "
                          "OR substr(%1, 6, 2) NOT BETWEEN '01' AND '12')")
        .arg(v);
}

// True for a value of column `c` that the rule refuses (a cheap test for every row).
QString refusedSql(const Column& c)
{
    const QString v = valueOf(c);
    QString refused;
    switch (c.rule) {
    case Rule::Whole:
    case Rule::Money:
        refused = QStringLiteral("typeof(%1) NOT IN ('integer', 'null')").arg(v);
        break;
    case Rule::Partner:
        refused = QStringLiteral("typeof(%1) <> 'integer'").arg(v);
        break;
    case Rule::Listed:
        refused = QStringLiteral("typeof(%1) <> 'integer' OR %1 NOT BETWEEN %2 AND %3").arg(v).arg(c.low).arg(c.high);
        break;
    case Rule::Date:
        refused = notADateSql(v);
        break;
    case Rule::Code:
        refused = QStringLiteral("typeof(%1) = 'blob' OR instr(CAST(%1 AS BLOB), x'00') > 0 OR %2")
                      .arg(v, trailingBlankSql(v));
        break;
    }
    // A line without header is posted with its own values only.
    return c.onHeader ? QStringLiteral("h.EigCode IS NOT NULL AND (%1)").arg(refused) : refused;
}

// Why the rule refuses the value (a Reason), for the one row found.
QString reasonSql(const Column& c)
{
    const QString v = valueOf(c);
    if (c.rule == Rule::Code)
        return QStringLiteral("CASE WHEN %1 THEN %2 WHEN %3 THEN %4 ELSE %5 END")
            .arg(trailingBlankSql(v))
            .arg(TrailingBlank)
            .arg(refusedSql(c))
            .arg(BadCharacter)
            .arg(Fine);
    if (c.rule == Rule::Date)
        return QStringLiteral("CASE WHEN %1 IS NULL THEN %2 WHEN %3 THEN %4 ELSE %5 END")
            .arg(v)
            .arg(Missing)
            .arg(notADateSql(v))
            .arg(Wrong)
            .arg(Fine);
    // A REAL: beyond the 64-bit range, with a fraction, or whole but not stored as an integer.
    const bool required = c.rule == Rule::Partner || c.rule == Rule::Listed;
    const QString outside = c.rule == Rule::Listed
                                ? QStringLiteral("WHEN %1 NOT BETWEEN %2 AND %3 THEN %4 ").arg(v).arg(c.low).arg(c.high).arg(Wrong)
                                : QString();
    return QStringLiteral("CASE %1WHEN typeof(%2) IN ('text', 'blob') THEN %3 "
                          "WHEN typeof(%2) = 'real' THEN CASE WHEN abs(%2) >= 9223372036854775808.0 THEN %4 "
                          "WHEN %2 <> CAST(%2 AS INTEGER) THEN %5 ELSE %6 END WHEN %2 IS NULL THEN %7 %8ELSE %9 END")
        .arg(c.onHeader ? QStringLiteral("WHEN h.EigCode IS NULL THEN %1 ").arg(Fine) : QString(), v)
        .arg(NotANumber)
        .arg(TooLarge)
        .arg(Fraction)
        .arg(NotInteger)
        .arg(required ? Missing : Fine)
        .arg(outside)
        .arg(Fine);
}

QString reasonText(const Column& c, int reason)
{
    const QString what = QStringLiteral("伝票の") + QString::fromUtf8(c.caption);
    switch (reason) {
    case NotANumber:
        return what + QStringLiteral("が数値ではありません。");
    case TooLarge:
        return what + QStringLiteral("が大きすぎます。");
    case Fraction:
        return what + (c.rule == Rule::Money ? QStringLiteral("に0.0001円未満の端数があります。")
                                             : QStringLiteral("が整数ではありません。"));
    case NotInteger:
        return what + QStringLiteral("が整数で記録されていません。");
    case TrailingBlank:
        return what + QStringLiteral("の末尾に空白があります。");
    case Missing:
        return what + QStringLiteral("がありません。");
    case Wrong:
        return what + QStringLiteral("が正しくありません。");
    default:
        return what + QStringLiteral("に使えない文字があります。");
    }
}

} // namespace

void refuseForeign(const dao::Database& db, Table table, const QString& where, const dao::Params& params,
                   const QString& join)
{
    const Layout& t = layout(table);
    // The header once per line, by its key; the caller's own join (the month tax's) reads none.
    const bool header = t.header
        && std::any_of(t.columns.begin(), t.columns.end(), [](const Column& c) { return c.onHeader; });
    const QString joined = header ? QStringLiteral("LEFT JOIN %1 h ON h.EigCode = l.EigCode AND h.Dno = l.Dno %2")
                                        .arg(QLatin1String(t.header), join)
                                  : join;
    QStringList refused, reasons;
    for (const Column& c : t.columns) {
        refused << QStringLiteral("(%1)").arg(refusedSql(c));
        reasons << reasonSql(c);
    }
    dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT l.EigCode, l.Dno, l.Eda, %1 FROM %2 l %3 WHERE (%4) "
                                                        "AND (%5) ORDER BY l.EigCode, l.Dno, l.Eda LIMIT 1")
                                             .arg(reasons.join(QStringLiteral(", ")), QLatin1String(t.table), joined,
                                                  where, refused.join(QStringLiteral(" OR "))),
                                         params);
    if (rs.eof())
        return;
    const Value eig = rs.field(0), dno = rs.field(1), eda = rs.field(2);
    size_t column = 0;
    int reason = Fine;
    for (; column < t.columns.size(); ++column) {
        reason = rs.field(int(3 + column)).toInt();
        if (reason != Fine)
            break;
    }
    rs.close();
    // The line as the screen counts it: its place among the slip's lines.
    const int line = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EigCode = ? AND Dno = ? AND Eda <= ?")
                                   .arg(QLatin1String(t.table)),
                               {eig, dno, eda})
                         .toLong();
    const LedgerOverflow::Slip slip{t.kind, eig.toInt(), std::abs(dno.toLong())};
    throw entry::SaveRefused(reasonText(t.columns.at(std::min(column, t.columns.size() - 1)), reason) + QLatin1Char('\r')
                             + LedgerOverflow::slipText(slip) + QStringLiteral("　%1行目").arg(line));
}

}

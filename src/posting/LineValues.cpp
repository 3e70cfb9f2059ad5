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
    Code,    // text without a NUL and without blanks after it, or Null
    Date,    // text whose month (characters 6 and 7) is 1..12, as the product month takes it
};

struct Column {
    const char* name;
    const char* caption;
    Rule rule;
};

struct Layout {
    const char* table;
    LedgerOverflow::SlipKind kind;
    std::vector<Column> columns;
};

const Layout& layout(Table t)
{
    using K = LedgerOverflow::SlipKind;
    static const std::vector<Column> line{{"Kubun", "区分", Rule::Whole},      {"Suu", "数量", Rule::Whole},
                                          {"UGaku", "金額", Rule::Money},      {"ZeiGaku", "消費税額", Rule::Money},
                                          {"ZeiFlag", "税区分", Rule::Whole},  {"Getudo", "月度", Rule::Whole},
                                          {"Hizuke", "日付", Rule::Date},      {"HinCode", "商品コード", Rule::Code}};
    // A purchase line's supplier is on the line.
    const auto withSupplier = [](std::vector<Column> columns) {
        columns.push_back({"SirCode", "仕入先コード", Rule::Whole});
        return columns;
    };
    static const Layout sales{"Dud", K::Sales, line};
    static const Layout purchases{"Dsd", K::Purchase, withSupplier(line)};
    // What the month tax reads of a line (MonthTax.h).
    static const std::vector<Column> tax{{"UGaku", "金額", Rule::Money},
                                         {"ZeiGaku", "消費税額", Rule::Money},
                                         {"ZeiFlag", "税区分", Rule::Whole},
                                         {"Getudo", "月度", Rule::Whole}};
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

enum Reason { Fine, NotANumber, TooLarge, Fraction, NotInteger, BadCharacter, TrailingBlank, NoDate, NotADate };

// A code's blanks after its text ("AB-009  "): no product row has them, so the line would
// start a product of its own. A code of blanks only is the empty code.
QString trailingBlankSql(const QString& v)
{
    return QStringLiteral("(typeof(%1) = 'text' AND substr(%1, -1) = ' ' AND rtrim(%1) <> '')").arg(v);
}

// A date whose product month is not a month ('20241001' gives 0, Null none): the line would be
// in its partner's ledger and in no product month.
QString notADateSql(const QString& v)
{
    return QStringLiteral("(typeof(%1) <> 'text' OR CAST(substr(%1, 6, 2) AS INTEGER) NOT BETWEEN 1 AND 12)").arg(v);
}

// True for a value of column `c` that the rule refuses (a cheap test for every row).
QString refusedSql(const Column& c)
{
    const QString v = QStringLiteral("l.") + QLatin1String(c.name);
    switch (c.rule) {
    case Rule::Whole:
    case Rule::Money:
        return QStringLiteral("typeof(%1) NOT IN ('integer', 'null')").arg(v);
    case Rule::Date:
        return notADateSql(v);
    case Rule::Code:
        break;
    }
    return QStringLiteral("typeof(%1) = 'blob' OR instr(CAST(%1 AS BLOB), x'00') > 0 OR %2").arg(v, trailingBlankSql(v));
}

// Why the rule refuses the value (a Reason), for the one row found.
QString reasonSql(const Column& c)
{
    const QString v = QStringLiteral("l.") + QLatin1String(c.name);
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
            .arg(NoDate)
            .arg(notADateSql(v))
            .arg(NotADate)
            .arg(Fine);
    // A REAL: beyond the 64-bit range, with a fraction, or whole but not stored as an integer.
    return QStringLiteral("CASE WHEN typeof(%1) IN ('text', 'blob') THEN %2 "
                          "WHEN typeof(%1) = 'real' THEN CASE WHEN abs(%1) >= 9223372036854775808.0 THEN %3 "
                          "WHEN %1 <> CAST(%1 AS INTEGER) THEN %4 ELSE %5 END ELSE %6 END")
        .arg(v)
        .arg(NotANumber)
        .arg(TooLarge)
        .arg(Fraction)
        .arg(NotInteger)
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
    case NoDate:
        return what + QStringLiteral("がありません。");
    case NotADate:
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
    QStringList refused, reasons;
    for (const Column& c : t.columns) {
        refused << QStringLiteral("(%1)").arg(refusedSql(c));
        reasons << reasonSql(c);
    }
    dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT l.EigCode, l.Dno, l.Eda, %1 FROM %2 l %3 WHERE (%4) "
                                                        "AND (%5) ORDER BY l.EigCode, l.Dno, l.Eda LIMIT 1")
                                             .arg(reasons.join(QStringLiteral(", ")), QLatin1String(t.table), join,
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

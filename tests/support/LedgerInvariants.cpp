/*
 * Checks the two ledgers by reading their rows back, and collects each broken rule as a line of
 * text instead of stopping at the first. checkLedger() runs once per ledger in three passes: it
 * loads and checks the month rows by key, reads the heads, and then follows the balance from month
 * to month. checkNoReal() looks only at how the values are stored.
 */
#include "LedgerInvariants.h"

#include "dao/Recordset.h"
#include "runtime/Currency.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>

namespace {

// The order matters: Month and checkLedger() read the amounts by position, with 0 to 3 the parts
// of KTotal (5), 4 ZeiGaku and 6 to 11 the parts of NTotal (12). The number of names must match
// the 13 of the array in Month.
const QStringList kAmounts{"Gaku",   "HGaku",  "NGaku",    "KGaku",  "ZeiGaku",
                           "KTotal", "Genkin", "Kogite",   "Furikomi", "Tegata",
                           "Sousai", "Chousei", "NTotal"};

struct Month {
    Currency zen;
    std::array<std::optional<Currency>, 13> amounts;
    Currency value(int i) const { return amounts[size_t(i)].value_or(Currency(0)); }
    // With Zenkaigaku 100, KTotal 50, ZeiGaku 5 and NTotal 30 the balance is 125.
    Currency balance() const { return zen + value(5) + value(4) - value(12); }
};

// rowCount also counts duplicates, which months, keyed by Getudo, would hide: 14 rows with two for
// month 5 leave 13 entries but a count of 14.
struct KeyRows {
    std::map<int, Month> months;   // Getudo -> row
    int rowCount = 0;
};

void checkLedger(const dao::Database& db, const QString& head, const QString& monthsTable,
                 const QStringList& keys, int16_t firstMonth, int16_t lastMonth, QStringList& out)
{
    const QString keyList = keys.join(QStringLiteral(", "));
    // Head and month rows give the same text for the same key, such as "(12, 0, 1)", so the two
    // maps can be matched by it.
    const auto keyText = [&](const dao::Recordset& rs) {
        QStringList parts;
        for (const QString& k : keys)
            parts << rs[k].toText();
        return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    };

    std::map<QString, KeyRows> byKey;
    dao::Recordset rs = db.openRecordset(
        QStringLiteral("SELECT %1, Getudo, Zenkaigaku, %2 FROM %3 ORDER BY %1, Getudo")
            .arg(keyList, kAmounts.join(QStringLiteral(", ")), monthsTable));
    for (; !rs.eof(); rs.moveNext()) {
        const QString key = keyText(rs);
        const int g = rs["Getudo"].toInt();
        if (g < 0) {
            out << QStringLiteral("%1 %2: work row %3 left").arg(monthsTable, key).arg(g);
            continue;
        }
        KeyRows& k = byKey[key];
        ++k.rowCount;
        Month m;
        m.zen = rs["Zenkaigaku"].toCurrency();
        for (int i = 0; i < kAmounts.size(); ++i) {
            // A Null is reported and its amount left unset, so that the sums below go on with 0
            // for it.
            const Value v = rs[kAmounts[i]];
            if (v.isNull())
                out << QStringLiteral("%1 %2 month %3: %4 is Null").arg(monthsTable, key).arg(g).arg(kAmounts[i]);
            else
                m.amounts[size_t(i)] = v.toCurrency();
        }
        if (m.value(5) != m.value(0) + m.value(1) + m.value(2) + m.value(3))
            out << QStringLiteral("%1 %2 month %3: KTotal %4 is not its parts").arg(monthsTable, key).arg(g).arg(m.value(5).toString());
        if (m.value(12) != m.value(6) + m.value(7) + m.value(8) + m.value(9) + m.value(10) + m.value(11))
            out << QStringLiteral("%1 %2 month %3: NTotal %4 is not its parts").arg(monthsTable, key).arg(g).arg(m.value(12).toString());
        k.months[g] = m;
    }

    // An empty optional is a head whose Zan is Null; a key without a head is not in the map at
    // all.
    std::map<QString, std::optional<Currency>> zan;
    dao::Recordset hs = db.openRecordset(QStringLiteral("SELECT %1, Zan FROM %2").arg(keyList, head));
    for (; !hs.eof(); hs.moveNext()) {
        const QString key = keyText(hs);
        zan[key] = hs["Zan"].isNull() ? std::nullopt : std::optional<Currency>(hs["Zan"].toCurrency());
        if (!byKey.count(key))
            out << QStringLiteral("%1 %2: head without month rows").arg(head, key);
    }

    for (const auto& [key, k] : byKey) {
        // Thirteen rows with each of 1 to 13 present leave no room for a duplicate or another
        // month. The at() calls below rely on this.
        bool complete = k.rowCount == 13;
        for (int g = 1; g <= 13; ++g)
            complete = complete && k.months.count(g);
        if (!complete) {
            out << QStringLiteral("%1 %2: %3 month rows, not 1..13").arg(monthsTable, key).arg(k.rowCount);
            continue;
        }
        int p = firstMonth;
        // Eleven steps join twelve months: from firstMonth 4, p % 12 + 1 gives 5 up to 12, then 12
        // % 12 + 1 = 1, and ends at 3. firstMonth must lie in 1..12.
        for (int i = 1; i < 12; ++i) {
            const int c = p % 12 + 1;
            const Currency expected = k.months.at(p).balance();
            if (k.months.at(c).zen != expected)
                out << QStringLiteral("%1 %2 month %3: Zenkaigaku %4, balance of month %5 is %6")
                           .arg(monthsTable, key).arg(c).arg(k.months.at(c).zen.toString()).arg(p)
                           .arg(expected.toString());
            p = c;
        }
        const Currency last = k.months.at(lastMonth).balance();
        if (k.months.at(13).zen != last)
            out << QStringLiteral("%1 %2: Zenkaigaku of 13 is %3, balance of month %4 is %5")
                       .arg(monthsTable, key, k.months.at(13).zen.toString()).arg(lastMonth).arg(last.toString());
        const auto h = zan.find(key);
        // A Null Zan compares unequal to every amount and so is reported too.
        if (h != zan.end() && h->second != last)
            out << QStringLiteral("%1 %2: Zan %3, balance of month %4 is %5")
                       .arg(head, key, h->second ? h->second->toString() : QStringLiteral("Null"))
                       .arg(lastMonth).arg(last.toString());
    }
}

// Money is a 64-bit integer: a REAL in a ledger table is a sum that overflowed.
void checkNoReal(const dao::Database& db, QStringList& out)
{
    for (const char* table : {"Thi", "ThiD", "Tto", "TtoD", "Tsi", "TsiD"}) {
        // The column names come from the table itself, so a new column is checked without a change
        // here. A row counts once, however many of its columns hold a REAL.
        QStringList types;
        dao::Recordset cols = db.openRecordset(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
        for (; !cols.eof(); cols.moveNext())
            types << QStringLiteral("typeof(%1)").arg(cols.field(0).toText());
        const int n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 'real' IN (%2)")
                                    .arg(QLatin1String(table), types.join(QStringLiteral(", "))))
                          .toLong();
        if (n > 0)
            out << QStringLiteral("%1: %2 rows hold a REAL").arg(QLatin1String(table)).arg(n);
    }
}

}

QStringList ledgerViolations(const dao::Database& db, int16_t firstMonth, int16_t lastMonth)
{
    QStringList out;
    checkLedger(db, QStringLiteral("Tto"), QStringLiteral("TtoD"),
                {QStringLiteral("TorCode"), QStringLiteral("NouCode"), QStringLiteral("EigCode")},
                firstMonth, lastMonth, out);
    checkLedger(db, QStringLiteral("Tsi"), QStringLiteral("TsiD"),
                {QStringLiteral("SirCode"), QStringLiteral("EigCode")}, firstMonth, lastMonth, out);
    checkNoReal(db, out);
    return out;
}

void expectLedgerInvariants(const dao::Database& db, int16_t firstMonth, int16_t lastMonth)
{
    const QStringList v = ledgerViolations(db, firstMonth, lastMonth);
    EXPECT_TRUE(v.isEmpty()) << v.join(QLatin1Char('\n')).toStdString();
}

/*
 * Posts receipts and payments into the customer and supplier ledgers and keeps their running
 * balances. A posting first makes sure the key has a head row and thirteen month rows, then adds
 * the amounts to one month, and then carries the balance through the fiscal year into the head.
 * That order matters, because the later steps only update rows that exist. The ledger kind selects
 * the tables and key columns, so both ledgers share the same statements. Nothing here begins or
 * commits a transaction, so the writes of one posting belong together only when the caller has one
 * open.
 */
#include "slips/Daichou.h"

#include "common/Global.h"
#include "common/UtilityLookups.h"
#include "common/UtilitySlipNo.h"
#include "common/dbAccess.h"
#include "dao/DbError.h"
#include "dao/Recordset.h"
#include "slips/LedgerOverflow.h"

#include <array>
#include <stdexcept>

namespace Daichou {

namespace {

// Table and key texts of the two ledgers: fixed in the code, never from input.
struct LedgerTables {
    // The placeholders are positional, so keyWhere, keyCols, keyMarks and the values from
    // keyParams must name the same columns in the same order.
    QString head;
    QString months;
    QString keyWhere;   // "TorCode = ? AND NouCode = ? AND EigCode = ?"
    QString monthWhere; // keyWhere for the month table (TtoD's key index holds months 0 and up)
    QString keyCols;    // "TorCode, NouCode, EigCode"
    QString keyMarks;   // "?, ?, ?"
};

const LedgerTables& tables(LedgerKind kind)
{
    static const LedgerTables customer{
        QStringLiteral("Tto"), QStringLiteral("TtoD"),
        QStringLiteral("TorCode = ? AND NouCode = ? AND EigCode = ?"),
        QStringLiteral("TorCode = ? AND NouCode = ? AND EigCode = ? AND Getudo >= 0"),
        QStringLiteral("TorCode, NouCode, EigCode"), QStringLiteral("?, ?, ?")};
    static const LedgerTables supplier{
        QStringLiteral("Tsi"), QStringLiteral("TsiD"),
        QStringLiteral("SirCode = ? AND EigCode = ?"), QStringLiteral("SirCode = ? AND EigCode = ?"),
        QStringLiteral("SirCode, EigCode"), QStringLiteral("?, ?")};
    return kind == LedgerKind::Customer ? customer : supplier;
}

// A supplier key has no destination column. Passing nouCode as well would shift every value bound
// after it.
dao::Params keyParams(const LedgerKey& key)
{
    if (key.kind == LedgerKind::Customer)
        return {Value::int32(key.code), Value::int32(key.nouCode), Value::int16(key.eigCode)};
    return {Value::int32(key.code), Value::int16(key.eigCode)};
}

// Takes `a` by value, so the caller's list stays unchanged. Values are joined in the order of the
// question marks: SET values, then key, then month.
dao::Params concat(dao::Params a, const dao::Params& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

QString blankIfEmpty(const QString& s) { return s.isEmpty() ? QStringLiteral(" ") : s; }

// The head row, from the partner's master, when the key has none.
void ensureHead(const dao::Database& db, const LedgerKey& key, int16_t seiFlag)
{
    const LedgerTables& t = tables(key.kind);
    // An existing head is left untouched, so its names, closing day and year stay as they were
    // when the row was created.
    const Value found = db.scalar(
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(t.head, t.keyWhere), keyParams(key));
    if (found.toLong() > 0)
        return;
    if (key.kind == LedgerKind::Customer) {
        const TorHeader h = Utility::getTorHeader(key.code);
        // Destination 0 is the customer itself: its row gets a blank destination name and a Null
        // SeiFlag, whatever flag was passed in.
        const Value nouNamae = key.nouCode != 0 ? Value(options::getNouLabel(key.code, key.nouCode))
                                                : Value(QStringLiteral(" "));
        const Value flag = key.nouCode != 0 ? Value::int16(seiFlag) : Value::null();
        db.execute(QStringLiteral("INSERT INTO Tto (TorCode, NouCode, EigCode, TorNamae, TbnCode, "
                                  "TbnNamae, NouNamae, Sime, Nendo, SeiFlag, Zan) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {Value::int32(key.code), Value::int32(key.nouCode), Value::int16(key.eigCode),
                    Value(blankIfEmpty(h.TorNamae)), Value::int16(h.TbnCode),
                    Value(blankIfEmpty(h.TbnNamae)), nouNamae, Value::int16(h.Sime),
                    Value::int32(Global::gNendo), flag, Value(Currency(0))});
    } else {
        const SirHeader h = Utility::getSirHeader(key.code);
        db.execute(QStringLiteral("INSERT INTO Tsi (SirCode, EigCode, SirNamae, SbnCode, SbnNamae, "
                                  "Sime, Nendo, Zan) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {Value::int32(key.code), Value::int16(key.eigCode),
                    Value(blankIfEmpty(h.SirNamae)), Value::int16(h.SbnCode),
                    Value(blankIfEmpty(h.SbnNamae)), Value::int16(Value(h.Sime).toInt()),
                    Value::int32(Global::gNendo), Value(Currency(0))});
    }
}

// Months 1..13 with zero amounts and Zenkaigaku where missing: writers never store Null.
void ensureMonths(const dao::Database& db, const LedgerKey& key)
{
    const LedgerTables& t = tables(key.kind);
    // Rows already present collide with the table's key and are skipped, so their amounts survive.
    // The key marks stand in the SELECT list, so one set of key values serves all thirteen
    // generated months.
    db.execute(QStringLiteral(
                   "INSERT OR IGNORE INTO %1 (%2, Getudo, Zenkaigaku, Gaku, HGaku, NGaku, KGaku, ZeiGaku, "
                   "KTotal, Genkin, Kogite, Furikomi, Tegata, Sousai, Chousei, NTotal) "
                   "WITH RECURSIVE m(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM m WHERE g < 13) "
                   "SELECT %3, g, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 FROM m")
                   .arg(t.months, t.keyCols, t.keyMarks),
               keyParams(key));
}

// "1".."13" -> the month; anything else is refused before a row is written.
int16_t billingMonth(const QString& getudo)
{
    bool ok = false;
    const int g = getudo.trimmed().toInt(&ok);
    if (!ok || g < 1 || g > 13)
        throw dao::DbError(dao::err::ConversionError,
                           QStringLiteral("billing month out of range: ") + getudo,
                           QStringLiteral("Daichou"));
    return int16_t(g);
}

// Where a sum of the key's month left the money range.
[[noreturn]] void refuseAt(const LedgerKey& key, int month)
{
    // Must not return: inRange has no value to give back after calling it.
    LedgerOverflow::Place p;
    p.ledger = key.kind == LedgerKind::Customer ? LedgerOverflow::Ledger::Customer : LedgerOverflow::Ledger::Supplier;
    p.code = QString::number(key.code);
    p.nouCode = key.nouCode;
    p.eigCode = key.eigCode;
    p.month = int16_t(month);
    LedgerOverflow::refuse(p);
}

// `sum` worked out with Currency's checked arithmetic; leaving the money range is refused for
// the key's month.
template <typename Sum>
Currency inRange(const LedgerKey& key, int month, Sum sum)
{
    // The sum arrives as a callable so that its arithmetic runs inside this try. Exceptions other
    // than an overflow pass through unchanged.
    try {
        return sum();
    } catch (const std::overflow_error&) {
        refuseAt(key, month);
    }
}

} // namespace

void ClearAmounts(LedgerAmounts& amounts) { amounts = LedgerAmounts{}; }

void ClearThiRec(ThiWorkRec& rec) { rec = ThiWorkRec{}; }

Currency* kindSlot(LedgerAmounts& a, int kind)
{
    // The result points into the caller's struct, so writing through it changes `a`. Kind 3 gives
    // Furikomi; a kind outside 1 to 6 gives nullptr, which has to be tested before use.
    switch (kind) {
    case 1: return &a.Genkin;
    case 2: return &a.Kogite;
    case 3: return &a.Furikomi;
    case 4: return &a.Tegata;
    case 5: return &a.Sousai;
    case 6: return &a.Chousei;
    default: return nullptr;
    }
}

void PostTtoNyukin(int32_t torCode, int32_t nouCode, const LedgerAmounts& amounts,
                   const QString& getudo, int16_t eigCode, int16_t seiFlag)
{
    PostDaichou(QStringLiteral("TTO"), torCode, nouCode, amounts, getudo, eigCode, seiFlag);
    // A destination's receipt also counts for the customer itself unless seiFlag is 2. With
    // nouCode 5 and flag 1, 1000 is added to both keys; with flag 2, only to destination 5. The
    // test for 0 keeps a receipt of the customer itself from being added twice.
    if (nouCode != 0 && seiFlag != 2)
        PostDaichou(QStringLiteral("TTO"), torCode, 0, amounts, getudo, eigCode, seiFlag);
}

// Amounts are added to what the month holds, so repeating a call posts them again, and negative
// amounts take a posting back.
void PostDaichou(const QString& kind, int32_t code, int32_t nouCode, const LedgerAmounts& amounts,
                 const QString& getudo, int16_t eigCode, int16_t seiFlag)
{
    const int16_t month = billingMonth(getudo);
    LedgerKey key;
    // The comparison is exact and case-sensitive; any text but "TTO" selects the supplier ledger.
    key.kind = kind == QLatin1String("TTO") ? LedgerKind::Customer : LedgerKind::Supplier;
    key.code = code;
    key.nouCode = key.kind == LedgerKind::Customer ? nouCode : 0;
    key.eigCode = eigCode;
    const dao::Database& db = dbAccess::gDB;

    ensureHead(db, key, seiFlag);
    ensureMonths(db, key);

    // The month's new amounts are summed here, checked: SQL's "+" would turn a sum beyond the
    // range into a REAL without error.
    const LedgerTables& t = tables(key.kind);
    const dao::Params where = concat(keyParams(key), {Value::int16(month)});
    dao::Recordset rs = db.openRecordset(
        QStringLiteral("SELECT Genkin, Kogite, Furikomi, Tegata, Sousai, Chousei FROM %1 WHERE %2 AND Getudo = ?")
            .arg(t.months, t.monthWhere),
        where);
    // The order must match the columns of the SELECT above and of the UPDATE below, since all
    // three are paired by position.
    const Currency added[] = {amounts.Genkin, amounts.Kogite, amounts.Furikomi,
                              amounts.Tegata, amounts.Sousai, amounts.Chousei};
    dao::Params values;
    Currency total;
    for (int i = 0; i < 6; ++i) {
        const Currency old = rs.eof() ? Currency() : rs.field(i).toCurrency();
        const Currency v = inRange(key, month, [&] { return old + added[i]; });
        // NTotal is rebuilt from the six new sums, not raised from its old value. Genkin 1000 plus
        // 500 and Furikomi 2000 plus 0 give 3500.
        total = inRange(key, month, [&] { return total + v; });
        values.push_back(Value(v));
    }
    rs.close();
    values.push_back(Value(total));
    // The sales columns keep their values; only a Null in them becomes 0.
    db.execute(QStringLiteral(
                   "UPDATE %1 SET Gaku = IFNULL(Gaku, 0), HGaku = IFNULL(HGaku, 0), "
                   "NGaku = IFNULL(NGaku, 0), KGaku = IFNULL(KGaku, 0), "
                   "ZeiGaku = IFNULL(ZeiGaku, 0), KTotal = IFNULL(KTotal, 0), "
                   "Genkin = ?, Kogite = ?, Furikomi = ?, Tegata = ?, Sousai = ?, Chousei = ?, NTotal = ? "
                   "WHERE %2 AND Getudo = ?")
                   .arg(t.months, t.monthWhere),
               concat(values, where));
    // Comes after the update because the chain reads NTotal back from the table.
    RecalcZandaka(key);
}

// Carries each month's closing balance into the next month's Zenkaigaku. From April 10000 with a
// movement of +2000, May opens at 12000; a May movement of -5000 opens June at 7000. The first
// month's Zenkaigaku is the starting point and is not rewritten.
Currency recalcChain(const dao::Database& db, const LedgerKey& key, int16_t firstMonth,
                     int16_t lastMonth)
{
    const LedgerTables& t = tables(key.kind);
    dao::Recordset rs = db.openRecordset(
        QStringLiteral("SELECT Getudo, Zenkaigaku, KTotal, ZeiGaku, NTotal FROM %1 "
                       "WHERE %2 AND Getudo BETWEEN 1 AND 12")
            .arg(t.months, t.monthWhere),
        keyParams(key));
    struct Month {
        bool present = false;
        Value zenkaigaku;
        Currency movement;   // KTotal + ZeiGaku - NTotal
    };
    // Indexed by calendar month, with slot 0 unused; firstMonth must therefore be 1 to 12. A month
    // without a row keeps a zero movement, so the balance passes through it unchanged.
    std::array<Month, 13> months{};
    for (; !rs.eof(); rs.moveNext()) {
        const int g = rs["Getudo"].toInt();
        Month& m = months[size_t(g)];
        m.present = true;
        m.zenkaigaku = rs["Zenkaigaku"];
        m.movement = inRange(key, g, [&] {
            return rs["KTotal"].toCurrency() + rs["ZeiGaku"].toCurrency() - rs["NTotal"].toCurrency();
        });
    }
    rs.close();

    const QString setZen = QStringLiteral("UPDATE %1 SET Zenkaigaku = ? WHERE %2 AND Getudo = ?")
                               .arg(t.months, t.monthWhere);
    int m = firstMonth;
    const Month& first = months[size_t(m)];
    Currency balance = inRange(key, m, [&] { return first.zenkaigaku.toCurrency() + first.movement; });
    // At most eleven steps follow the first month, so the loop ends even if lastMonth is never
    // met. Equal first and last months skip it.
    for (int step = 1; step < 12 && m != lastMonth; ++step) {
        // Wraps the calendar: 12 is followed by 1, and 3 by 4.
        m = m % 12 + 1;
        Month& row = months[size_t(m)];
        // Only openings that differ are written. Null is tested separately so that it is replaced
        // even when the balance is 0.
        if (row.present && (row.zenkaigaku.isNull() || row.zenkaigaku.toCurrency() != balance))
            db.execute(setZen, concat(concat({Value(balance)}, keyParams(key)), {Value::int16(int16_t(m))}));
        balance = inRange(key, m, [&] { return balance + row.movement; });
    }

    db.execute(QStringLiteral("UPDATE %1 SET Zan = ? WHERE %2").arg(t.head, t.keyWhere),
               concat({Value(balance)}, keyParams(key)));
    // Month 13 receives the closing balance as its opening; its own amounts take no part in the
    // chain.
    db.execute(setZen, concat(concat({Value(balance)}, keyParams(key)), {Value::int16(13)}));
    return balance;
}

Currency RecalcZandaka(const LedgerKey& key)
{
    return recalcChain(dbAccess::gDB, key, Global::gFirstMonth, Global::gLastMonth);
}

}

/*
 * Reads, checks, saves and cancels cash slips held in one of two tables, Dny or Dsh, with table_
 * choosing the table, its column names and the ledger routine. A slip is a set of rows sharing Dno
 * and EigCode and ordered by Eda. Register runs checkInput and checkGetudo first, then hands a
 * write step to entry::saveWithRetry. Saving over a stored slip is a cancel followed by a fresh
 * write: cancelStored posts the old sums back with the sign turned and deletes the rows, then
 * writeRows inserts the new ones and posts their sums. Rows and ledger therefore have to change
 * together.
 */
#include "slips/CashStore.h"

#include "common/Global.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/UtilitySlipNo.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "entry/SaveRetry.h"
#include "runtime/Cp932.h"
#include "slips/Daichou.h"

#include <stdexcept>

namespace slips {

namespace {

const dao::Database& db() { return dbAccess::gDB; }

// Counted in CP932 bytes, not characters: 20 bytes hold 20 half-width or 10 double-byte
// characters.
constexpr int RowTextBytes = 20;

QString slipNoMessage() { return QStringLiteral("伝票番号が不正です。"); }

// Column names that differ between the two tables.
struct CashColumns {
    const char* bun;
    const char* partner;
    const char* text;
    const char* amount;
    const char* billNo;
};

// The values are positional, so their order has to follow the fields of CashColumns: bun, partner,
// text, amount, billNo.
CashColumns columns(CashTable t)
{
    if (t == CashTable::Dny)
        return {"TbnCode", "TorCode", "Nnaiyo", "NGaku", "NNo"};
    return {"SbnCode", "SirCode", "Snaiyo", "sGaku", "SNo"};
}

// Both the posting and its reversal derive the flag here from the slip's NouCode, so a cancelled
// slip is taken back under the same flag it was posted with.
int16_t receiptFlag(int32_t nouCode) { return nouCode != 0 ? 2 : 1; }

} // namespace

// Keeps the rows worth storing: a kind from 1 to 6 and an amount other than zero. Negative amounts
// stay; a row with only a text or only a kind is dropped.
std::vector<CashRow> CashSlip::completeRows() const
{
    std::vector<CashRow> out;
    for (const CashRow& r : rows)
        if (r.kind >= 1 && r.kind <= 6 && r.amount != Currency(0))
            out.push_back(r);
    return out;
}

QString CashStore::tableName() const
{
    return table_ == CashTable::Dny ? QStringLiteral("Dny") : QStringLiteral("Dsh");
}

QString CashStore::slipListSql() const
{
    // The subquery keeps just the row with the lowest Eda, so a slip of several rows is listed
    // once. The partner is bound first, then EigCode.
    return QStringLiteral("SELECT d.Dno, d.Hizuke FROM %1 d WHERE d.%2 = ? AND d.EigCode = ? AND +d.Dno > 0 "
                          "AND d.Eda = (SELECT MIN(e.Eda) FROM %1 e WHERE e.Dno = d.Dno AND e.EigCode = d.EigCode) "
                          "ORDER BY d.Hizuke DESC, d.Dno DESC")
        .arg(tableName(), table_ == CashTable::Dny ? QStringLiteral("TorCode") : QStringLiteral("SirCode"));
}

// "Getudo >= 0" lets TtoD_Key serve the customer's months (the work rows of a posting run are
// negative and live only inside the run).
QString CashStore::ledgerMonthsSql() const
{
    // The two statements take different parameters: three for Dny (with NouCode), two otherwise,
    // bound in the order of the WHERE clause.
    return table_ == CashTable::Dny
        ? QStringLiteral("SELECT Getudo, Zenkaigaku, KTotal, ZeiGaku, NTotal FROM TtoD "
                         "WHERE TorCode = ? AND NouCode = ? AND EigCode = ? AND Getudo >= 0 ORDER BY Getudo")
        : QStringLiteral("SELECT Getudo, Zenkaigaku, KTotal, ZeiGaku, NTotal FROM TsiD "
                         "WHERE SirCode = ? AND EigCode = ? ORDER BY Getudo");
}

QString CashStore::openingSql() const
{
    // The new Zenkaigaku is bound first and the keys after it, with NouCode for Dny only. The
    // extra Getudo condition keeps the negative work rows untouched whatever month is bound.
    return table_ == CashTable::Dny
        ? QStringLiteral("UPDATE TtoD SET Zenkaigaku = ? WHERE TorCode = ? AND NouCode = ? AND EigCode = ? "
                         "AND Getudo = ? AND Getudo >= 0")
        : QStringLiteral("UPDATE TsiD SET Zenkaigaku = ? WHERE SirCode = ? AND EigCode = ? AND Getudo = ?");
}

// The slip's common values come from its first row, the one with the lowest Eda; no rows at all
// gives nullopt.
std::optional<CashSlip> CashStore::read(int32_t dno) const
{
    const CashColumns c = columns(table_);
    dao::Recordset rs = db().openRecordset(
        QStringLiteral("SELECT * FROM %1 WHERE Dno = ? AND EigCode = ? ORDER BY Eda").arg(tableName()),
        {Value::int32(dno), Value::int16(Global::gEigCode)});
    if (rs.eof())
        return std::nullopt;
    CashSlip s;
    s.slipNo = QString::number(dno);
    const QDate date = rs["Hizuke"].toDate();
    if (date.isValid()) {
        s.year = QString::number(Utility::dispYear(date));
        s.month = QString::number(date.month());
        s.day = QString::number(date.day());
    }
    s.tanCode = rs["TanCode"].toLong();
    s.bunCode = rs[c.bun].toLong();
    s.partner = rs[c.partner].toLong();
    if (table_ == CashTable::Dny)
        s.nouCode = rs["NouCode"].toLong();
    const int32_t bill = rs[c.billNo].toLong();
    s.billNo = bill != 0 ? QString::number(bill) : QString();
    // Rows are placed by position, not by their Eda, and the loop ends at the last record or at
    // the last place in s.rows, whichever comes first.
    for (size_t i = 0; !rs.eof() && i < s.rows.size(); rs.moveNext(), ++i) {
        s.rows[i].kind = rs["Kubun"].toInt();
        s.rows[i].text = rs[c.text].toText();
        s.rows[i].amount = rs[c.amount].toCurrency();
    }
    return s;
}

QString CashStore::storedGetudo(int32_t dno) const
{
    const Value g = db().scalar(
        QStringLiteral("SELECT Getudo FROM %1 WHERE Dno = ? AND EigCode = ? ORDER BY Eda LIMIT 1")
            .arg(tableName()),
        {Value::int32(dno), Value::int16(Global::gEigCode)});
    // The empty string covers both a slip that is not stored and a month that is NULL.
    return g.isNull() ? QString() : QString::number(g.toInt());
}

// Returns the first refusal found, or nullopt when the slip may go on. confirmedNo matters in Edit
// mode only.
std::optional<CashRefusal> CashStore::checkInput(const CashSlip& slip, CashMode mode,
                                                 int32_t confirmedNo) const
{
    const int32_t dno = Utility::parseSlipNo(slip.slipNo);
    // An edit must still carry the confirmed number, because saving cancels whatever slip is
    // stored under the number typed.
    if (dno == 0 || (mode == CashMode::Edit && dno != confirmedNo))
        return CashRefusal{slipNoMessage(), CashField::SlipNo};
    if (!Utility::isDateText(slip.year, slip.month, slip.day))
        return CashRefusal{QStringLiteral("日付が不正です。"), CashField::Date};
    if (slip.partner == 0)
        return CashRefusal{table_ == CashTable::Dny ? QStringLiteral("得意先が記入されていません。")
                                                    : QStringLiteral("仕入先が記入されていません。"),
                           CashField::Partner};
    // An amount without a valid kind is refused here, since completeRows would otherwise leave it
    // out without a word.
    for (size_t i = 0; i < slip.rows.size(); ++i) {
        const CashRow& r = slip.rows[i];
        if (r.amount != Currency(0) && (r.kind < 1 || r.kind > 6))
            return CashRefusal{QStringLiteral("区分が記入されていません。"), CashField::Kind, int(i)};
    }
    // The total and the sums per kind the ledger takes must stay in the range as well.
    Currency total;
    Daichou::LedgerAmounts perKind;
    for (size_t i = 0; i < slip.rows.size(); ++i) {
        const CashRow& r = slip.rows[i];
        // The message counts rows from 1 while the refusal carries the index from 0: the third row
        // reads 3 in the text and 2 in the refusal.
        const QString line = QString::number(i + 1);
        if (!r.amountInRange)
            return CashRefusal{line + QStringLiteral("行目の金額が大きすぎます。"), CashField::Amount, int(i)};
        // The sums are tried out here so that an overflow becomes a refusal naming the row, before
        // writeRows adds up the same amounts in the middle of a save.
        try {
            total += r.amount;
            if (Currency* slot = Daichou::kindSlot(perKind, r.kind))
                *slot += r.amount;
        } catch (const std::overflow_error&) {
            return CashRefusal{line + QStringLiteral("行目で合計金額が大きすぎます。"), CashField::Amount, int(i)};
        }
    }
    return std::nullopt;
}

// Fills getudo for the later posting. It needs a readable date and a partner, so checkInput has to
// pass first; after a refusal getudo holds the marker text, not a month.
std::optional<CashRefusal> CashStore::checkGetudo(const CashSlip& slip, QString& getudo) const
{
    const int16_t closingDay = Utility::getSime(
        table_ == CashTable::Dny ? QStringLiteral("TOR") : QStringLiteral("SIR"), slip.partner);
    const QDate date = Utility::readDateText(slip.year, slip.month, slip.day);
    getudo = Utility::getGetudo(closingDay, date.year(), date.month(), int16_t(date.day()));
    if (getudo == QLatin1String("RangeOver"))
        return CashRefusal{QStringLiteral("対象年度の範囲内ではありません。"), CashField::Date};
    return std::nullopt;
}

int32_t CashStore::nextDnoFromMax() const
{
    const Value top = db().scalar(
        QStringLiteral("SELECT MAX(Dno) FROM %1 WHERE EigCode = ? AND Dno > 0").arg(tableName()),
        {Value::int16(Global::gEigCode)});
    // MAX over no rows is NULL, so the first slip gets 1. Otherwise it is the highest number plus
    // one (41 gives 42), and gaps are not filled.
    return top.isNull() ? 1 : top.toLong() + 1;
}

// Takes a stored slip out of the ledger and the table. Returns false, with nothing changed, when
// there is no such slip. Both callers run it inside a save step.
bool CashStore::cancelStored(int32_t dno) const
{
    const CashColumns c = columns(table_);
    dao::Recordset rs = db().openRecordset(
        QStringLiteral("SELECT * FROM %1 WHERE Dno = ? AND EigCode = ? ORDER BY Eda").arg(tableName()),
        {Value::int32(dno), Value::int16(Global::gEigCode)});
    if (rs.eof())
        return false;
    // The ledger keys come from the stored rows, not from the edited slip: an edit may change the
    // partner or the month, and the old sums must leave the place they were posted to.
    const int32_t partner = rs[c.partner].toLong();
    const int32_t nouCode = table_ == CashTable::Dny ? rs["NouCode"].toLong() : 0;
    const QString getudo = QString::number(rs["Getudo"].toInt());
    const int16_t eigCode = rs["EigCode"].toInt();
    // Amounts are subtracted from zero, so posting them undoes the original: two rows of kind 1
    // with 500 and 300 give -800 in that slot.
    Daichou::LedgerAmounts back;
    for (; !rs.eof(); rs.moveNext())
        if (Currency* slot = Daichou::kindSlot(back, rs["Kubun"].toInt()))
            *slot -= rs[c.amount].toCurrency();
    rs.close();

    if (table_ == CashTable::Dny)
        Daichou::PostTtoNyukin(partner, nouCode, back, getudo, eigCode, receiptFlag(nouCode));
    else
        Daichou::PostDaichou(QStringLiteral("TSI"), partner, 0, back, getudo, eigCode, 0);
    db().execute(QStringLiteral("DELETE FROM %1 WHERE Dno = ? AND EigCode = ?").arg(tableName()),
                 {Value::int32(dno), Value::int16(Global::gEigCode)});
    return true;
}

// Expects a slip that passed checkInput and the month from checkGetudo. The ledger gets one
// posting for the whole slip, with the sums per kind, after the rows are inserted.
void CashStore::writeRows(const CashSlip& slip, int32_t dno, const QString& getudo) const
{
    const CashColumns c = columns(table_);
    const bool receipt = table_ == CashTable::Dny;
    // NouCode exists for Dny only; its column and placeholder are added at the end, which is why
    // its value is pushed last onto the parameters below.
    const QString sql =
        QStringLiteral("INSERT INTO %1 (Dno, Eda, Hizuke, TanCode, %2, %3, Kubun, %4, %5, %6, "
                       "Getudo, EigCode%7) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?%8)")
            .arg(tableName(), QLatin1String(c.bun), QLatin1String(c.partner), QLatin1String(c.text),
                 QLatin1String(c.amount), QLatin1String(c.billNo),
                 receipt ? QStringLiteral(", NouCode") : QString(),
                 receipt ? QStringLiteral(", ?") : QString());
    const QDate date = Utility::readDateText(slip.year, slip.month, slip.day);
    const int32_t billNo = Utility::toLng(slip.billNo);
    const int16_t month = int16_t(getudo.toInt());

    Daichou::LedgerAmounts amounts;
    int16_t eda = 0;
    // The slot is dereferenced without a null check, relying on completeRows to let through only
    // kinds 1 to 6. Eda counts the rows written, so filled rows 1 and 3 are stored as 1 and 2.
    for (const CashRow& r : slip.completeRows()) {
        *Daichou::kindSlot(amounts, r.kind) += r.amount;
        // Cut to the byte limit first; a text that ends up empty is stored as a single space.
        const QString text = cp932::leftBytes(r.text, RowTextBytes);
        dao::Params p{Value::int32(dno), Value::int16(++eda), Value(date),
                      Value::int32(slip.tanCode), Value::int32(slip.bunCode),
                      Value::int32(slip.partner), Value::int16(r.kind),
                      Value(text.isEmpty() ? QStringLiteral(" ") : text), Value(r.amount),
                      Value::int32(billNo), Value::int16(month), Value::int16(Global::gEigCode)};
        if (receipt)
            p.push_back(Value::int32(slip.nouCode));
        db().execute(sql, p);
    }
    if (receipt)
        Daichou::PostTtoNyukin(slip.partner, slip.nouCode, amounts, getudo, Global::gEigCode,
                               receiptFlag(slip.nouCode));
    else
        Daichou::PostDaichou(QStringLiteral("TSI"), slip.partner, 0, amounts, getudo,
                             Global::gEigCode, 0);
}

// mode becomes Empty only after a successful save, so a refused or failed one leaves the caller's
// state as it was. Refusals are shown here as well as returned.
CashSaved CashStore::Register(const CashSlip& slip, CashMode& mode, int32_t confirmedNo)
{
    CashSaved out;
    auto refuse = [&out](const CashRefusal& r) {
        out.refusal = r;
        Utility::alertBox(r.message);
        return out;
    };
    if (auto r = checkInput(slip, mode, confirmedNo))
        return refuse(*r);
    QString getudo;
    if (auto r = checkGetudo(slip, getudo))
        return refuse(*r);
    // Set as soon as the date has passed its checks, so it stays set even if the slip is then
    // refused for having no rows or the save fails.
    Global::gCashDate = QDateTime(Utility::readDateText(slip.year, slip.month, slip.day), QTime());

    const bool edit = mode == CashMode::Edit;
    const int32_t typed = Utility::parseSlipNo(slip.slipNo);
    const bool hasRows = !slip.completeRows().empty();
    // A new slip needs a row; a stored one saved without rows is cancelled.
    if (!hasRows && !(edit && read(typed)))
        return refuse(CashRefusal{QStringLiteral("明細が記入されていません。"), CashField::Kind, 0});

    int32_t dno = typed;
    entry::SaveSteps steps;
    // dno is captured by reference, so a write that follows takeNextCode uses the new number.
    steps.write = [&] {
        // The old slip has to go before the new rows are written, as the delete takes every row
        // under that number. New slips skip this step.
        const bool replaced = edit && cancelStored(typed);
        if (!hasRows)
            return;
        writeRows(slip, dno, getudo);
        // The number counter moves on unless a stored slip was replaced: saving new slip 120 sets
        // it to 121.
        if (!replaced)
            Utility::setSlipNo(tableName(), Global::gEigCode, dno + 1);
    };
    // An edit gets no takeNextCode and so keeps its number.
    if (!edit)
        steps.takeNextCode = [&] { dno = nextDnoFromMax(); };
    steps.renumberedMessage = [&] {
        return QStringLiteral("伝票は、No.") + QString::number(dno) + QStringLiteral("で保存されました。");
    };
    // A failed save returns with done unset and no refusal, which tells it apart from a refused
    // slip.
    if (!entry::saveWithRetry(db(), steps))
        return out;
    out.done = true;
    out.dno = dno;
    out.renumbered = dno != typed;
    mode = CashMode::Empty;
    return out;
}

// The result of cancelStored is not passed on, so true means the save step went through, not that
// a slip was found.
bool CashStore::cancelSlip(int32_t dno)
{
    entry::SaveSteps steps;
    steps.write = [&] { cancelStored(dno); };
    return entry::saveWithRetry(db(), steps);
}

}

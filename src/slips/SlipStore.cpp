/*
 * Reads, saves, deletes and reverses slips in a header table and a line table, whose names and
 * partner columns follow from the kind given at construction. Register hands its writes to
 * entry::saveWithRetry, and a replacement first passes through cancelSlip, which deleteSlip uses
 * too. cancelSlip removes a slip whose first line is still flagged -1 and otherwise turns it into
 * a reversal under the negated number. Positive numbers therefore stand for live slips, and the
 * slip list and the next-number query look at those alone.
 */
#include "slips/SlipStore.h"

#include "common/UtilityDialogs.h"
#include "common/UtilitySlipNo.h"
#include "common/UtilityDates.h"
#include "common/UtilityNames.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "entry/SaveRetry.h"

#include <limits>
#include <stdexcept>

namespace slips {

const QString SlipStore::DeleteFailedMessage = QStringLiteral("伝票を削除できませんでした。");

namespace {

// Empty text is written as one blank, in Tekiyo and HinNamae alike; other text passes unchanged.
QString textOrBlank(const QString& s) { return s.isEmpty() ? QStringLiteral(" ") : s; }

}

// The kind is checked once here, so the names that later go into the SQL text by arg() come from
// fixed pairs and not from the caller's string.
SlipStore::SlipStore(const QString& hdrTable)
{
    if (hdrTable == QLatin1String("Dur"))
        sales_ = true;
    else if (hdrTable == QLatin1String("Dsr"))
        sales_ = false;
    else
        throw std::invalid_argument("slip kind must be Dur or Dsr");
}

QString SlipStore::hdrTable() const { return sales_ ? QStringLiteral("Dur") : QStringLiteral("Dsr"); }
QString SlipStore::slipListSql() const
{
    // The statement takes two parameters, the partner code and then the office. The test on Dno
    // keeps reversed slips, stored under negative numbers, out of the list.
    return QStringLiteral("SELECT Dno, Hizuke, Tekiyo FROM %1 WHERE %2 = ? AND EigCode = ? AND +Dno > 0 "
                          "ORDER BY Hizuke DESC, Dno DESC")
        .arg(hdrTable(), sales_ ? QStringLiteral("TorCode") : QStringLiteral("SirCode"));
}

QString SlipStore::lineTable() const { return sales_ ? QStringLiteral("Dud") : QStringLiteral("Dsd"); }
QString SlipStore::kindWord() const { return sales_ ? QStringLiteral("URI") : QStringLiteral("KAI"); }

// A reversed slip is not found under its former number: once 12 has become -12, number 12 counts
// as free again.
bool SlipStore::exists(int32_t dno, int16_t eigCode) const
{
    return dbAccess::gDB
               .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Dno = ? AND EigCode = ?").arg(hdrTable()),
                       {Value(dno), Value::int16(eigCode)})
               .toLong()
        > 0;
}

std::optional<StoredSlip> SlipStore::read(int32_t dno, int16_t eigCode) const
{
    const dao::Params key{Value(dno), Value::int16(eigCode)};
    dao::Recordset h = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT * FROM %1 WHERE Dno = ? AND EigCode = ?").arg(hdrTable()), key);
    if (h.eof())
        return std::nullopt;
    StoredSlip s;
    SlipHeader& hd = s.header;
    hd.Dno = dno;
    hd.EigCode = eigCode;
    hd.Hizuke = h[QStringLiteral("Hizuke")].toDate();
    hd.TanCode = h[QStringLiteral("TanCode")].toLong();
    hd.BunCode = h[sales_ ? QStringLiteral("TbnCode") : QStringLiteral("SbnCode")].toLong();
    hd.PartnerCode = h[sales_ ? QStringLiteral("TorCode") : QStringLiteral("SirCode")].toLong();
    hd.Tekiyo = Utility::fieldText(h[QStringLiteral("Tekiyo")]);
    hd.SNo = h[QStringLiteral("SNo")].toLong();
    hd.Kubun = h[QStringLiteral("Kubun")].toInt();
    hd.NouCode = sales_ ? h[QStringLiteral("NouCode")].toLong() : 0;
    h.close();

    dao::Recordset r = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT * FROM %1 WHERE Dno = ? AND EigCode = ? ORDER BY Eda").arg(lineTable()), key);
    const QString amountMask = QStringLiteral("###,###,###");
    const QString priceMask = QStringLiteral("#,###,##0.00");
    // Reading stops after LineCount rows even if more are stored; the Eda order decides which ones
    // are kept.
    for (; !r.eof() && s.lineCount < LineCount; r.moveNext()) {
        SlipLine& l = s.lines[s.lineCount++];
        l.Kubun = r[QStringLiteral("Kubun")].toInt();
        l.HinCode = Utility::stripZeros(r[QStringLiteral("HinCode")]);
        l.HinNamae = Utility::fieldText(r[QStringLiteral("HinNamae")]);
        l.Suu = Utility::fmtRight(r[QStringLiteral("Suu")], QStringLiteral("######"));
        l.STanka = Utility::fmtRight(r[QStringLiteral("STanka")], priceMask);
        l.SGaku = Utility::fmtRight(r[QStringLiteral("sGaku")], amountMask);
        l.UTanka = Utility::fmtRight(r[QStringLiteral("UTanka")], priceMask);
        l.ZeiFlag = r[QStringLiteral("ZeiFlag")].toInt();
        const Currency net = r[QStringLiteral("UGaku")].toCurrency();
        const Currency tax = r[QStringLiteral("ZeiGaku")].toCurrency();
        // The amount text depends on the tax class, while UGaku is the net figure in each class
        // handled. With net 1000 and tax 100, class 2 shows 1,100 and class 0, 1 or 4 shows 1,000.
        // Class 3 shows the net and does not take over the stored tax. Another class leaves the
        // text and both figures untouched.
        switch (l.ZeiFlag) {
        case 0:
        case 1:
        case 4:
            l.UGakuText = Utility::fmtRight(Value(net), amountMask);
            l.UGaku = net;
            l.ZeiGaku = tax;
            break;
        case 2:
            l.UGakuText = Utility::fmtRight(Value(net + tax), amountMask);
            l.UGaku = net;
            l.ZeiGaku = tax;
            break;
        case 3:
            l.UGakuText = Utility::fmtRight(Value(net), amountMask);
            l.UGaku = net;
            break;
        default:
            break;
        }
    }
    return s;
}

int32_t SlipStore::nextDnoFromMax(int16_t eigCode) const
{
    const Value top = dbAccess::gDB.scalar(
        QStringLiteral("SELECT MAX(Dno) FROM %1 WHERE EigCode = ? AND Dno > 0").arg(hdrTable()),
        {Value::int16(eigCode)});
    // MAX over no rows is null, so an office without live slips starts at 1.
    if (top.isNull())
        return 1;
    const int32_t n = top.toLong();
    // At the top of the int32 range the number is returned unchanged, since adding one would
    // overflow.
    return n < std::numeric_limits<int32_t>::max() ? n + 1 : n;
}

std::optional<PartnerTerms> SlipStore::partnerTerms(int32_t code) const
{
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT HsuType, Hsu, Zeituuchi, Sime FROM %1 WHERE Code = ?")
            .arg(sales_ ? QStringLiteral("Tor") : QStringLiteral("Sir")),
        {Value(code)});
    if (rs.eof())
        return std::nullopt;
    PartnerTerms t;
    t.HsuType = rs[QStringLiteral("HsuType")].toInt();
    t.Hsu = rs[QStringLiteral("Hsu")].toInt();
    t.Zeituuchi = rs[QStringLiteral("Zeituuchi")].toInt();
    // For purchases the closing day comes from Utility::getSime and not from the row just read.
    t.Sime = sales_ ? rs[QStringLiteral("Sime")].toInt() : Utility::getSime(QStringLiteral("SIR"), code);
    return t;
}

// The line with the lowest Eda decides for the whole slip. No transaction is opened here although
// up to two tables change, so the caller has to provide one, as deleteSlip does.
void SlipStore::cancelSlip(int32_t dno, int16_t eigCode) const
{
    // Reversals carry negative numbers; letting -12 through could negate such a slip back to 12.
    if (dno < 1)
        return;
    const dao::Params key{Value(dno), Value::int16(eigCode)};
    dao::Recordset first = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT ThiFlag FROM %1 WHERE Dno = ? AND EigCode = ? ORDER BY Eda LIMIT 1").arg(lineTable()),
        key);
    const bool noLine = first.eof();
    const int flag = noLine ? 0 : first[QStringLiteral("ThiFlag")].toInt();
    first.close();
    // -1 is the flag insertLine writes, so these rows can simply go. A header without lines has
    // nothing to reverse and is deleted too.
    if (noLine || flag == -1) {
        dbAccess::gDB.execute(QStringLiteral("DELETE FROM %1 WHERE Dno = ? AND EigCode = ?").arg(hdrTable()), key);
        if (!noLine)
            dbAccess::gDB.execute(QStringLiteral("DELETE FROM %1 WHERE Dno = ? AND EigCode = ?").arg(lineTable()), key);
        return;
    }
    // Posted: the rows stay as the reversal, so the posting run takes their amounts back out.
    dbAccess::gDB.execute(QStringLiteral("UPDATE %1 SET Dno = -Dno WHERE Dno = ? AND EigCode = ?").arg(hdrTable()), key);
    // The lines must get the same negated number as the header, or the two no longer match: slip
    // 12 with UGaku 300 becomes -12 with -300. ThiFlag returns to -1, the mark a newly inserted
    // line carries.
    dbAccess::gDB.execute(
        QStringLiteral("UPDATE %1 SET Dno = -Dno, ThiFlag = -1, Suu = -Suu, UTanka = -UTanka, "
                       "UGaku = -UGaku, ZeiGaku = -ZeiGaku WHERE Dno = ? AND EigCode = ?")
            .arg(lineTable()),
        key);
}

// True means that no database error occurred, not that a slip was found: an unknown number or one
// below 1 also gives true. After a DbError the user has already been told, so the caller need not
// report it again.
bool SlipStore::deleteSlip(int32_t dno, int16_t eigCode) const
{
    try {
        dao::Transaction t(dbAccess::gDB);
        cancelSlip(dno, eigCode);
        t.commit();
        return true;
    } catch (const dao::DbError& e) {
        Utility::alertBox(entry::failureText(DeleteFailedMessage, e));
        return false;
    }
}

void SlipStore::insertHeader(const SlipHeader& h, int32_t dno) const
{
    // The order of the values must match the column lists below. NouCode exists in the sales
    // statement only and stands before EigCode, which is why EigCode is appended last for both
    // kinds.
    dao::Params p{Value(dno),        Value(h.Hizuke),     Value(h.TanCode),
                  Value(h.BunCode),  Value(h.PartnerCode), Value(textOrBlank(h.Tekiyo)),
                  Value(h.SNo),      Value::int16(h.Kubun)};
    QString sql;
    if (sales_) {
        sql = QStringLiteral("INSERT INTO Dur (Dno, Hizuke, TanCode, TbnCode, TorCode, Tekiyo, SNo, Kubun, "
                             "NouCode, EigCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        p.push_back(Value(h.NouCode));
    } else {
        sql = QStringLiteral("INSERT INTO Dsr (Dno, Hizuke, TanCode, SbnCode, SirCode, Tekiyo, SNo, Kubun, "
                             "EigCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    }
    p.push_back(Value::int16(h.EigCode));
    dbAccess::gDB.execute(sql, p);
}

// Quantity, prices and SGaku are parsed from the line's texts, but UGaku and ZeiGaku are taken as
// figures, so they must be worked out before the save; UGakuText is not consulted. A Kubun below 0
// is stored as 0. The closing -1 is ThiFlag, by which cancelSlip later deletes the line instead of
// reversing it.
void SlipStore::insertLine(const SlipHeader& h, int32_t dno, int16_t eda, const SlipLine& l,
                           int16_t getudo) const
{
    // The code as the line's lookup takes it: blanks typed after it are not stored.
    const dao::Params p{Value(dno),
                        Value::int16(eda),
                        Value::int16(int16_t(l.Kubun < 0 ? 0 : l.Kubun)),
                        Value(h.Hizuke),
                        Value(Utility::hinCodeOf(l.HinCode)),
                        Value(textOrBlank(l.HinNamae)),
                        Value(Utility::toLng(l.Suu)),
                        Value(Utility::toCur(l.STanka)),
                        Value(Utility::toCur(l.SGaku)),
                        Value(Utility::toCur(l.UTanka)),
                        Value(l.UGaku),
                        Value(h.PartnerCode),
                        Value(l.ZeiGaku),
                        Value::int16(int16_t(l.ZeiFlag)),
                        Value::int16(h.EigCode),
                        Value::int16(getudo),
                        Value::int16(-1)};
    dbAccess::gDB.execute(
        QStringLiteral("INSERT INTO %1 (Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, STanka, sGaku, UTanka, "
                       "UGaku, %2, ZeiGaku, ZeiFlag, EigCode, Getudo, ThiFlag) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(lineTable(), sales_ ? QStringLiteral("TorCode") : QStringLiteral("SirCode")),
        p);
}

SlipStore::Saved SlipStore::Register(const SlipHeader& header, const SlipLines& lines, int16_t getudo,
                                     bool replace) const
{
    Saved result;
    int32_t dno = header.Dno;
    bool renumbered = false;
    entry::SaveSteps steps;
    // This step may run again under another number, so it reads the shared dno each time and
    // starts eda afresh at 1.
    steps.write = [&] {
        // A number without a header is new to the office (a replacement number included):
        // the next offer moves past it.
        if (!exists(dno, header.EigCode) && dno < std::numeric_limits<int32_t>::max())
            Utility::setSlipNo(hdrTable(), header.EigCode, dno + 1);
        // Must come after the exists() test, which would otherwise find the number gone and move
        // the next offer, and before the inserts, because it picks rows by number and would hit
        // the new ones too.
        if (replace)
            cancelSlip(dno, header.EigCode);
        insertHeader(header, dno);
        int16_t eda = 1;
        for (const SlipLine& l : lines) {
            if (!l.used())
                continue;
            insertLine(header, dno, eda, l, getudo);
            ++eda;
        }
    };
    // Only an added slip may move to another number; a replacement has to keep the one it
    // replaces, so it gets no takeNextCode.
    if (!replace) {
        steps.takeNextCode = [&] {
            dno = nextDnoFromMax(header.EigCode);
            renumbered = true;
        };
        steps.renumberedMessage = [&] {
            return QStringLiteral("伝票は、No.") + QString::number(dno) + QStringLiteral("で登録されました。");
        };
    }
    result.ok = entry::saveWithRetry(dbAccess::gDB, steps);
    // On failure this is the last number tried, so callers must look at ok first.
    result.dno = dno;
    result.renumbered = result.ok && renumbered;
    return result;
}

}

/*
 * Prints one saved sales slip as a delivery note through the shared print engine. PrintSlip opens
 * the print session, reads the slip's header, adds up its lines, then gives the engine five
 * columns and a list of layout lines before starting the run. During the run the engine works
 * through the line recordset and calls back into DeliveryNote, which supplies the two computed
 * columns and prints the sums after the last row. The sums must therefore be complete, and the
 * recordset and the note still alive, while the run lasts.
 */
#include "slips/Slip_prn.h"

#include "common/Global.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "print/PB.h"

namespace {

// Same pattern as the amount column's format in PrintSlip; change both together, or the sums no
// longer match the rows above them.
const QString AmountMask = QStringLiteral("###,###,##0");
constexpr int16_t Left = 720;
constexpr int16_t LineHeight = 300;

// Names joined with LEFT JOIN are NULL when the partner or destination has no record, so values
// pass through nzStr before the text is taken.
QString trimmedText(const Value& v) { return dbAccess::nzStr(v).toText().trimmed(); }

// The engine's caller: the code and the shown amount of the row being printed, and the three
// sums after the last row.
class DeliveryNote : public print::Caller {
public:
    // Keeps only a reference: alpha reads whichever row the recordset stands on when the engine
    // asks.
    explicit DeliveryNote(const dao::Recordset& rs) : rs_(rs) {}

    Currency net, tax;

    // Answers the "@0" and "@1" columns: 0 is the product code without its padding zeros, any
    // other index the amount.
    Value alpha(int16_t index) override
    {
        if (index == 0) {
            QString code = dbAccess::nzStr(rs_[QStringLiteral("HinCode")]).toText();
            return Value(Utility::stripZeros(code));
        }
        return Value(shownAmount(rs_));
    }

    void NoTotalAction() override
    {
        auto& pb = print::PB();
        // Without this test a call made before the data is finished would print the sums too
        // early.
        if (!pb.EndOfData)
            return;
        // the sums line up under the amount column
        int16_t amountX = Left;
        // Skips the four columns before the amount. Their gaps are 120 + 120 + 240 + 240 = 720, so
        // amountX is 720 + 720 plus the four widths. Adding or moving a column means changing this
        // count.
        for (int i = 0; i < 4; ++i)
            amountX = int16_t(amountX + pb.column(i).Width + pb.column(i).Gap);
        const int16_t labelX = int16_t(Left + pb.column(0).Width + pb.column(0).Gap);
        int16_t y = int16_t(pb.currentY() + LineHeight / 2);
        const std::pair<const char*, Currency> sums[] = {
            {"税抜合計額", net}, {"消費税額", tax}, {"総合計額", net + tax}};
        for (const auto& [label, value] : sums) {
            pb.SetX(labelX);
            pb.SetY(y);
            pb.PrintText(QString::fromUtf8(label));
            pb.SetX(amountX);
            pb.SetY(y);
            pb.PrintText(Utility::fmtRightFit(Value(value), AmountMask));
            y = int16_t(y + LineHeight);
        }
    }

    // An inclusive line shows its tax within the amount.
    static Currency shownAmount(const dao::Recordset& rs)
    {
        // With UGaku 1000 and ZeiGaku 100, ZeiFlag 2 shows 1100 and any other flag 1000. A column
        // of inclusive lines thus adds up to "総合計額", not to "税抜合計額".
        const Currency net = dbAccess::nzNum(rs[QStringLiteral("UGaku")]).toCurrency();
        if (dbAccess::nzNum(rs[QStringLiteral("ZeiFlag")]).toLong() == 2)
            return net + dbAccess::nzNum(rs[QStringLiteral("ZeiGaku")]).toCurrency();
        return net;
    }

private:
    const dao::Recordset& rs_;
};

// Resets the flag on every way out of PrintSlip, an exception included; it sets false rather than
// restoring an earlier value.
struct NoReduceScope {
    NoReduceScope() { print::PB().NoReduce = true; }
    ~NoReduceScope() { print::PB().NoReduce = false; }
};

}

bool Slip_prn::PrintSlip(int32_t aDno)
{
    print::Session session(QStringLiteral("納品書"), /*withDialog=*/true);
    if (session.cancelled())
        return false;

    const Value office = Value::int16(Global::gEigCode);
    // The LEFT JOINs keep the slip printable when its partner or destination record is gone. A
    // destination code counts only within its partner, hence the two-part join.
    dao::Recordset head = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT Dur.Dno, Dur.Hizuke, Tor.Namae AS TorNamae, Tor.Tenmei AS TorTenmei, "
                       "Nou.Namae AS NouNamae FROM Dur LEFT JOIN Tor ON Tor.Code = Dur.TorCode "
                       "LEFT JOIN Nou ON Nou.TorCode = Dur.TorCode AND Nou.Code = Dur.NouCode "
                       "WHERE Dur.Dno = ? AND Dur.EigCode = ?"),
        {Value(aDno), office});
    if (head.eof())
        return true;   // nothing stored under the number: nothing to print
    QString customer = trimmedText(head[QStringLiteral("TorNamae")]);
    const QString store = trimmedText(head[QStringLiteral("TorTenmei")]);
    if (!store.isEmpty())
        customer += QStringLiteral("　") + store;
    const QString destination = trimmedText(head[QStringLiteral("NouNamae")]);
    const QDate date = head[QStringLiteral("Hizuke")].toDate();
    head.close();

    dao::Recordset rs = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT HinCode, HinNamae, Suu, UTanka, UGaku, ZeiGaku, ZeiFlag FROM Dud "
                       "WHERE Dno = ? AND EigCode = ? ORDER BY Eda"),
        {Value(aDno), office});
    DeliveryNote note(rs);
    {
        // A second recordset does the adding, so rs is not moved off its first row before the
        // engine reads it.
        dao::Recordset sums = dbAccess::gDB.openRecordset(
            QStringLiteral("SELECT UGaku, ZeiGaku FROM Dud WHERE Dno = ? AND EigCode = ?"), {Value(aDno), office});
        for (; !sums.eof(); sums.moveNext()) {
            note.net += dbAccess::nzNum(sums[QStringLiteral("UGaku")]).toCurrency();
            note.tax += dbAccess::nzNum(sums[QStringLiteral("ZeiGaku")]).toCurrency();
        }
    }

    auto& pb = print::PB();
    NoReduceScope noReduce;
    pb.Init();
    print::RunBinding binding(rs, &note);
    pb.Opt.NoPageTotal = true;
    // The order matters: NoTotalAction finds the label and amount positions by column index.
    const struct {
        const char* field;
        const char* caption;
        const char* kind;
        const char* format;
        int16_t gap;
    } columns[] = {
        {"@0", "コード", "S", "13", 120},
        {"HinNamae", "品名", "S", "30", 120},
        {"Suu", "数量", "N", "######", 240},
        {"UTanka", "単価", "N", "#,###,##0.00", 240},
        {"@1", "金額", "N", "###,###,##0", 0},
    };
    for (const auto& c : columns) {
        print::PrintColumn col;
        pb.ClearColDef(col);
        col.Field = QString::fromUtf8(c.field);
        col.Caption = QString::fromUtf8(c.caption);
        col.Kind = QString::fromUtf8(c.kind);
        col.Format = QString::fromUtf8(c.format);
        col.Gap = c.gap;
        pb.AddColumn(col);
    }
    const QString dateText = date.isValid() ? QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day())
                                            : QString();
    pb.AddLine(QStringLiteral("<AREA>11520,16200"));
    pb.AddLine(QStringLiteral("<FONT>ＭＳ 明朝"));
    pb.AddLine(QStringLiteral("<SIZE>20"));
    pb.AddLine(QStringLiteral("<LOCATE>0,600"));
    pb.AddLine(QStringLiteral("<CENTER>"));
    pb.AddLine(QStringLiteral("納品書"));
    pb.AddLine(QStringLiteral("<LEFT>"));
    pb.AddLine(QStringLiteral("<SIZE>12"));
    pb.AddLine(QStringLiteral("<LOCATE>%1,1560").arg(Left));
    pb.AddLine(print::textLine(customer + QStringLiteral("　様")));
    // Positions are absolute, so leaving out the destination moves nothing else.
    if (!destination.isEmpty()) {
        pb.AddLine(QStringLiteral("<SIZE>10"));
        pb.AddLine(QStringLiteral("<LOCATE>%1,1980").arg(Left));
        pb.AddLine(print::textLine(QStringLiteral("納入先：") + destination));
    }
    pb.AddLine(QStringLiteral("<SIZE>10"));
    pb.AddLine(QStringLiteral("<LOCATE>8160,1560"));
    pb.AddLine(print::textLine(dateText));
    pb.AddLine(QStringLiteral("<LOCATE>8160,1860"));
    pb.AddLine(print::textLine(QStringLiteral("伝票No.") + QString::number(aDno)));
    // The rows must start at Left, because NoTotalAction measures its positions from there.
    pb.AddLine(QStringLiteral("<LOCATE>%1,2640").arg(Left));
    pb.AddLine(QStringLiteral("<DTPOS>"));
    pb.AddLine(QStringLiteral("<ZOUBUN>%1").arg(LineHeight));
    pb.AddLine(QStringLiteral("<DTCNT>30"));
    pb.Run();
    return true;
}
